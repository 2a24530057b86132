#include "driver/ini/IniFile.h"
#include "driver/ini/cp1250.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zks::ini {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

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

// Name of a section header line, or false when the line is no header.
bool headerName(QByteArrayView line, QByteArrayView &name)
{
    const QByteArrayView t = trimmed(line);
    if (t.isEmpty() || t[0] != '[')
        return false;
    qsizetype end = t.indexOf(']');
    if (end < 0)
        end = t.size();
    name = trimmed(t.sliced(1, end - 1));
    return true;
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
    qsizetype pos = 0;
    const qsizetype n = bytes.size();
    // An editor's UTF-8 byte-order mark would join the first section's header.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        pos = 3;
    while (pos < n) {
        qsizetype end = bytes.indexOf('\n', pos);
        const qsizetype next = end < 0 ? n : end + 1;
        if (end < 0)
            end = n;
        if (end > pos && bytes[end - 1] == '\r')
            --end;
        f.addLine(bytes.sliced(pos, end - pos));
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

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Line *line = findKey(section, key);
    if (!line)
        return def;
    QByteArrayView v = QByteArrayView(line->raw).sliced(line->raw.indexOf('=') + 1);
    const qsizetype nul = v.indexOf('\0');
    if (nul >= 0)
        v = v.first(nul);
    v = trimmed(v);
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
        v = v.sliced(1, v.size() - 2);
    return cp1250::decode(v);
}

int IniFile::readInt(const QString &section, const QString &key, int def, bool *isNumber) const
{
    bool ok = false;
    const QString text = readString(section, key);
    int value = 0;
    // No blanks inside, no "+ 5": exactly sign and digits.
    if (!text.isEmpty() && !text.contains(QLatin1Char(' ')))
        value = text.toInt(&ok, 10);
    if (isNumber)
        *isNumber = ok;
    return ok ? value : def;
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

} // namespace zks::ini
