// One command-line convention for zks-test, zks-cli and zks-sim: the same
// words for the same things, --help and --version, exit code 2 for a bad
// option. A tool names the shared options it takes and adds its own.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHash>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

namespace zks::cmdline {

constexpr int ExitOk = 0;
constexpr int ExitUsage = 2;        // a bad option or argument
constexpr int ExitInterrupted = 130; // ended by SIGINT, SIGTERM or SIGHUP

// The options the tools share. Adding one: a value here, its field in Shared,
// its row in the table of zkscmdline.cpp.
enum class Opt {
    Device,    // --device SERIAL|PATH
    Simulate,  // --simulate, --simulate=LAYOUT; --layout FILE implies it
    Layout,    // --layout FILE alone (a tool that always simulates)
    Workdir,   // --workdir DIR
    Baud,      // --baud RATE
    Replay,    // --replay FILE, --speed N
};

struct Shared {
    std::optional<QString> device;
    bool simulate = false;
    QString layout;                 // empty: the built-in layout
    std::optional<QString> workdir;
    std::optional<qint32> baud;
    QString replay;                 // a recording to play; empty: none
    double speed = 1.0;             // how much faster than recorded
};

// Range of --speed.
constexpr double MinReplaySpeed = 0.01, MaxReplaySpeed = 1000.0;

class ToolParser {
public:
    // summary: what the tool is, for --help and the man page; described:
    // a tool's own description of a shared option, by name.
    ToolParser(const QString &tool, const QString &summary, std::initializer_list<Opt> shared,
               const QHash<QString, QString> &described = {});

    // The tool's own options and arguments.
    void addOption(const QCommandLineOption &option);
    // At most max of them (zks-cli: one SCRIPT).
    void addPositional(const QString &name, const QString &description, const QString &syntax, int max);
    // Text printed after the options in --help (commands, output, exit codes).
    void setEpilog(const QString &text);
    // Lines after "<tool> <version>" in --version (the driver's version...).
    void addVersionLine(const QString &line);

    // Parses the arguments after the program name. Returns the exit code
    // when the tool is done (--help, --version: 0; a bad option: 2, with the
    // message on stderr), nothing when it goes on.
    std::optional<int> parse(const QStringList &args);

    const Shared &shared() const { return m_shared; }
    bool isSet(const QCommandLineOption &option) const { return m_parser.isSet(option); }
    QString value(const QCommandLineOption &option) const { return m_parser.value(option); }
    QStringList positional() const { return m_parser.positionalArguments(); }

    QString helpText() const;
    QString versionText() const;
    // "<tool>: <message> (see <tool> --help)" on stderr; returns ExitUsage.
    int usageError(const QString &message);
    // The message of the last usage error; empty when there was none.
    QString lastError() const { return m_lastError; }

private:
    QString m_tool;
    QCommandLineParser m_parser;
    QList<Opt> m_sharedOpts;
    QStringList m_valueOptions;     // names of every option that takes a value
    QString m_epilog;
    QStringList m_versionLines;
    QString m_positionalName;
    int m_maxPositional = 0;
    Shared m_shared;
    QString m_lastError;
};

// The build's version, "a.b.c.d".
QString programVersion();

// Qt's own GUI options (-platform NAME, -style NAME, -reverse ...) taken out,
// so a GUI tool checks its own options before it has a display; the
// application object takes them out of argv itself.
QStringList withoutQtOptions(const QStringList &args);

// Makes the working folder when missing and enters it; false and *error
// ("cannot create the working folder DIR", "cannot enter ...") otherwise.
bool enterWorkdir(const QString &dir, QString *error);

} // namespace zks::cmdline
