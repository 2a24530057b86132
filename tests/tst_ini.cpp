// The INI layer: code page 1250, private-profile reading and writing rules,
// atomic saves, files a person or an editor touched (byte-order marks, line
// ends, long numbers) and files that are broken in every way we could think of.
#include "driver/ini/IniFile.h"
#include "driver/ini/cp1250.h"
#include "tests/support/found_diskfull.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using zks::ini::IniFile;
using zks::ini::LoadStatus;

namespace {

// An empty file and one that cannot be opened both give an empty array, so a comparison with
// non-empty expected bytes also fails when the file is gone.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Must stay void: the Qt Test macros leave a function with a plain return. By default that ends
// this helper and not the calling test, which is marked as failed but runs on with whatever is on
// disk.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Works on UTF-16 code units, so a character outside the basic plane comes out as two units, four
// bytes. No byte-order mark is added; callers put FF FE or FE FF in front. For "č", U+010D, the
// little-endian bytes are 0D 01 and the big-endian ones 01 0D.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out;
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// One value read from a file: readString (default "<def>") and, when byte is
// not -1, readByte (default 99).
struct Read {
    QString section;
    QString key;
    // The expected result of readString; "<def>" here means that the key must not be found, while
    // an empty text means it is found with an empty value.
    QString text;
    // Left at -1 by rows that give three fields, which makes filesTouchedByHand skip the readByte
    // check. The value 99 means that readByte must fall back to its default.
    int byte = -1;
};

} // namespace

// Lets Qt Test carry the type in a data column. The macro specialises a Qt template and so has to
// stand at global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Read)

class TestIni : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row; when it fails, the
    // test that would follow is not run.
    void init() { QVERIFY(dir_.isValid()); }

    // ---- code page 1250 ----
    void czechLettersRoundTrip();
    void everyByteRoundTrips();
    void tableMatchesSystemCodec();
    // Qt Test pairs functions by name: the one ending in _data fills a table, then the one without
    // the suffix runs once for each row and picks up the columns by name with QFETCH.
    void unmappableCharacters_data();
    void unmappableCharacters();

    // ---- reading ----
    void reading_data();
    void reading();
    void readInt_data();
    void readInt();
    void missingFileReadsEmpty();
    void filesTouchedByHand_data();
    void filesTouchedByHand();

    // ---- writing ----
    void updatesInPlaceAndAppendsInOrder();
    void newKeyGoesAfterTheSectionsLastKey();
    void duplicateSectionsFirstWinsAlsoForWrites();
    void longSectionsFollowTheSameRules();
    void valuesReadBackAsWritten_data();
    void valuesReadBackAsWritten();
    void lineBreakCannotStartASection();

    // ---- saving ----
    void saveReplacesTheFile();
    void failedSaveKeepsTheOldFile();
    void readOnlyFolderKeepsTheOldFile();
    void oneCallFunctions();
    void unreadableFileIsNeverOverwritten_data();
    void unreadableFileIsNeverOverwritten();
    void symbolicLinkIsReadButNeverWrittenThrough();
    void staleSavesAreRemoved();

    // ---- broken files ----
    void brokenFilesLoad_data();
    void brokenFilesLoad();
    void tenMegabyteFile();

private:
    QString path(const QString &name = QStringLiteral("t.ini")) const { return dir_.filePath(name); }
    // One folder for the whole run, shared by the test functions, which Qt Test runs in the order
    // declared above. Files that a test leaves are there for the next ones. The two saving tests
    // that expect t.ini to be alone in the folder therefore have to come before those that leave
    // app.ini, pipe.ini, folder.ini and others behind.
    QTemporaryDir dir_;
};

void TestIni::czechLettersRoundTrip()
{
    const QString czech = QStringLiteral("ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽáčďéěíňóřšťúůýž Zařízení ZKS-USB bylo odpojeno");
    const QByteArray bytes = zks::cp1250::encode(czech);
    // Equal lengths show one byte for each letter: a letter encoded as UTF-8 by mistake would make
    // the array longer.
    QCOMPARE(bytes.size(), czech.size());
    // '?' is what encode puts in place of a character the page lacks, and the text has none of its
    // own, so a single one here means a lost letter.
    QVERIFY(!bytes.contains('?'));
    QCOMPARE(zks::cp1250::decode(bytes), czech);
    // A few fixed points of the code page.
    QCOMPARE(zks::cp1250::encode(u"čřžŠ€"), QByteArray("\xE8\xF8\x9E\x8A\x80"));
}

// Covers the bytes that code page 1250 leaves unassigned as well. To get the same array back,
// decode has to turn the 256 bytes into 256 different characters; two bytes sharing one could not
// both survive encode.
void TestIni::everyByteRoundTrips()
{
    QByteArray all(256, 0);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = zks::cp1250::decode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(zks::cp1250::encode(text), all);
}

// Checks the upper half of the table against a second, independent source. A round trip alone
// would not notice two letters swapped, since encode and decode would agree on the mistake.
void TestIni::tableMatchesSystemCodec()
{
    QStringDecoder system("windows-1250");
    if (!system.isValid())
        QSKIP("Qt has no windows-1250 codec on this machine");
    // Code page 1250 assigns no character to these five, and codecs differ in what they return for
    // them, so there is nothing to compare. everyByteRoundTrips still covers them.
    const QList<int> unassigned{0x81, 0x83, 0x88, 0x90, 0x98};
    for (int b = 0x80; b < 0x100; ++b) {
        if (unassigned.contains(b))
            continue;
        const QString expected = system.decode(QByteArray(1, char(b)));
        // Has to come before the next check, which reads expected[0] and needs the string to be
        // non-empty.
        QCOMPARE(expected.size(), 1);
        QVERIFY2(zks::cp1250::toUnicode(uint8_t(b)) == expected[0].unicode(),
                 qPrintable(QStringLiteral("byte %1").arg(b, 2, 16)));
    }
}

void TestIni::unmappableCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // A letter with an accent the page lacks falls back to its base letter before '?' is
    // considered.
    QTest::newRow("accented letter not in the page") << QStringLiteral("ñ") << QByteArray("n");
    QTest::newRow("letter without a base") << QStringLiteral("ø") << QByteArray("?");
    QTest::newRow("cyrillic") << QStringLiteral("Ж") << QByteArray("?");
    QTest::newRow("outside the basic plane is one ?") << QStringLiteral("a😀b") << QByteArray("a?b");
    // Half of a surrogate pair with nothing after it: encode must not look past the end of the
    // string for the other half.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
}

