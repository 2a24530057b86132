/*
 * Turns a tool's command line into a Shared record, an exit code or an error message, driven by a
 * table of common options. The ToolParser constructor registers the rows whose Opt the tool asked
 * for; the tool adds its own options before calling parse. parse checks and rewrites the raw
 * words, lets QCommandLineParser split them, then walks the same table to store the values. Its
 * errors go through usageError, which keeps the message, prints it and returns the exit code. Two
 * free functions serve the steps around parsing: dropping Qt's GUI options from the words, and
 * making and entering the working folder.
 */
#include "common/zkscmdline.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <functional>

namespace zks::cmdline {

namespace {

// One Opt may own several rows, as Simulate does with simulate and layout. The name layout also
// has a row under Opt::Layout, so a tool asks for Simulate or Layout, not both: QCommandLineParser
// refuses a name it already has.
struct SharedOption {
    Opt opt;
    const char *name;
    const char *valueName;   // nullptr: a flag
    const char *description;
    // Stores the value without checking it; parse does the range checks. A flag gets an empty
    // string.
    std::function<void(Shared &, const QString &value)> take;
};

// The rows in the order --help lists them.
const SharedOption kShared[] = {
    {Opt::Device, "device", "SERIAL|PATH",
     "The adapter: its USB serial number, or a device path (/dev/ttyUSB0, "
     "/dev/serial/by-id/..., a zks-sim pseudo-terminal /dev/pts/N), or a network adapter served by "
     "ser2net (tcp://HOST:PORT raw, rfc2217://HOST:PORT with line control).",
     [](Shared &s, const QString &v) { s.device = v; }},
    {Opt::Simulate, "simulate", nullptr,
     "Use the built-in virtual adapter (serial ZKS03001, one module of each kind); "
     "--simulate=LAYOUT is --simulate --layout LAYOUT.",
     [](Shared &s, const QString &) { s.simulate = true; }},
    {Opt::Simulate, "layout", "FILE",
     "The virtual adapter's layout file (INI, as for zks-sim); implies --simulate.",
     [](Shared &s, const QString &v) { s.simulate = true; s.layout = v; }},
    {Opt::Layout, "layout", "FILE", "Layout file (INI); the built-in layout without it.",
     [](Shared &s, const QString &v) { s.layout = v; }},
    {Opt::Workdir, "workdir", "DIR",
     "The working folder for app.ini, data/ and zkslog/; made when missing; default: the current folder.",
     [](Shared &s, const QString &v) { s.workdir = v; }},
    {Opt::Replay, "replay", "FILE",
     "Play a recording (.zksrec) on the virtual adapter: it answers as the recorded adapter did, "
     "listed under the recorded serial number.",
     [](Shared &s, const QString &v) { s.replay = v; }},
    {Opt::Replay, "speed", "N", "With --replay: play N times as fast as recorded (0.01 to 1000; default 1).",
     [](Shared &s, const QString &v) { s.speed = v.toDouble(); }},
    {Opt::Baud, "baud", "RATE",
     "Serial line rate for a real adapter (default 115200; its USB chip ignores it unless it is of the UART kind); "
     "sent to an rfc2217:// adapter too.",
     [](Shared &s, const QString &v) { s.baud = v.toInt(); }},
};

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

} // namespace

ToolParser::ToolParser(const QString &tool, const QString &summary, std::initializer_list<Opt> shared,
                       const QHash<QString, QString> &described)
    : m_tool(tool), m_sharedOpts(shared)
{
    m_parser.setApplicationDescription(summary);
    // -device X is read as --device X. The price is that short options cannot be bundled: -hv
    // means an option named hv, not -h -v.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this text.")));
    m_parser.addOption(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                          QStringLiteral("Show the program's and the driver's versions.")));
    for (const SharedOption &row : kShared) {
        if (!m_sharedOpts.contains(row.opt))
            continue;
        const QString name = QLatin1String(row.name);
        // The tool's own wording, looked up by option name without dashes, replaces the table's
        // text.
        const QString description = described.value(name, QString::fromUtf8(row.description));
        if (row.valueName) {
            m_parser.addOption(QCommandLineOption(name, description, QLatin1String(row.valueName)));
            // Remembered because parse tests these names itself for a missing or empty value.
            m_valueOptions.append(name);
        } else {
            m_parser.addOption(QCommandLineOption(name, description));
        }
    }
}

void ToolParser::addOption(const QCommandLineOption &option)
{
    m_parser.addOption(option);
    if (!option.valueName().isEmpty())
        m_valueOptions.append(option.names());
}

// parse keeps one name and one limit for all positional arguments, so a second call replaces those
// of the first.
void ToolParser::addPositional(const QString &name, const QString &description, const QString &syntax, int max)
{
    m_parser.addPositionalArgument(name, description, syntax);
    m_positionalName = name;
    m_maxPositional = max;
}

