// A device that sends far more than the bus can carry: the virtual adapter on
// a pseudo-terminal, with a flood of whole data packets once the host starts
// the bus. zks-cli runs against it; its resident memory is printed every
// second while the flood lasts, after it has ended and after the port is gone.
//
//   flood_rss [--cli PATH] [--flood 30] [--after 15] [--gone 10]
#include "bench/procstatus.h"
#include "driver/zksprotocol.h"
#include "sim/virtualadapter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

namespace proto = zks::proto;

// Both callers' figures concern the child, not this process: main() passes the pid of zks-cli and
// asks anew at each sample.
double rssMb(qint64 pid) { return benchproc::statusMb(QString::number(pid), "VmRSS:"); }

// Returns the master descriptor, which the caller closes, and puts into slave the path that
// zks-cli is to open. On failure it returns -1 and leaves slave as it was.
int openMaster(QString *slave)
{
    // O_NONBLOCK lets the loop in main() read until nothing is left and write until the terminal
    // is full without stalling. O_NOCTTY keeps the terminal from becoming this process's
    // controlling one.
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0)
        return -1;
    // Raw mode is set before the path is handed out. Otherwise the terminal would echo the
    // device's bytes back as if the host had sent them, hold them until a newline and translate
    // some of them.
    termios tio{};
    // ptsname() returns a buffer that its next call may overwrite, so the name is copied into a
    // QString before returning.
    const char *name = ::ptsname(fd);
    if (name == nullptr || ::tcgetattr(fd, &tio) != 0)
        return -1;
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    *slave = QString::fromLocal8Bit(name);
    return fd;
}

} // namespace

