// The module configuration store: data/zkscfg.ini loaded at creation,
// created when missing, rewritten whole by SetModuleConfig and key by key by
// SetModuleEnable; failures keep the old file and the values in memory.
#include "driver/ZKSusb.h"
#include "driver/ini/IniFile.h"
#include "driver/ini/cp1250.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/found_diskfull.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

using zks::ini::IniFile;

namespace {

// Returns an empty array for a file that cannot be opened as well as for an empty one; callers
// cannot tell the two apart.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failing QVERIFY returns from this helper only. The test is marked as failed, but its caller
// still runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The exact bytes of a fresh section: key order, CRLF line ends and the defaults, 64 for cfg3 and
// 1 for setting. Changing a default or the order in the store means changing it here.
QByteArray defaultSection(int n)
{
    return "[Modul " + QByteArray::number(n) + "]\r\ncfg1=0\r\ncfg2=0\r\ncfg3=64\r\ncfg4=0\r\nsetting=1\r\npopis=\r\n";
}

// Splits at the line feed alone, so a CRLF line keeps its carriage return. Expected lines
// therefore end in "\r".
QList<QByteArray> lines(const QByteArray &bytes) { return bytes.split('\n'); }

} // namespace

// Each test works on real files. The store finds data/zkscfg.ini from the current folder when a
// REVUvev is created, so a test prepares the file, creates the object, and often creates a second
// one to see what a restart would read.
class TestConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before and cleanup after every test function and every data row, so no
    // case sees a file left by another.
    void init();
    void cleanup();

    void missingFileIsCreatedWithDefaults();
    void existingFileIsNotRewrittenAtCreation();
    void storedValues_data();
    void storedValues();
    void brokenFileGivesDefaults_data();
    void brokenFileGivesDefaults();
    void enableChangesOnlyItsLine();
    void editorSavedFileIsConvertedOnce();
    void enableKeepsTheOtherBits();
    void setConfigForAddressZeroIsRefused();
    void setConfigRewritesAllSections();
    void descriptionsRoundTrip_data();
    void descriptionsRoundTrip();
    void descriptionCannotInjectASection();
    void getModuleConfigIsACopy();
    void scanFillsOnlyTypeAndFirmware();
    void unusableFileIsNeverOverwritten_data();
    void unusableFileIsNeverOverwritten();
    void failedRewriteThrowsAndKeepsOldFile();
    void failedEnableWriteIsSwallowed();
    void failedCreationAtStartThrows();
    void fileNameIsFixedAtCreation();

private:
    // Built from the temporary folder and not from the current one, so it stays right when a test
    // changes the current folder.
    QString dataDir() const { return QDir(work_->path()).filePath(QStringLiteral("data")); }
    QString cfgPath() const { return QDir(dataDir()).filePath(QStringLiteral("zkscfg.ini")); }
    // Must run before create(), because the file is read while the object is constructed.
    void putConfig(const QByteArray &bytes)
    {
        QDir().mkpath(dataDir());
        writeAll(cfgPath(), bytes);
    }
    // Stands for a program start. A second call in the same test reads back what the first object
    // wrote.
    std::unique_ptr<REVUvev> create() { return std::make_unique<REVUvev>(); }

    // Owns the folder of the running test; resetting it deletes the folder with its contents.
    std::unique_ptr<QTemporaryDir> work_;
    // The folder to go back to, recorded by init before it changes the current one.
    QString oldCwd_;
};

void TestConfig::init()
{
    oldCwd_ = QDir::currentPath();
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    QVERIFY(QDir::setCurrent(work_->path()));
}

void TestConfig::cleanup()
{
    // Leave the folder before deleting it. Otherwise the process would stand in a folder that no
    // longer exists, and the next init would record that as the place to return to.
    QDir::setCurrent(oldCwd_);
    work_.reset();
}

// Not even the data folder exists at this point, so creation has to make both the folder and the
// file.
void TestConfig::missingFileIsCreatedWithDefaults()
{
    auto z = create();
    QCOMPARE(z->ConfigFileName(), cfgPath());
    QByteArray expected;
    // Addresses run from 1 to 191, in ascending order and with nothing between the sections. The
    // byte comparison below depends on it.
    for (int n = 1; n <= 191; ++n)
        expected += defaultSection(n);
    QCOMPARE(readAll(cfgPath()), expected);
    for (int n = 1; n <= 191; ++n) {
        QCOMPARE(z->Modules[n].Cfg3, uint8_t(64));
        QCOMPARE(z->Modules[n].Setting, uint8_t(1));
        QVERIFY(z->GetModuleEnable(uint8_t(n)));
    }
    // Nothing beyond the file itself was left in the folder.
    QCOMPARE(QDir(dataDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("zkscfg.ini")});
}

