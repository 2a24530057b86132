/*
 * Turns the arguments into AppOptions, settles which folder the program works in, and links the
 * start-up to the main window. ParseAppOptions either returns an exit code or fills the options.
 * The workdir it leaves there has the form ChooseWorkdir takes as its given folder, and
 * ChooseWorkdir falls back on the current folder and then on UserWorkdir. LockMessage words the
 * failure to lock that folder, and AttachForm hands the component and any replay over to the form.
 * Nothing is kept here between calls.
 */
#include "app/AppCommandLine.h"

#include "app/AppLanguage.h"
#include "app/Unit1.h"
#include "common/workdirlock.h"
#include "common/zkscmdline.h"
#include "common/zksstartup.h"
#include "driver/ZKSusb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using zks::cmdline::Opt;

std::optional<int> ParseAppOptions(const QStringList &args, AppOptions &options)
{
    zks::cmdline::ToolParser parser(
        QStringLiteral("zks-test"), QStringLiteral("The ZKS-USB v3 adapter test program."),
        {Opt::Device, Opt::Simulate, Opt::Workdir, Opt::Replay, Opt::Baud},
        {{QStringLiteral("device"),
          QStringLiteral("The adapter for this run: its USB serial number or a device path (/dev/ttyUSB0, "
                         "/dev/serial/by-id/..., a zks-sim pseudo-terminal /dev/pts/N) or a network adapter served by ser2net "
                         "(tcp://HOST:PORT, rfc2217://HOST:PORT); default: the one chosen in "
                         "\"Výběr zařízení\" (app.ini).")},
         {QStringLiteral("workdir"),
          QStringLiteral("The working folder for app.ini, data/ and zkslog/; made when missing; default: the current "
                         "folder when it holds one of them, otherwise the per-user folder (see --user-workdir).")}});
    const QCommandLineOption userWorkdir(
        QStringLiteral("user-workdir"),
        QStringLiteral("Work in the per-user data folder ($XDG_DATA_HOME/zks-usb-test, ~/.local/share/zks-usb-test), "
                       "made on first start; the desktop entry starts zks-test so."));
    parser.addOption(userWorkdir);
    const QCommandLineOption lang(QStringLiteral("lang"),
                                  QStringLiteral("Language of the windows for this run (Czech or English); without it the "
                                                 "choice made in the menu, at first the system's (Czech, otherwise English)."),
                                  QStringLiteral("cs|en"));
    parser.addOption(lang);
    parser.setEpilog(QStringLiteral(
        "Without --device the adapter chosen in \"Výběr zařízení\" is opened; with\n"
        "--simulate the virtual adapter is listed there next to any real adapter; with\n"
        "--replay the virtual adapter plays the recording under the recorded serial.\n"
        "Settings go to app.ini, data/ and zkslog/ in the working folder: --workdir,\n"
        "else the current folder when it already holds one of them, else the per-user\n"
        "folder; the page \"Info\" names it.\n"
        "Qt's own options (-platform NAME, -style NAME, -reverse ...) are taken too.\n"
        "\n"
        "Exit codes: 0 ended by the user; 1 the working folder or the driver could not\n"
        "be set up; 2 a bad option or layout file.\n"));
    parser.addVersionLine(QStringLiteral("driver ") + REVUvev::GetDriverVersion());
    // Qt's own options are taken out first, so the parser does not meet them as unknown ones. A
    // value from parse ends the run, and options is still untouched then.
    if (const std::optional<int> done = parser.parse(zks::cmdline::withoutQtOptions(args)))
        return done;

    const zks::cmdline::Shared &shared = parser.shared();
    // Both options fill the same field, shared.workdir, so neither could win without silently
    // dropping the other.
    if (shared.workdir && parser.isSet(userWorkdir))
        return parser.usageError(QStringLiteral("--workdir and --user-workdir name two working folders"));
    // isSet comes first, so a missing --lang passes while an empty or unknown value is refused.
    // fromCode compares exactly: "en" passes, "EN" does not.
    if (parser.isSet(lang) && !AppLanguage::fromCode(parser.value(lang)))
        return parser.usageError(QStringLiteral("--lang needs cs or en, not \"%1\"").arg(parser.value(lang)));
    // The caller's struct is written only after every check has passed, so a usage error leaves it
    // as it was.
    options.lang = parser.value(lang);
    options.shared = shared;
    // Must follow the copy of shared, which would overwrite the folder set here.
    if (parser.isSet(userWorkdir))
        options.shared.workdir = UserWorkdir();
    return std::nullopt;
}

bool IsWorkingFolder(const QString &dir)
{
    const QDir d(dir);
    // One of the three is enough, but the kind counts too: a folder called app.ini or a plain file
    // called data does not make a working folder.
    return QFileInfo(d.filePath(QStringLiteral("app.ini"))).isFile() || QFileInfo(d.filePath(QStringLiteral("data"))).isDir()
           || QFileInfo(d.filePath(QStringLiteral("zkslog"))).isDir();
}

QString ChooseWorkdir(const std::optional<QString> &given, const QString &current)
{
    // A given folder is taken as it is, without asking whether it exists or has been used before.
    if (given)
        return *given;
    return IsWorkingFolder(current) ? current : UserWorkdir();
}

QString UserWorkdir()
{
    // The generic location has no organisation or application name in it, so the path does not
    // depend on how QCoreApplication is named.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("zks-usb-test"));
}

QString LockMessage(const zks::WorkDirLock &lock)
{
    // Nobody else holds the lock, so the cause is the system's and there is no holder to name.
    if (!lock.heldByOther())
        return QCoreApplication::translate("main", "Pracovní složku %1 nelze zamknout: %2.\nProgram končí.")
            .arg(lock.folder(), lock.reason());
    // Without a host the holder is treated as unknown, and the text leaves out program and PID as
    // well.
    if (lock.holderHost().isEmpty())
        return QCoreApplication::translate("main", "Pracovní složku %1 již používá jiný program.\nProgram končí.")
            .arg(lock.folder());
    // The first arg fills %1 and %2 together; each later one fills the lowest number left, so the
    // PID must come before the host.
    return QCoreApplication::translate("main", "Pracovní složku %1 již používá program %2 (PID %3) na počítači %4.\nProgram končí.")
        .arg(lock.folder(), lock.holderProgram().isEmpty() ? QStringLiteral("?") : lock.holderProgram())
        .arg(lock.holderPid())
        .arg(lock.holderHost());
}

void AttachForm(zks::Startup &startup, TForm1 &form)
{
    startup.attach(form.ZKSusb1);
    // A run on an adapter needs the component only; the rest concerns recordings.
    if (!startup.replaying())
        return;
    form.ShowReplay(startup.replayFile());
    // The callback holds form by reference, so it must not run once the form is gone.
    startup.showNotices(&form, [&form](const zks::TrText &notice) { form.ShowReplayNotice(notice); });
}
