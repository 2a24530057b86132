#include "driver/ini/IniFile.h"
#include "driver/ini/cp1250.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtDebug>

#include <climits>

namespace zks::ini {

namespace {

// What the Windows profile functions trim around names and values.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

QByteArrayView trimmed(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

QString fold(const QString &name) { return name.trimmed().toCaseFolded(); }

QString foldBytes(QByteArrayView v)
{
    v = trimmed(v);
    QString out(v.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < v.size(); ++i) {
        const uint8_t b = uint8_t(v[i]);
        if (b >= 0x80) // the rare name with accents: the full folding
            return cp1250::decode(v).toCaseFolded();
        dst[i] = QLatin1Char(b >= 'A' && b <= 'Z' ? char(b + 32) : char(b));
    }
    return out;
}

constexpr size_t LongSection = 16;

// Name of a section header line, or false when the line is no header. A
// '[' without a ']' after it is no header (Windows reads it as an ordinary
// line: a key when it holds '=', else a line that is no key).
bool headerName(QByteArrayView line, QByteArrayView &name)
{
    const QByteArrayView t = trimmed(line);
    if (t.isEmpty() || t[0] != '[')
        return false;
    const qsizetype end = t.indexOf(']');
    if (end < 0)
        return false;
    name = trimmed(t.sliced(1, end - 1));
    return true;
}

// A plain decimal number: an optional sign and one or more digits, nothing
// else (the value is already trimmed). Any length: the low byte comes from
// the digits, the int only when the number fits.
struct Decimal {
    bool valid = false;
    bool fitsInt = false;
    int value = 0;       // when fitsInt
    uint8_t lowByte = 0; // low eight bits of the two's complement
};

Decimal parseDecimal(QByteArrayView v)
{
    Decimal d;
    qsizetype i = 0;
    bool negative = false;
    if (!v.isEmpty() && (v[0] == '+' || v[0] == '-')) {
        negative = v[0] == '-';
        i = 1;
    }
    if (i == v.size())
        return d;
    constexpr quint64 Limit = quint64(INT_MAX) + 1; // the magnitude of INT_MIN
    quint64 magnitude = 0; // stops growing once past Limit
    unsigned low = 0;      // the value mod 256
    for (; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9')
            return d;
        const unsigned digit = unsigned(v[i] - '0');
        low = (low * 10 + digit) % 256;
        if (magnitude <= Limit)
            magnitude = magnitude * 10 + digit;
    }
    d.valid = true;
    d.lowByte = uint8_t(negative ? (256 - low) % 256 : low);
    d.fitsInt = negative ? magnitude <= Limit : magnitude < Limit;
    if (d.fitsInt)
        d.value = int(negative ? -qint64(magnitude) : qint64(magnitude));
    return d;
}

// The characters of UTF-16 text; an odd last byte is no character.
QString decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    QString out(bytes.size() / 2, Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t hi = uint8_t(bytes[bigEndian ? i : i + 1]);
        const char16_t lo = uint8_t(bytes[bigEndian ? i + 1 : i]);
        *dst++ = QChar(char16_t(hi << 8 | lo));
    }
    return out;
}

QString encodingName(Encoding e)
{
    switch (e) {
    case Encoding::Utf8: return QStringLiteral("UTF-8 with a byte-order mark");
    case Encoding::Utf16LE: return QStringLiteral("UTF-16 LE");
    case Encoding::Utf16BE: return QStringLiteral("UTF-16 BE");
    case Encoding::Cp1250: break;
    }
    return QStringLiteral("code page 1250");
}

QString blankControls(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return out;
}

QByteArray encodedValue(const QString &value)
{
    const QString clean = blankControls(value);
    QByteArray bytes = cp1250::encode(clean);
    const bool edgeBlank = !bytes.isEmpty() && (isBlank(bytes.front()) || isBlank(bytes.back()));
    const bool quoted = bytes.size() >= 2 && bytes.front() == bytes.back()
        && (bytes.front() == '"' || bytes.front() == '\'');
    if (edgeBlank || quoted)
        bytes = '"' + bytes + '"';
    return bytes;
}

QByteArray encodedName(const QString &name) { return cp1250::encode(blankControls(name).trimmed()); }

} // namespace

void IniFile::addLine(const QByteArray &raw)
{
    QByteArrayView name;
    if (headerName(raw, name)) {
        if (!sections_.empty())
            indexKeys(sections_.back());
        const QString key = foldBytes(name);
        if (!index_.contains(key))
            index_.insert(key, qsizetype(sections_.size()));
        sections_.push_back(Section{raw, {}, {}});
        return;
    }
    if (sections_.empty()) {
        preamble_.push_back(raw); // keys outside any section are never read
        return;
    }
    Line line{raw, QString()};
    const qsizetype eq = raw.indexOf('=');
    if (eq > 0)
        line.keyFold = foldBytes(QByteArrayView(raw).first(eq));
    sections_.back().lines.push_back(std::move(line));
}

void IniFile::indexKeys(Section &s)
{
    if (s.lines.size() <= LongSection || !s.keys.isEmpty())
        return;
    for (size_t i = 0; i < s.lines.size(); ++i) {
        const QString &k = s.lines[i].keyFold;
        if (!k.isEmpty() && !s.keys.contains(k))
            s.keys.insert(k, qsizetype(i));
    }
}

qsizetype IniFile::findInSection(const Section &s, const QString &keyFold)
{
    if (!s.keys.isEmpty())
        return s.keys.value(keyFold, -1);
    for (size_t i = 0; i < s.lines.size(); ++i) {
        if (s.lines[i].keyFold == keyFold)
            return qsizetype(i);
    }
    return -1;
}

IniFile IniFile::fromBytes(const QByteArray &bytes)
{
    IniFile f;
    // A byte-order mark says which encoding the rest is in, as it does for
    // Windows. The text becomes code page 1250 before it is split: every
    // character that makes the structure (CR, LF, '[', ']', '=', blanks,
    // quotes, NUL) is ASCII and stays itself, and what the code page lacks
    // never becomes one of them.
    QByteArray converted;
    const QByteArrayView all(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        f.encoding_ = Encoding::Utf8;
        converted = cp1250::encode(QString::fromUtf8(all.sliced(3)), &f.replaced_);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool bigEndian = bytes[0] == '\xFE';
        f.encoding_ = bigEndian ? Encoding::Utf16BE : Encoding::Utf16LE;
        converted = cp1250::encode(decodeUtf16(all.sliced(2), bigEndian), &f.replaced_);
    }
    f.convertPending_ = f.encoding_ != Encoding::Cp1250;
    const QByteArray &text = f.convertPending_ ? converted : bytes;

    // CR LF, a lone CR and a lone LF each end one line.
    const char *d = text.constData();
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && d[end] != '\n' && d[end] != '\r')
            ++end;
        qsizetype next = end;
        if (next < n)
            next += (d[next] == '\r' && next + 1 < n && d[next + 1] == '\n') ? 2 : 1;
        f.addLine(text.sliced(pos, end - pos));
        pos = next;
    }
    if (!f.sections_.empty())
        f.indexKeys(f.sections_.back());
    return f;
}