void TestIni::unmappableCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(zks::cp1250::encode(text), bytes);
}

// Each row is a whole file and one lookup in it. "<def>" in the last column is the default that
// reading() passes in, so it stands for "not found" and differs from an empty value.
void TestIni::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // The literal is split after \xE1 because the following "d" is a hexadecimal digit and would
    // be taken as part of the escape.
    const QByteArray basic = "[Modul 5]\r\ncfg3=16\r\npopis=N\xE1" "dra\x9E\xED\r\n";
    QTest::newRow("plain") << basic << "Modul 5" << "cfg3" << "16";
    QTest::newRow("cp1250 value") << basic << "Modul 5" << "popis" << QStringLiteral("Nádraží");
    QTest::newRow("missing key") << basic << "Modul 5" << "cfg1" << "<def>";
    QTest::newRow("missing section") << basic << "Modul 6" << "cfg3" << "<def>";
    QTest::newRow("names ignore case") << basic << "MODUL 5" << "CFG3" << "16";
    QTest::newRow("blanks around names and value")
        << QByteArray("  [ Modul 5 ]  \n  cfg3 \t=  16 \t\n") << "Modul 5" << "cfg3" << "16";
    // The last line has no line end at all and must still be read.
    QTest::newRow("LF only") << QByteArray("[a]\nk=v\n[b]\nk=w") << "b" << "k" << "w";
    // A key with nothing after the '=' exists, so the result is an empty string and not the
    // default.
    QTest::newRow("empty value") << QByteArray("[a]\r\nk=\r\n") << "a" << "k" << "";
    // Blanks are trimmed outside the quotes and kept inside them; this is what lets writeString
    // keep outer blanks.
    QTest::newRow("quotes stripped") << QByteArray("[a]\r\nk=\" x \"\r\n") << "a" << "k" << " x ";
    QTest::newRow("unmatched quote kept") << QByteArray("[a]\r\nk=\"x\r\n") << "a" << "k" << "\"x";
    // The length is given because a QByteArray made from the bare literal would stop at the NUL.
    // It counts 5 bytes for the header line, 4 for "k=ab", 1 for the NUL, 2 for "cd" and 2 for the
    // line end, 14 in all.
    QTest::newRow("value ends at NUL") << QByteArray("[a]\r\nk=ab\0cd\r\n", 14) << "a" << "k" << "ab";
    QTest::newRow("first duplicate key wins") << QByteArray("[a]\r\nk=1\r\nK=2\r\n") << "a" << "k" << "1";
    QTest::newRow("first duplicate section wins")
        << QByteArray("[a]\r\nk=1\r\n[b]\r\n[A]\r\nk=2\r\nj=3\r\n") << "a" << "k" << "1";
    // Sections of the same name are not merged: the search ends in the first [a], even when the
    // key is missing there and present in the second.
    QTest::newRow("keys of a later duplicate are not seen")
        << QByteArray("[a]\r\nk=1\r\n[A]\r\nj=3\r\n") << "a" << "j" << "<def>";
    // The empty section name does not reach the lines above the first header.
    QTest::newRow("key before any section")
        << QByteArray("k=0\r\n[a]\r\nj=1\r\n") << "" << "k" << "<def>";
    QTest::newRow("header without ] is no header") << QByteArray("[a\r\nk=1\r\n") << "a" << "k" << "<def>";
    QTest::newRow("equals in value") << QByteArray("[a]\r\nk=x=y\r\n") << "a" << "k" << "x=y";
    QTest::newRow("line without =") << QByteArray("[a]\r\nk\r\n") << "a" << "k" << "<def>";
    // With the mark left in the text, the first line would not begin with '[' and the whole
    // section would be lost.
    QTest::newRow("UTF-8 byte-order mark before the first section")
        << QByteArray("\xEF\xBB\xBF[a]\r\nk=1\r\n") << "a" << "k" << "1";
    // The three mark bytes stand before '[', so that line is no header. There is no section b, and
    // k=2 is just a second k in [a].
    QTest::newRow("byte-order mark inside the file is text")
        << QByteArray("[a]\r\nk=1\r\n\xEF\xBB\xBF[b]\r\nk=2\r\n") << "b" << "k" << "<def>";
}

void TestIni::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const IniFile ini = IniFile::fromBytes(file);
    QCOMPARE(ini.readString(section, key, QStringLiteral("<def>")), expected);
}

// -99 is the default that readInt() passes in. It is used for the rows that are no number and does
// not occur as a real value, so "-1" can be told from a failed read.
void TestIni::readInt_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("isNumber");
    QTest::newRow("decimal") << QByteArray("64") << 64 << true;
    QTest::newRow("above a byte") << QByteArray("300") << 300 << true;
    QTest::newRow("negative") << QByteArray("-1") << -1 << true;
    QTest::newRow("plus sign") << QByteArray("+5") << 5 << true;
    QTest::newRow("blanks around") << QByteArray("  7 ") << 7 << true;
    QTest::newRow("letters") << QByteArray("abc") << -99 << false;
    QTest::newRow("empty") << QByteArray("") << -99 << false;
    QTest::newRow("trailing junk") << QByteArray("12x") << -99 << false;
    QTest::newRow("inner blank") << QByteArray("1 2") << -99 << false;
    // readInt refuses what does not fit an int, here a value above 2147483647. readByte treats
    // such numbers differently and keeps their low eight bits; see filesTouchedByHand.
    QTest::newRow("too big for int") << QByteArray("99999999999") << -99 << false;
    QTest::newRow("hex is not decimal") << QByteArray("0x10") << -99 << false;
}

void TestIni::readInt()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    QFETCH(bool, isNumber);
    const IniFile ini = IniFile::fromBytes("[s]\r\nk=" + value + "\r\n");
    // Starts as the opposite of what the row expects, so a readInt that leaves the flag untouched
    // fails the check below.
    bool number = !isNumber;
    QCOMPARE(ini.readInt(QStringLiteral("s"), QStringLiteral("k"), -99, &number), expected);
    QCOMPARE(number, isNumber);
    // An absent key gives the caller's default, and the flag argument may be left out.
    QCOMPARE(ini.readInt(QStringLiteral("s"), QStringLiteral("absent"), 42), 42);
}

