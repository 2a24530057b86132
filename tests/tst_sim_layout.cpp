// Layout files of the virtual adapter: the format, its errors, timed faults.
#include "tests/support/SimFixture.h"

#include "sim/zkssim.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace simtest;
using zkssim::Kind;
using zkssim::Module;

// Checks that layout text becomes modules, input waves and timed faults, and that bad text is
// refused with its file name and line. Qt Test runs each private slot as a test of its own, and a
// slot ending in _data fills the table whose rows the slot of the same name then runs through.
// Most tests stop at the parsed layout or its waves. The last ones also run a simulated adapter,
// once through the component fixture and once on a hand-driven clock, to see what a layout does
// over time.
class TestSimLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exampleAndDefaultLayouts();
    void behaviours_data();
    void behaviours();
    void badLayoutsSayWhereAndWhat_data();
    void badLayoutsSayWhereAndWhat();
    void unreadableFiles();
    void moduleOfNoKnownKind();
    void faultsFireAtTheirTime();
};

void TestSimLayout::exampleAndDefaultLayouts()
{
    // QFINDTESTDATA gives an empty string when it finds nothing, so the next check separates a
    // missing example file from one that fails to parse.
    const QString example = QFINDTESTDATA("../sim/layouts/example.ini");
    QVERIFY(!example.isEmpty());
    zkssim::Layout l;
    QString error;
    QVERIFY2(zkssim::loadLayout(example, l, &error), qPrintable(error));
    QCOMPARE(l.modules.size(), 6);
    QCOMPARE(l.faults.size(), 4);
    QCOMPARE(l.faults[0].command, QStringLiteral("drop 12"));
    // This is the second module in file order. The high four bits of the type carry the kind's
    // code, so 0x61 belongs to the code 0x60.
    QCOMPARE(l.modules[1].type, uint8_t(0x61));

    // The built-in layout: every kind in its block, inputs that move.
    const zkssim::Layout d = zkssim::defaultLayout();
    QCOMPARE(d.serial, QStringLiteral("ZKS03001"));
    QCOMPARE(QStringLiteral("%1.%2.%3").arg(d.fwMajor).arg(d.fwMinor).arg(d.fwRelease), QStringLiteral("0.9.20"));
    QSet<int> kinds;
    for (const Module &m : d.modules) {
        const zkssim::KindInfo &info = zkssim::kindInfo(m.kind);
        kinds << int(m.kind);
        // The address blocks and type codes come from kindInfo, so this loop follows that table
        // and holds no ranges of its own.
        QVERIFY(m.address >= info.minAddr && m.address <= info.maxAddr);
        QCOMPARE(m.type & 0xF0, int(info.typeCode));
    }
    // The set folds repeated kinds together, so this demands six different kinds, however many
    // modules the built-in layout has.
    QCOMPARE(kinds.size(), 6);
    const Module &uni = d.modules.first();
    // The two moments must give different words. An input toggling every 500 ms would not be
    // enough by itself: 1000 / 500 = 2 flips bring it back to its level at 0.
    QVERIFY(uni.inputWord(0) != uni.inputWord(1000));

    auto sim = zkssim::Simulation::create(example, &error);
    QVERIFY2(sim, qPrintable(error));

    // The module test's bench: a full loopback plug with one chattering
    // input, and an output module wired to a TTL with a crossed pair and an
    // output that reaches nothing.
    zkssim::Layout loop;
    QVERIFY2(zkssim::loadLayout(QFINDTESTDATA("../sim/layouts/loopback.ini"), loop, &error), qPrintable(error));
    QString uniWiring, ttlWiring;
    for (const Module &m : loop.modules) {
        // The address test sits in the loop condition, so modules other than 5 and 30 run through
        // no inputs and add nothing to either string.
        for (int i = 0; i < 16 && (m.address == 5 || m.address == 30); ++i) {
            const zkssim::Wave &w = m.inputs[size_t(i)];
            // Each input becomes one word: "20:12" for a wire from output 12 of module 20,
            // "chatter", or "-" for any other mode. The blank added after each word is why the
            // expected strings end in one.
            const QString one = w.mode == zkssim::Wave::Wire      ? QStringLiteral("%1:%2").arg(w.wireModule).arg(w.wireOutput)
                                : w.mode == zkssim::Wave::Chatter ? QStringLiteral("chatter")
                                                                  : QStringLiteral("-");
            (m.address == 5 ? uniWiring : ttlWiring) += one + QLatin1Char(' ');
        }
    }
    // Each input reads the output of its own number on the same module, except input 12, which
    // chatters.
    QCOMPARE(uniWiring, QStringLiteral("5:0 5:1 5:2 5:3 5:4 5:5 5:6 5:7 5:8 5:9 5:10 5:11 chatter 5:13 5:14 5:15 "));
    // Input i reads output (i + 12) mod 16 of module 20, so input 4 reads output 0. The exceptions
    // are inputs 6 and 7, which are swapped (3 and 2), and input 13, which is left open where
    // output 9 would arrive.
    QCOMPARE(ttlWiring, QStringLiteral("20:12 20:13 20:14 20:15 20:0 20:1 20:3 20:2 20:4 20:5 20:6 20:7 20:8 - 20:10 20:11 "));
}