// A file with a single key is enough to be left alone: missing keys and sections are filled with
// defaults in memory, not on disk.
void TestConfig::existingFileIsNotRewrittenAtCreation()
{
    const QByteArray only5 = "[Modul 5]\r\ncfg3=16\r\n";
    putConfig(only5);
    auto z = create();
    QCOMPARE(z->Modules[5].Cfg3, uint8_t(16)); // capture time 600 ms, no IR groups
    QCOMPARE(z->Modules[5].Cfg1, uint8_t(0));
    QCOMPARE(z->Modules[5].Setting, uint8_t(1));
    QCOMPARE(z->Modules[4].Cfg3, uint8_t(64));
    QCOMPARE(z->Modules[191].Cfg3, uint8_t(64));
    QCOMPARE(readAll(cfgPath()), only5);
}

// One line is placed in section 9 and the three values show what became of it. Numbers are cut to
// their low byte without a warning; text that is not a number gives the key's default and a
// warning.
void TestConfig::storedValues_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("cfg1");
    QTest::addColumn<int>("cfg3");
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("warning");
    // 300 is 256 + 44, so 44 remains.
    QTest::newRow("300 keeps its low byte") << QByteArray("cfg1=300") << 44 << 64 << 1 << QString();
    QTest::newRow("abc is the default") << QByteArray("cfg1=abc") << 0 << 64 << 1
                                        << "[Modul 9] cfg1=abc is not a number; using 0";
    QTest::newRow("empty cfg3 is the default") << QByteArray("cfg3=") << 0 << 64 << 1
                                               << "[Modul 9] cfg3= is not a number; using 64";
    // -1 has all bits set, so its low byte is 255.
    QTest::newRow("negative keeps its low byte") << QByteArray("cfg3=-1") << 0 << 255 << 1 << QString();
    // 4294967297 is 2^32 + 1. The low byte is 1, where a reader that stopped at the 32-bit maximum
    // would give 255.
    QTest::newRow("beyond 32 bits keeps its low byte") << QByteArray("cfg1=4294967297") << 1 << 64 << 1 << QString();
    QTest::newRow("any length keeps its low byte")
        << QByteArray("cfg3=123456789012345678901234567890") << 0 << 210 << 1 << QString();
    // The digits alone would give 1. The trailing x makes the whole value invalid, so the default
    // 0 is used instead of the part that could be read.
    QTest::newRow("long junk is the default") << QByteArray("cfg1=4294967297x") << 0 << 64 << 1
                                              << "[Modul 9] cfg1=4294967297x is not a number; using 0";
    // Only the lowest bit means "on". 2 is binary 10, so the module is off although the value is
    // not zero, and the stored 2 is kept.
    QTest::newRow("setting 2 is switched off") << QByteArray("setting=2") << 0 << 64 << 2 << QString();
    QTest::newRow("setting 0") << QByteArray("setting=0") << 0 << 64 << 0 << QString();
    QTest::newRow("upper-case key") << QByteArray("CFG1=7") << 7 << 64 << 1 << QString();
    QTest::newRow("empty cfg1 is 0") << QByteArray("cfg1=") << 0 << 64 << 1
                                     << "[Modul 9] cfg1= is not a number; using 0";
    QTest::newRow("empty setting is on") << QByteArray("setting=") << 0 << 64 << 1
                                         << "[Modul 9] setting= is not a number; using 1";
}

void TestConfig::storedValues()
{
    QFETCH(QByteArray, line);
    QFETCH(int, cfg1);
    QFETCH(int, cfg3);
    QFETCH(int, setting);
    QFETCH(QString, warning);
    putConfig("[Modul 9]\r\n" + line + "\r\n");
    // The expectation has to be set before create(), since the warning comes while the file loads.
    // Qt Test also fails the test if an expected message does not arrive.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QDir::toNativeSeparators(cfgPath()) + QStringLiteral(": ") + warning));
    auto z = create();
    QCOMPARE(int(z->Modules[9].Cfg1), cfg1);
    QCOMPARE(int(z->Modules[9].Cfg3), cfg3);
    QCOMPARE(int(z->Modules[9].Setting), setting);
    QCOMPARE(z->GetModuleEnable(9), (setting & 1) != 0);
}