// A file that does not exist is a normal state, not an error: it has its own status, leaves the
// error text empty and acts as an empty document whose lookups give their defaults.
void TestIni::missingFileReadsEmpty()
{
    IniFile ini;
    QString error;
    QCOMPARE(ini.load(path(QStringLiteral("nothing.ini")), &error), LoadStatus::Missing);
    QVERIFY(error.isEmpty());
    QVERIFY(ini.sectionNames().isEmpty());
    QCOMPARE(ini.readString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(zks::ini::readInt(path(QStringLiteral("nothing.ini")), QStringLiteral("a"), QStringLiteral("b"), 7), 7);
    // Neither load nor the one-call readInt may create the file as a side effect.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("nothing.ini"))));
}

// Files as a person or an editor leaves them, read the way the Windows
// profile functions read them; the rewrite is one write, as the module
// enable switch or a dialog's position makes it: load, write [section]
// setting=3, save.
void TestIni::filesTouchedByHand_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<Read>>("reads");
    QTest::addColumn<QString>("writeSection");
    // The complete file after the write: code page 1250, without a byte-order mark and with CR LF
    // line ends, whatever the input had.
    QTest::addColumn<QByteArray>("rewritten");
    QTest::addColumn<QString>("logged"); // the one line after "<path>: "; empty: no line at all

    const QString m1 = QStringLiteral("Modul 1"), m2 = QStringLiteral("Modul 2");
    // A row adds to this text when characters were lost. In the row for characters the page lacks,
    // Ж, ñ, the emoji, the invalid byte FF and ≠ are the 5 that the message counts.
    const QString fromUtf8 = QStringLiteral("converted from UTF-8 with a byte-order mark to code page 1250");
    const QString fromLE = QStringLiteral("converted from UTF-16 LE to code page 1250");
    const QString fromBE = QStringLiteral("converted from UTF-16 BE to code page 1250");
    const QString czech = QStringLiteral("[Modul 1]\r\ncfg1=5\r\npopis=Nádraží č. 1\r\n");
    // The expected rewrite shared by four rows. The UTF-8 file, both UTF-16 files and the file
    // without a mark hold the same text, so they must end as the same bytes.
    const QByteArray czechCp1250 = "[Modul 1]\r\ncfg1=5\r\npopis=N\xE1" "dra\x9E\xED \xE8. 1\r\nsetting=3\r\n";
    const QList<Read> czechReads{{m1, "cfg1", "5", 5}, {m1, "popis", QStringLiteral("Nádraží č. 1")}};

    // ---- byte-order marks ----
    QTest::newRow("UTF-8 mark") << "\xEF\xBB\xBF" + czech.toUtf8() << czechReads << m1 << czechCp1250 << fromUtf8;
    QTest::newRow("UTF-16 LE mark") << "\xFF\xFE" + utf16(czech, false) << czechReads << m1 << czechCp1250 << fromLE;
    QTest::newRow("UTF-16 BE mark") << "\xFE\xFF" + utf16(czech, true) << czechReads << m1 << czechCp1250 << fromBE;
    // Read as the "A" functions give it: the letter without its accent, else
    // '?'; invalid UTF-8 is one '?'. "≠" must not become '=' and make k a key.
    QTest::newRow("UTF-8 with characters code page 1250 lacks")
        << "\xEF\xBB\xBF" + QStringLiteral("[Modul 1]\npopis=Ж ñ 😀 ").toUtf8() + "\xFF\nk≠1\n"
        << QList<Read>{{m1, "popis", "? n ? ?"}, {m1, "k", "<def>"}} << m1
        << QByteArray("[Modul 1]\r\npopis=? n ? ?\r\nsetting=3\r\nk?1\r\n")
        << fromUtf8 + QStringLiteral("; 5 characters that code page 1250 lacks were replaced");
    // Seven characters make 14 bytes after the mark, and the single "\n" is half a unit. It is
    // dropped, and the message does not count it as a replaced character.
    QTest::newRow("UTF-16 with an odd last byte")
        << "\xFF\xFE" + utf16(QStringLiteral("[a]\nk=1"), false) + "\n" << QList<Read>{{"a", "k", "1", 1}} << m1
        << QByteArray("[a]\r\nk=1\r\n[Modul 1]\r\nsetting=3\r\n") << fromLE;
    // The mark alone is an empty document, yet it still sets the encoding, so the first save
    // reports a conversion.
    QTest::newRow("UTF-8 mark alone") << QByteArray("\xEF\xBB\xBF") << QList<Read>{{m1, "setting", "<def>", 99}} << m1
                                      << QByteArray("[Modul 1]\r\nsetting=3\r\n") << fromUtf8;
    QTest::newRow("UTF-16 mark alone") << QByteArray("\xFF\xFE") << QList<Read>{} << m1
                                       << QByteArray("[Modul 1]\r\nsetting=3\r\n") << fromLE;
    // Without a mark nothing is converted, so the bytes of popis come back as they were and no
    // message may appear.
    QTest::newRow("no mark: code page 1250")
        << QByteArray("[Modul 1]\r\ncfg1=5\r\npopis=N\xE1" "dra\x9E\xED \xE8. 1\r\n") << czechReads << m1 << czechCp1250
        << QString();
    // Windows too reads UTF-8 without a mark in the 8-bit code page.
    QTest::newRow("UTF-8 without a mark is code page 1250")
        << QStringLiteral("[a]\r\nk=ž\r\n").toUtf8() << QList<Read>{{"a", "k", QStringLiteral("Ĺľ")}} << "a"
        << QStringLiteral("[a]\r\nk=ž\r\nsetting=3\r\n").toUtf8() << QString();
    // As [b] is not recognised, the write appends a real [b] at the end, while the line with the
    // mark stays in place byte for byte.
    QTest::newRow("mark inside the file is text")
        << QByteArray("[a]\r\nk=1\r\n\xEF\xBB\xBF[b]\r\nk=2\r\n") << QList<Read>{{"b", "k", "<def>"}} << "b"
        << QByteArray("[a]\r\nk=1\r\n\xEF\xBB\xBF[b]\r\nk=2\r\n[b]\r\nsetting=3\r\n") << QString();

    // ---- line ends ----
    QTest::newRow("CR only") << QByteArray("[Modul 1]\rcfg1=5\r[Modul 2]\rcfg1=6\r")
                             << QList<Read>{{m1, "cfg1", "5", 5}, {m2, "cfg1", "6", 6}} << m1
                             << QByteArray("[Modul 1]\r\ncfg1=5\r\nsetting=3\r\n[Modul 2]\r\ncfg1=6\r\n") << QString();
    // "cfg3=3" is ended by the first CR; the CR LF after it then ends an empty line, which is kept
    // as a blank line in the rewrite. The last line, which had no end, gets one before the new key
    // follows it.
    QTest::newRow("CR LF, CR and LF mixed; CR CR LF is two")
        << QByteArray("[Modul 1]\r\ncfg1=1\rcfg2=2\ncfg3=3\r\r\ncfg4=4")
        << QList<Read>{{m1, "cfg1", "1", 1}, {m1, "cfg2", "2", 2}, {m1, "cfg3", "3", 3}, {m1, "cfg4", "4", 4}} << m1
        << QByteArray("[Modul 1]\r\ncfg1=1\r\ncfg2=2\r\ncfg3=3\r\n\r\ncfg4=4\r\nsetting=3\r\n") << QString();
    // The CR after the LF ends an empty line. A blank line does not close a section, so cfg1 still
    // belongs to [Modul 1].
    QTest::newRow("LF CR is two line ends") << QByteArray("[Modul 1]\n\rcfg1=1") << QList<Read>{{m1, "cfg1", "1", 1}} << m1
                                            << QByteArray("[Modul 1]\r\n\r\ncfg1=1\r\nsetting=3\r\n") << QString();
    QTest::newRow("a lone CR ends a value") << QByteArray("[Modul 1]\r\npopis=a\rcfg1=9\r\n")
                                            << QList<Read>{{m1, "popis", "a"}, {m1, "cfg1", "9", 9}} << m1
                                            << QByteArray("[Modul 1]\r\npopis=a\r\ncfg1=9\r\nsetting=3\r\n") << QString();

    // ---- a header without its ] ----
    // An ordinary line: its keys belong to the section before it, and a
    // write to the section it names appends a real header.
    QTest::newRow("header without ]") << QByteArray("[Modul 1]\r\ncfg1=1\r\n[Modul 2\r\ncfg1=2\r\ncfg2=5\r\n")
                                      << QList<Read>{{m1, "cfg1", "1", 1}, {m1, "cfg2", "5", 5}, {m2, "cfg1", "<def>", 99}}
                                      << m2
                                      << QByteArray("[Modul 1]\r\ncfg1=1\r\n[Modul 2\r\ncfg1=2\r\ncfg2=5\r\n"
                                                    "[Modul 2]\r\nsetting=3\r\n")
                                      << QString();
    // With no section before it, the key under the broken header belongs to none and cannot be
    // read. Both lines are still kept by the rewrite.
    QTest::newRow("header without ] before any section")
        << QByteArray("[Modul 1\r\ncfg1=5\r\n") << QList<Read>{{m1, "cfg1", "<def>", 99}} << m1
        << QByteArray("[Modul 1\r\ncfg1=5\r\n[Modul 1]\r\nsetting=3\r\n") << QString();
    // The '=' makes this line a key named "[x". It is the section's last key, so the new setting
    // goes after it.
    QTest::newRow("'[' without ] but with = is a key") << QByteArray("[Modul 1]\r\n[x=1\r\n")
                                                      << QList<Read>{{m1, "[x", "1", 1}} << m1
                                                      << QByteArray("[Modul 1]\r\n[x=1\r\nsetting=3\r\n") << QString();

    // ---- numbers beyond 32 bits: the low eight bits of any decimal number ----
    QTest::newRow("numbers beyond 32 bits")
        << QByteArray("[Modul 1]\r\ncfg1=4294967297\r\ncfg2=-4294967297\r\ncfg3=123456789012345678901234567890\r\n"
                      "cfg4=+4294967553\r\nsetting=300\r\n")
        << QList<Read>{{m1, "cfg1", "4294967297", 1},
                       {m1, "cfg2", "-4294967297", 255},
                       {m1, "cfg3", "123456789012345678901234567890", 210},
                       {m1, "cfg4", "+4294967553", 1},
                       {m1, "setting", "300", 44}}
        << m1
        << QByteArray("[Modul 1]\r\ncfg1=4294967297\r\ncfg2=-4294967297\r\ncfg3=123456789012345678901234567890\r\n"
                      "cfg4=+4294967553\r\nsetting=3\r\n")
        << QString();
    const QByteArray nines(1000, '9'); // 10^1000 - 1, which is -1 mod 256
    // The last eight digits settle the low eight bits, because 10^8 is a multiple of 256. 99999999
    // leaves 255, and the negative number leaves 1. In the same way, the 30-digit number in the
    // row above ends in 34567890, which leaves 210. Leading zeros change nothing.
    QTest::newRow("a thousand digits") << "[a]\r\nk=" + nines + "\r\nj=-" + nines + "\r\ni=000000000000000000000007\r\n"
                                       << QList<Read>{{"a", "k", QString::fromLatin1(nines), 255},
                                                      {"a", "j", "-" + QString::fromLatin1(nines), 1},
                                                      {"a", "i", "000000000000000000000007", 7}}
                                       << "a"
                                       << "[a]\r\nk=" + nines + "\r\nj=-" + nines
                                              + "\r\ni=000000000000000000000007\r\nsetting=3\r\n"
                                       << QString();
    // One reason for refusal each: a letter at the end, a blank after the sign, hexadecimal, an
    // empty value, two signs and a decimal point. readString still returns the text as it stands.
    QTest::newRow("long non-numbers give the default")
        << QByteArray("[a]\r\nk=4294967297x\r\nj=- 4294967297\r\ni=0x100000001\r\nh=\r\ng=+-1\r\nf=99999999999.0\r\n")
        << QList<Read>{{"a", "k", "4294967297x", 99}, {"a", "j", "- 4294967297", 99}, {"a", "i", "0x100000001", 99},
                       {"a", "h", "", 99},            {"a", "g", "+-1", 99},          {"a", "f", "99999999999.0", 99}}
        << "a"
        << QByteArray("[a]\r\nk=4294967297x\r\nj=- 4294967297\r\ni=0x100000001\r\nh=\r\ng=+-1\r\nf=99999999999.0\r\n"
                      "setting=3\r\n")
        << QString();

    // ---- vertical tab and form feed are blanks at the ends ----
    QTest::newRow("vertical tab and form feed")
        << QByteArray("[Modul 1]\r\npopis=\v\f Text \f\v\r\ncfg1=\f7\v\r\n\vcfg2\f=\v\"  q \"\f\r\ncfg3=1\v2\r\n")
        << QList<Read>{{m1, "popis", "Text"}, {m1, "cfg1", "7", 7}, {m1, "cfg2", "  q ", 99}, {m1, "cfg3", "1\v2", 99}}
        << m1
        << QByteArray("[Modul 1]\r\npopis=\v\f Text \f\v\r\ncfg1=\f7\v\r\n\vcfg2\f=\v\"  q \"\f\r\ncfg3=1\v2\r\n"
                      "setting=3\r\n")
        << QString();
}

