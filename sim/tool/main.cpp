// zks-sim: the virtual ZKS-USB v3 adapter on a pseudo-terminal.
#include "driver/zksdecode.h"
#include "driver/zksmodulekinds.h"
#include "driver/zksversion.h"
#include "sim/tool/ptyserver.h"

#include "sim/simcommand.h"
#include "sim/virtualadapter.h"
#include "sim/zkssim.h"

#include "common/zkscmdline.h"
#include "common/zksoneline.h"
#include "common/zkssignals.h"

#include <array>
#include <memory>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zks-sim"));

    zks::cmdline::ToolParser parser(
        QStringLiteral("zks-sim"),
        QStringLiteral("The virtual ZKS-USB v3 adapter on a pseudo-terminal.\n"
                       "Prints the terminal's path on the first line of standard output; open it by that\n"
                       "path (or by the --link path) as you would a real adapter's serial port.\n"
                       "Closing zks-sim looks to the program like an unplugged adapter."),
        {zks::cmdline::Opt::Layout, zks::cmdline::Opt::Replay});
    const QCommandLineOption linkOpt(QStringLiteral("link"), QStringLiteral("Make a symbolic link PATH to the terminal."),
                                     QStringLiteral("PATH"));
    const QCommandLineOption traceOpt(QStringLiteral("trace"), QStringLiteral("Print every message received and every packet sent."));
    parser.addOption(linkOpt);
    parser.addOption(traceOpt);
    parser.addVersionLine(QStringLiteral("driver ") + QLatin1String(zks::DriverVersion));
    parser.setEpilog(zkssim::commandHelp()
                     + QStringLiteral("  quit                   end zks-sim\n"));
    if (const std::optional<int> done = parser.parse(app.arguments().mid(1)))
        return *done;

    QString error;
    const zks::cmdline::Shared &shared = parser.shared();
    std::unique_ptr<zkssim::Simulation> sim = shared.replay.isEmpty()
        ? zkssim::Simulation::create(shared.layout, &error)
        : zkssim::Simulation::createReplay(shared.replay, shared.speed, &error);
    if (!sim) {
        // A layout or recording that cannot be used is a bad argument, as in zks-test and zks-cli.
        QTextStream(stderr) << "zks-sim: " << error << "\n";
        return zks::cmdline::ExitUsage;
    }
    zkssim::VirtualAdapter &adapter = sim->adapter();
    if (zkssim::Replay *replay = adapter.replay())
        replay->onReport = [](const QString &line) { QTextStream(stderr) << "zks-sim: " << line << Qt::endl; };
    if (parser.isSet(traceOpt)) {
        adapter.onTrace = [](const QString &line) { out() << line << Qt::endl; };
        // The layout is fixed for the run: one table of types reads every data packet.
        auto types = std::make_shared<std::array<uint8_t, zks::proto::ModuleSlots>>();
        types->fill(0);
        for (int a : adapter.addresses())
            (*types)[size_t(a)] = adapter.module(a)->type & zks::proto::TypeMask;
        adapter.describe = [types](bool toHost, const uint8_t *bytes, int count) {
            return toHost ? zks::decodePacket(bytes, uint32_t(count), types->data()).text
                          : zks::decodeHostMessage(bytes, uint32_t(count)).text;
        };
    }

    // Before the terminal and its link exist: a signal that comes as soon as
    // the link appears must still end it cleanly and take the link with it.
    // Its terminal closed (SIGHUP) ends it as cleanly.
    zks::onTerminationSignal(&app, [](int) { QCoreApplication::quit(); });

    zkssim::PtyServer server(adapter, parser.value(linkOpt));
    server.onMessage = [](const QString &text) { QTextStream(stderr) << "zks-sim: " << text << Qt::endl; };
    server.onNewPath = [](const QString &path) { out() << path << Qt::endl; };
    if (!server.start(&error)) {
        QTextStream(stderr) << "zks-sim: " << error << "\n";
        return 1;
    }
    if (adapter.replay())
        // A recorded serial is the file's text: shown, never sent to the terminal as it stands.
        QTextStream(stderr) << "zks-sim: adapter " << zks::oneLine(adapter.serial()) << " replaying " << zks::oneLine(shared.replay) << " ("
                            << adapter.replay()->recording().messages.size() << " messages, speed " << shared.speed
                            << "); type \"help\" for commands" << Qt::endl;
    else
        QTextStream(stderr) << "zks-sim: adapter " << zks::oneLine(adapter.serial()) << " (firmware " << adapter.firmware() << ", "
                            << adapter.addresses().size() << " modules); type \"help\" for commands" << Qt::endl;


    // Commands from standard input, one per line.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    constexpr int MaxLineBytes = 4096;
    QByteArray pendingLine;
    bool overlong = false;   // the line being read has passed MaxLineBytes
    const QString tooLong = QStringLiteral("error: line longer than %1 bytes; ignored").arg(MaxLineBytes);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);   // end of input: keep serving
            return;
        }
        pendingLine.append(buf, int(n));
        int nl;
        while ((nl = pendingLine.indexOf('\n')) >= 0) {
            // The rest of a line too long to keep is no command of its own.
            if (overlong || nl > MaxLineBytes) {
                overlong = false;
                pendingLine.remove(0, nl + 1);
                out() << tooLong << Qt::endl;
                continue;
            }
            const QString line = QString::fromUtf8(pendingLine.left(nl)).trimmed();
            pendingLine.remove(0, nl + 1);
            if (line.isEmpty())
                continue;
            if (line == QLatin1String("quit") || line == QLatin1String("exit")) {
                QCoreApplication::quit();
                return;
            }
            QString reply;
            const bool ok = adapter.execute(line, &reply);
            server.poll();   // an unplug or plug takes the terminal with it at once
            out() << (ok ? QString() : QStringLiteral("error: ")) << reply << Qt::endl;
        }
        if (pendingLine.size() > MaxLineBytes) {
            pendingLine.clear();
            overlong = true;
        }
    });

    const int rc = app.exec();
    server.stop();
    return rc;
}
