// Edge latency of the three ways to an adapter, side by side in one run: an
// input of the virtual adapter changes (a command to zks-sim) and zks-cli
// prints its `edge` line. Three zks-sim terminals, one straight, one through
// ser2net raw (tcp://), one through ser2net RFC 2217 (rfc2217://); each edge
// is made on all three at once, so machine noise falls on all alike.
//
//   net_latency [--samples N] [--interval MS]
//
// Prints p50, p90, p99 and max per way, and each way's p50 and p99 against
// the terminal's. The scan interval bounds what any way can do: an edge waits
// for the next tick, so the figures are spread over 0..interval.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Starts a zks-sim for each way, puts ser2net in front of two of them, and attaches a zks-cli to
// each of the three ends. The processes come up in dependency order: simulators first, then
// ser2net on their links, then the clients, and timing begins once each client has shown that its
// bus runs. Main sends the input commands and sets what each way waits for, while the output
// handler of each zks-cli records the arrival time in the shared Way. One clock serves both sides,
// so send and arrival times can be subtracted directly. The handlers run only while main waits in
// an event loop.
QTextStream out(stdout);

// State of one way, shared by main and the output handler of its zks-cli. After the timing loop,
// ms.size() + lost equals the number of samples.
struct Way {
    QString name;
    QString device;
    QString linkPath;
    std::unique_ptr<QProcess> sim;
    std::unique_ptr<QProcess> cli;
    QByteArray cliBuffer;
    bool running = false;
    qint64 sentNs = -1;      // when this sample's command went to zks-sim
    qint64 seenNs = -1;      // when zks-cli printed its edge line
    QByteArray wanted;       // the edge line of this sample
    std::vector<double> ms;
    int lost = 0;
};

// Port 0 makes the system choose a free port. The socket closes on return, which frees the port
// for ser2net to bind; the result is 0 if listening failed.
quint16 freePort()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

// Nearest-rank percentile without interpolation; v is a copy, so the caller's order stays. With
// 300 values, p = 99 gives 0.99 * 299 + 0.5 = 296.51, so index 296; p = 100 gives the maximum. No
// values give 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size() - 1) + 0.5));
    return v[i];
}

