// The command line of zks-test.
#pragma once

#include "common/zkscmdline.h"

#include <QString>
#include <QStringList>
#include <optional>

struct AppOptions {
    // What zks-test shares with zks-cli (the start-up acts on it); workdir is
    // also set by --user-workdir.
    zks::cmdline::Shared shared;
    QString lang;                    // "cs", "en" or empty: the stored choice
};

// args: the arguments after the program name, Qt's own options included.
// Returns the exit code when zks-test is done (--help, --version: 0; a bad
// option: 2, message on stderr), nothing when it goes on. Needs no display.
std::optional<int> ParseAppOptions(const QStringList &args, AppOptions &options);

// $XDG_DATA_HOME/zks-usb-test (~/.local/share/zks-usb-test): where the
// desktop entry's zks-test keeps app.ini, data/ and zkslog/.
QString UserWorkdir();

// A folder a program has worked in: it holds app.ini, data/ or zkslog/.
bool IsWorkingFolder(const QString &dir);
// Where zks-test works: the folder given (--workdir, --user-workdir), else
// current when it is a working folder already, else UserWorkdir(), so that a
// start from the home folder or anywhere else leaves no files there.
QString ChooseWorkdir(const std::optional<QString> &given, const QString &current);

namespace zks {
class WorkDirLock;
}
// The message box of a working folder that cannot be locked (after a failed
// tryLock), in the language of the windows: who holds it and on which
// computer, or the system's reason why no lock file can be made there.
QString LockMessage(const zks::WorkDirLock &lock);

class TForm1;
namespace zks {
class Startup;
}
// The main window takes what the start-up decided: the adapter to open, a
// replay's reports in its log, and that it plays a recording (title, status
// bar, notices in the error list). startup.detach() before the window goes.
void AttachForm(zks::Startup &startup, TForm1 &form);