void ToolParser::setEpilog(const QString &text) { m_epilog = text; }

void ToolParser::addVersionLine(const QString &line) { m_versionLines.append(line); }

// The order of the steps decides which message wins: unknown options come before --help, and
// --help before bad values, so --help --baud 1 still prints the help. shared() is meaningful only
// after a return of nullopt, as an error can leave it old or half filled.
std::optional<int> ToolParser::parse(const QStringList &args)
{
    m_lastError.clear();
    // --simulate=LAYOUT stays as it always was: --simulate --layout LAYOUT.
    QStringList words;
    // QCommandLineParser takes the first word for the program name and skips it.
    words.append(m_tool);
    bool options = true;
    // By reference, since the missing-value test below compares addresses: that tells the last
    // word from an equal one earlier in the list.
    for (const QString &a : args) {
        if (a == QLatin1String("--"))
            options = false;
        // simulate is registered as a flag, and Qt rejects a flag written with =value, so the word
        // is split up before Qt sees it.
        if (options && m_sharedOpts.contains(Opt::Simulate) && a.startsWith(QLatin1String("--simulate="))) {
            const QString layout = a.mid(int(qstrlen("--simulate=")));
            if (layout.isEmpty())
                return usageError(QStringLiteral("--simulate= needs a layout file (or use --simulate alone)"));
            words << QStringLiteral("--simulate") << QStringLiteral("--layout") << layout;
            continue;
        }
        // Qt would take the next word as the value; a missing one is named as such.
        if (options && a.startsWith(QLatin1String("--")) && m_valueOptions.contains(a.mid(2)) && &a == &args.last())
            return usageError(QStringLiteral("%1 needs a value").arg(a));
        words.append(a);
    }

    // parse, unlike QCommandLineParser::process, returns on an error instead of ending the
    // program, which leaves wording and exit code to this class.
    if (!m_parser.parse(words)) {
        const QStringList unknown = m_parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            // Named as it was written (-x, --name, --name=value).
            QString written = QStringLiteral("--") + unknown.first();
            // Qt reports the name without dashes or value, so the arguments are searched for the
            // word it came from: for --foo=3 Qt says foo and the message shows --foo.
            for (const QString &a : args) {
                QString word = a.section(QLatin1Char('='), 0, 0);
                while (word.startsWith(QLatin1Char('-')))
                    word.remove(0, 1);
                if (a.startsWith(QLatin1Char('-')) && word == unknown.first()) {
                    written = a.section(QLatin1Char('='), 0, 0);
                    break;
                }
            }
            return usageError(QStringLiteral("unknown option \"%1\"").arg(written));
        }
        // Qt's message is a full sentence; without its last dot and capital it fits between the
        // tool's name and the help hint.
        QString text = m_parser.errorText();
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        if (!text.isEmpty())
            text[0] = text[0].toLower();
        return usageError(text);
    }
    if (m_parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << helpText();
        return ExitOk;
    }
    if (m_parser.isSet(QStringLiteral("version"))) {
        QTextStream(stdout) << versionText();
        return ExitOk;
    }
    for (const QString &name : std::as_const(m_valueOptions)) {
        // An empty QString equals a null one, so this catches --device= as well as an empty word
        // given as the value.
        if (m_parser.isSet(name) && m_parser.values(name).contains(QString()))
            return usageError(QStringLiteral("--%1 needs a value").arg(name));
    }
    const QStringList rest = m_parser.positionalArguments();
    if (rest.size() > m_maxPositional) {
        if (m_maxPositional == 0)
            return usageError(QStringLiteral("unexpected argument \"%1\"").arg(rest.first()));
        return usageError(QStringLiteral("one %1 only (\"%2\")").arg(m_positionalName, rest.join(QStringLiteral("\", \""))));
    }

    // Starts from the defaults, so a second parse keeps nothing of the first.
    m_shared = Shared();
    for (const SharedOption &row : kShared) {
        const QString name = QLatin1String(row.name);
        if (!m_sharedOpts.contains(row.opt) || !m_parser.isSet(name))
            continue;
        if (row.valueName) {
            // Repeats are compared as text: --baud 9600 twice passes, but 9600 with 09600 counts
            // as two different values.
            const QStringList values = m_parser.values(name);
            bool ok = true;
            const int rate = row.opt == Opt::Baud ? values.first().toInt(&ok) : 0;
            if (row.opt == Opt::Baud && (!ok || rate < 50 || rate > 12000000))
                return usageError(QStringLiteral("--baud needs a rate of 50..12000000 bit/s, not \"%1\"").arg(values.first()));
            // One value each: a second, different one is a mistake, not a choice.
            if (values.size() > 1 && values.count(values.first()) != values.size())
                return usageError(QStringLiteral("--%1 given twice (\"%2\")").arg(name, values.join(QStringLiteral("\", \""))));
            row.take(m_shared, values.first());
        } else {
            row.take(m_shared, QString());
        }
    }
    // Checked after the loop because it needs m_shared.replay, whichever order the options were
    // written in. The row has by then stored its unchecked number, which does not matter as a bad
    // one ends in an error here.
    if (m_sharedOpts.contains(Opt::Replay) && m_parser.isSet(QStringLiteral("speed"))) {
        bool ok = false;
        const double speed = m_parser.value(QStringLiteral("speed")).toDouble(&ok);
        if (!ok || !(speed >= MinReplaySpeed && speed <= MaxReplaySpeed))
            return usageError(QStringLiteral("--speed needs a number from 0.01 to 1000, not \"%1\"")
                                  .arg(m_parser.value(QStringLiteral("speed"))));
        if (m_shared.replay.isEmpty())
            return usageError(QStringLiteral("--speed goes with --replay"));
    }
    if (!m_shared.replay.isEmpty() && (m_shared.simulate || !m_shared.layout.isEmpty()))
        return usageError(QStringLiteral("--replay plays a recording: it cannot go with --simulate or --layout"));
    // A replay opens the recording and nothing else.
    if (!m_shared.replay.isEmpty() && m_shared.device)
        return usageError(QStringLiteral("--replay plays a recording: it cannot go with --device"));
    return std::nullopt;
}

