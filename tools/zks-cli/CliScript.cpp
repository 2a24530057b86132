/*
 * Turns one script line into a checked Command or an error text. parseLine hands the line to a
 * Parser, which splits it into words, picks the operation from the first one or two, and converts
 * the arguments into the command's port, arg slots or description. The checks are chained, so the
 * first failure stops the rest and sets the message. Numbers and ports go through parseNumber and
 * parsePort, which answer bad text with an empty optional and leave the wording to the parser. The
 * caller's command changes only when the whole line was accepted.
 */
#include "tools/zks-cli/CliScript.h"

#include "driver/zksmodulekinds.h"
#include "driver/zksprotocol.h"

#include <QList>

namespace zkscli {

namespace proto = zks::proto;

namespace {

// text is a view into the script line, not a copy, so the line must outlive the words. end lets a
// command take the untouched rest of the line, blanks included.
struct Word {
    QStringView text;
    qsizetype end = 0;   // index just after the word in the line
};

// Runs of blanks and blanks at either end yield no empty words, and a blank line gives an empty
// list. In "  stop now" the two words end at 6 and 10.
QList<Word> splitWords(QStringView line)
{
    QList<Word> words;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && line[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < n && !line[i].isSpace())
            ++i;
        if (i > start)
            words.append({line.mid(start, i - start), i});
    }
    return words;
}

// One command word and the shape of its arguments.
class Parser {
public:
    // Works on references to the caller's command and error text. run is meant for one call per
    // parser, because argc, first_ and name_ are not reset.
    Parser(QStringView line, Command &c, QString *error) : line_(line), words_(splitWords(line)), c_(c), error_(error) {}

    LineKind run();

private:
    // Returns false so that a check can set its message and leave the chain in one statement. With
    // a null error pointer the text is dropped, but the failure still counts.
    bool fail(const QString &what)
    {
        if (error_)
            *error_ = what;
        return false;
    }
    QString usage() const;
    // Has to come before number and port, which index words_ without a bounds check. first_ leaves
    // out the command words: "wait open 500" is three words with first_ at 2, so one argument.
    bool count(int min, int max)
    {
        const int args = int(words_.size()) - first_;
        if (args < min || args > max) {
            if (args < min)
                return fail(QStringLiteral("%1: missing argument; usage: %2").arg(name_, usage()));
            return fail(QStringLiteral("%1: too many arguments; usage: %2").arg(name_, usage()));
        }
        return true;
    }
    // Argument i (0-based, after the command words) as a number in range.
    bool number(int i, const char *what, int64_t min, int64_t max)
    {
        const QStringView t = words_[first_ + i].text;
        const auto v = parseNumber(t, min, max);
        if (!v)
            return fail(QStringLiteral("%1: %2 \"%3\" is not a number %4..%5")
                            .arg(name_, QLatin1String(what), t.toString())
                            .arg(min)
                            .arg(max));
        // Values land in the order of the calls, not by word index. For "output 3:5 1" the port
        // goes to c_.port, so the state, though the second argument, is arg[0]. execute depends on
        // these slots.
        c_.arg[c_.argc++] = int(*v);
        return true;
    }
    bool port(int i)
    {
        const QStringView t = words_[first_ + i].text;
        const auto p = parsePort(t);
        if (!p)
            return fail(QStringLiteral("%1: \"%2\" is not a port (MODULE:INDEX with module %3..%4 and index 0..%5, "
                                       "or a port address %6..%7)")
                            .arg(name_, t.toString())
                            .arg(proto::FirstModule)
                            .arg(proto::LastModule)
                            .arg(proto::PortsPerModule - 1)
                            .arg(proto::FirstPort)
                            .arg(proto::LastPort));
        c_.port = *p;
        return true;
    }
    bool args() const { return int(words_.size()) > first_; }
    bool testArgs();