// Runs one file through three stages: load and read it, write one key with the one-call function
// and compare the whole file, then repeat the write to show that the result is stable. Converted
// files go through a fourth stage that saves one document twice.
void TestIni::filesTouchedByHand()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<Read>, reads);
    QFETCH(QString, writeSection);
    QFETCH(QByteArray, rewritten);
    QFETCH(QString, logged);
    writeAll(path(), file);

    IniFile ini;
    QCOMPARE(ini.load(path()), LoadStatus::Ok);
    // The encoding that load recognised and the message expected later must agree: a row has a
    // message exactly when its file was not in code page 1250.
    QCOMPARE(ini.encoding() != zks::ini::Encoding::Cp1250, !logged.isEmpty());
    for (const Read &r : reads) {
        const QByteArray where = (r.section + " / " + r.key).toUtf8();
        QVERIFY2(ini.readString(r.section, r.key, QStringLiteral("<def>")) == r.text,
                 where + ": " + ini.readString(r.section, r.key, QStringLiteral("<def>")).toUtf8());
        // readByte returns the low eight bits of a decimal number of any length, or the default
        // 99. Rows without an expected byte are skipped here.
        if (r.byte >= 0)
            QVERIFY2(int(ini.readByte(r.section, r.key, 99)) == r.byte,
                     where + ": " + QByteArray::number(ini.readByte(r.section, r.key, 99)));
    }

    // Exactly the one line, and only for a converted file.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    // ignoreMessage lets one matching warning through and fails the test if it does not come.
    // Together with failOnWarning above, whose pattern matches any text, this demands the line
    // exactly once. It has to be set up before the write that logs it.
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QDir::toNativeSeparators(path()) + QStringLiteral(": ") + logged));
    QString error;
    QVERIFY2(zks::ini::writeString(path(), writeSection, QStringLiteral("setting"), QStringLiteral("3"), &error),
             qPrintable(error));
    QCOMPARE(readAll(path()), rewritten);
    // The file is code page 1250 now: the next rewrite changes nothing and
    // says nothing.
    QVERIFY(zks::ini::writeString(path(), writeSection, QStringLiteral("setting"), QStringLiteral("3")));
    QCOMPARE(readAll(path()), rewritten);
    // Parsing the expected bytes must not find a mark again; otherwise the next save would report
    // another conversion.
    QCOMPARE(IniFile::fromBytes(rewritten).encoding(), zks::ini::Encoding::Cp1250);
    if (!logged.isEmpty()) {
        // One document saved twice says it once.
        const QString other = path(QStringLiteral("other.ini"));
        // Announced once for two saves, so a second message would meet failOnWarning and fail the
        // test.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QDir::toNativeSeparators(other) + QStringLiteral(": ") + logged));
        const IniFile twice = IniFile::fromBytes(file);
        QVERIFY(twice.save(other));
        QVERIFY(twice.save(other));
        QCOMPARE(readAll(other), twice.toBytes());
        // The folder is shared, and saveReplacesTheFile later expects to find nothing but t.ini in
        // it.
        QVERIFY(QFile::remove(other));
    }
}