QString ToolParser::helpText() const
{
    // Qt names the binary as started; the tool's own name reads the same installed or not.
    QString text = m_parser.helpText();
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    const QString usage = text.left(end);
    // 7 is the length of "Usage: ", so the search starts at the program's name. From "Usage:
    // ./zks-cli [options]" the part " [options]" is kept behind m_tool; without a space nothing
    // follows the name.
    const qsizetype nameEnd = usage.indexOf(QLatin1Char(' '), 7);
    text = QStringLiteral("Usage: ") + m_tool + (nameEnd < 0 ? QString() : usage.mid(nameEnd)) + text.mid(end);
    if (!m_epilog.isEmpty())
        text += QLatin1Char('\n') + m_epilog;
    return text;
}

QString ToolParser::versionText() const
{
    QString text = m_tool + QLatin1Char(' ') + programVersion() + QLatin1Char('\n');
    for (const QString &line : m_versionLines)
        text += line + QLatin1Char('\n');
    // qVersion() names the Qt library loaded at run time, which can differ from the one compiled
    // against.
    text += QStringLiteral("Qt %1\n").arg(QLatin1String(qVersion()));
    return text;
}

// Public, so a tool can report its own argument errors in the same form and return the result as
// its exit code.
int ToolParser::usageError(const QString &message)
{
    m_lastError = message;
    err() << m_tool << ": " << message << " (see " << m_tool << " --help)\n";
    err().flush();
    return ExitUsage;
}

QString programVersion() { return QStringLiteral(ZKS_VERSION); }

// Works on the words after the program name and keeps the order of those that stay.
QStringList withoutQtOptions(const QStringList &args)
{
    // From the QGuiApplication and QApplication documentation.
    static const QStringList withValue = {
        QStringLiteral("platform"),   QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),     QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"), QStringLiteral("session"),          QStringLiteral("display"),
        QStringLiteral("geometry"),   QStringLiteral("style"),              QStringLiteral("stylesheet"),
        QStringLiteral("qmljsdebugger"), QStringLiteral("dialogs"),         QStringLiteral("fontengine"),
    };
    static const QStringList flags = {
        QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
        QStringLiteral("dograb"),  QStringLiteral("sync"),        QStringLiteral("testability"),
    };
    QStringList out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--")) {
            // From -- on, words are arguments even if they look like options; the -- itself stays
            // for parse to see.
            out += args.mid(i);
            break;
        }
        // Qt takes -name and --name alike.
        QString name = a.startsWith(QLatin1String("--")) ? a.mid(2) : a.startsWith(QLatin1Char('-')) ? a.mid(1) : QString();
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        // -style=NAME is one word, so just that word goes; -style NAME drops two. A flag with
        // =value matches neither list and is kept.
        if (eq >= 0 && withValue.contains(name.left(eq)))
            continue;
        if (withValue.contains(name)) {
            ++i;   // its value
            continue;
        }
        if (flags.contains(name))
            continue;
        // Words without a dash have an empty name here and so reach this line.
        out.append(a);
    }
    return out;
}

// The current folder belongs to the whole process: relative paths used after this call resolve
// inside dir. mkpath also makes missing parents and succeeds when the folder exists. error may be
// null.
bool enterWorkdir(const QString &dir, QString *error)
{
    const QString shown = QDir::toNativeSeparators(dir);
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot create the working folder %1").arg(shown);
        return false;
    }
    if (!QDir::setCurrent(dir)) {
        if (error)
            *error = QStringLiteral("cannot enter the working folder %1").arg(shown);
        return false;
    }
    return true;
}

} // namespace zks::cmdline