// Damaged or odd files that must still load. cfg3of5 is 16 where section 5 can be read and 64, the
// default, where it cannot.
void TestConfig::brokenFileGivesDefaults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("cfg3of5");
    QByteArray garbage(64 * 1024, 0);
    // A fixed start value makes the garbage the same in every run, so a failure can be repeated.
    // The unsigned arithmetic wraps at 32 bits, which is well defined.
    quint32 x = 12345;
    for (char &c : garbage) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    QTest::newRow("binary garbage") << garbage << 64;
    // The length is passed because the text begins with NUL bytes; a constructor that measures the
    // string would stop at the first one.
    QTest::newRow("NUL bytes around a section")
        << QByteArray("\0\0\0\r\n[Modul 5]\r\ncfg3=16\0\r\n", 25) << 16;
    // Section names match regardless of case, so [modul 5] is a second copy of section 5. Neither
    // its cfg3=32 nor its cfg1=1 may show.
    QTest::newRow("duplicate sections: the first wins")
        << QByteArray("[Modul 5]\r\ncfg3=16\r\n[modul 5]\r\ncfg3=32\r\ncfg1=1\r\n") << 16;
    // The key after two megabytes of description must still be found, so a long line may not cut
    // off the rest of the section.
    QTest::newRow("huge description")
        << "[Modul 5]\r\npopis=" + QByteArray(2 * 1024 * 1024, 'a') + "\r\ncfg3=16\r\n" << 16;
}

void TestConfig::brokenFileGivesDefaults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, cfg3of5);
    putConfig(bytes);
    auto z = create();
    QCOMPARE(int(z->Modules[5].Cfg3), cfg3of5);
    QCOMPARE(z->Modules[5].Cfg1, uint8_t(0)); // the duplicate's cfg1 is not seen
    QCOMPARE(z->Modules[100].Cfg3, uint8_t(64));
    QCOMPARE(readAll(cfgPath()), bytes); // not rewritten at creation
    // And it can be written over: every section present afterwards.
    z->ConfigSet = TModulConfigSet{1, 2, 3, 4, QStringLiteral("ok")};
    // Zero means success. Writing module 7 rewrites the whole file, and the new object below shows
    // that section 5 came through with the same value.
    QCOMPARE(z->SetModuleConfig(7), uint16_t(0));
    auto again = create();
    QCOMPARE(again->Modules[7].Cfg3, uint8_t(3));
    QCOMPARE(again->Modules[7].Description, QStringLiteral("ok"));
    QCOMPARE(int(again->Modules[5].Cfg3), cfg3of5);
}

// Compares the file line by line before and after the switch: the number of lines stays the same
// and exactly one of them differs.
void TestConfig::enableChangesOnlyItsLine()
{
    auto z = create();
    const QByteArray before = readAll(cfgPath());
    z->SetModuleEnable(17, false);
    QVERIFY(!z->GetModuleEnable(17));
    const QList<QByteArray> a = lines(before), b = lines(readAll(cfgPath()));
    QCOMPARE(b.size(), a.size());
    QList<int> changed;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            changed << i;
    }
    QCOMPARE(changed.size(), 1);
    QCOMPARE(b[changed[0]], QByteArray("setting=0\r"));
    // The setting line is five lines below its header, after cfg1 to cfg4, so this proves that the
    // change landed in section 17 and not in a neighbour.
    QCOMPARE(b[changed[0] - 5], QByteArray("[Modul 17]\r"));
}