LoadStatus IniFile::load(const QString &path, QString *error)
{
    *this = IniFile();
    const QFileInfo info(path);
    if (!info.exists())
        return LoadStatus::Missing;
    const QString shown = QDir::toNativeSeparators(path);
    if (info.isDir()) {
        if (error)
            *error = shown + QStringLiteral(" is a folder, not a file");
        return LoadStatus::Unreadable;
    }
    // A pipe or device would block the open or never end.
    if (!info.isFile()) {
        if (error)
            *error = shown + QStringLiteral(" is not a regular file");
        return LoadStatus::Unreadable;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read ") + shown + QStringLiteral(": ") + file.errorString();
        return LoadStatus::Unreadable;
    }
    if (file.size() > MaxFileSize) {
        if (error)
            *error = shown + QStringLiteral(" is too large to be a settings file (%1 bytes)").arg(file.size());
        return LoadStatus::TooLarge;
    }
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Cannot read ") + shown + QStringLiteral(": ") + file.errorString();
        return LoadStatus::Unreadable;
    }
    if (bytes.size() > MaxFileSize) { // grew while we looked, or a special file
        if (error)
            *error = shown + QStringLiteral(" is too large to be a settings file");
        return LoadStatus::TooLarge;
    }
    *this = fromBytes(bytes);
    return LoadStatus::Ok;
}