void TestSimLayout::behaviours_data()
{
    // In each row the character at position n of levels is the level expected at entry n of times,
    // so both must have the same length. Times are in milliseconds and sit on both sides of an
    // edge where there is one.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QString>("levels");
    QTest::newRow("fixed") << "1" << QList<int>{0, 5000} << "11";
    // The level is low in even periods and high in odd ones: 99 / 100 = 0 is low, 100 / 100 = 1 is
    // high, 200 / 100 = 2 is low again.
    QTest::newRow("toggle") << "toggle 100" << QList<int>{0, 99, 100, 199, 200} << "00110";
    // The phase is added to the time, so the first flip comes early: 50 + 50 = 100 is already the
    // second period, and 150 + 50 = 200 the third.
    QTest::newRow("toggle with phase") << "toggle 100 50" << QList<int>{0, 49, 50, 150} << "0010";
    // Each bit lasts 10 ms and the pattern repeats after its last one. At 45 ms the step is 4, and
    // 4 mod 3 = 1 picks the second bit, a 1.
    QTest::newRow("pattern") << "pattern 10 110" << QList<int>{0, 10, 20, 30, 45} << "11011";
    // The pulse opens the period: high from 0 to 99 ms, low from 100 to 999, high again at 1000.
    QTest::newRow("pulse") << "pulse 1000 100" << QList<int>{0, 99, 100, 999, 1000} << "11001";
    QTest::newRow("chatter") << "chatter 30" << QList<int>{0, 29, 30, 59, 60, 95} << "001101";
    // Without the adapter's outputs behind it a wired input reads low.
    QTest::newRow("wire alone") << "wire 5:3 20" << QList<int>{0, 1000} << "00";
}

void TestSimLayout::behaviours()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, times);
    QFETCH(QString, levels);
    zkssim::Wave w;
    QString error;
    QVERIFY2(zkssim::Wave::parse(text, w, &error), qPrintable(error));
    QString got;
    // Building the whole string before comparing shows all levels at once when a row fails, not
    // just the first wrong one.
    for (int t : times)
        got += w.at(t) ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(got, levels);

    // A pot sweeps up with direction 1 and back with direction 0.
    zkssim::PotMotion p;
    // The pot part does not depend on the row, so it is repeated for every one. Half of the 3000
    // ms goes up through 15 steps, 100 ms each: the top is reached at 1500, and at 2000 the pot is
    // 5 steps down again, at 10.
    QVERIFY(zkssim::PotMotion::parse(QStringLiteral("sweep 3000"), p, &error));
    uint8_t pos, dir;
    p.at(1500, pos, dir);
    QCOMPARE(int(pos), 15);
    QCOMPARE(int(dir), 1);
    p.at(2000, pos, dir);
    QCOMPARE(int(pos), 10);
    QCOMPARE(int(dir), 0);
}