// zkscfg.ini saved by an editor as UTF-16 with a mark: read in full, and
// the first write leaves one section 1 in code page 1250 and says so once.
void TestConfig::editorSavedFileIsConvertedOnce()
{
    const QString text = QStringLiteral("[Modul 1]\r\ncfg1=5\r\ncfg3=16\r\nsetting=1\r\npopis=Nádraží\r\n");
    // The two bytes are the UTF-16 little-endian mark; the loop then adds the low byte of each
    // character before the high one.
    QByteArray utf16 = "\xFF\xFE";
    for (const QChar c : text) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    putConfig(utf16);
    auto z = create();
    QCOMPARE(z->Modules[1].Cfg1, uint8_t(5));
    QCOMPARE(z->Modules[1].Cfg3, uint8_t(16));
    QCOMPARE(z->Modules[1].Description, QStringLiteral("Nádraží"));
    // From here on a warning that was not announced fails the test. Together with the one expected
    // message below, this proves that the conversion is reported once and not again by the second
    // write.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QDir::toNativeSeparators(cfgPath())
                                                  + QStringLiteral(": converted from UTF-16 LE to code page 1250")));
    z->SetModuleEnable(1, false);
    z->SetModuleEnable(1, true); // the file is code page 1250 now: no second line
    // The literal is split after \xE1 because a hex escape takes in all hex digits that follow,
    // and the "d" of "dra" is one.
    QCOMPARE(readAll(cfgPath()), QByteArray("[Modul 1]\r\ncfg1=5\r\ncfg3=16\r\nsetting=1\r\npopis=N\xE1" "dra\x9E\xED\r\n"));
}

// Switching a module changes bit 0 alone: 2 becomes 3 when switched on and goes back to 2 when
// switched off.
void TestConfig::enableKeepsTheOtherBits()
{
    putConfig("[Modul 3]\r\ncfg1=1\r\nsetting=2\r\n");
    auto z = create();
    QVERIFY(!z->GetModuleEnable(3));
    z->SetModuleEnable(3, true);
    QCOMPARE(z->Modules[3].Setting, uint8_t(3));
    // The keys missing from this section are not added either: switching writes its single line
    // and leaves the rest of the file as it was.
    QCOMPARE(readAll(cfgPath()), QByteArray("[Modul 3]\r\ncfg1=1\r\nsetting=3\r\n"));
    z->SetModuleEnable(3, false);
    QCOMPARE(z->Modules[3].Setting, uint8_t(2));
    // A section the file lacks gets only the one key.
    z->SetModuleEnable(40, false);
    QCOMPARE(readAll(cfgPath()), QByteArray("[Modul 3]\r\ncfg1=1\r\nsetting=2\r\n[Modul 40]\r\nsetting=0\r\n"));
    // No section for addresses the bus does not have.
    z->SetModuleEnable(0, false);
    // 192 is one past the last address. The file comparison below covers this call and the one for
    // address 0.
    z->SetModuleEnable(192, false);
    QVERIFY(!z->GetModuleEnable(192));
    QCOMPARE(readAll(cfgPath()), QByteArray("[Modul 3]\r\ncfg1=1\r\nsetting=2\r\n[Modul 40]\r\nsetting=0\r\n"));
}

// The refusal comes as the return value 55, not as an exception. Neither the file nor rows 0 and 1
// may change.
void TestConfig::setConfigForAddressZeroIsRefused()
{
    putConfig("[Modul 1]\r\ncfg1=5\r\n");
    auto z = create();
    const QByteArray before = readAll(cfgPath());
    z->ConfigSet = TModulConfigSet{9, 9, 9, 9, QStringLiteral("x")};
    QCOMPARE(z->SetModuleConfig(0), uint16_t(55));
    QCOMPARE(readAll(cfgPath()), before);
    QCOMPARE(z->Modules[0].Cfg1, uint8_t(0));
    QVERIFY(z->Modules[0].Description.isEmpty());
    QCOMPARE(z->Modules[1].Cfg1, uint8_t(5));
}