// Starts zks-cli on the slave side, then plays the device in a single loop that turns about every
// 2 ms: it carries bytes between terminal and adapter, mixes in the flood and samples memory. With
// the default lengths the flood starts 2 s after the start command is seen, lasts 30 s, and is
// followed by 15 s of normal traffic and 10 s without the port.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Resident memory of zks-cli while a device floods it."));
    parser.addHelpOption();
    const QCommandLineOption cliOpt(QStringLiteral("cli"), QStringLiteral("zks-cli to run."), QStringLiteral("PATH"),
                                    QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tools/zks-cli")));
    const QCommandLineOption floodOpt(QStringLiteral("flood"), QStringLiteral("Seconds of flood."), QStringLiteral("S"), QStringLiteral("30"));
    const QCommandLineOption afterOpt(QStringLiteral("after"), QStringLiteral("Seconds of normal traffic after it."), QStringLiteral("S"), QStringLiteral("15"));
    const QCommandLineOption goneOpt(QStringLiteral("gone"), QStringLiteral("Seconds after the port went away."), QStringLiteral("S"), QStringLiteral("10"));
    parser.addOptions({cliOpt, floodOpt, afterOpt, goneOpt});
    parser.process(app);
    // toInt() gives 0 for text that is no number, so such a value, like zero or a negative one,
    // becomes 1 second.
    const int floodS = std::max(1, parser.value(floodOpt).toInt());
    const int afterS = std::max(1, parser.value(afterOpt).toInt());
    const int goneS = std::max(1, parser.value(goneOpt).toInt());
    QTextStream out(stdout);

    QString slave;
    int master = openMaster(&slave);
    if (master < 0) {
        out << "flood_rss: cannot open a pseudo-terminal\n";
        return 1;
    }
    zkssim::VirtualAdapter adapter;
    adapter.setSplitRandom(false);

    // Holds the script, the child's work folder and both output files, and is deleted with them
    // when main() returns.
    QTemporaryDir dir;
    {
        // The inner block closes the file, and so flushes it, before zks-cli is started to read
        // it.
        QFile script(dir.filePath(QStringLiteral("script.zks")));
        script.open(QIODevice::WriteOnly);
        script.write("open\nwait open\nstart\nwait 3600000\n");
    }
    QProcess cli;
    // Output goes to files because the loop below never services the process: a pipe would fill up
    // and block the child. out.txt is read back at the end.
    cli.setStandardOutputFile(dir.filePath(QStringLiteral("out.txt")));
    cli.setStandardErrorFile(dir.filePath(QStringLiteral("err.txt")));
    cli.start(parser.value(cliOpt), {QStringLiteral("--workdir"), dir.filePath(QStringLiteral("work")), QStringLiteral("--device"),
                                     slave, dir.filePath(QStringLiteral("script.zks"))});
    if (!cli.waitForStarted(30000)) {
        out << "flood_rss: cannot start " << parser.value(cliOpt) << "\n";
        return 1;
    }
    const qint64 pid = cli.processId();

    bool linkOpen = false, started = false;
    QByteArray toHost, flood;
    // adapterBytes runs over the whole session, as packet boundaries are worked out from it.
    // floodSecondBytes is the value of floodWritten at the previous sample.
    uint64_t adapterBytes = 0, floodBytes = 0, floodWritten = 0, floodSecondBytes = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 floodFrom = -1, nextSample = 1000;
    double baseline = -1, floodPeak = 0, floodEnd = 0, afterPeak = 0, afterLast = 0, goneLast = 0;
    out << "flood_rss: zks-cli pid " << pid << " on " << slave << "\n";
    out << "     t  phase    rss MB  flood MB/s\n";
    out.flush();
    for (;;) {
        const qint64 now = clock.elapsed();
        // Negative until the flood begins, also during the 2 s of settling. With floodFrom at 5000
        // and the default lengths, 4000 is still "start", 5000 is "flood", 35000 is "after" and
        // 50000 is "gone".
        const qint64 sinceFlood = floodFrom < 0 ? -1 : now - floodFrom;
        const char *phase = sinceFlood < 0 ? "start" : sinceFlood < floodS * 1000 ? "flood"
            : sinceFlood < (floodS + afterS) * 1000                             ? "after"
                                                                                : "gone";
        const bool flooding = sinceFlood >= 0 && sinceFlood < floodS * 1000;
        // Closing the master hangs up the slave side. The -1 then skips the whole transfer block,
        // so the remaining turns only sample memory.
        if (master >= 0 && qstrcmp(phase, "gone") == 0) {
            ::close(master);   // the port goes away
            master = -1;
        }
        if (master >= 0) {
            if (!linkOpen) {
                // A master reports POLLHUP when its other side is closed, so the link is opened
                // only without that flag, and tried again each turn until openLink() succeeds. The
                // zero timeout keeps the loop moving.
                pollfd p{master, POLLIN, 0};
                ::poll(&p, 1, 0);
                if (!(p.revents & POLLHUP))
                    linkOpen = adapter.openLink();
            }
            uint8_t buf[4096];
            ssize_t n;
            while ((n = ::read(master, buf, sizeof buf)) > 0) {
                adapter.hostWrite(buf, int(n));
                // The flag latches on the first start byte, so a later one cannot move the
                // beginning of the flood.
                if (!started && std::find(buf, buf + n, proto::StartBus) != buf + n) {
                    started = true;
                    floodFrom = clock.elapsed() + 2000;   // the run settles first
                }
            }
            adapter.update();
            const QByteArray fromAdapter = adapter.hostReadAll();
            adapterBytes += uint64_t(fromAdapter.size());
            toHost += fromAdapter;
            // Whole packets only, between whole packets of the adapter.
            if (flooding && adapterBytes % proto::PacketSize == 0 && toHost.size() < 65536) {
                // Built once and reused: 512 packets of 8 bytes, 4096 bytes in all, whose third
                // byte alternates between 0 and 1.
                if (flood.isEmpty()) {
                    for (int i = 0; i < 512; ++i) {
                        const char p[8] = {char(proto::PacketData | 5), 3, char(i & 1), 0, 0x41, 0, 0, char(proto::PacketEnd)};
                        flood.append(p, 8);
                    }
                }
                // A block is added only while fewer than 65536 bytes wait, which bounds this
                // process's own queue when the host reads slowly. If the adapter has stopped in
                // the middle of a packet, the flood waits for its rest.
                toHost += flood;
                floodBytes += uint64_t(flood.size());
            }
            while (!toHost.isEmpty()) {
                const ssize_t w = ::write(master, toHost.constData(), size_t(toHost.size()));
                // Zero or an error, such as a full terminal, leaves the rest queued for the next
                // turn. After a partial write only the accepted bytes are removed, so the order of
                // the stream holds.
                if (w <= 0)
                    break;
                toHost.remove(0, int(w));
                if (flooding)
                    floodWritten += uint64_t(w);
            }
        }
        if (now >= nextSample) {
            // Advances from the planned time, not from now, so a late turn does not shift the
            // samples that follow.
            nextSample += 1000;
            const double rss = rssMb(pid);
            // Bytes written since the last sample, taken as one second's worth: 524288 bytes print
            // as 0.50.
            const double rate = double(floodWritten - floodSecondBytes) / (1 << 20);
            floodSecondBytes = floodWritten;
            out << QStringLiteral("%1  %2  %3  %4\n")
                       .arg(now / 1000, 4)
                       .arg(QLatin1String(phase), -6)
                       .arg(rss, 8, 'f', 1)
                       .arg(rate, 8, 'f', 2);
            out.flush();
            const QLatin1String ph(phase);
            // The baseline is overwritten by each sample before the flood, so the last one counts.
            // Peaks keep the maximum, the other figures their phase's latest value.
            if (ph == QLatin1String("start"))
                baseline = rss;
            else if (ph == QLatin1String("flood")) {
                floodPeak = std::max(floodPeak, rss);
                floodEnd = rss;
            } else if (ph == QLatin1String("after")) {
                afterPeak = std::max(afterPeak, rss);
                afterLast = rss;
            } else {
                goneLast = rss;
            }
            // Both ways out sit inside the sampling block, so the loop ends only just after a
            // sample was printed.
            if (sinceFlood >= (floodS + afterS + goneS) * 1000)
                break;
            if (floodFrom < 0 && now > 60000) {
                out << "flood_rss: the host never started the bus\n";
                break;
            }
        }
        ::usleep(2000);
    }
    ::kill(pid_t(pid), SIGTERM);
    // The log is read and the exit code asked for only after this wait, when the child has had its
    // chance to write its last lines.
    cli.waitForFinished(30000);
    QFile log(dir.filePath(QStringLiteral("out.txt")));
    log.open(QIODevice::ReadOnly);
    // Counts the lines with the host's overflow message, compared byte for byte. If zks-cli words
    // it differently, this count drops to zero.
    int told = 0;
    for (const QByteArray &line : log.readAll().split('\n'))
        if (line.contains("sběrnice unese"))
            ++told;
    out << QStringLiteral("flood_rss: %1 MiB of flood written in %2 s\n").arg(double(floodWritten) / (1 << 20), 0, 'f', 1).arg(floodS);
    out << QStringLiteral("flood_rss: rss MB before %1, flood peak %2, at flood end %3, after peak %4, after end %5, port gone %6\n")
               .arg(baseline, 0, 'f', 1)
               .arg(floodPeak, 0, 'f', 1)
               .arg(floodEnd, 0, 'f', 1)
               .arg(afterPeak, 0, 'f', 1)
               .arg(afterLast, 0, 'f', 1)
               .arg(goneLast, 0, 'f', 1);
    out << "flood_rss: overflow told " << told << " time(s); zks-cli exit " << cli.exitCode() << "\n";
    return 0;
}