void TestIni::updatesInPlaceAndAppendsInOrder()
{
    IniFile ini = IniFile::fromBytes("; comment\r\n[Modul 1]\r\ncfg1=0\r\ncfg2=0\r\n[Modul 2]\r\ncfg1=0\r\n");
    // Names match whatever their case. The header keeps its spelling, while the key's line is
    // written anew with the spelling of this call, hence "CFG2=7" below and CFG2 in keyNames.
    ini.writeInt(QStringLiteral("modul 1"), QStringLiteral("CFG2"), 7);    // in place
    ini.writeInt(QStringLiteral("Modul 1"), QStringLiteral("cfg3"), 64);   // new key, end of its section
    ini.writeString(QStringLiteral("Modul 9"), QStringLiteral("popis"), QStringLiteral("x")); // new section
    ini.writeInt(QStringLiteral("Modul 3"), QStringLiteral("cfg1"), 1);    // and another, in order written
    // Modul 9 is no longer the last section by now, so this key has to be inserted between its
    // popis and the header of Modul 3.
    ini.writeInt(QStringLiteral("Modul 9"), QStringLiteral("cfg1"), 2);
    QCOMPARE(ini.toBytes(),
             QByteArray("; comment\r\n[Modul 1]\r\ncfg1=0\r\nCFG2=7\r\ncfg3=64\r\n[Modul 2]\r\ncfg1=0\r\n"
                        "[Modul 9]\r\npopis=x\r\ncfg1=2\r\n[Modul 3]\r\ncfg1=1\r\n"));
    QCOMPARE(ini.sectionNames(), QStringList({"Modul 1", "Modul 2", "Modul 9", "Modul 3"}));
    QCOMPARE(ini.keyNames(QStringLiteral("modul 1")), QStringList({"cfg1", "CFG2", "cfg3"}));
}

// A new key goes right below the last key and not at the end of the section's lines. Blank lines
// and comments in front of the next header therefore stay with that header.
void TestIni::newKeyGoesAfterTheSectionsLastKey()
{
    IniFile ini = IniFile::fromBytes("[a]\r\nk=1\r\n\r\n; about b\r\n[b]\r\nk=2\r\n");
    ini.writeInt(QStringLiteral("a"), QStringLiteral("j"), 3);
    ini.writeInt(QStringLiteral("a"), QStringLiteral("k"), 4); // the index still finds k after the insert
    QCOMPARE(ini.toBytes(), QByteArray("[a]\r\nk=4\r\nj=3\r\n\r\n; about b\r\n[b]\r\nk=2\r\n"));
    QCOMPARE(ini.readInt(QStringLiteral("a"), QStringLiteral("j"), 0), 3);

    // Without any key to follow, the new one goes directly below the header, above the blank line.
    IniFile empty = IniFile::fromBytes("[a]\r\n\r\n[b]\r\n");
    empty.writeInt(QStringLiteral("a"), QStringLiteral("k"), 1);
    QCOMPARE(empty.toBytes(), QByteArray("[a]\r\nk=1\r\n\r\n[b]\r\n"));
}

