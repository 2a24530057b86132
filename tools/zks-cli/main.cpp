// zks-cli: the bus driver component run from a script of commands.
#include "common/zksstartup.h"
#include "driver/ZKSusb.h"
#include "driver/usbdevice.h"
#include "session/Session.h"
#include "tools/zks-cli/CliExport.h"
#include "tools/zks-cli/CliInput.h"
#include "tools/zks-cli/CliOptions.h"
#include "tools/zks-cli/CliOutput.h"
#include "tools/zks-cli/CliRunner.h"
#include "tools/zks-cli/CliScript.h"
#include "tools/zks-cli/CliSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <memory>

using namespace zkscli;

namespace {

// 16,777,216 bytes; a script of exactly this size is still accepted.
constexpr qint64 MaxScriptBytes = 16 * 1024 * 1024;

// Appends the good commands as it goes, so after a false return the list may hold part of the
// script and the caller must not run it.
bool readScript(const QString &path, QList<Command> &commands)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printMessage(QStringLiteral("cannot read the script %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    // Asking for one byte past the limit tells a file that just fits from one that is too large,
    // without loading all of the latter.
    const QByteArray bytes = file.read(MaxScriptBytes + 1);
    if (bytes.size() > MaxScriptBytes) {
        printMessage(QStringLiteral("the script %1 is larger than 16 MiB").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    QStringList lines;
    QString error;
    if (!splitScript(bytes, lines, &error)) {
        printMessage(error);
        return false;
    }
    // Every bad line is named; none of the script runs then.
    bool ok = true;
    for (int i = 0; i < lines.size(); ++i) {
        Command c;
        c.line = i + 1;
        const LineKind kind = parseLine(lines[i], c, &error);
        if (kind == LineKind::Error) {
            // The error text goes in last, so a "%1" quoted from the script is not taken for a
            // placeholder.
            printMessage(QStringLiteral("line %1: %2").arg(i + 1).arg(oneLine(error)));
            ok = false;
        } else if (kind == LineKind::Command) {
            commands.append(c);
        }
    }
    return ok;
}

// Runs standard input line by line; false after a bad line.
bool runStdin(CliRunner &runner)
{
    StdinReader reader;
    QByteArray bytes;
    bool tooLong = false;
    int number = 0;
    // The interrupt test comes first, so after a signal during a command no further line is waited
    // for.
    while (!interrupted() && reader.next(bytes, tooLong)) {
        ++number;
        QString line, error;
        Command c;
        c.line = number;
        // Starting from Error lets the two checks before parseLine set only the message.
        LineKind kind = LineKind::Error;
        if (tooLong)
            error = QStringLiteral("longer than %1 bytes").arg(StdinReader::MaxLineBytes);
        else if (!decodeLine(bytes, line))
            error = QStringLiteral("not UTF-8 text");
        else
            kind = parseLine(line, c, &error);
        if (kind == LineKind::Error) {
            // The message quotes the line: control characters in it are shown, not sent.
            printMessage(QStringLiteral("line %1: %2").arg(number).arg(oneLine(error)));
            // Unlike a script file, the lines before this one have already run; main still
            // finishes the runner.
            return false;
        }
        if (kind == LineKind::Command)
            runner.execute(c);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zks-cli"));

    Options options;
    if (const std::optional<int> done = parseOptions(app.arguments().mid(1), options))
        return *done;
    // An export ends here, before any working folder is entered or locked and before a session
    // exists.
    if (!options.exportFrom.isEmpty())
        return runExport(options);

    // Everything named on the command line is read before the working folder changes.
    QList<Command> commands;
    // A report becomes a one-command script and takes precedence over a script file, which is then
    // not read.
    if (!options.report.isEmpty()) {
        Command c;
        c.op = Command::Report;
        c.line = 1;
        // Made absolute now, since a relative name would resolve against the new folder after
        // enterWorkdir.
        c.description = QFileInfo(options.report).absoluteFilePath();
        commands.append(c);
    } else if (!options.script.isEmpty() && !readScript(options.script, commands)) {
        return ExitUsage;
    }
    // An empty path stays empty, because that is how recording is recognised as off further down.
    const QString recordPath = options.record.isEmpty() ? QString() : QFileInfo(options.record).absoluteFilePath();

    zks::Startup startup(QStringLiteral("zks-cli"));
    if (!startup.prepareAdapter(options.shared))
        return ExitUsage;
    // The lock is tried only once the folder has been entered.
    if (!startup.enterWorkdir(options.shared.workdir) || !startup.lockWorkdir())
        return ExitFailed;

    catchInterrupts();
    zks::setErrorBoxHandler([](const QString &text) { printMessage(QStringLiteral("device error: ") + text); });

    int code = ExitOk;
    {
        // Declared before the runner, which works on it, so that the runner is destroyed first
        // when the block ends.
        std::unique_ptr<zks::Session> session;
        try {
            session = std::make_unique<zks::Session>();
        } catch (const EZksError &e) {
            printMessage(e.Message());
            return ExitFailed;
        }
        // The session keeps ownership; this pointer is valid only inside the block.
        REVUvev *zks = &session->component();
        zks->UsbSerial = options.device;
        zks->LogDataInWriting = options.logIn;
        zks->LogDataOutWriting = options.logOut;

        CliRunner runner(*session);
        runner.setTrace(options.trace);
        if (!recordPath.isEmpty())
            runner.recordTo(recordPath);
        startup.attach(zks);
        // Both tests are needed: a script holding only comments yields no commands, yet must not
        // fall through to reading standard input.
        if (options.script.isEmpty() && commands.isEmpty()) {
            if (!runStdin(runner))
                code = ExitUsage;
        } else {
            for (const Command &c : commands) {
                if (interrupted())
                    break;
                runner.execute(c);
            }
        }
        // Reached after a bad input line or an interrupt as well, and before failed() is asked for
        // the exit code.
        runner.finish();
        // Log lines held back until a call was over (replay reports) come out before the end.
        QCoreApplication::processEvents();
        startup.detach();   // the component goes first
        // An interrupt outranks everything, and a usage error outranks a failed command: a bad
        // input line after a failed command gives ExitUsage, but ExitInterrupted if a signal came
        // too.
        if (interrupted())
            code = ExitInterrupted;
        else if (code == ExitOk && runner.failed())
            code = ExitFailed;
    }
    // Releases a link the component left open (a scan still under way).
    zks::resetDeviceLayer();
    return code;
}
