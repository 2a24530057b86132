// The command line of zks-test.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct AppOptions {
    bool simulate = false;
    QString layout;                  // empty: the built-in layout
    std::optional<QString> device;   // for this run only; app.ini keeps its choice
    std::optional<QString> workdir;  // --workdir, or the per-user folder with --user-workdir
    std::optional<qint32> baud;      // for this run; app.ini [Device] baud otherwise
    QString lang;                    // "cs", "en" or empty: the stored choice
    QString replay;                  // a recording for the virtual adapter to play
    double speed = 1.0;
};

// args: the arguments after the program name, Qt's own options included.
// Returns the exit code when zks-test is done (--help, --version: 0; a bad
// option or layout: 2, message on stderr), nothing when it goes on. Needs no
// display.
std::optional<int> ParseAppOptions(const QStringList &args, AppOptions &options);

// $XDG_DATA_HOME/zks-usb-test (~/.local/share/zks-usb-test): where the
// desktop entry's zks-test keeps app.ini, data/ and zkslog/.
QString UserWorkdir();
