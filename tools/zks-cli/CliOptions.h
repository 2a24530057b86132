// Command line of zks-cli.
#pragma once

#include <QString>
#include <QStringList>

namespace zkscli {

struct Options {
    bool help = false;
    bool hasDevice = false;
    QString device = QStringLiteral("ZKS03001");
    bool simulate = false;
    QString layout;         // empty: the built-in layout
    bool hasWorkdir = false;
    QString workdir;
    bool logIn = false;
    bool logOut = false;
    QString script;         // empty: standard input
};

// Parses the arguments after the program name; false and *error on a bad one.
bool parseOptions(const QStringList &args, Options &options, QString *error);

QString helpText();

// Exit codes.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;   // the working folder or the component could not be set up, or a config not saved
constexpr int ExitUsage = 2;    // a bad option, layout, script file or script line

} // namespace zkscli