    QStringView line_;
    QList<Word> words_;
    Command &c_;
    QString *error_;
    QString name_;
    int first_ = 1;   // index of the first argument word
};

QString Parser::usage() const
{
    // Chosen by c_.op, so a branch of run has to set op before count or any other failure that
    // quotes the usage.
    switch (c_.op) {
    case Command::Open: return QStringLiteral("open");
    case Command::WaitOpen: return QStringLiteral("wait open [MS]");
    case Command::Start: return QStringLiteral("start [BAUD [INTERVAL_MS [FB]]]");
    case Command::Stop: return QStringLiteral("stop");
    case Command::Close: return QStringLiteral("close");
    case Command::Wait: return QStringLiteral("wait MS");
    case Command::Output: return QStringLiteral("output PORT 0|1");
    case Command::Flick: return QStringLiteral("flick PORT MODE");
    case Command::Scom: return QStringLiteral("scom PORT CODE");
    case Command::Reg: return QStringLiteral("reg INDEX SPEED DIR [PARAM]");
    case Command::XramRead: return QStringLiteral("xram read ADDR");
    case Command::XramWrite: return QStringLiteral("xram write ADDR VALUE");
    case Command::Fb: return QStringLiteral("fb");
    case Command::Modules: return QStringLiteral("modules");
    case Command::ConfigGet:
    case Command::ConfigSet: return QStringLiteral("config ADDR or config ADDR CFG1 CFG2 CFG3 CFG4 [DESCRIPTION...]");
    case Command::Enable: return QStringLiteral("enable ADDR 0|1");
    case Command::Devices: return QStringLiteral("devices");
    case Command::Report: return QStringLiteral("report FILE");
    case Command::Stats: return QStringLiteral("stats");
    case Command::Test: return QStringLiteral("test MODULE [loop MODULE2[:OFFSET]] [inputs SECONDS]");
    }
    return {};
}

LineKind Parser::run()
{
    // Only a # that begins the first word makes a comment line; further on it is an ordinary word
    // or part of a description.
    if (words_.isEmpty() || words_[0].text.startsWith(QLatin1Char('#')))
        return LineKind::Skip;

    // Command words match in any letter case. Arguments are taken from the line as typed, so file
    // names and descriptions keep theirs.
    const QString word = words_[0].text.toString().toLower();
    const QString second = words_.size() > 1 ? words_[1].text.toString().toLower() : QString();
    name_ = word;
    bool ok = false;
    if (word == QLatin1String("open")) {
        c_.op = Command::Open;
        ok = count(0, 0);
    } else if (word == QLatin1String("wait") && second == QLatin1String("open")) {
        // Tested before the plain wait, which would refuse "open" as a bad number. The two command
        // words move first_ to 2.
        c_.op = Command::WaitOpen;
        name_ = QStringLiteral("wait open");
        first_ = 2;
        ok = count(0, 1) && (!args() || number(0, "time in ms", 0, MaxWaitMs));
        // The default goes into the slot itself, so waitOpen can read arg[0] without looking at
        // argc.
        if (ok && c_.argc == 0)
            c_.arg[c_.argc++] = DefaultOpenWaitMs;
    } else if (word == QLatin1String("wait")) {
        c_.op = Command::Wait;
        ok = count(1, 1) && number(0, "time in ms", 0, MaxWaitMs);
    } else if (word == QLatin1String("start")) {
        // Arguments the component takes as bytes are passed as given, so that
        // a script meets the component's own rules for them.
        c_.op = Command::Start;
        ok = count(0, 3);
        if (ok && args()) {
            const QStringView t = words_[first_].text;
            const auto baud = parseNumber(t, 0, 1'000'000);
            // The wide range above only bounds the number; speedCodeOf decides which speeds exist,
            // with 0 meaning none. The slot keeps the baud rate, and execute converts it again.
            if (!baud || speedCodeOf(*baud) == 0)
                ok = fail(QStringLiteral("start: bus speed \"%1\" is not 38400, 57600 or 115200").arg(t.toString()));
            else
                c_.arg[c_.argc++] = int(*baud);
        }
        // Counts all words, the command included: "start 57600 10" has three, so the second
        // argument is there. Arguments can be left out only from the end.
        if (ok && words_.size() > 2)
            ok = number(1, "scan interval in ms", 0, 255);
        if (ok && words_.size() > 3)
            ok = number(2, "feedback refresh", 0, 255);
    } else if (word == QLatin1String("stop")) {
        c_.op = Command::Stop;
        ok = count(0, 0);
    } else if (word == QLatin1String("close")) {
        c_.op = Command::Close;
        ok = count(0, 0);
    } else if (word == QLatin1String("output")) {
        c_.op = Command::Output;
        ok = count(2, 2) && port(0) && number(1, "state", 0, 1);
    } else if (word == QLatin1String("flick")) {
        c_.op = Command::Flick;
        ok = count(2, 2) && port(0) && number(1, "mode (0 off, 1 FL 33, 2 FL 55)", 0, 255);
    } else if (word == QLatin1String("scom")) {
        c_.op = Command::Scom;
        ok = count(2, 2) && port(0) && number(1, "Scom code", 0, 255);
    } else if (word == QLatin1String("reg")) {
        c_.op = Command::Reg;
        // The fourth argument is read only when there is a fifth word. Without it 0 is filled in
        // below, so execute can read arg[3] either way.
        ok = count(3, 4) && number(0, "regulator index", 0, 255) && number(1, "speed", 0, 255)
            && number(2, "direction", 0, 255) && (words_.size() < 5 || number(3, "parameter", 0, 255));
        if (ok && c_.argc == 3)
            c_.arg[c_.argc++] = 0;
    } else if (word == QLatin1String("xram")) {
        // Both forms have two command words, so this is set before the second one is looked at. If
        // that is neither read nor write, the error is a fixed text, since no op is chosen yet for
        // usage().
        first_ = 2;
        if (second == QLatin1String("read")) {
            c_.op = Command::XramRead;
            name_ = QStringLiteral("xram read");
            ok = count(1, 1) && number(0, "address", 0, 0xFFFF);
        } else if (second == QLatin1String("write")) {
            c_.op = Command::XramWrite;
            name_ = QStringLiteral("xram write");
            ok = count(2, 2) && number(0, "address", 0, 0xFFFF) && number(1, "value", 0, 255);
        } else {
            ok = fail(QStringLiteral("xram: expected \"read ADDR\" or \"write ADDR VALUE\""));
        }
    } else if (word == QLatin1String("fb")) {
        c_.op = Command::Fb;
        ok = count(0, 0);
    } else if (word == QLatin1String("modules")) {
        c_.op = Command::Modules;
        ok = count(0, 0);
    } else if (word == QLatin1String("config")) {
        // The word count picks the form: "config 5" reads and anything longer sets. Three to five
        // words are a set with bytes missing and get their own message.
        c_.op = words_.size() > 2 ? Command::ConfigSet : Command::ConfigGet;
        if (words_.size() <= 2) {
            ok = count(1, 1) && number(0, "module address", proto::FirstModule, proto::LastModule);
        } else if (words_.size() < 6) {
            ok = fail(QStringLiteral("config: give all four configuration bytes; usage: %1").arg(usage()));
        } else {
            // Needs no count call, as this branch has at least six words. The address goes to
            // arg[0] and CFG1 to CFG4 to arg[1] to arg[4].
            ok = number(0, "module address", proto::FirstModule, proto::LastModule) && number(1, "CFG1", 0, 255) && number(2, "CFG2", 0, 255)
                && number(3, "CFG3", 0, 255) && number(4, "CFG4", 0, 255);
            if (ok && words_.size() > 6) {
                // The description is the rest of the line, inner blanks and all.
                QStringView rest = line_.mid(words_[5].end);
                // Only the blanks between CFG4 and the text are removed: "config 5 1 2 3 4 Front
                // door" keeps both blanks inside "Front  door".
                while (!rest.isEmpty() && rest.front().isSpace())
                    rest = rest.mid(1);
                // Tells an empty description from none. Two double quotes on their own give an
                // empty text to store, whereas a line without a description makes execute keep the
                // stored one.
                c_.hasDescription = true;
                c_.description = rest == QLatin1String("\"\"") ? QString() : rest.toString();
            }
        }
    } else if (word == QLatin1String("enable")) {
        c_.op = Command::Enable;
        ok = count(2, 2) && number(0, "module address", proto::FirstModule, proto::LastModule) && number(1, "state", 0, 1);
    } else if (word == QLatin1String("devices")) {
        c_.op = Command::Devices;
        ok = count(0, 0);
    } else if (word == QLatin1String("report")) {
        c_.op = Command::Report;
        // A name with blanks counts as several words, hence the high limit. "report my file.zip"
        // ends up as the single name "my file.zip".
        ok = count(1, 1000);
        if (ok) {
            // The file name is the rest of the line: it may hold blanks.
            c_.description = line_.mid(words_[0].end).trimmed().toString();
        }
    } else if (word == QLatin1String("stats")) {
        c_.op = Command::Stats;
        ok = count(0, 0);
    } else if (word == QLatin1String("test")) {
        ok = testArgs();
    } else {
        ok = fail(QStringLiteral("unknown command \"%1\" (see zks-cli --help)").arg(words_[0].text.toString()));
    }
    return ok ? LineKind::Command : LineKind::Error;
}

bool Parser::testArgs()
{
    // Set first, because usage() reads it when count fails. Five arguments are the most: the
    // module and two pairs of key and value.
    c_.op = Command::Test;
    if (!count(1, 5) || !number(0, "module address", proto::FirstModule, proto::LastModule))
        return false;
    // number has filled arg[0]. The loop module, its offset and the input seconds start at 0 for
    // parts left out, and argc is 4 whatever the line holds.
    c_.arg[1] = c_.arg[2] = c_.arg[3] = 0;
    c_.argc = 4;
    bool loop = false, inputs = false;
    // Steps over pairs, so loop and inputs may come in either order. In "test 5 loop 6:4 inputs
    // 30" the keys are words 2 and 4.
    for (int i = first_ + 1; i < words_.size(); i += 2) {
        const QString key = words_[i].text.toString().toLower();
        if (i + 1 >= words_.size())
            return fail(QStringLiteral("test: \"%1\" wants a value; usage: %2").arg(key, usage()));
        const QStringView value = words_[i + 1].text;
        // The flag sends a repeated key to the "unexpected" message instead of letting it
        // overwrite the first value.
        if (key == QLatin1String("loop") && !loop) {
            loop = true;
            const qsizetype colon = value.indexOf(QLatin1Char(':'));
            const auto module = parseNumber(colon < 0 ? value : value.left(colon), proto::FirstModule, proto::LastModule);
            // "6" means offset 0 and "6:4" offset 4, while "6:" is refused because the empty text
            // after the colon is no number.
            const auto offset = colon < 0 ? std::optional<int64_t>(0) : parseNumber(value.mid(colon + 1), 0, proto::PortsPerModule - 1);
            if (!module || !offset)
                return fail(QStringLiteral("test: loop \"%1\" is not MODULE[:OFFSET] with module %2..%3 and offset 0..%4")
                                .arg(value.toString())
                                .arg(proto::FirstModule)
                                .arg(proto::LastModule)
                                .arg(proto::PortsPerModule - 1));
            c_.arg[1] = int(*module);
            c_.arg[2] = int(*offset);
        } else if (key == QLatin1String("inputs") && !inputs) {
            inputs = true;
            const auto seconds = parseNumber(value, 1, MaxTestInputsSeconds);
            if (!seconds)
                return fail(QStringLiteral("test: inputs \"%1\" is not a number of seconds 1..%2").arg(value.toString()).arg(MaxTestInputsSeconds));
            c_.arg[3] = int(*seconds);
        } else {
            return fail(QStringLiteral("test: unexpected \"%1\"; usage: %2").arg(words_[i].text.toString(), usage()));
        }
    }
    return true;
}

} // namespace

