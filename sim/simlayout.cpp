/*
 * Reads the text description of a virtual adapter, its modules and its timed faults into a Layout.
 * loadLayout() checks and decodes a file, parseLayout() strips comments and feeds the lines to a
 * LayoutParser, and finish() then makes the checks that need the whole text and sorts the result.
 * The parser keeps the current section between lines, so a key means what the last header says.
 * The first fault ends the parse with a file, line and reason, and the caller's Layout is written
 * only on success.
 */
#include "sim/simlayout.h"

#include "sim/simcommand.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <limits>

namespace zkssim {

namespace {

// The longest time a layout can name, as for the behaviours: one day.
constexpr int64_t kMaxFaultMs = 86400000;

// Goes through the same parser as a layout file and must keep its rules: the kind before any
// input, pot or overload, an address that suits the kind, and a type byte that agrees with it.
const char kDefaultLayout[] = R"(; Built-in demo layout of the virtual ZKS-USB v3 adapter.
[adapter]
serial = ZKS03001
firmware = 0.9.20

[module 3]
kind = UNI
type = 0x40
firmware = 0x1A
input0 = toggle 1000
input1 = toggle 1500 700
input2 = pattern 250 1100100000
input5 = pulse 4000 400
input8 = toggle 3000
input15 = 1

[module 12]
kind = TTL
type = 0x60
firmware = 0x15
input0 = pattern 500 10
input3 = toggle 2000 1000
input7 = pulse 6000 1200 3000

[module 20]
kind = UNI out
type = 0x50
firmware = 0x12

[module 21]
kind = TTL out
type = 0x70
firmware = 0x11

[module 130]
kind = REG
type = 0x30
firmware = 0x20
overload2 = pulse 7000 800
overload5 = pulse 11000 500 4000

[module 160]
kind = POT
type = 0x10
firmware = 0x10
pot0 = sweep 6000
pot1 = sweep 9000 3000
pot2 = 7 1
)";

// Collects all three parts before writing any, so a bad third part leaves a, b and c as they were.
// "0.9.20" gives 0, 9 and 20.
bool parseVersion(const QString &text, uint8_t &a, uint8_t &b, uint8_t &c)
{
    const QStringList p = text.trimmed().split(QLatin1Char('.'));
    if (p.size() != 3)
        return false;
    int v[3];
    for (int i = 0; i < 3; ++i)
        if (!parseNumber(p[i], 0, 255, v[i]))
            return false;
    a = uint8_t(v[0]);
    b = uint8_t(v[1]);
    c = uint8_t(v[2]);
    return true;
}

// Strips a comment that starts with ';' or '#' outside the key.
QString stripComment(const QString &line)
{
    // The first mark cuts wherever it stands, so a value cannot contain either character: "serial
    // = A#1" becomes "serial = A".
    int cut = line.size();
    for (int i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char(';') || line[i] == QLatin1Char('#')) {
            cut = i;
            break;
        }
    }
    return line.left(cut).trimmed();
}

// Reads a layout line by line; each kind of section has its own function.
// A function that finds a fault says what is wrong in why() and returns false.
class LayoutParser {
public:
    // Expects a line that is trimmed, free of comments and not empty, as parseLayout() passes it.
    // After a false return the parser is not fed further.
    bool line(const QString &line);
    // What needs a whole module section: its kind, and a type byte that agrees with it.
    bool finish();
    // Complete and sorted only once finish() has returned true.
    Layout &layout() { return out_; }
    const QString &why() const { return why_; }
    int lineNo = 0;   // of the line read, or of the module section finish() finds at fault

private:
    enum Section { None, Adapter, ModuleSec, Faults };
    // A [module N] section, beside its module in out_.modules.
    struct ModuleSection {
        int line = 0;   // of its header
        // Until this is set, channel keys are refused, as their limits come from the kind.
        bool kindSet = false;
        // Keeps a later kind line from replacing a type byte given explicitly.
        bool typeSet = false;
    };