void TestSimLayout::badLayoutsSayWhereAndWhat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("key before section") << "kind = UNI" << "test.ini:1: \"kind\" stands before any section";
    QTest::newRow("unknown section") << "[modules]" << "test.ini:1: unknown section [modules] (expected [adapter], [module N] or [faults])";
    QTest::newRow("no closing bracket") << "\n[module 5" << "test.ini:2: section header \"[module 5\" has no closing ']'";
    QTest::newRow("address not a number") << "[module x]" << "test.ini:1: module address \"x\" is not a number 1..191";
    QTest::newRow("address 0") << "[module 0]" << "test.ini:1: module address \"0\" is not a number 1..191";
    QTest::newRow("address 192") << "[module 192]" << "test.ini:1: module address \"192\" is not a number 1..191";
    QTest::newRow("regulator outside its block") << "[module 5]\nkind = REG" << "test.ini:2: a REG module must sit at 128..159, not at 5";
    QTest::newRow("pot outside its block") << "[module 176]\nkind = POT" << "test.ini:2: a POT module must sit at 160..175, not at 176";
    // Addresses are compared as numbers, so 0x05 is the same module as 5. The message names both
    // the second header and the first.
    QTest::newRow("twice") << "[module 5]\nkind=UNI\n[module 0x05]" << "test.ini:3: module 5 is already defined on line 1";
    QTest::newRow("no kind") << "[module 5]\nfirmware = 1\n[module 6]\nkind = TTL" << "test.ini:1: module 5 has no kind";
    QTest::newRow("unknown kind") << "[module 5]\nkind = UNI in" << "test.ini:2: unknown kind \"UNI in\" (UNI, TTL, UNI out, TTL out, POT, REG, other)";
    QTest::newRow("type of another kind") << "[module 5]\ntype = 0x50\nkind = UNI"
                                          << "test.ini:1: module 5: type 0x50 does not belong to a UNI module (0x40..0x4f)";
    QTest::newRow("type not a byte") << "[module 5]\nkind = UNI\ntype = 0x140" << "test.ini:3: type \"0x140\" is not a byte (e.g. 0x40)";
    QTest::newRow("input before kind") << "[module 5]\ninput0 = 1" << "test.ini:2: give the module's kind before \"input0\"";
    QTest::newRow("input 16") << "[module 5]\nkind = UNI\ninput16 = 1" << "test.ini:3: input 16 does not exist (0..15)";
    QTest::newRow("inputs of an output module") << "[module 5]\nkind = UNI out\ninput0 = 1" << "test.ini:3: a UNI out module has no inputs";
    QTest::newRow("bad behaviour") << "[module 5]\nkind = UNI\ninput0 = blink 5"
                                   << "test.ini:3: input0: unknown behaviour \"blink\" (expected 0, 1, toggle, pattern, pulse, wire or chatter)";
    QTest::newRow("wire without output") << "[module 5]\nkind = UNI\ninput0 = wire 5"
                                         << "test.ini:3: input0: expected \"wire MODULE:OUTPUT [DELAY_MS]\" with MODULE 1..191, OUTPUT 0..15, DELAY_MS 0..10000";
    QTest::newRow("wire to output 16") << "[module 5]\nkind = UNI\ninput0 = wire 5:16"
                                       << "test.ini:3: input0: expected \"wire MODULE:OUTPUT [DELAY_MS]\" with MODULE 1..191, OUTPUT 0..15, DELAY_MS 0..10000";
    QTest::newRow("wire delay too long") << "[module 5]\nkind = UNI\ninput0 = wire 5:1 10001"
                                         << "test.ini:3: input0: expected \"wire MODULE:OUTPUT [DELAY_MS]\" with MODULE 1..191, OUTPUT 0..15, DELAY_MS 0..10000";
    QTest::newRow("wire to a missing module") << "[module 5]\nkind = UNI\ninput3 = wire 8:0\n[module 8]\nkind = UNI out\n[module 7]\nkind = UNI\ninput1 = wire 6:0"
                                              << "test.ini:8: module 7: an input is wired to module 6, which is not in the layout";
    QTest::newRow("wire to a module without outputs") << "[module 5]\nkind = UNI\ninput0 = wire 160:0\n[module 160]\nkind = POT"
                                                      << "test.ini:3: module 5: an input is wired to module 160, which has no outputs";
    QTest::newRow("chatter without period") << "[module 5]\nkind = TTL\ninput0 = chatter 0"
                                            << "test.ini:3: input0: expected \"chatter MS\" with MS above 0 (it flips every MS)";
    QTest::newRow("zero period") << "[module 5]\nkind = UNI\ninput0 = toggle 0"
                                 << "test.ini:3: input0: expected \"toggle PERIOD_MS [PHASE_MS]\" with a period above 0";
    QTest::newRow("bad pattern") << "[module 5]\nkind = UNI\ninput0 = pattern 10 12"
                                 << "test.ini:3: input0: pattern bits must be 0 or 1, not \"12\"";
    QTest::newRow("pulse wider than period") << "[module 5]\nkind = UNI\ninput0 = pulse 10 20"
                                             << "test.ini:3: input0: expected \"pulse PERIOD_MS WIDTH_MS [PHASE_MS]\" with 0 <= width <= period";
    QTest::newRow("pot position 16") << "[module 160]\nkind = POT\npot0 = 16 0"
                                     << "test.ini:3: pot0: expected \"sweep PERIOD_MS [PHASE_MS]\" or \"POSITION(0..15) DIRECTION(0/1)\"";
    QTest::newRow("overload channel 8") << "[module 130]\nkind = REG\noverload8 = 1" << "test.ini:3: regulator channel 8 does not exist (0..7)";
    QTest::newRow("unknown key") << "[module 5]\nkind = UNI\ncolour = red"
                                 << "test.ini:3: unknown key \"colour\" in a module (kind, type, firmware, inputN, potN, overloadN)";
    QTest::newRow("no equals sign") << "[adapter]\nserial" << "test.ini:2: expected \"key = value\", got \"serial\"";
    QTest::newRow("bad firmware") << "[adapter]\nfirmware = 0.9" << "test.ini:2: firmware \"0.9\" is not MAJOR.MINOR.RELEASE (each 0..255)";
    QTest::newRow("serial with blank") << "[adapter]\nserial = ZKS 1" << "test.ini:2: serial must be 1..49 characters without blanks";
    QTest::newRow("fault without time") << "[faults]\nfault = unplug" << "test.ini:2: expected \"fault = TIME_MS COMMAND\", got \"unplug\"";
    // Fault commands and their arguments are checked while the layout loads, not when their time
    // comes.
    QTest::newRow("fault unknown command") << "[faults]\nfault = 100 explode"
                                           << "test.ini:2: unknown command \"explode\"; type \"help\"";
    QTest::newRow("fault bad argument") << "[faults]\nfault = 100 drop 300" << "test.ini:2: module address \"300\" is not 1..191";
    // Numbers too big for their field are refused, not wrapped round.
    QTest::newRow("input index too big") << "[module 5]\nkind = UNI\ninput99999999999 = 1" << "test.ini:3: input 99999999999 does not exist (0..15)";
    // 4294967296 is 2 to the power of 32. Cut to 32 bits it would become 0 and pass as a valid
    // channel.
    QTest::newRow("pot index too big") << "[module 160]\nkind = POT\npot4294967296 = 1 1" << "test.ini:3: pot channel 4294967296 does not exist (0..3)";
    QTest::newRow("fault time too big") << "[faults]\nfault = 9999999999999999 unplug"
                                        << "test.ini:2: fault time \"9999999999999999\" is not 0..86400000 ms";
}

