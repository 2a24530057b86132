// Private-profile INI files in code page 1250, read and written the way the
// Windows profile functions do: a missing file reads as empty, a missing key
// as its default; section and key names compare case-insensitively, the
// first of duplicate sections or keys wins; a write updates the key in place
// or appends the key to its section (the section to the file) in the order
// written. Every save replaces the whole file atomically.
//
// Files a person or an editor touched read as Windows reads them: a UTF-8
// or UTF-16 byte-order mark selects that encoding (what code page 1250 lacks
// reads as the "A" functions give it: the letter without its accent, else
// '?'); CR LF, a lone CR and a lone LF each end a line; blanks are space,
// tab, vertical tab and form feed; a line starting with '[' is a section
// header only when a ']' follows. Whatever was read, a save writes code page
// 1250 with CR LF and no mark.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace zks::ini {

enum class LoadStatus {
    Ok,         // read and parsed
    Missing,    // no such file: empty, as the profile functions see it
    Unreadable, // there but cannot be read, or no regular file (a folder, a pipe): empty
    TooLarge,   // over MaxFileSize: empty
};

// Larger files are not read at all; nothing this program writes comes close.
constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

// What the bytes of a file were in; a save always writes Cp1250.
enum class Encoding {
    Cp1250,  // no byte-order mark: the format's own
    Utf8,    // began with EF BB BF
    Utf16LE, // began with FF FE
    Utf16BE, // began with FE FF
};

class IniFile {
public:
    IniFile() = default;

    // Parses the bytes of a file; anything at all parses. A leading
    // byte-order mark (UTF-8, UTF-16 LE or BE) decodes the rest in that
    // encoding; without one the bytes are code page 1250.
    static IniFile fromBytes(const QByteArray &bytes);
    // Reads and parses path. Unreadable and TooLarge leave the document
    // empty and put the reason into *error.
    LoadStatus load(const QString &path, QString *error = nullptr);
    // Writes the whole document to a temporary file beside path and renames
    // it over path, so the old file stays whole when anything fails. A path
    // that is a symbolic link is refused (it can still be read). The first
    // successful save of a document read from UTF-8 or UTF-16 writes one
    // warning line (qWarning, which the application and zks-cli print) saying
    // the file was converted to code page 1250.
    bool save(const QString &path, QString *error = nullptr) const;
    // The file's bytes: code page 1250, every line ended by CR LF, no mark.
    QByteArray toBytes() const;

    // The encoding fromBytes or load found.
    Encoding encoding() const { return encoding_; }
    // Characters of a UTF-8 or UTF-16 file that code page 1250 cannot hold
    // (and invalid UTF-8); each reads as '?' or as its letter without accent.
    qsizetype replacedCharacters() const { return replaced_; }

    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    QStringList sectionNames() const; // in file order, duplicates included
    QStringList keyNames(const QString &section) const;

    // Blanks (space, tab, vertical tab, form feed) around the value are
    // dropped, one pair of matching quotes around it too; the value ends at a
    // NUL byte.
    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    // A decimal integer with optional sign; anything else (empty, "abc",
    // "12x", out of int range) gives def. *isNumber tells which it was.
    int readInt(const QString &section, const QString &key, int def, bool *isNumber = nullptr) const;
    // The same decimal numbers of any length (no int range): the low eight
    // bits of the value (two's complement for negative ones, so -1 gives
    // 255, 300 gives 44, 4294967297 gives 1); anything else gives def.
    uint8_t readByte(const QString &section, const QString &key, uint8_t def, bool *isNumber = nullptr) const;

    // Control characters (CR, LF, TAB, NUL ...) become blanks, so that no
    // value can break a line or start a section; a value that would not read
    // back as written (blanks at its ends, quotes around it) is quoted.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInt(const QString &section, const QString &key, int value);

    // What readString gives back after writeString(value): control
    // characters blanked, characters outside code page 1250 replaced.
    static QString storedForm(const QString &value);

private:
    struct Line {
        QByteArray raw;
        QString keyFold; // empty: not a key line
    };
    struct Section {
        QByteArray header;
        std::vector<Line> lines;
        // First occurrence of each key; built only for long sections, short
        // ones (the usual six keys) are searched line by line.
        QHash<QString, qsizetype> keys;
    };

    static qsizetype findInSection(const Section &s, const QString &keyFold);
    const Line *findKey(const QString &section, const QString &key) const;
    // The value as readString gives it, still in code page 1250.
    bool valueBytes(const QString &section, const QString &key, QByteArrayView &value) const;
    void indexKeys(Section &s);
    void addLine(const QByteArray &raw);

    std::vector<QByteArray> preamble_; // lines before the first section
    std::vector<Section> sections_;
    QHash<QString, qsizetype> index_;  // first occurrence of each section
    Encoding encoding_ = Encoding::Cp1250;
    qsizetype replaced_ = 0;
    // Read from UTF-8 or UTF-16 and not yet saved: the next save says so.
    mutable bool convertPending_ = false;
};

// One call per value, for small settings files such as app.ini: each call
// opens, reads (and for writes, saves) the file named by path.
QString readString(const QString &path, const QString &section, const QString &key,
                   const QString &def = QString());
int readInt(const QString &path, const QString &section, const QString &key, int def);
// False with *error set when the file cannot be read or written; a file that
// exists but cannot be read is never overwritten.
bool writeString(const QString &path, const QString &section, const QString &key, const QString &value,
                 QString *error = nullptr);
bool writeInt(const QString &path, const QString &section, const QString &key, int value,
              QString *error = nullptr);

// Removes what saves of path cut short by a killed program left beside it
// (path.XXXXXX, six letters or digits). Only for the folder's holder: another
// program's save under way would lose its file. Returns the names removed.
QStringList removeStaleSaves(const QString &path);

} // namespace zks::ini