    // Returns false so that callers can report and leave in one statement.
    bool fail(const QString &what)
    {
        why_ = what;
        return false;
    }
    bool header(const QString &line);
    bool adapterKey(const QString &key, const QString &value);
    bool moduleKey(const QString &key, const QString &value);
    bool channelKey(const QString &key, const QString &what, const QString &index, const QString &value);
    bool faultKey(const QString &key, const QString &value);

    Layout out_;
    QString why_;
    Section section_ = None;
    // Matched to the modules by position, so both lists must grow together, and the modules may
    // not be sorted while this one is still needed.
    QList<ModuleSection> sections_;   // one per module of out_.modules
    struct WireAt {
        int line;
        int module;
        int from;
    };
    // Each entry keeps its own line, because the fault comes to light long after that line was
    // read.
    QList<WireAt> wires_;             // inputs wired to outputs, checked once all modules are known
    QMap<int, int> moduleLine_;       // address -> line of its section
};

// Sends a header to header() and a key to the function of the current section. Only the first '='
// splits the line, so a value may contain more of them.
bool LayoutParser::line(const QString &line)
{
    if (line.startsWith(QLatin1Char('[')))
        return header(line);
    const int eq = line.indexOf(QLatin1Char('='));
    // -1 means there is no '=' at all, 0 that nothing stands before it.
    if (eq <= 0)
        return fail(QStringLiteral("expected \"key = value\", got \"%1\"").arg(line));
    const QString key = line.left(eq).trimmed().toLower();
    const QString value = line.mid(eq + 1).trimmed();
    switch (section_) {
    case None: return fail(QStringLiteral("\"%1\" stands before any section").arg(key));
    case Adapter: return adapterKey(key, value);
    case ModuleSec: return moduleKey(key, value);
    case Faults: return faultKey(key, value);
    }
    return true;
}