// A whole rewrite merges into the existing file: comments, unknown keys and the order of sections
// stay, and what is missing is appended.
void TestConfig::setConfigRewritesAllSections()
{
    // Section 2 stands before section 1 and has a foreign key, so sorting the file or dropping
    // unknown lines would be noticed.
    putConfig("; kept\r\n[Modul 2]\r\ncfg3=16\r\nextra=kept too\r\n[Modul 1]\r\nsetting=0\r\n");
    auto z = create();
    z->ConfigSet = TModulConfigSet{0x0F, 0xAA, 0x4F, 0x01, QStringLiteral("Vjezd")};
    QCOMPARE(z->SetModuleConfig(2), uint16_t(0));
    // ConfigSet keeps its contents; Setting is not touched.
    QCOMPARE(z->ConfigSet.Description, QStringLiteral("Vjezd"));
    QCOMPARE(z->Modules[2].Setting, uint8_t(1));

    IniFile ini;
    QCOMPARE(ini.load(cfgPath()), zks::ini::LoadStatus::Ok);
    QStringList expectedSections;
    expectedSections << QStringLiteral("Modul 2") << QStringLiteral("Modul 1");
    for (int n = 3; n <= 191; ++n)
        expectedSections << QStringLiteral("Modul %1").arg(n);
    QCOMPARE(ini.sectionNames(), expectedSections); // existing ones in place, new ones appended in order
    const QStringList six{"cfg1", "cfg2", "cfg3", "cfg4", "setting", "popis"};
    for (int n = 3; n <= 191; ++n)
        QCOMPARE(ini.keyNames(QStringLiteral("Modul %1").arg(n)), six);
    // cfg3 and extra were there and keep their places; the other keys follow in the usual order.
    QCOMPARE(ini.keyNames(QStringLiteral("Modul 2")), QStringList({"cfg3", "extra", "cfg1", "cfg2", "cfg4", "setting", "popis"}));
    QCOMPARE(ini.readString(QStringLiteral("Modul 2"), QStringLiteral("extra")), QStringLiteral("kept too"));
    // The fallback -1 cannot come from a stored byte, so a missing key would show up as a wrong
    // value.
    QCOMPARE(ini.readInt(QStringLiteral("Modul 2"), QStringLiteral("cfg2"), -1), 0xAA);
    QCOMPARE(ini.readInt(QStringLiteral("Modul 2"), QStringLiteral("cfg3"), -1), 0x4F);
    QCOMPARE(ini.readInt(QStringLiteral("Modul 1"), QStringLiteral("setting"), -1), 0);
    // Numbers are written in decimal: 0x4F appears as 79 and 0x0F as 15. The new cfg3 replaces the
    // old 16 on the same line.
    QVERIFY(readAll(cfgPath()).startsWith("; kept\r\n[Modul 2]\r\ncfg3=79\r\nextra=kept too\r\ncfg1=15\r\n"));

    auto again = create();
    QCOMPARE(again->Modules[2].Cfg1, uint8_t(0x0F));
    QCOMPARE(again->Modules[2].Description, QStringLiteral("Vjezd"));
    QVERIFY(!again->GetModuleEnable(1));
}

// The stored column is what must come back, both from memory and after a restart. It differs from
// the description where the file cannot hold a character.
void TestConfig::descriptionsRoundTrip_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("stored");
    QTest::newRow("czech") << QStringLiteral("Nádraží Žďár – výhybky č. 1–4") << QStringLiteral("Nádraží Žďár – výhybky č. 1–4");
    QTest::newRow("empty") << QString() << QString();
    // Blanks at both ends are part of the text and have to survive the round trip.
    QTest::newRow("blanks at the ends") << QStringLiteral("  odstavná kolej ") << QStringLiteral("  odstavná kolej ");
    QTest::newRow("quotes") << QStringLiteral("\"Praha\"") << QStringLiteral("\"Praha\"");
    // The emoji takes two UTF-16 units but must turn into one question mark, not two.
    QTest::newRow("outside the code page") << QStringLiteral("Snow ☃ and 😀") << QStringLiteral("Snow ? and ?");
    QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a b");
}

void TestConfig::descriptionsRoundTrip()
{
    QFETCH(QString, description);
    QFETCH(QString, stored);
    auto z = create();
    // Only the description is filled in. The numbers in ConfigSet are still zero, which is why the
    // empty row expects cfg3=0 in the file and not the default 64.
    z->ConfigSet.Description = description;
    QCOMPARE(z->SetModuleConfig(12), uint16_t(0));
    QCOMPARE(z->Modules[12].Description, stored); // memory mirrors the file
    QCOMPARE(z->GetModuleConfig(12).Description, stored);
    const QByteArray bytes = readAll(cfgPath());
    if (description.isEmpty())
        QVERIFY(bytes.contains("[Modul 12]\r\ncfg1=0\r\ncfg2=0\r\ncfg3=0\r\ncfg4=0\r\nsetting=1\r\npopis=\r\n"));
    else
        QVERIFY(bytes.contains(zks::cp1250::encode(stored.trimmed())));
    auto again = create();
    QCOMPARE(again->Modules[12].Description, stored);
}