QByteArray IniFile::toBytes() const
{
    qsizetype total = 0;
    for (const QByteArray &l : preamble_)
        total += l.size() + 2;
    for (const Section &s : sections_) {
        total += s.header.size() + 2;
        for (const Line &l : s.lines)
            total += l.raw.size() + 2;
    }
    QByteArray out;
    out.reserve(total);
    for (const QByteArray &l : preamble_)
        out += l + "\r\n";
    for (const Section &s : sections_) {
        out += s.header;
        out += "\r\n";
        for (const Line &l : s.lines) {
            out += l.raw;
            out += "\r\n";
        }
    }
    return out;
}

bool IniFile::save(const QString &path, QString *error) const
{
    const QString shown = QDir::toNativeSeparators(path);
    // The rename would go to the link's target, which may be any file at all.
    if (QFileInfo(path).isSymLink()) {
        if (error)
            *error = QStringLiteral("Cannot write ") + shown + QStringLiteral(": it is a symbolic link");
        return false;
    }
    QSaveFile file(path);
    auto fail = [&] {
        if (error)
            *error = QStringLiteral("Cannot write ") + shown + QStringLiteral(": ") + file.errorString();
        file.cancelWriting();
        return false;
    };
    // Unbuffered: a buffered QSaveFile can lose the tail of a short write
    // (full disk) and still commit; written directly, every short write shows.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail();
    const QByteArray bytes = toBytes();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return fail();
        done += qsizetype(n);
    }
    if (!file.commit())
        return fail();
    if (convertPending_) {
        convertPending_ = false; // the file is in code page 1250 from now on
        QString note = shown + QStringLiteral(": converted from %1 to code page 1250").arg(encodingName(encoding_));
        if (replaced_ == 1)
            note += QStringLiteral("; 1 character that code page 1250 lacks was replaced");
        else if (replaced_ > 1)
            note += QStringLiteral("; %1 characters that code page 1250 lacks were replaced").arg(replaced_);
        qWarning().noquote() << note;
    }
    return true;
}

bool IniFile::hasSection(const QString &section) const { return index_.contains(fold(section)); }

bool IniFile::hasKey(const QString &section, const QString &key) const { return findKey(section, key) != nullptr; }

QStringList IniFile::sectionNames() const
{
    QStringList names;
    for (const Section &s : sections_) {
        QByteArrayView name;
        headerName(s.header, name);
        names << cp1250::decode(name);
    }
    return names;
}

QStringList IniFile::keyNames(const QString &section) const
{
    QStringList names;
    const auto it = index_.constFind(fold(section));
    if (it == index_.constEnd())
        return names;
    for (const Line &l : sections_[size_t(*it)].lines) {
        if (!l.keyFold.isEmpty())
            names << cp1250::decode(trimmed(QByteArrayView(l.raw).first(l.raw.indexOf('='))));
    }
    return names;
}

const IniFile::Line *IniFile::findKey(const QString &section, const QString &key) const
{
    const auto it = index_.constFind(fold(section));
    if (it == index_.constEnd())
        return nullptr;
    const Section &s = sections_[size_t(*it)];
    const qsizetype k = findInSection(s, fold(key));
    return k < 0 ? nullptr : &s.lines[size_t(k)];
}

bool IniFile::valueBytes(const QString &section, const QString &key, QByteArrayView &value) const
{
    const Line *line = findKey(section, key);
    if (!line)
        return false;
    QByteArrayView v = QByteArrayView(line->raw).sliced(line->raw.indexOf('=') + 1);
    const qsizetype nul = v.indexOf('\0');
    if (nul >= 0)
        v = v.first(nul);
    v = trimmed(v);
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
        v = v.sliced(1, v.size() - 2);
    value = v;
    return true;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    QByteArrayView v;
    return valueBytes(section, key, v) ? cp1250::decode(v) : def;
}

