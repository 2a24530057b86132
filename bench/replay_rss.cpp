// Memory of a replay of a big recording: writes a valid recording of about
// the size given (default: just under the writer's 256 MiB cap), loads it as
// zks-sim and zks-test do, and prints the file's size, the resident memory
// the loaded replay takes and how long loading took.
//
//   replay_rss [--mib 255] [--keep FILE]
#include "bench/procstatus.h"
#include "sim/virtualadapter.h"
#include "sim/zkssim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>


namespace {

// Now and the peak so far.
double rssMb() { return benchproc::statusMb(QStringLiteral("self"), "VmRSS:"); }
double peakMb() { return benchproc::statusMb(QStringLiteral("self"), "VmHWM:"); }

// A session as the recorder writes it: the scan, then a host that polls and
// an adapter that answers with data packets, times growing as in a long run.
bool writeRecording(const QString &path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk = "ZKSREC 1\nprogram 1.0.0.0\ndriver 1.0.0.0\nserial ZKS03001\nopened 2026-12-23T19:40:00.000\n"
                       "speed 2\ninterval 100\nfb 0\ndata\n0 > C9 01\n1000 > E8\n20000 < F0 01 00 09 14 00 00 0B\n";
    qint64 written = 0;
    int64_t us = 30000;
    uint32_t n = 0;
    const qint64 limit = bytes - 64;
    while (written + chunk.size() < limit) {
        if (chunk.size() > (1 << 20)) {
            written += f.write(chunk);
            chunk.clear();
        }
        us += 137;
        if (++n % 40 == 0) {
            chunk += QByteArray::number(qlonglong(us)) + " > C9 15\n";
            continue;
        }
        char line[64];
        const int len = std::snprintf(line, sizeof line, "%lld < 75 %02X %02X %02X 41 00 00 0B\n", (long long)us,
                                      1 + n % 127, n & 0xFF, (n >> 8) & 0xFF);
        chunk.append(line, len);
    }
    chunk += "end " + QByteArray::number(qlonglong(us + 1000)) + " closed\n";
    written += f.write(chunk);
    return f.error() == QFile::NoError;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Resident memory of the replay of a big recording."));
    parser.addHelpOption();
    const QCommandLineOption mibOpt(QStringLiteral("mib"), QStringLiteral("Size of the recording in MiB."), QStringLiteral("N"),
                                    QStringLiteral("255"));
    const QCommandLineOption keepOpt(QStringLiteral("keep"), QStringLiteral("Write the recording here (and keep it)."),
                                     QStringLiteral("FILE"));
    parser.addOptions({mibOpt, keepOpt});
    parser.process(app);
    QTextStream out(stdout);

    QTemporaryDir dir;
    const QString path = parser.isSet(keepOpt) ? parser.value(keepOpt) : dir.filePath(QStringLiteral("big.zksrec"));
    if (!writeRecording(path, qint64(parser.value(mibOpt).toDouble() * (1 << 20)))) {
        out << "replay_rss: cannot write " << path << "\n";
        return 1;
    }
    const double fileMb = double(QFile(path).size()) / (1 << 20);
    const double before = rssMb();
    QElapsedTimer t;
    t.start();
    QString error;
    std::unique_ptr<zkssim::Simulation> sim = zkssim::Simulation::createReplay(path, 1.0, &error);
    const qint64 ms = t.elapsed();
    const double after = rssMb();
    const double peak = peakMb();
    if (!sim) {
        out << "replay_rss: refused: " << error << "\n";
        return 1;
    }
    const size_t messages = sim->adapter().replay()->recording().messages.size();
    out << QStringLiteral("replay_rss: recording %1 MiB, %2 messages; loaded in %3 ms; rss %4 -> %5 MiB: "
                          "the replay takes %6 MiB, %7 x the file; peak while loading %8 MiB, %9 x the file\n")
               .arg(fileMb, 0, 'f', 1)
               .arg(messages)
               .arg(ms)
               .arg(before, 0, 'f', 1)
               .arg(after, 0, 'f', 1)
               .arg(after - before, 0, 'f', 1)
               .arg((after - before) / fileMb, 0, 'f', 2)
               .arg(peak - before, 0, 'f', 1)
               .arg((peak - before) / fileMb, 0, 'f', 2);
    return 0;
}
