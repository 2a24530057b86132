// Command line of zks-cli.
#pragma once

#include "common/zkscmdline.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zkscli {

struct Options {
    // What zks-cli shares with zks-test (the start-up acts on it).
    zks::cmdline::Shared shared;
    // The adapter when the start-up names none (no --device, no virtual one).
    QString device = QStringLiteral("ZKS03001");
    bool logIn = false;
    bool logOut = false;
    bool trace = false;     // a traffic line per message on the wire
    QString script;         // empty: standard input
    QString record;         // --record FILE: every session to this recording
    QString report;         // zks-cli report FILE: write the report bundle and end
    QString exportFrom;     // zks-cli export RECORDING: convert it and end
    QString vcd, pcapng;    // --vcd FILE, --pcapng FILE: what export writes
};

// Parses the arguments after the program name. Returns the exit code when
// zks-cli is done (--help, --version, a bad option), nothing when it goes on.
std::optional<int> parseOptions(const QStringList &args, Options &options);

// The scripts' commands, output lines and exit codes (after the options in --help).
QString scriptHelp();

// Exit codes.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;   // the working folder or the component could not be set up, or a config not saved
constexpr int ExitUsage = zks::cmdline::ExitUsage;   // a bad option, layout, script file or script line

} // namespace zkscli