// A description is free text in a file where a line break starts a new entry, so its line breaks
// must not reach the file as such.
void TestConfig::descriptionCannotInjectASection()
{
    auto z = create();
    // Each carriage return and each line feed becomes one blank: CRLF gives two, a lone LF gives
    // one. The rest of the text stays, on the popis line.
    z->ConfigSet = TModulConfigSet{1, 0, 64, 0, QStringLiteral("Stanice\r\n[Modul 5]\r\ncfg1=99\nsetting=0")};
    QCOMPARE(z->SetModuleConfig(3), uint16_t(0));
    IniFile ini;
    QCOMPARE(ini.load(cfgPath()), zks::ini::LoadStatus::Ok);
    // Still one section per address. The next check makes sure that section 5 is not there twice.
    QCOMPARE(ini.sectionNames().size(), 191);
    QCOMPARE(ini.sectionNames().count(QStringLiteral("Modul 5")), 1);
    auto again = create();
    QCOMPARE(again->Modules[5].Cfg1, uint8_t(0));
    QCOMPARE(again->Modules[3].Setting, uint8_t(1));
    QCOMPARE(again->Modules[3].Description, QStringLiteral("Stanice  [Modul 5]  cfg1=99 setting=0"));
    // The object that wrote the text must hold the replaced form as well, not the one it was
    // given.
    QCOMPARE(z->Modules[3].Description, again->Modules[3].Description);
}

// The returned value must be independent of the live rows, in both directions of time: a later
// call sees new values, while the earlier copy keeps its own.
void TestConfig::getModuleConfigIsACopy()
{
    putConfig("[Modul 20]\r\ncfg1=1\r\ncfg2=2\r\ncfg3=3\r\ncfg4=4\r\npopis=Depo\r\n");
    auto z = create();
    TModulConfigGet got = z->GetModuleConfig(20);
    QCOMPARE(got.Cfg1, uint8_t(1));
    QCOMPARE(got.Cfg2, uint8_t(2));
    QCOMPARE(got.Cfg3, uint8_t(3));
    QCOMPARE(got.Cfg4, uint8_t(4));
    QCOMPARE(got.Description, QStringLiteral("Depo"));
    QCOMPARE(got.CfgNum, uint8_t(0)); // no module answered at this address
    QVERIFY(got.FwVersion.isEmpty());
    // A module seen by a scan shows its type nibble and firmware.
    z->Modules[20].CfgNum = 5;
    z->Modules[20].FwVersion = QStringLiteral("1A");
    QCOMPARE(z->GetModuleConfig(20).CfgNum, uint8_t(5));
    QCOMPARE(z->GetModuleConfig(20).FwVersion, QStringLiteral("1A"));
    // Changes the live row behind the copy. got.Cfg1 must stay at the 1 read from the file.
    z->Modules[20].Cfg1 = 77;
    QCOMPARE(got.Cfg1, uint8_t(1));
    QCOMPARE(got.CfgNum, uint8_t(0));
}

// Stored settings and scan results share a row, but a scan may fill only CfgNum and FwVersion. The
// fixture supplies the bus and collects error boxes.
void TestConfig::scanFillsOnlyTypeAndFirmware()
{
    zkstest::EngineFixture f;
    QVERIFY(f.valid());
    REVUvev &z = *f.zks;
    z.ConfigSet = TModulConfigSet{0x03, 0x11, 0x52, 0x07, QStringLiteral("Zhlaví")};
    QCOMPARE(z.SetModuleConfig(20), uint16_t(0));
    z.SetModuleEnable(21, false);
    const QString path = z.ConfigFileName();
    // Taken after both writes, so that a later difference can come only from opening, running or
    // closing.
    const QByteArray stored = readAll(path);

    // A module answers at address 20. Of 0x45 the low nibble becomes CfgNum, 5, and 0x2B becomes
    // the firmware text "2B".
    f.openWith({{20, 0x45, 0x2B}});
    QVERIFY(z.Opened);
    const TModulConfigGet found = z.GetModuleConfig(20);
    QCOMPARE(found.CfgNum, uint8_t(5));
    QCOMPARE(found.FwVersion, QStringLiteral("2B"));
    QCOMPARE(found.Cfg1, uint8_t(0x03));
    QCOMPARE(found.Cfg2, uint8_t(0x11));
    QCOMPARE(found.Cfg3, uint8_t(0x52));
    QCOMPARE(found.Cfg4, uint8_t(0x07));
    QCOMPARE(found.Description, QStringLiteral("Zhlaví"));
    // Module 21 has a stored setting but did not answer, so its scan fields stay empty.
    const TModulConfigGet absent = z.GetModuleConfig(21);
    QCOMPARE(absent.CfgNum, uint8_t(0));
    QVERIFY(absent.FwVersion.isEmpty());

    // Running and closing touch neither the stored values nor the file.
    z.Start();
    QVERIFY(z.Running);
    z.Stop();
    z.Close();
    QVERIFY(!z.Opened);
    QCOMPARE(readAll(path), stored);
    QVERIFY(!z.GetModuleEnable(21));
    QCOMPARE(z.Modules[20].Cfg3, uint8_t(0x52));

    // A later scan without the module forgets what the first one saw.
    f.openWith({{7, 0x40}});
    QVERIFY(z.Opened);
    QCOMPARE(z.GetModuleConfig(20).CfgNum, uint8_t(0));
    QVERIFY(z.GetModuleConfig(20).FwVersion.isEmpty());
    QCOMPARE(z.GetModuleConfig(20).Cfg1, uint8_t(0x03));
    QCOMPARE(found.CfgNum, uint8_t(5)); // the copy returned earlier stays as it was
    // No part of this sequence may have raised an error box.
    QVERIFY(f.errorBoxes.isEmpty());
}

