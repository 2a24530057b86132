/*
 * Reads and writes recordings of adapter traffic, a text format with one entry per line. For
 * reading, load() takes a file in pieces and parse() a text in memory, and both hand single lines
 * to the same Parser, which moves from the magic line through the header and the data to the end
 * line. It fills a Recording whose messages refer by offset and size to one shared byte array. A
 * failure empties the Recording and reports name, line and reason. The writing functions append
 * one line each to the caller's buffer; the caller keeps the order the parser demands, with times
 * that never go back.
 */
#include "driver/zksrecording.h"

#include "driver/zkshex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <utility>

namespace zks {

namespace {

constexpr char kMagic[] = "ZKSREC";
constexpr qsizetype kMaxLine = 1 << 20;
constexpr qsizetype kMaxSerial = 49, kMaxSerialPath = 4095;

// Writers into a buffer that has the room; they return the end. A message
// is formatted in place: appending char by char cost more than the rest of
// recording together.
char *putNumber(char *p, int64_t v)
{
    // Big enough for any value: a uint64_t has at most 20 decimal digits.
    char buf[24];
    int n = 0;
    // A negative time is written as 0, because parseUs() accepts digits only and would refuse a
    // minus sign.
    uint64_t u = v < 0 ? uint64_t(0) : uint64_t(v);
    // Digits come out lowest first, so 120 is stored as 0, 2, 1 and copied out backwards below.
    // The do loop runs at least once, so that 0 still gives one digit.
    do {
        buf[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    while (n)
        *p++ = buf[--n];
    return p;
}

// Room for `most` more bytes at the end of out; finish() cuts it to what was written.
struct Room {
    // Nothing checks that the writer stays within `most`, so it must be a true upper bound. Until
    // finish(), out must not be changed by other means: a reallocation would leave start dangling.
    Room(QByteArray &out, qsizetype most) : out_(out), old_(out.size())
    {
        out_.resize(old_ + most);
        start = out_.data() + old_;
    }
    void finish(const char *end) { out_.resize(old_ + (end - start)); }
    QByteArray &out_;
    qsizetype old_;
    char *start;
};

void appendNumber(QByteArray &out, int64_t v)
{
    Room r(out, 24);
    r.finish(putNumber(r.start, v));
}

void appendHex(QByteArray &out, const uint8_t *bytes, uint32_t count)
{
    // One byte more than the text needs, which also keeps the size at 0 rather than -1 when count
    // is 0.
    Room r(out, qsizetype(count) * 3);
    r.finish(putHex(r.start, bytes, count));
}

// Returns -1 for a character that is no hex digit. Lower case is read too, although putHex()
// writes upper case only.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool parseUs(const QByteArray &t, int64_t &us)
{
    // Fifteen digits stay far below the int64_t limit, so the multiplication below needs no
    // overflow check.
    if (t.isEmpty() || t.size() > 15)
        return false;
    us = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
        us = us * 10 + (c - '0');
    }
    return true;
}

// Makes file content fit for a one-line error message: at most 40 bytes of it, with control
// characters shown as question marks.
QString quoted(const QByteArray &b)
{
    QString s = QString::fromUtf8(b.left(40));
    for (QChar &c : s)
        if (c.unicode() < 0x20)
            c = QLatin1Char('?');
    return QLatin1Char('"') + s + (b.size() > 40 ? QStringLiteral("...\"") : QStringLiteral("\""));
}

} // namespace

// ---- reading ----------------------------------------------------------------

namespace {

// Reads a recording line by line; the same for a file read in pieces and for a text in memory.
class Parser {
public:
    // Keeps references to the caller's objects, which must outlive the parser. error may be null;
    // the reason is then dropped.
    Parser(const QString &name, Recording &out, QString *error) : name_(name), out_(out), error_(error) { out_ = Recording{}; }