// Reads plain decimal or 0x hexadecimal, with no sign, blanks or separators. A leading zero does
// not mean octal: "010" is 10. Both limits are inclusive.
std::optional<int64_t> parseNumber(QStringView text, int64_t min, int64_t max)
{
    int base = 10;
    QStringView digits = text;
    // The size test leaves a bare "0x" in decimal, where the x then refuses it.
    if (text.size() > 2 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'))) {
        base = 16;
        digits = text.mid(2);
    }
    // Twelve digits keep the value far inside int64_t, at most 999999999999 in decimal and 2^48 -
    // 1 in hexadecimal, so the loop needs no overflow test. Leading zeros count towards the
    // twelve.
    if (digits.isEmpty() || digits.size() > 12)
        return std::nullopt;
    int64_t v = 0;
    for (const QChar ch : digits) {
        // Compared with the ASCII digits only; QChar::isDigit would also accept digits of other
        // scripts.
        const char16_t u = ch.unicode();
        int d;
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            d = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            d = u - u'A' + 10;
        else
            return std::nullopt;
        // For "0x1F" this goes from 1 to 1 * 16 + 15 = 31.
        v = v * base + d;
    }
    if (v < min || v > max)
        return std::nullopt;
    return v;
}

std::optional<uint16_t> parsePort(QStringView text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // Each half is range-checked on its own, so an index too large for its module cannot spill
        // over into the next module's ports.
        const auto module = parseNumber(text.left(colon), proto::FirstModule, proto::LastModule);
        const auto index = parseNumber(text.mid(colon + 1), 0, proto::PortsPerModule - 1);
        if (!module || !index)
            return std::nullopt;
        // "2:3" becomes 2 * PortsPerModule + 3, the same kind of address that the form without a
        // colon gives directly.
        return uint16_t(*module * proto::PortsPerModule + *index);
    }
    const auto port = parseNumber(text, proto::FirstPort, proto::LastPort);
    if (!port)
        return std::nullopt;
    return uint16_t(*port);
}

// Used twice for a start command: the parser takes a 0 as an unsupported speed, and execute turns
// the accepted baud rate into the component's code.
uint8_t speedCodeOf(int64_t baud) { return zks::proto::requestOfSpeed(baud); }

LineKind parseLine(QStringView text, Command &command, QString *error)
{
    // A fresh Command keeps arguments of an earlier line out. Only the line number is carried over
    // from the caller, so that notes made while the command runs can name it.
    Command c;
    c.line = command.line;
    const LineKind kind = Parser(text, c, error).run();
    if (kind == LineKind::Command)
        command = c;
    return kind;
}

} // namespace zkscli