bool LayoutParser::header(const QString &line)
{
    if (!line.endsWith(QLatin1Char(']')))
        return fail(QStringLiteral("section header \"%1\" has no closing ']'").arg(line));
    // Blanks are evened out first, so "[ Module   12 ]" is read as "Module 12" and matches without
    // regard to case.
    const QString name = line.mid(1, line.size() - 2).simplified();
    static const QRegularExpression moduleRe(QStringLiteral("^module\\s+(\\S+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = moduleRe.match(name);
    if (name.compare(QLatin1String("adapter"), Qt::CaseInsensitive) == 0) {
        section_ = Adapter;
    } else if (name.compare(QLatin1String("faults"), Qt::CaseInsensitive) == 0) {
        section_ = Faults;
    } else if (m.hasMatch()) {
        int addr = 0;
        if (!parseNumber(m.captured(1), zks::proto::FirstModule, zks::proto::LastModule, addr))
            return fail(QStringLiteral("module address \"%1\" is not a number %2..%3")
                            .arg(m.captured(1))
                            .arg(zks::proto::FirstModule)
                            .arg(zks::proto::LastModule));
        // A module may have one section only; [adapter] and [faults] may come again and simply go
        // on.
        if (moduleLine_.contains(addr))
            return fail(QStringLiteral("module %1 is already defined on line %2").arg(addr).arg(moduleLine_[addr]));
        moduleLine_[addr] = lineNo;
        section_ = ModuleSec;
        // The module and its section record are appended in the same step, which keeps their
        // positions equal. Keys that follow apply to the last of each.
        out_.modules.append(Module{});
        out_.modules.last().address = uint8_t(addr);
        sections_.append({lineNo, false, false});
    } else {
        return fail(QStringLiteral("unknown section [%1] (expected [adapter], [module N] or [faults])").arg(name));
    }
    return true;
}

// Values go straight into the layout, so a key given twice keeps its last value. Keys left out
// keep the defaults of Layout.
bool LayoutParser::adapterKey(const QString &key, const QString &value)
{
    if (key == QLatin1String("serial")) {
        if (value.isEmpty() || value.size() > 49 || value.contains(QLatin1Char(' ')))
            return fail(QStringLiteral("serial must be 1..49 characters without blanks"));
        out_.serial = value;
    } else if (key == QLatin1String("firmware")) {
        if (!parseVersion(value, out_.fwMajor, out_.fwMinor, out_.fwRelease))
            return fail(QStringLiteral("firmware \"%1\" is not MAJOR.MINOR.RELEASE (each 0..255)").arg(value));
    } else if (key == QLatin1String("split")) {
        if (value.compare(QLatin1String("random"), Qt::CaseInsensitive) == 0)
            out_.splitRandom = true;
        else if (value.compare(QLatin1String("whole"), Qt::CaseInsensitive) == 0)
            out_.splitRandom = false;
        else
            return fail(QStringLiteral("split must be \"random\" or \"whole\""));
    } else if (key == QLatin1String("seed")) {
        int s = 0;
        // The number is read as an int, hence the upper limit of 0x7FFFFFFF for an unsigned seed.
        if (!parseNumber(value, 0, 0x7FFFFFFF, s))
            return fail(QStringLiteral("seed \"%1\" is not a number").arg(value));
        out_.seed = uint32_t(s);
    } else {
        return fail(QStringLiteral("unknown key \"%1\" in [adapter] (serial, firmware, split, seed)").arg(key));
    }
    return true;
}

// Works on the last module, which exists because header() sets ModuleSec only together with
// appending one.
bool LayoutParser::moduleKey(const QString &key, const QString &value)
{
    Module &mod = out_.modules.last();
    ModuleSection &sec = sections_.last();
    // line() has already put the key in lower case, so the pattern needs no case option.
    static const QRegularExpression indexed(QStringLiteral("^(input|pot|overload)(\\d+)$"));
    const QRegularExpressionMatch im = indexed.match(key);
    if (key == QLatin1String("kind")) {
        Kind k;
        if (!kindFromName(value, k))
            return fail(QStringLiteral("unknown kind \"%1\" (UNI, TTL, UNI out, TTL out, POT, REG, other)").arg(value));
        const KindInfo &info = kindInfo(k);
        if (mod.address < info.minAddr || mod.address > info.maxAddr)
            return fail(QStringLiteral("a %1 module must sit at %2..%3, not at %4")
                            .arg(QLatin1String(info.name)).arg(info.minAddr).arg(info.maxAddr).arg(mod.address));
        mod.kind = k;
        // The kind supplies a type byte unless one was given. "type = 0x41" before "kind = UNI"
        // therefore stays 0x41, and in the other order the type line overwrites the default.
        if (!sec.typeSet)
            mod.type = info.typeCode;
        sec.kindSet = true;
    } else if (key == QLatin1String("type")) {
        int t = 0;
        if (!parseNumber(value, 0, 255, t))
            return fail(QStringLiteral("type \"%1\" is not a byte (e.g. 0x40)").arg(value));
        mod.type = uint8_t(t);
        sec.typeSet = true;
    } else if (key == QLatin1String("firmware")) {
        int f = 0;
        if (!parseNumber(value, 0, 255, f))
            return fail(QStringLiteral("firmware \"%1\" is not a byte (e.g. 0x1A)").arg(value));
        mod.firmware = uint8_t(f);
    } else if (im.hasMatch()) {
        // The number of inputs or channels depends on the kind, so without it an index could not
        // be checked.
        if (!sec.kindSet)
            return fail(QStringLiteral("give the module's kind before \"%1\"").arg(key));
        return channelKey(key, im.captured(1), im.captured(2), value);
    } else {
        return fail(QStringLiteral("unknown key \"%1\" in a module (kind, type, firmware, inputN, potN, overloadN)").arg(key));
    }
    return true;
}

// inputN, potN, overloadN: how one input, potentiometer or overload moves.
bool LayoutParser::channelKey(const QString &key, const QString &what, const QString &index, const QString &value)
{
    Module &mod = out_.modules.last();
    // An index too long for an int names no channel either (and must not read as 0).
    bool idxOk = false;
    const int parsed = index.toInt(&idxOk);
    // The largest int fails every range check below, and the message shows the digits as written.
    const int idx = idxOk ? parsed : std::numeric_limits<int>::max();
    const QString idxShown = idxOk ? QString::number(idx) : index;
    const KindInfo &info = kindInfo(mod.kind);
    QString why;
    if (what == QLatin1String("input")) {
        if (info.inputs == 0)
            return fail(QStringLiteral("a %1 module has no inputs").arg(QLatin1String(info.name)));
        if (idx >= info.inputs)
            return fail(QStringLiteral("input %1 does not exist (0..%2)").arg(idxShown).arg(info.inputs - 1));
        // Parses right into the module. What a failed parse may leave there does no harm, since
        // the whole layout is then dropped.
        if (!Wave::parse(value, mod.inputs[size_t(idx)], &why))
            return fail(QStringLiteral("%1: %2").arg(key, why));
        // The module at the other end may be defined further down, so the wire is noted here and
        // checked in finish().
        if (mod.inputs[size_t(idx)].mode == Wave::Wire)
            wires_.append({lineNo, mod.address, mod.inputs[size_t(idx)].wireModule});
    } else if (what == QLatin1String("pot")) {
        // Tests the kind itself, as info.channels is also used for regulator channels and could
        // not tell the two apart.
        if (mod.kind != Kind::Pot)
            return fail(QStringLiteral("only a POT module has pot channels"));
        if (idx >= info.channels)
            return fail(QStringLiteral("pot channel %1 does not exist (0..%2)").arg(idxShown).arg(info.channels - 1));
        if (!PotMotion::parse(value, mod.pots[size_t(idx)], &why))
            return fail(QStringLiteral("%1: %2").arg(key, why));
    } else {
        // The key pattern admits three words, so what is left here is an overload.
        if (mod.kind != Kind::Reg)
            return fail(QStringLiteral("only a REG module has overloads"));
        if (idx >= info.channels)
            return fail(QStringLiteral("regulator channel %1 does not exist (0..%2)").arg(idxShown).arg(info.channels - 1));
        if (!Wave::parse(value, mod.overloads[size_t(idx)], &why))
            return fail(QStringLiteral("%1: %2").arg(key, why));
    }
    return true;
}

// Splits the value at its first blank: "5000 drop 12" gives the time 5000 and the command "drop
// 12". The time is plain decimal, without the 0x form that parseNumber() takes.
bool LayoutParser::faultKey(const QString &key, const QString &value)
{
    if (key != QLatin1String("fault"))
        return fail(QStringLiteral("unknown key \"%1\" in [faults] (expected \"fault = TIME_MS COMMAND\")").arg(key));
    const int sp = value.indexOf(QLatin1Char(' '));
    int64_t at = 0;
    bool ok = false;
    if (sp > 0)
        at = value.left(sp).toLongLong(&ok);
    // Without a blank, ok is still false, so a time with no command ends here too.
    if (!ok || at < 0)
        return fail(QStringLiteral("expected \"fault = TIME_MS COMMAND\", got \"%1\"").arg(value));
    // Fault times are kept in microseconds later: a huge one must not wrap round to "now".
    if (at > kMaxFaultMs)
        return fail(QStringLiteral("fault time \"%1\" is not 0..%2 ms").arg(value.left(sp)).arg(kMaxFaultMs));
    const QString command = value.mid(sp + 1).trimmed();
    QString why;
    if (!checkCommand(command, &why))
        return fail(why);
    // The command is kept as text, with its line beside it, and has to be parsed again when it is
    // used.
    out_.faults.append({at, command, lineNo});
    return true;
}

// Checks what a single line cannot show, then sorts. The module loop has to come before the sort,
// because it pairs modules with sections_ by position. lineNo is set ahead of each check, so a
// fault is reported at its section or wire and not at the end of the file.
bool LayoutParser::finish()
{
    for (int i = 0; i < out_.modules.size(); ++i) {
        const Module &m = out_.modules[i];
        lineNo = sections_[i].line;
        if (!sections_[i].kindSet)
            return fail(QStringLiteral("module %1 has no kind").arg(m.address));
        const KindInfo &info = kindInfo(m.kind);
        // Compares just the bits in TypeMask, so the type byte may differ from the kind's own code
        // in the others. Kind::Other takes any type byte.
        if (m.kind != Kind::Other && (m.type & zks::proto::TypeMask) != info.typeCode)
            return fail(QStringLiteral("module %1: type 0x%2 does not belong to a %3 module (0x%4..0x%5)")
                            .arg(m.address)
                            .arg(m.type, 2, 16, QLatin1Char('0'))
                            .arg(QLatin1String(info.name))
                            .arg(info.typeCode, 2, 16, QLatin1Char('0'))
                            .arg(info.typeCode | zks::proto::CfgNumMask, 2, 16, QLatin1Char('0')));
    }
    for (const WireAt &w : wires_) {
        const auto from = std::find_if(out_.modules.cbegin(), out_.modules.cend(),
                                       [&](const Module &m) { return m.address == w.from; });
        lineNo = w.line;
        // Has to come before the next test, which reads the module that was found.
        if (from == out_.modules.cend())
            return fail(QStringLiteral("module %1: an input is wired to module %2, which is not in the layout").arg(w.module).arg(w.from));
        if (!kindInfo(from->kind).outputs)
            return fail(QStringLiteral("module %1: an input is wired to module %2, which has no outputs").arg(w.module).arg(w.from));
    }
    std::sort(out_.modules.begin(), out_.modules.end(),
              [](const Module &a, const Module &b) { return a.address < b.address; });
    std::stable_sort(out_.faults.begin(), out_.faults.end(),
                     [](const FaultAt &a, const FaultAt &b) { return a.atMs < b.atMs; });
    return true;
}

} // namespace

QString defaultLayoutText() { return QString::fromUtf8(kDefaultLayout); }

Layout defaultLayout()
{
    Layout layout;
    QString error;
    const bool ok = parseLayout(defaultLayoutText(), QStringLiteral("<built-in layout>"), layout, &error);
    // A mistake in the built-in text stops a build with assertions right here and shows the
    // parser's message. Without assertions ok is not read, hence the Q_UNUSED.
    Q_ASSERT_X(ok, "defaultLayout", qPrintable(error));
    Q_UNUSED(ok);
    return layout;
}

// fileName serves only as the prefix of the message, as in "demo:12: module 3 has no kind". A null
// error is allowed.
bool parseLayout(const QString &text, const QString &fileName, Layout &layout, QString *error)
{
    LayoutParser parser;
    bool ok = true;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        // Counted before blank and comment lines are skipped, so the number matches what an editor
        // shows, starting at 1.
        ++parser.lineNo;
        const QString line = stripComment(raw);
        // The assignment is meant: ok keeps the result for the code after the loop. For an empty
        // line it is not reached, and ok stays true.
        if (!line.isEmpty() && !(ok = parser.line(line)))
            break;
    }
    if (ok)
        ok = parser.finish();
    if (!ok) {
        if (error)
            *error = QStringLiteral("%1:%2: %3").arg(fileName).arg(parser.lineNo).arg(parser.why());
        return false;
    }
    layout = parser.layout();
    return true;
}

bool loadLayout(const QString &path, Layout &layout, QString *error)
{
    // Opening a pipe waits for a writer, reading a device may never end.
    const QFileInfo info(path);
    // A path that does not exist passes this test, so that open() fails and supplies the system's
    // reason.
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = QStringLiteral("%1: cannot read the layout: not a regular file").arg(path);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot read the layout: %2").arg(path, f.errorString());
        return false;
    }
    // Reads at most 1048576 bytes, so a huge file is never loaded whole. Anything left after that
    // means it is over the limit.
    const QByteArray bytes = f.read(1 << 20);
    if (!f.atEnd()) {
        if (error)
            *error = QStringLiteral("%1: the layout is larger than 1 MiB").arg(path);
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The conversion runs when the result is stored in the QString, so hasError() has to be asked
    // after this line.
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        if (error)
            *error = QStringLiteral("%1: the layout is not UTF-8 text").arg(path);
        return false;
    }
    // A byte order mark left in place would stand before the '[' of a first header, and line()
    // would take that header for a key.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Files with CRLF line ends give the same lines as those with LF.
    text.remove(QLatin1Char('\r'));
    return parseLayout(text, path, layout, error);
}

} // namespace zkssim