    // One line without its line end.
    bool line(QByteArray line);
    // What follows the last line end: a line cut off (a full disk) is left out, and said.
    bool partialLast(const QByteArray &rest);
    bool finish();
    // Returns false so that callers can fail and return in one statement. Emptying out_ here means
    // no caller ever sees half a recording.
    bool fail(const QString &what)
    {
        if (error_)
            *error_ = QStringLiteral("%1:%2: %3").arg(name_).arg(lineNo_).arg(what);
        out_ = Recording{};
        return false;
    }
    int lineNo() const { return lineNo_; }

private:
    // The parts are passed in this order only; none is entered twice.
    enum class Part { Magic, Header, Data, Ended };
    QString name_;
    Recording &out_;
    QString *error_;
    Part part_ = Part::Magic;
    // Counted up at the start of each line, so the first line is 1 in messages and in the stored
    // entries.
    int lineNo_ = 0;
    int64_t lastUs_ = 0;
};

bool Parser::partialLast(const QByteArray &rest)
{
    if (rest.isEmpty())
        return true;
    ++lineNo_;
    // Only a cut in the data part is forgiven. Even an end line without its line end is left out,
    // so the recording then loads with a warning and no end reason.
    if (part_ == Part::Ended)
        return fail(QStringLiteral("text after the end line"));
    if (part_ != Part::Data)
        return fail(QStringLiteral("truncated: the last line has no line end"));
    out_.warning = QStringLiteral("%1:%2: the last line has no line end (the recording was cut off); left out")
                       .arg(name_)
                       .arg(lineNo_);
    return true;
}

bool Parser::finish()
{
    ++lineNo_;
    if (part_ == Part::Magic)
        return fail(QStringLiteral("empty file, not a ZKS recording"));
    if (part_ == Part::Header)
        return fail(QStringLiteral("truncated: the header has no \"data\" line"));
    return true;
}

bool Parser::line(QByteArray line)
{
    ++lineNo_;
    // Files with CRLF line ends are read as well. The cut comes before the length check, so the
    // '\r' does not count towards the limit.
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > kMaxLine)
        return fail(QStringLiteral("line longer than 1 MiB"));
    Recording &out = out_;
    const int lineNo = lineNo_;
    auto fail = [this](const QString &what) { return this->fail(what); };