void TestSimLayout::badLayoutsSayWhereAndWhat()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    zkssim::Layout l;
    QString got;
    // The text is parsed straight from memory, and "test.ini" is just the name that goes in front
    // of the messages.
    QVERIFY(!zkssim::parseLayout(text, QStringLiteral("test.ini"), l, &got));
    // The whole message is compared, so rewording an error or changing a range in the parser means
    // changing the row here too.
    QCOMPARE(got, error);
}

void TestSimLayout::unreadableFiles()
{
    QTemporaryDir dir;
    QString error;
    const QString missing = dir.filePath(QStringLiteral("none.ini"));
    QVERIFY(!zkssim::Simulation::create(missing, &error));
    // Just the start is compared, which leaves the reason that follows open.
    QVERIFY2(error.startsWith(missing + QStringLiteral(": cannot read the layout")), qPrintable(error));

    const QString binary = dir.filePath(QStringLiteral("bin.ini"));
    QFile f(binary);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The bytes 0xff and 0xfe can never occur in UTF-8, so the file is refused as a whole, with no
    // line number in the message.
    f.write("[adapter]\nserial = \xff\xfe\x80\n");
    f.close();
    QVERIFY(!zkssim::Simulation::create(binary, &error));
    QCOMPARE(error, binary + QStringLiteral(": the layout is not UTF-8 text"));

    // Windows line ends and a byte order mark are fine.
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Opening with WriteOnly has emptied the file, so nothing of the bad bytes written earlier is
    // left.
    f.write("\xef\xbb\xbf[module 5]\r\nkind = TTL\r\n");
    f.close();
    auto sim = zkssim::Simulation::create(binary, &error);
    QVERIFY2(sim, qPrintable(error));

    // A pipe would wait for a writer for ever, a folder is no file.
    const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
    // Nobody opens the other end of this pipe. If the loader opened it for plain reading before
    // checking the file type, the test would hang here instead of failing.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!zkssim::Simulation::create(fifo, &error));
    QCOMPARE(error, fifo + QStringLiteral(": cannot read the layout: not a regular file"));
    QVERIFY(!zkssim::Simulation::create(dir.path(), &error));
    QCOMPARE(error, dir.path() + QStringLiteral(": cannot read the layout: not a regular file"));
}