// Three things that can stand where the file should be. Each must lead to defaults in memory and
// be left as it is.
void TestConfig::unusableFileIsNeverOverwritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder in its place") << "folder";
    QTest::newRow("larger than any settings file") << "big";
    QTest::newRow("a named pipe, which would block the start") << "pipe";
}

void TestConfig::unusableFileIsNeverOverwritten()
{
    QFETCH(QString, kind);
    QVERIFY(QDir().mkpath(dataDir()));
    const QByteArray head = "[Modul 5]\r\ncfg3=16\r\n";
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(cfgPath()));
    } else if (kind == QLatin1String("pipe")) {
        // Creates the pipe without a writer, so opening it for reading in the usual way would hang
        // the test.
        QCOMPARE(::mkfifo(QFile::encodeName(cfgPath()).constData(), 0600), 0);
    } else {
        putConfig(head);
        QFile big(cfgPath());
        // One byte over the limit. The start is still a valid section with cfg3=16, so the default
        // 64 found below shows that the contents were not used.
        QVERIFY(big.resize(zks::ini::MaxFileSize + 1)); // sparse: costs no disk
    }
    // Tells for each kind whether the object in place is still the one set up. The pipe is judged
    // by its file information alone, because opening it would block.
    const auto unchanged = [&] {
        const QFileInfo info(cfgPath());
        if (kind == QLatin1String("folder"))
            return info.isDir() && QDir(cfgPath()).isEmpty();
        if (kind == QLatin1String("pipe"))
            return info.exists() && !info.isFile() && !info.isDir();
        QFile f(cfgPath());
        return f.size() == zks::ini::MaxFileSize + 1 && f.open(QIODevice::ReadOnly) && f.read(head.size()) == head;
    };

    const QRegularExpression why(QStringLiteral("^.*zkscfg.ini (is a folder|is too large|is not a regular file).*"));
    // The reason has to come with the consequence: the shared pattern is joined to the end of the
    // sentence expected at this step.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(why.pattern() + QStringLiteral("every module gets the default configuration$")));
    auto z = create();
    QCOMPARE(z->Modules[5].Cfg3, uint8_t(64));
    QVERIFY(z->GetModuleEnable(5));
    QVERIFY(unchanged());

    // Switching a module off stays in memory; a whole rewrite is refused
    // with the reason, and the file is left alone.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(why.pattern() + QStringLiteral("kept in memory only$")));
    z->SetModuleEnable(5, false);
    QVERIFY(!z->GetModuleEnable(5));
    z->ConfigSet = TModulConfigSet{1, 2, 3, 4, QStringLiteral("x")};
    QString message;
    // Reaching QFAIL means that nothing was thrown. It returns from the test, so the checks below
    // run only with a caught message.
    try {
        z->SetModuleConfig(5);
        QFAIL("SetModuleConfig did not report the unusable file");
    } catch (const EZksError &e) {
        message = e.Message();
    }
    QVERIFY2(why.match(message).hasMatch(), qPrintable(message));
    // The exception concerns the file alone; the row in memory has already taken the new values.
    QCOMPARE(z->Modules[5].Cfg1, uint8_t(1));
    QVERIFY(unchanged());
    // System is needed for the pipe to be listed, and Hidden would show a temporary file left by
    // the refused write.
    QCOMPARE(QDir(dataDir()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("zkscfg.ini")});
}