// Reads stop at the first section of a name, so a write has to change that one too. A value put
// into the later [A] could not be read back.
void TestIni::duplicateSectionsFirstWinsAlsoForWrites()
{
    IniFile ini = IniFile::fromBytes("[a]\r\nk=1\r\n[A]\r\nk=2\r\n");
    ini.writeInt(QStringLiteral("a"), QStringLiteral("k"), 5);
    QCOMPARE(ini.toBytes(), QByteArray("[a]\r\nk=5\r\n[A]\r\nk=2\r\n"));
    QCOMPARE(ini.readInt(QStringLiteral("a"), QStringLiteral("k"), 0), 5);
}

void TestIni::longSectionsFollowTheSameRules()
{
    // Sections longer than a few keys are looked up through an index; the
    // rules stay those of short ones.
    QByteArray file = "[big]\r\n";
    for (int i = 0; i < 40; ++i)
        file += "k" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    // A duplicate that differs in case, and also the last key line of the section: lookups must
    // pass it over, yet the new key has to go below it, above the blank line.
    file += "K5=duplicate\r\n\r\n[next]\r\n";
    IniFile ini = IniFile::fromBytes(file);
    QCOMPARE(ini.readString(QStringLiteral("BIG"), QStringLiteral("k5")), QStringLiteral("5"));
    QCOMPARE(ini.readInt(QStringLiteral("big"), QStringLiteral("k39"), -1), 39);
    // Inserts and updates alternate on purpose. "new" must be findable right after its insert, so
    // that the third call changes its line and does not add a second one, and k39 and k0 must
    // still lead to their own lines.
    ini.writeInt(QStringLiteral("big"), QStringLiteral("new"), 1);
    ini.writeInt(QStringLiteral("big"), QStringLiteral("k39"), 99);
    ini.writeInt(QStringLiteral("big"), QStringLiteral("new"), 2);
    ini.writeInt(QStringLiteral("big"), QStringLiteral("k0"), 7);
    QByteArray expected = "[big]\r\nk0=7\r\n";
    for (int i = 1; i < 39; ++i)
        expected += "k" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    expected += "k39=99\r\nK5=duplicate\r\nnew=2\r\n\r\n[next]\r\n";
    QCOMPARE(ini.toBytes(), expected);
    // The 40 numbered keys, the duplicate K5 and "new": keyNames lists a duplicate too, although
    // it cannot be read.
    QCOMPARE(IniFile::fromBytes(expected).keyNames(QStringLiteral("big")).size(), 42);
}

// Each row gives a value, the line it must produce and the text read back. The two texts differ
// where a character cannot be stored.
void TestIni::valuesReadBackAsWritten_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("plain") << "abc" << QByteArray("k=abc") << "abc";
    QTest::newRow("empty") << "" << QByteArray("k=") << "";
    QTest::newRow("czech") << QStringLiteral("Výhybka č. 3") << QByteArray("k=V\xFDhybka \xE8. 3") << QStringLiteral("Výhybka č. 3");
    // Reading trims outer blanks, so the value is put in quotes, which reading then strips again.
    QTest::newRow("blanks kept by quoting") << "  a b " << QByteArray("k=\"  a b \"") << "  a b ";
    // Stored as it is, this value would lose its own quotes on reading. The added pair is the one
    // stripped, and the inner pair comes back.
    QTest::newRow("quoted text keeps its quotes") << "\"x\"" << QByteArray("k=\"\"x\"\"") << "\"x\"";
    QTest::newRow("single quotes too") << "'x'" << QByteArray("k=\"'x'\"") << "'x'";
    // Reading keeps a quote that has no partner, so no added pair is needed here.
    QTest::newRow("one quote needs nothing") << "\"x" << QByteArray("k=\"x") << "\"x";
    QTest::newRow("tab becomes blank") << "a\tb" << QByteArray("k=a b") << "a b";
    // The length of 3 carries the NUL into the string; without it the text would end after "a".
    QTest::newRow("NUL becomes blank") << QString::fromUtf16(u"a\0b", 3) << QByteArray("k=a b") << "a b";
    QTest::newRow("not in the code page") << QStringLiteral("☃ ok") << QByteArray("k=? ok") << "? ok";
}

void TestIni::valuesReadBackAsWritten()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    QFETCH(QString, readBack);
    IniFile ini;
    ini.writeString(QStringLiteral("s"), QStringLiteral("k"), value);
    QCOMPARE(ini.toBytes(), "[s]\r\n" + line + "\r\n");
    const IniFile again = IniFile::fromBytes(ini.toBytes());
    QCOMPARE(again.readString(QStringLiteral("s"), QStringLiteral("k")), readBack);
    // storedForm tells in advance what a value will look like after a save and a load, so it has
    // to agree with the real round trip in each row.
    QCOMPARE(IniFile::storedForm(value), readBack);
}

// A value holding line breaks must stay on one line; otherwise its second line would be read as a
// header and its third as a key of Modul 5.
void TestIni::lineBreakCannotStartASection()
{
    const QString attack = QStringLiteral("a\r\n[Modul 5]\r\ncfg1=99\nb\rc");
    IniFile ini;
    ini.writeString(QStringLiteral("Modul 3"), QStringLiteral("popis"), attack);
    const QByteArray bytes = ini.toBytes();
    // Two CR LF pairs, with two CR and two LF in total, leave room for the header line and the key
    // line and for no stray line end.
    QCOMPARE(bytes.count("\r\n"), 2);
    QCOMPARE(bytes.count('\r'), 2);
    QCOMPARE(bytes.count('\n'), 2);
    const IniFile again = IniFile::fromBytes(bytes);
    QCOMPARE(again.sectionNames(), QStringList{QStringLiteral("Modul 3")});
    // Each CR and each LF becomes one blank, so a CR LF leaves two blanks and a single LF or CR
    // leaves one.
    QCOMPARE(again.readString(QStringLiteral("Modul 3"), QStringLiteral("popis")),
             QStringLiteral("a  [Modul 5]  cfg1=99 b c"));
    // Names are cleaned the same way.
    ini.writeInt(QStringLiteral("x\n[y]"), QStringLiteral("k\r\nz"), 1);
    // Modul 3 and the one cleaned name: the line break in "x\n[y]" must not produce a third
    // section.
    QCOMPARE(IniFile::fromBytes(ini.toBytes()).sectionNames().size(), 2);
}