int IniFile::readInt(const QString &section, const QString &key, int def, bool *isNumber) const
{
    QByteArrayView v;
    // No blanks inside, no "+ 5": exactly sign and digits.
    const Decimal d = valueBytes(section, key, v) ? parseDecimal(v) : Decimal();
    const bool ok = d.valid && d.fitsInt;
    if (isNumber)
        *isNumber = ok;
    return ok ? d.value : def;
}

uint8_t IniFile::readByte(const QString &section, const QString &key, uint8_t def, bool *isNumber) const
{
    QByteArrayView v;
    const Decimal d = valueBytes(section, key, v) ? parseDecimal(v) : Decimal();
    if (isNumber)
        *isNumber = d.valid;
    return d.valid ? d.lowByte : def;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QByteArray keyBytes = encodedName(key);
    const QByteArray raw = keyBytes + '=' + encodedValue(value);
    // Looked up the way the line will be parsed back.
    const QByteArray sectionBytes = encodedName(section);
    const QString sectionFold = foldBytes(sectionBytes);
    const QString keyFold = foldBytes(keyBytes);

    auto it = index_.constFind(sectionFold);
    if (it == index_.constEnd()) {
        index_.insert(sectionFold, qsizetype(sections_.size()));
        sections_.push_back(Section{'[' + sectionBytes + ']', {Line{raw, keyFold}}, {}});
        return;
    }
    Section &s = sections_[size_t(*it)];
    const qsizetype k = findInSection(s, keyFold);
    if (k >= 0) {
        s.lines[size_t(k)].raw = raw;
        return;
    }
    // After the section's last key, before blank or comment lines that
    // separate it from the next one.
    qsizetype pos = 0;
    for (qsizetype i = qsizetype(s.lines.size()); i > 0; --i) {
        if (!s.lines[size_t(i - 1)].keyFold.isEmpty()) {
            pos = i;
            break;
        }
    }
    s.lines.insert(s.lines.begin() + pos, Line{raw, keyFold});
    if (!s.keys.isEmpty()) {
        for (auto j = s.keys.begin(); j != s.keys.end(); ++j) {
            if (*j >= pos)
                ++*j;
        }
        s.keys.insert(keyFold, pos);
    } else {
        indexKeys(s);
    }
}

void IniFile::writeInt(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

QString IniFile::storedForm(const QString &value)
{
    IniFile f;
    f.writeString(QStringLiteral("s"), QStringLiteral("k"), value);
    return f.readString(QStringLiteral("s"), QStringLiteral("k"));
}

QString readString(const QString &path, const QString &section, const QString &key, const QString &def)
{
    IniFile f;
    f.load(path);
    return f.readString(section, key, def);
}

int readInt(const QString &path, const QString &section, const QString &key, int def)
{
    IniFile f;
    f.load(path);
    return f.readInt(section, key, def);
}

bool writeString(const QString &path, const QString &section, const QString &key, const QString &value,
                 QString *error)
{
    IniFile f;
    const LoadStatus st = f.load(path, error);
    if (st == LoadStatus::Unreadable || st == LoadStatus::TooLarge)
        return false;
    f.writeString(section, key, value);
    return f.save(path, error);
}

bool writeInt(const QString &path, const QString &section, const QString &key, int value, QString *error)
{
    return writeString(path, section, key, QString::number(value), error);
}

QStringList removeStaleSaves(const QString &path)
{
    const QFileInfo target(path);
    // The temporary name a save uses: the file's name, a dot, six letters or digits.
    static const QRegularExpression suffix(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    const QString name = target.fileName();
    QStringList removed;
    const QDir dir = target.absoluteDir();
    for (const QFileInfo &f : dir.entryInfoList({name + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive)) {
        if (f.isSymLink() || !suffix.match(f.fileName().mid(name.size())).hasMatch())
            continue;
        if (QFile::remove(f.absoluteFilePath()))
            removed.append(f.fileName());
    }
    return removed;
}

} // namespace zks::ini