    switch (part_) {
    case Part::Magic: {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 2 || f[0] != kMagic)
            return fail(QStringLiteral("not a ZKS recording (it must begin with \"ZKSREC 1\")"));
        bool ok = false;
        const int v = f[1].toInt(&ok);
        if (!ok || v < 1)
            return fail(QStringLiteral("bad format version ") + quoted(f[1]));
        if (v > RecordingVersion)
            return fail(QStringLiteral("format version %1 is newer than this program reads (%2)")
                            .arg(v)
                            .arg(RecordingVersion));
        out.header.version = v;
        part_ = Part::Header;
        break;
    }
    case Part::Header: {
        // Comment lines exist in the header only; in the data part such a line fails as a bad
        // time.
        if (line.startsWith('#'))
            break;
        if (line == "data") {
            part_ = Part::Data;
            break;
        }
        // Only the first blank separates, so a value may contain blanks itself. A key without a
        // blank gets an empty value.
        const qsizetype sp = line.indexOf(' ');
        const QByteArray key = sp < 0 ? line : line.left(sp);
        const QString value = sp < 0 ? QString() : QString::fromUtf8(line.mid(sp + 1));
        if (key.isEmpty())
            return fail(QStringLiteral("header line without a key"));
        // Leaves the field untouched unless the whole value is a number from 0 to max.
        auto number = [&](int &field, int max) {
            bool ok = false;
            const int v = value.toInt(&ok);
            if (!ok || v < 0 || v > max)
                return false;
            field = v;
            return true;
        };
        RecordingHeader &h = out.header;
        // An unknown key falls through the whole chain and is ignored; a repeated key overwrites
        // the earlier value. The numeric keys store their value inside the condition, so their
        // branches run only on failure.
        if (key == "program")
            h.program = value;
        else if (key == "driver")
            h.driver = value;
        else if (key == "serial") {
            // What the driver can open: a device path or network address (passed
            // whole), or a serial number of its buffer's size.
            const bool whole = value.startsWith(QLatin1Char('/')) || value.contains(QLatin1String("://"));
            if (value.size() > (whole ? kMaxSerialPath : kMaxSerial))
                return fail(QStringLiteral("serial %1 is %2 characters long: a serial number has at most %3, "
                                           "a device path or network address at most %4")
                                .arg(quoted(value.toUtf8()))
                                .arg(value.size())
                                .arg(kMaxSerial)
                                .arg(kMaxSerialPath));
            h.serial = value;
        }
        else if (key == "firmware")
            h.firmware = value;
        else if (key == "opened") {
            h.opened = QDateTime::fromString(value, Qt::ISODateWithMs);
            if (!h.opened.isValid())
                return fail(QStringLiteral("bad time of opening ") + quoted(value.toUtf8()));
        } else if (key == "speed" && !number(h.speedCode, 255))
            return fail(QStringLiteral("bad speed ") + quoted(value.toUtf8()));
        else if (key == "interval" && !number(h.interval, 255))
            return fail(QStringLiteral("bad interval ") + quoted(value.toUtf8()));
        else if (key == "fb" && !number(h.fbRefresh, 255))
            return fail(QStringLiteral("bad feedback refresh ") + quoted(value.toUtf8()));
        break;
    }
    case Part::Data: {
        const qsizetype sp1 = line.indexOf(' ');
        // Tested before the time is parsed, because this line starts with a word instead of a
        // number.
        if (line.startsWith("end")) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 3 || f[0] != "end" || !parseUs(f[1], out.endUs)
                || (f[2] != "closed" && f[2] != "lost" && f[2] != "cap"))
                return fail(QStringLiteral("bad end line ") + quoted(line));
            if (out.endUs < lastUs_)
                return fail(QStringLiteral("time goes back (%1 after %2)").arg(out.endUs).arg(lastUs_));
            out.endReason = QString::fromLatin1(f[2]);
            part_ = Part::Ended;
            break;
        }
        int64_t us = 0;
        if (sp1 < 0 || !parseUs(line.left(sp1), us))
            return fail(QStringLiteral("bad time ") + quoted(line.left(sp1 < 0 ? line.size() : sp1)));
        // Equal times are allowed: several entries can share one.
        if (us < lastUs_)
            return fail(QStringLiteral("time goes back (%1 after %2)").arg(us).arg(lastUs_));
        lastUs_ = us;
        // In "1500 > E5" the first blank is at index 4, the direction at 5, the second blank at 6
        // and the bytes start at 7. The size test comes first to keep the index in range.
        if (line.size() < sp1 + 3 || line[sp1 + 2] != ' ')
            return fail(QStringLiteral("no direction and bytes after the time"));
        const char d = line[sp1 + 1];
        const QByteArray rest = line.mid(sp1 + 3);
        if (d == '=') {
            const qsizetype sp = rest.indexOf(' ');
            RecordedNote n;
            n.us = us;
            // The number of messages read so far, so the note belongs just before the message with
            // this index.
            n.before = out.messages.size();
            n.key = QString::fromUtf8(sp < 0 ? rest : rest.left(sp));
            n.value = sp < 0 ? QString() : QString::fromUtf8(rest.mid(sp + 1));
            n.line = lineNo;
            if (n.key.isEmpty())
                return fail(QStringLiteral("setting line without a key"));
            out.notes.push_back(n);
            break;
        }
        RecordedMessage m;
        if (d == char(RecordDir::Host) || d == char(RecordDir::Adapter) || d == char(RecordDir::Discarded))
            m.dir = RecordDir(d);
        else
            return fail(QStringLiteral("bad direction ") + quoted(QByteArray(1, d)) + QStringLiteral(" (>, <, ! or =)"));
        // "HH HH HH": two digits per byte, single blanks.
        if ((rest.size() + 1) % 3 != 0)
            return fail(QStringLiteral("bad bytes ") + quoted(rest));
        // An offset rather than a pointer, since the shared array may move while it grows.
        m.offset = uint32_t(out.bytes.size());
        m.us = us;
        m.line = lineNo;
        // "E5 05 9A" has 8 characters, and 8 + 1 divides by 3; the loop stops at 0, 3 and 6. Empty
        // bytes were refused above, as 0 + 1 does not divide.
        for (qsizetype i = 0; i < rest.size(); i += 3) {
            const int hi = hexDigit(rest[i]), lo = hexDigit(rest[i + 1]);
            // The last byte has no blank after it, hence the length test. The column counts from 1
            // and the bytes start at index sp1 + 3, which gives sp1 + 4 + i.
            if (hi < 0 || lo < 0 || (i + 2 < rest.size() && rest[i + 2] != ' '))
                return fail(QStringLiteral("bad byte ") + quoted(rest.mid(i, 2)) + QStringLiteral(" at column %1").arg(sp1 + 4 + i));
            out.bytes.append(char(hi * 16 + lo));
        }
        m.size = uint32_t(out.bytes.size()) - m.offset;
        out.messages.push_back(m);
        break;
    }
    case Part::Ended:
        return fail(QStringLiteral("text after the end line"));
    }
    return true;
}

// Room for what a text of this size and line count can hold: untouched, it costs no memory.
void reserveFor(Recording &out, qint64 bytes, qint64 lines)
{
    // Upper bounds: a line yields at most one message, and each byte takes two digits and a
    // separator.
    out.messages.reserve(size_t(lines));
    out.bytes.reserve(qsizetype(bytes / 3 + 1));
}

constexpr qint64 kReadPiece = 1 << 20;

} // namespace