void TestIni::saveReplacesTheFile()
{
    writeAll(path(), "[a]\r\nk=1\r\n");
    IniFile ini;
    QCOMPARE(ini.load(path()), LoadStatus::Ok);
    ini.writeInt(QStringLiteral("a"), QStringLiteral("k"), 2);
    QString error;
    QVERIFY2(ini.save(path(), &error), qPrintable(error));
    QCOMPARE(readAll(path()), QByteArray("[a]\r\nk=2\r\n"));
    // Hidden files are listed too, so a temporary file left over from the save would show up here.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("t.ini")});
}

// A save that fails must report it, leave the old bytes untouched and clear away what it had begun
// to write.
void TestIni::failedSaveKeepsTheOldFile()
{
    const QByteArray old = "[a]\r\nk=1\r\n";
    writeAll(path(), old);
    IniFile ini;
    QCOMPARE(ini.load(path()), LoadStatus::Ok);
    // Makes the new content several kilobytes long, far more than the old file, so a partly
    // written result could not pass for the old one.
    for (int i = 0; i < 200; ++i)
        ini.writeString(QStringLiteral("Modul %1").arg(i), QStringLiteral("popis"), QStringLiteral("long enough"));
    QString error;
    bool saved = true;
    {
        foundtest::DiskFull full;
        QVERIFY(full.active());
        saved = ini.save(path(), &error);
    }
    QVERIFY(!saved);
    // The message has to name the file with the separators of the platform, as the user knows it.
    QVERIFY2(error.startsWith(QStringLiteral("Cannot write ")), qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path())), qPrintable(error));
    QCOMPARE(readAll(path()), old);
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("t.ini")});
}

void TestIni::readOnlyFolderKeepsTheOldFile()
{
    // A folder of its own, because taking away write permission from the shared one would break
    // the tests that follow.
    QTemporaryDir sub;
    const QString file = sub.filePath(QStringLiteral("app.ini"));
    writeAll(file, "[w]\r\nx=1\r\n");
    // Reading and entering the folder remain allowed, so app.ini can be loaded and is itself still
    // writable; what the folder refuses is a new entry.
    QFile::setPermissions(sub.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Runs on each way out, including a failed check or the skip below. It is declared after sub
    // and so is destroyed first, which gives the folder its write permission back before
    // QTemporaryDir has to delete the contents.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(sub.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    if (QFileInfo(sub.path()).isWritable() || QFile(sub.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly))
        QSKIP("running with rights that ignore folder permissions (root)");
    QString error;
    QVERIFY(!zks::ini::writeInt(file, QStringLiteral("w"), QStringLiteral("x"), 2, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(file), QByteArray("[w]\r\nx=1\r\n"));
}

// Each call loads the file, makes its change and saves, without an IniFile kept by the caller. The
// three writes must therefore add up on disk, starting from a file that does not exist yet.
void TestIni::oneCallFunctions()
{
    const QString app = path(QStringLiteral("app.ini"));
    QVERIFY(zks::ini::writeInt(app, QStringLiteral("Form1"), QStringLiteral("Left"), -12));
    QVERIFY(zks::ini::writeString(app, QStringLiteral("Device"), QStringLiteral("Serial"), QStringLiteral("ZKS03001")));
    // Top joins Left in the first section, although Device was written in between.
    QVERIFY(zks::ini::writeInt(app, QStringLiteral("Form1"), QStringLiteral("Top"), 40));
    QCOMPARE(zks::ini::readInt(app, QStringLiteral("form1"), QStringLiteral("left"), 0), -12);
    QCOMPARE(zks::ini::readInt(app, QStringLiteral("Form1"), QStringLiteral("Width"), 800), 800);
    QCOMPARE(zks::ini::readString(app, QStringLiteral("Device"), QStringLiteral("Serial")), QStringLiteral("ZKS03001"));
    QCOMPARE(readAll(app), QByteArray("[Form1]\r\nLeft=-12\r\nTop=40\r\n[Device]\r\nSerial=ZKS03001\r\n"));
}

void TestIni::unreadableFileIsNeverOverwritten_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << false << "folder";
    // Opening a pipe for reading would wait for a writer for ever.
    QTest::newRow("a named pipe") << true << "not a regular file";
}

void TestIni::unreadableFileIsNeverOverwritten()
{
    QFETCH(bool, pipe);
    QFETCH(QString, reason);
    // Something other than a file where the file should be: cannot be read,
    // must not be replaced.
    const QString where = path(pipe ? QStringLiteral("pipe.ini") : QStringLiteral("folder.ini"));
    if (pipe)
        QCOMPARE(::mkfifo(QFile::encodeName(where).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(where));
    IniFile ini;
    QString error;
    // Distinct from Missing: a missing file may be created by a write, while something that exists
    // and cannot be read must make the write fail.
    QCOMPARE(ini.load(where, &error), LoadStatus::Unreadable);
    QVERIFY2(error.contains(reason), qPrintable(error));
    // Cleared so that the text checked below can only come from writeString.
    error.clear();
    QVERIFY(!zks::ini::writeString(where, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), &error));
    QVERIFY(!error.isEmpty());
    // The folder is still a folder and the pipe is still neither a folder nor a regular file, so
    // nothing was put in their place.
    QCOMPARE(QFileInfo(where).isDir(), !pipe);
    QVERIFY(QFileInfo(where).exists() && !QFileInfo(where).isFile());
    QCOMPARE(zks::ini::readString(where, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")), QStringLiteral("d"));
}

void TestIni::symbolicLinkIsReadButNeverWrittenThrough()
{
    const QByteArray target = "[other]\nline=1\n";
    writeAll(path(QStringLiteral("target.txt")), target);
    const QString link = path(QStringLiteral("linked.ini"));
    QVERIFY(QFile::link(path(QStringLiteral("target.txt")), link));
    // Reading follows the link to its target.
    QCOMPARE(zks::ini::readString(link, QStringLiteral("other"), QStringLiteral("line")), QStringLiteral("1"));

    QString error;
    QVERIFY(!zks::ini::writeString(link, QStringLiteral("Modul 1"), QStringLiteral("cfg1"), QStringLiteral("0"), &error));
    QCOMPARE(error, QStringLiteral("Cannot write ") + QDir::toNativeSeparators(link) + QStringLiteral(": it is a symbolic link"));
    QCOMPARE(readAll(path(QStringLiteral("target.txt"))), target);
    // The link itself must survive as well; replacing it with a regular file would leave the
    // target unchanged and still be wrong.
    QVERIFY(QFileInfo(link).isSymLink());
    // A dangling link is refused too, instead of creating its target.
    QVERIFY(QFile::remove(path(QStringLiteral("target.txt"))));
    QVERIFY(!zks::ini::writeString(link, QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("v"), &error));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("target.txt"))));
}