void TestSimLayout::moduleOfNoKnownKind()
{
    zkssim::Layout l;
    QString error;
    QVERIFY2(zkssim::parseLayout(QStringLiteral("[module 9]\nkind = other\ntype = 0x85\n[module 10]\nkind = other\n"
                                                "[module 11]\nkind = other\ntype = 0\n"),
                                 QStringLiteral("t.ini"), l, &error),
             qPrintable(error));
    QCOMPARE(l.modules.size(), 3);
    QCOMPARE(l.modules[0].type, uint8_t(0x85));
    // With no type key a module of kind other gets 0x80.
    QCOMPARE(l.modules[1].type, uint8_t(0x80));
    // An explicit 0 has to stay 0 and must not be mistaken for a type that was left out.
    QCOMPARE(l.modules[2].type, uint8_t(0x00));
    QVERIFY(!zkssim::parseLayout(QStringLiteral("[module 9]\nkind = other\ninput0 = 1\n"), QStringLiteral("t.ini"), l, &error));
    QVERIFY2(error.startsWith(QStringLiteral("t.ini:3: ")) && error.endsWith(QStringLiteral("has no inputs")), qPrintable(error));

    // The component finds it and names it as a module it does not know.
    E2eFixture f("[module 9]\nkind = other\ntype = 0x85\nfirmware = 0x11\n[module 20]\nkind = UNI out\n");
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    QVERIFY(f.open());
    QCOMPARE(int(f.zks->ModuleCount), 2);
    QCOMPARE(f.zks->GetModuleInfo(9).RawType, uint8_t(0x85));
    QCOMPARE(f.zks->GetModuleTypeName(9), QStringLiteral("Neznamý modul"));
    // The log prints the firmware byte in hex without a prefix: 0x11 appears as 11, where decimal
    // would give 17. The $ makes sure nothing follows it.
    QVERIFY(f.logs.contains(QRegularExpression(QStringLiteral("Nalezen modul - adresa: 9 - Neznamý modul FW: 11$"))));
    f.zks->Start();
    // The unknown module must not disturb normal running: after a few ticks the component still
    // runs and has reported no error.
    f.tick(3);
    QVERIFY(f.zks->Running);
    QVERIFY(f.errors.isEmpty());
}

void TestSimLayout::faultsFireAtTheirTime()
{
    // The fault at 600 is listed before the one at 300 on purpose: they must fire by time, not by
    // their order in the file.
    zkssim::VirtualAdapter a(layout(R"(
[module 5]
kind = UNI
[faults]
fault = 600 return 5
fault = 300 drop 5
fault = 900 firmware 0.9.5
fault = 1200 unplug
)"));
    // From here time moves only through advance(), so the checks do not depend on how fast the
    // test runs.
    a.useManualClock();
    a.advance(299);
    QCOMPARE(a.module(5)->health, Module::Healthy);
    a.advance(2);
    // The clock is at 299 + 2 = 301, just past the drop at 300.
    QCOMPARE(a.module(5)->health, Module::Dropped);
    a.advance(300);
    // At 601 the module is back, but it does not return to Healthy by itself: it waits to be
    // restored.
    QCOMPARE(a.module(5)->health, Module::NeedsRestore);
    a.advance(300);
    QCOMPARE(a.firmware(), QStringLiteral("0.9.5"));
    // At 901 the firmware change has happened, while the unplug at 1200 is still to come.
    QVERIFY(a.plugged());
    // Faults that fall due while nobody asks still happen, in order.
    a.advance(10000);
    QVERIFY(!a.plugged());
}

// The guiless main creates a QCoreApplication, so the tests need no display. The moc include below
// it is needed because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSimLayout)
#include "tst_sim_layout.moc"