// A failed rewrite must leave the old file whole and no temporary file beside it, and the new row
// must wait in memory for a later write.
void TestConfig::failedRewriteThrowsAndKeepsOldFile()
{
    auto z = create();
    const QByteArray before = readAll(cfgPath());
    z->ConfigSet = TModulConfigSet{8, 0, 64, 0, QStringLiteral("nová")};
    QString message;
    {
        // The block bounds the life of this object, because the write for module 31 further down
        // has to succeed.
        foundtest::DiskFull full(1024);
        QVERIFY(full.active());
        try {
            z->SetModuleConfig(30);
            QFAIL("SetModuleConfig did not report the failed write");
        } catch (const EZksError &e) {
            message = e.Message();
        }
    }
    QVERIFY2(message.startsWith(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(cfgPath()) + QStringLiteral(": ")),
             qPrintable(message));
    // Longer than the fixed words plus the path, so some reason must follow the colon.
    QVERIFY(message.size() > QStringLiteral("Cannot write : ").size() + cfgPath().size());
    QCOMPARE(readAll(cfgPath()), before);
    QCOMPARE(QDir(dataDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("zkscfg.ini")});
    // The row stays changed and reaches the file with the next write.
    QCOMPARE(z->Modules[30].Cfg1, uint8_t(8));
    QCOMPARE(z->Modules[30].Description, QStringLiteral("nová"));
    // Writing another module carries row 30 along, since the rewrite takes all rows from memory.
    z->ConfigSet = TModulConfigSet{0, 0, 64, 0, QString()};
    QCOMPARE(z->SetModuleConfig(31), uint16_t(0));
    auto again = create();
    QCOMPARE(again->Modules[30].Cfg1, uint8_t(8));
}

// Unlike SetModuleConfig, switching a module does not throw when the write fails: it warns and
// keeps the new state in memory.
void TestConfig::failedEnableWriteIsSwallowed()
{
    auto z = create();
    const QByteArray before = readAll(cfgPath());
    {
        foundtest::DiskFull full(1024);
        QVERIFY(full.active());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot write .*zkscfg.ini: .*kept in memory only$")));
        z->SetModuleEnable(8, false); // must not throw
    }
    QVERIFY(!z->GetModuleEnable(8));
    QCOMPARE(readAll(cfgPath()), before);
    // The next whole write takes it to the file.
    QCOMPARE(z->SetModuleConfig(9), uint16_t(0));
    auto again = create();
    QVERIFY(!again->GetModuleEnable(8));
}

void TestConfig::failedCreationAtStartThrows()
{
    // The folder exists beforehand, so the failure comes from writing the file and not from
    // creating the folder.
    QVERIFY(QDir().mkdir(dataDir()));
    QString message;
    {
        foundtest::DiskFull full(1024);
        QVERIFY(full.active());
        try {
            // The constructor itself must throw. There is then no object, and the file name is not
            // available from it.
            REVUvev z;
            QFAIL("creation did not report the failed write");
        } catch (const EZksError &e) {
            message = e.Message();
        }
    }
    QVERIFY2(message.startsWith(QStringLiteral("Cannot write ")), qPrintable(message));
    // Not even a partial file may remain, because the next start would take it for the user's own
    // and leave it unrepaired.
    QCOMPARE(QDir(dataDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Next time it works.
    auto z = create();
    QVERIFY(QFile::exists(cfgPath()));
}

// The path is settled when the object is created, so a later change of the current folder must not
// send writes elsewhere.
void TestConfig::fileNameIsFixedAtCreation()
{
    auto z = create();
    QTemporaryDir elsewhere;
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    QCOMPARE(z->ConfigFileName(), cfgPath());
    z->SetModuleEnable(2, false);
    QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("data/zkscfg.ini"))));
    // Read through the original path: the switch has reached the first file, with its other keys
    // unchanged.
    QVERIFY(readAll(cfgPath()).contains("[Modul 2]\r\ncfg1=0\r\ncfg2=0\r\ncfg3=64\r\ncfg4=0\r\nsetting=0\r\n"));
    // Go back before the local folder is deleted. That happens when this function returns, which
    // is earlier than cleanup.
    QVERIFY(QDir::setCurrent(work_->path()));
}

// The store and the scan fixture run with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