// What a save killed half-way leaves beside the file goes; anything else stays.
void TestIni::staleSavesAreRemoved()
{
    // The pattern is the file's own name, a dot and exactly six letters or digits.
    const QStringList stale{"zkscfg.ini.AbC123", "zkscfg.ini.000000", "zkscfg.ini.zzzzzz"};
    // Near misses, each off by one thing: no suffix, three, five or seven characters, a hyphen, a
    // further extension, another file name, a longer name in front, and a different case.
    const QStringList kept{"zkscfg.ini", "zkscfg.ini.bak", "zkscfg.ini.AbC12", "zkscfg.ini.AbC1234",
                           "zkscfg.ini.AbC-12", "zkscfg.ini.AbC123.txt", "app.ini.AbC123", "xzkscfg.ini.AbC123",
                           "ZKSCFG.INI.AbC123"};
    for (const QString &name : stale + kept)
        writeAll(path(name), "[a]\nb=1\n");
    // A link of the pattern is not followed nor removed: the folder's files only.
    writeAll(path(QStringLiteral("elsewhere.txt")), "keep");
    QVERIFY(QFile::link(path(QStringLiteral("elsewhere.txt")), path(QStringLiteral("zkscfg.ini.Lnk123"))));
    // Its name fits the pattern with six characters after the dot, but it is a folder and has to
    // stay.
    QVERIFY(QDir().mkpath(path(QStringLiteral("zkscfg.ini.Dir123"))));

    QStringList removed = zks::ini::removeStaleSaves(path(QStringLiteral("zkscfg.ini")));
    // Sorted on both sides, so the test does not depend on the order in which the folder is
    // listed. The result holds bare file names without the folder.
    removed.sort();
    QStringList expected = stale;
    expected.sort();
    QCOMPARE(removed, expected);
    for (const QString &name : stale)
        QVERIFY2(!QFileInfo::exists(path(name)), qPrintable(name));
    // exists follows links, so the check on zkscfg.ini.Lnk123 also needs its target to be there.
    for (const QString &name : kept + QStringList{"zkscfg.ini.Lnk123", "zkscfg.ini.Dir123", "elsewhere.txt"})
        QVERIFY2(QFileInfo::exists(path(name)), qPrintable(name));
    // Nothing left to remove; a folder that does not exist has none.
    QVERIFY(zks::ini::removeStaleSaves(path(QStringLiteral("zkscfg.ini"))).isEmpty());
    QVERIFY(zks::ini::removeStaleSaves(path(QStringLiteral("none/zkscfg.ini"))).isEmpty());
}

void TestIni::brokenFilesLoad_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("cfg3"); // of [Modul 5], 64 when it cannot be read
    // The fixed seed gives the same garbage on each run, so a failure can be repeated.
    QRandomGenerator gen(20240611);
    QByteArray garbage(256 * 1024, 0);
    for (char &c : garbage)
        c = char(gen.bounded(256));
    QTest::newRow("binary garbage") << garbage << 64;
    QTest::newRow("NUL bytes") << QByteArray(4096, '\0') << 64;
    QTest::newRow("brackets and equals") << QByteArray("[[[]]]\r\n=\r\n==\r\n[\r\n]\r\n[]=\r\n=[a]\r\n") << 64;
    // A line of three megabytes must neither be cut nor hide the key that follows it.
    QTest::newRow("huge line") << "[Modul 5]\r\npopis=" + QByteArray(3 * 1024 * 1024, 'x') + "\r\ncfg3=16\r\n" << 16;
    QTest::newRow("lone CRs") << QByteArray("[a]\rk=1\r\r\r[Modul 5]\rcfg3=1") << 1; // each CR ends a line
    QByteArray dup;
    for (int i = 0; i < 5000; ++i)
        dup += "[Modul 5]\r\ncfg3=" + QByteArray::number(i) + "\r\n";
    QTest::newRow("one section 5000 times") << dup << 0; // the first one wins
}

void TestIni::brokenFilesLoad()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, cfg3);
    writeAll(path(), bytes);
    IniFile ini;
    // The status tells whether the file could be read, not whether its content makes sense, so
    // even garbage gives Ok.
    QCOMPARE(ini.load(path()), LoadStatus::Ok);
    // Whatever it holds, reading gives a value or the default, and a write
    // and save work on top of it.
    QCOMPARE(ini.readInt(QStringLiteral("Modul 5"), QStringLiteral("cfg3"), 64), cfg3);
    // Where the file has no readable [Modul 5], this adds the section after content that may end
    // in the middle of a line. Reading the key back after a reload shows that the new lines did
    // not run into the old ones.
    ini.writeInt(QStringLiteral("Modul 5"), QStringLiteral("cfg1"), 3);
    QVERIFY(ini.save(path()));
    IniFile again;
    QCOMPARE(again.load(path()), LoadStatus::Ok);
    QCOMPARE(again.readInt(QStringLiteral("Modul 5"), QStringLiteral("cfg1"), 0), 3);
}

void TestIni::tenMegabyteFile()
{
    QByteArray big;
    // The extra 100 bytes leave room for the last section, which may carry the array past the
    // ten-megabyte limit of the loop.
    big.reserve(10 * 1024 * 1024 + 100);
    big += "[Modul 1]\r\ncfg3=16\r\n";
    int i = 0;
    while (big.size() < 10 * 1024 * 1024) {
        // The value is one higher than the section number, so a lookup that lands in the
        // neighbouring section is noticed: Sekce 1000 has to give 1001.
        big += "[Sekce " + QByteArray::number(i) + "]\r\nklic=hodnota " + QByteArray::number(i + 1) + "\r\n";
        ++i;
    }
    writeAll(path(), big);
    IniFile ini;
    QCOMPARE(ini.load(path()), LoadStatus::Ok);
    QCOMPARE(ini.readInt(QStringLiteral("Modul 1"), QStringLiteral("cfg3"), 64), 16);
    QCOMPARE(ini.readString(QStringLiteral("Sekce 1000"), QStringLiteral("klic")), QStringLiteral("hodnota 1001"));
    // A file already in code page 1250 with CR LF line ends comes back byte for byte when nothing
    // was written.
    QCOMPARE(ini.toBytes(), big);
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestIni)
#include "tst_ini.moc"