// Asks the process to end and kills it after 3 s, then waits up to 3 s more so that it is reaped.
// A null or already ended process is left alone.
void stop(QProcess *p)
{
    if (!p || p->state() == QProcess::NotRunning)
        return;
    p->terminate();
    if (!p->waitForFinished(3000))
        p->kill();
    p->waitForFinished(3000);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Edge latency: straight terminal vs ser2net raw vs ser2net RFC 2217."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("samples"), QStringLiteral("Edges to time (default 300)."), QStringLiteral("N"), QStringLiteral("300")});
    parser.addOption({QStringLiteral("interval"), QStringLiteral("Scan interval in ms (default 10)."), QStringLiteral("MS"), QStringLiteral("10")});
    parser.process(app);
    // toInt() gives 0 for text that is not a number, so such a value ends up as 1 here and in the
    // interval below.
    const int samples = std::max(1, parser.value(QStringLiteral("samples")).toInt());
    const int interval = std::clamp(parser.value(QStringLiteral("interval")).toInt(), 1, 255);

    QString ser2net = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    // The sbin folder is often missing from an ordinary user's PATH.
    if (ser2net.isEmpty())
        ser2net = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin")});
    if (ser2net.isEmpty()) {
        QTextStream(stderr) << "net_latency: ser2net is not installed (scripts/setup.sh installs it)\n";
        return 1;
    }
    QTemporaryDir dir;
    {
        QFile layout(dir.filePath(QStringLiteral("layout.ini")));
        if (!layout.open(QIODevice::WriteOnly))
            return 1;
        // Module 3 is the one the input commands and the expected edge lines name below; the three
        // must agree.
        layout.write("[module 3]\nkind = UNI\n");
    }
    // Sized once and not resized later: the output handlers keep pointers to the elements.
    std::vector<Way> ways(3);
    ways[0].name = QStringLiteral("pty");
    ways[1].name = QStringLiteral("tcp");
    ways[2].name = QStringLiteral("rfc2217");
    const quint16 rawPort = freePort(), telnetPort = freePort();
    for (size_t i = 0; i < ways.size(); ++i) {
        Way &w = ways[i];
        w.linkPath = dir.filePath(QStringLiteral("sim-%1").arg(w.name));
        w.sim = std::make_unique<QProcess>();
        w.sim->setStandardErrorFile(QProcess::nullDevice());
        w.sim->start(QStringLiteral(ZKS_SIM_PATH), {QStringLiteral("--layout"), dir.filePath(QStringLiteral("layout.ini")),
                                                    QStringLiteral("--link"), w.linkPath});
    }
    ways[0].device = ways[0].linkPath;
    ways[1].device = QStringLiteral("tcp://127.0.0.1:%1").arg(rawPort);
    ways[2].device = QStringLiteral("rfc2217://127.0.0.1:%1").arg(telnetPort);
    // The link's appearance is the sign that a simulator is up. ser2net and the straight client
    // open these paths, so neither may start earlier.
    if (!QTest::qWaitFor([&] { return std::all_of(ways.begin(), ways.end(), [](const Way &w) { return QFileInfo(w.linkPath).isSymLink(); }); }, 10000)) {
        QTextStream(stderr) << "net_latency: zks-sim did not start\n";
        return 1;
    }
    QFile yaml(dir.filePath(QStringLiteral("ser2net.yaml")));
    if (!yaml.open(QIODevice::WriteOnly))
        return 1;
    yaml.write(QStringLiteral("%YAML 1.1\n---\n"
                              "connection: &raw\n    accepter: tcp,127.0.0.1,%1\n    enable: on\n"
                              "    connector: serialdev,%2,115200n81,local\n"
                              "connection: &telnet\n    accepter: telnet(rfc2217),tcp,127.0.0.1,%3\n    enable: on\n"
                              "    connector: serialdev,%4,115200n81,local\n")
                   .arg(rawPort).arg(ways[1].linkPath).arg(telnetPort).arg(ways[2].linkPath).toUtf8());
    // Closing flushes the buffered text, so ser2net reads a complete configuration.
    yaml.close();
    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.setStandardOutputFile(QProcess::nullDevice());
    // With -n ser2net stays in the foreground and so remains this process's child, which stop()
    // can end.
    server.start(ser2net, {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), yaml.fileName(),
                           QStringLiteral("-P"), dir.filePath(QStringLiteral("ser2net.pid"))});
    // Time for ser2net to start listening before the clients connect.
    QTest::qWait(500);

    QElapsedTimer clock;
    clock.start();
    for (Way &w : ways) {
        w.cli = std::make_unique<QProcess>();
        w.cli->setStandardErrorFile(QProcess::nullDevice());
        Way *wp = &w;
        QObject::connect(w.cli.get(), &QProcess::readyReadStandardOutput, [wp, &clock] {
            // Taken before reading and parsing, so that this work is not counted; all lines of one
            // read share this time.
            const qint64 now = clock.nsecsElapsed();
            wp->cliBuffer += wp->cli->readAllStandardOutput();
            qsizetype nl;
            // A read may end in the middle of a line; the rest stays in the buffer until its
            // newline arrives.
            while ((nl = wp->cliBuffer.indexOf('\n')) >= 0) {
                const QByteArray line = wp->cliBuffer.left(nl);
                wp->cliBuffer.remove(0, nl + 1);
                // A cmdrate line is taken as the sign that the bus runs; main waits for it on each
                // way before timing.
                if (line.startsWith("cmdrate"))
                    wp->running = true;
                // Only the first match counts. Between samples wanted is empty, and the next
                // sample wants the opposite edge, so a late line is not taken for it.
                if (!wp->wanted.isEmpty() && line == wp->wanted && wp->seenNs < 0)
                    wp->seenNs = now;
            }
        });
        const QString work = dir.filePath(QStringLiteral("work-%1").arg(w.name));
        w.cli->start(QStringLiteral(ZKS_CLI_PATH), {QStringLiteral("--workdir"), work, QStringLiteral("--device"), w.device});
        w.cli->write(QStringLiteral("open\nwait open\nstart 115200 %1\nwait 3600000\n").arg(interval).toUtf8());
    }
    if (!QTest::qWaitFor([&] { return std::all_of(ways.begin(), ways.end(), [](const Way &w) { return w.running; }); }, 15000)) {
        QTextStream(stderr) << "net_latency: not every way started the bus\n";
        for (Way &w : ways) {
            stop(w.cli.get());
            stop(w.sim.get());
        }
        stop(&server);
        return 1;
    }
    QTest::qWait(300);

    for (int n = 0; n < samples; ++n) {
        // The level alternates, 1 for even n and 0 for odd n, because repeating a level would make
        // no edge.
        const bool up = n % 2 == 0;
        const QByteArray command = up ? "input 3 0 1\n" : "input 3 0 0\n";
        for (Way &w : ways) {
            w.wanted = up ? "edge inUp (1) 3:0" : "edge inDn (0) 3:0";
            w.seenNs = -1;
        }
        for (Way &w : ways) {
            // Each way gets its own start time, so the ways served later are not charged for the
            // writes before them. waitForBytesWritten() pushes the command out now instead of at
            // the next event loop run.
            w.sentNs = clock.nsecsElapsed();
            w.sim->write(command);
            w.sim->waitForBytesWritten(100);
        }
        // Runs the event loop that delivers the output to the handlers, and ends early once all
        // three edges are seen. A way still silent after 2 s counts as lost.
        QTest::qWaitFor([&] { return std::all_of(ways.begin(), ways.end(), [](const Way &w) { return w.seenNs >= 0; }); }, 2000);
        for (Way &w : ways) {
            // Sent at 5000000 ns and seen at 12400000 ns gives 7.4 ms. Lost edges stay out of the
            // percentiles and show only in their own column.
            if (w.seenNs >= 0)
                w.ms.push_back(double(w.seenNs - w.sentNs) / 1e6);
            else
                ++w.lost;
            w.wanted.clear();
        }
        // Off the tick's phase, so that the samples spread over the interval.
        QTest::qWait(interval * 2 + int(QRandomGenerator::global()->bounded(interval + 1)));
    }

    out << "edge latency, virtual adapter input -> zks-cli edge line; " << samples << " edges, scan interval "
        << interval << " ms\n";
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
               .arg(QStringLiteral("way"), -8)
               .arg(QStringLiteral("p50 ms"), 8)
               .arg(QStringLiteral("p90 ms"), 8)
               .arg(QStringLiteral("p99 ms"), 8)
               .arg(QStringLiteral("max ms"), 8)
               .arg(QStringLiteral("p50/pty"), 8)
               .arg(QStringLiteral("p99/pty"), 8)
               .arg(QStringLiteral("lost"), 5);
    // The terminal's figures are the divisor of the ratio columns: 6 ms there and 7.5 ms on
    // another way print 1.25. Without any terminal samples they are 0, and the ratios print as 0.
    const double basePort50 = percentile(ways[0].ms, 50), basePort99 = percentile(ways[0].ms, 99);
    for (const Way &w : ways) {
        const double p50 = percentile(w.ms, 50), p99 = percentile(w.ms, 99);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                   .arg(w.name, -8)
                   .arg(p50, 8, 'f', 2)
                   .arg(percentile(w.ms, 90), 8, 'f', 2)
                   .arg(p99, 8, 'f', 2)
                   .arg(percentile(w.ms, 100), 8, 'f', 2)
                   .arg(basePort50 > 0 ? p50 / basePort50 : 0, 8, 'f', 2)
                   .arg(basePort99 > 0 ? p99 / basePort99 : 0, 8, 'f', 2)
                   .arg(w.lost, 5);
    }
    // The table appears before the shutdown, which can take several seconds per process.
    out.flush();
    // Each client ends before its simulator, and ser2net goes last, so no client loses its adapter
    // while still running.
    for (Way &w : ways) {
        w.cli->closeWriteChannel();
        stop(w.cli.get());
        stop(w.sim.get());
    }
    stop(&server);
    return 0;
}