bool Recording::load(const QString &path, Recording &out, QString *error)
{
    QFile f(path);
    const QString name = QDir::toNativeSeparators(path);
    out = Recording{};
    // For a path that is no regular file the open is skipped, so f.error() is still NoError and
    // the text becomes "not a file".
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = name + QStringLiteral(": cannot read: ")
                + (f.error() == QFile::NoError ? QStringLiteral("not a file") : f.errorString());
        return false;
    }
    auto cannotRead = [&] {
        if (error)
            *error = name + QStringLiteral(": cannot read: ") + f.errorString();
        out = Recording{};
        return false;
    };
    // What the writer can never have written is refused before it is read.
    const qint64 size = f.size();
    if (size > RecordingMaxBytes) {
        if (error)
            *error = name + QStringLiteral(": %1 bytes, more than a recording can hold (%2 bytes)").arg(size).arg(RecordingMaxBytes);
        return false;
    }
    // A first look counts the lines (so that nothing is copied to grow) and
    // finds a line too long before any of it is kept.
    qint64 lines = 0, lineLength = 0;
    QByteArray piece(kReadPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(piece.data(), kReadPiece);
        if (n < 0)
            return cannotRead();
        if (n == 0)
            break;
        const char *p = piece.constData(), *end = p + n;
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            // Summed over pieces, so a line that spans several reads is measured whole.
            lineLength += (nl ? nl : end) - p;
            // The extra one leaves room for a '\r', which Parser::line() cuts off before its own
            // check.
            if (lineLength > kMaxLine + 1) {
                if (error)
                    *error = QStringLiteral("%1:%2: line longer than 1 MiB").arg(name).arg(lines + 1);
                return false;
            }
            if (!nl)
                break;
            ++lines;
            lineLength = 0;
            p = nl + 1;
        }
    }
    if (!f.seek(0))
        return cannotRead();
    Parser parser(name, out, error);
    reserveFor(out, size, lines);
    // The start of a line whose end lies in a later piece.
    QByteArray rest;
    for (;;) {
        const qint64 n = f.read(piece.data(), kReadPiece);
        if (n < 0)
            return cannotRead();
        if (n == 0)
            break;
        qsizetype pos = 0;
        for (;;) {
            const qsizetype nl = piece.indexOf('\n', pos);
            // After a short read the buffer still holds bytes of the previous piece beyond n; a
            // line end found there does not count.
            if (nl < 0 || nl >= n) {
                rest.append(piece.constData() + pos, n - pos);
                break;
            }
            bool ok;
            if (rest.isEmpty()) {
                ok = parser.line(QByteArray(piece.constData() + pos, nl - pos));
            } else {
                // With "1500 > E" left over and "5 05" at the start of this piece, the parser gets
                // "1500 > E5 05". The exchange empties rest for the next line.
                rest.append(piece.constData() + pos, nl - pos);
                ok = parser.line(std::exchange(rest, QByteArray()));
            }
            if (!ok)
                return false;
            pos = nl + 1;
        }
    }
    // The leftover text has to be judged first, as it may fail or set the warning; finish() then
    // checks which part was reached.
    return parser.partialLast(rest) && parser.finish();
}

// name serves only as the prefix of error and warning texts.
bool Recording::parse(const QByteArray &text, const QString &name, Recording &out, QString *error)
{
    Parser parser(name, out, error);
    reserveFor(out, text.size(), text.count('\n'));
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype eol = text.indexOf('\n', pos);
        if (eol < 0)
            return parser.partialLast(text.mid(pos)) && parser.finish();
        if (!parser.line(text.mid(pos, eol - pos)))
            return false;
        pos = eol + 1;
    }
    return parser.finish();
}

QString Recording::hex(const RecordedMessage &m) const
{
    QByteArray out;
    appendHex(out, data(m), m.size);
    return QString::fromLatin1(out);
}

// ---- writing ----------------------------------------------------------------

QByteArray recordingMagicLine() { return kMagic + QByteArray(" ") + QByteArray::number(RecordingVersion) + '\n'; }

// A line break inside a value would split the entry in two, so each control character becomes a
// blank. The cast matters: with a signed char the bytes of non-ASCII letters would compare below
// 0x20 and be lost.
QByteArray recordingValue(const QString &s)
{
    QByteArray b = s.toUtf8();
    for (char &c : b)
        if (uchar(c) < 0x20)
            c = ' ';
    return b;
}

// count must be at least 1, since the parser refuses a message line without bytes.
void appendRecordedMessage(QByteArray &out, int64_t us, RecordDir dir, const uint8_t *bytes, uint32_t count)
{
    // Time, direction with its two blanks, three characters per byte, line end.
    Room r(out, 24 + 3 + qsizetype(count) * 3 + 1);
    char *p = putNumber(r.start, us);
    *p++ = ' ';
    *p++ = char(dir);
    *p++ = ' ';
    p = putHex(p, bytes, count);
    *p++ = '\n';
    r.finish(p);
}

// The key is written as it is: it must not be empty or contain a blank, or the parser would refuse
// it or split it in the wrong place.
void appendRecordedNote(QByteArray &out, int64_t us, const char *key, const QString &value)
{
    appendNumber(out, us);
    out += " = ";
    out += key;
    out += ' ';
    out += recordingValue(value);
    out += '\n';
}

// The parser accepts only "closed", "lost" and "cap" as reason, and no time before the last
// entry's.
void appendRecordingEnd(QByteArray &out, int64_t us, const char *reason)
{
    out += "end ";
    appendNumber(out, us);
    out += ' ';
    out += reason;
    out += '\n';
}

} // namespace zks
