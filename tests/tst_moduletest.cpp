// The module test against the virtual adapter's loopback bench, tick by tick.
#include "tests/support/SimFixture.h"

#include "moduletest/ModuleTest.h"
#include "session/zkstraffic.h"

#include <QFile>
#include <QTest>

using namespace simtest;
using zks::ModuleTest;
using zks::Verdict;

namespace {

// Gives an empty array when the layout cannot be read, so the failure shows in the caller:
// loopbackVerdicts() checks for it, the other callers leave it to the fixture's valid(). Callers
// keep the result in a local because they hand on its constData().
QByteArray benchLayout()
{
    QFile f(QFINDTESTDATA("../sim/layouts/loopback.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "0 ok, 1 ok, 2 crossed 3, ..." one entry a port.
QString verdicts(const ModuleTest &t)
{
    QStringList out;
    for (const zks::PortVerdict &p : t.portVerdicts()) {
        QString v = QStringLiteral("%1 %2").arg(p.index).arg(QLatin1String(zks::verdictWord(p.verdict)));
        // Only a crossed port carries its partner, so "2 crossed 3" and "2 crossed 7" compare as
        // different results.
        if (p.verdict == Verdict::Crossed)
            v += QStringLiteral(" %1").arg(p.crossedWith);
        out << v;
    }
    return out.join(QStringLiteral(", "));
}

// Ports 0..15 ok but those named.
QString allOkBut(const QMap<int, QString> &faults)
{
    QStringList out;
    // Always 16 entries; a key outside 0 to 15 would be dropped without notice. {{12, "chatter"}}
    // gives "..., 11 ok, 12 chatter, 13 ok, ...". A value may hold two words, as "crossed 3", to
    // match what verdicts() writes.
    for (int i = 0; i < 16; ++i)
        out << QStringLiteral("%1 %2").arg(i).arg(faults.value(i, QStringLiteral("ok")));
    return out.join(QStringLiteral(", "));
}

// Runs bus and test together until the test ends; false when it does not within maxTicks.
bool runTest(E2eFixture &f, ModuleTest &t, int maxTicks = 2000, const std::function<void(int)> &each = {})
{
    for (int i = 0; i < maxTicks && !t.done(); ++i) {
        // The hook runs before the bus tick: it reads what the round before left behind, and what
        // it sets or answers is there for this round's two ticks.
        if (each)
            each(i);
        // Bus first, then the test, so that the test judges the state after this round's exchange
        // and not the one before it.
        f.tick();
        t.tick();
    }
    return t.done();
}

} // namespace

// Qt Test calls the private slots one by one, a _data slot giving the rows of its namesake. Each
// test builds its own fixture, so neither module states nor console commands carry over to the
// next test or row.
class TestModuleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loopbackVerdicts_data();
    void loopbackVerdicts();
    void outputsAndRegulatorsPutBack();
    void inputsChecklist();
    void potentiometersAndRegulators();
    void userAnswersWithoutLoopback();
    void moduleErrorsFailTheTest();
    void refusedOrEndedEarly_data();
    void refusedOrEndedEarly();
};

// The faults of the bench layout are the baseline: chatter on port 12 of module 5; outputs 2 and 3
// swapped and output 9 dead between modules 20 and 30. Rows with a console command add one more
// fault, or a delay that must not count as one.
void TestModuleTest::loopbackVerdicts_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("loop");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("command");   // on the adapter's console before the test
    QTest::addColumn<QString>("expected");
    QTest::newRow("full plug, one loose contact") << 5 << 5 << 0 << QString() << allOkBut({{12, "chatter"}});
    // With offset 4, output n is expected on input (n + 4) % 16 of module 30. Output 2 arrives on
    // input 7, the place of output 3, hence "2 crossed 3"; the row with offset 0 shows the same
    // wire as "2 crossed 7".
    QTest::newRow("onto a TTL: crossed pair, dead output") << 20 << 30 << 4 << QString()
                                                           << allOkBut({{2, "crossed 3"}, {3, "crossed 2"}, {9, "none"}});
    // The offset the user picks decides which input answers which output.
    QTest::newRow("wrong offset") << 20 << 30 << 0 << QString()
                                  << "0 crossed 4, 1 crossed 5, 2 crossed 7, 3 crossed 6, 4 crossed 8, 5 crossed 9, 6 crossed 10, "
                                     "7 crossed 11, 8 crossed 12, 9 none, 10 crossed 14, 11 crossed 15, 12 crossed 0, 13 crossed 1, "
                                     "14 crossed 2, 15 crossed 3";
    // Input 8 of module 30 belongs to output 4, since 4 + 4 = 8, so the fault is reported under
    // port 4: the verdicts count by the output's number, not the input's.
    QTest::newRow("input held high") << 20 << 30 << 4 << "input 30 8 1" << allOkBut({{2, "crossed 3"}, {3, "crossed 2"}, {4, "stuck 1"}, {9, "none"}});
    // This row and the next differ only in the last number of the wire command. At 150 output 3 is
    // still ok; at 900 the answer comes too late for the phase and the port counts as none.
    QTest::newRow("slow wire still follows") << 5 << 5 << 0 << "wire 5 3 5:3 150" << allOkBut({{12, "chatter"}});
    QTest::newRow("wire slower than a phase") << 5 << 5 << 0 << "wire 5 3 5:3 900" << allOkBut({{3, "none"}, {12, "chatter"}});
}

void TestModuleTest::loopbackVerdicts()
{
    QFETCH(int, module);
    QFETCH(int, loop);
    QFETCH(int, offset);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    const QByteArray ini = benchLayout();
    // Checked apart from valid(), so that an unreadable layout file is told from a bench that does
    // not start.
    QVERIFY(!ini.isEmpty());
    E2eFixture f(ini.constData());
    QVERIFY2(f.valid() && f.openAndStart(), qPrintable(f.setupError));
    f.tick(5);
    // The console command goes in once the bus runs but before the test starts, so the fault is
    // there from the first phase on.
    if (!command.isEmpty()) {
        QString reply;
        QVERIFY2(f.adapter().execute(command, &reply), qPrintable(reply));
    }
    zks::ModuleTestSetup s;
    s.module = module;
    s.loopModule = loop;
    s.loopOffset = offset;
    // runTest() gets no hook here, so nobody would answer a question; the run has to end on the
    // loopback alone.
    s.automaticOnly = true;
    s.inputsMs = 0;
    ModuleTest t(*f.zks, s);
    QVERIFY(t.start());
    QVERIFY(runTest(f, t));
    // Faulty ports are verdicts, not problems: a run that reached its end reports NoProblem even
    // when, as with the wrong offset, no port is ok.
    QCOMPARE(t.problem(), ModuleTest::Problem::NoProblem);
    QCOMPARE(verdicts(t), expected);
    // Counts the entries of the expected text that read " ok": 15 for the full plug, 13 for the
    // crossed pair with the dead output, 0 for the wrong offset.
    QCOMPARE(t.okCount(), int(expected.count(QLatin1String(" ok"))));
    QCOMPARE(t.allCount(), 16);
    // Every row holds at least one fault, and a single one is enough to fail the module.
    QVERIFY(!t.passed());
    QVERIFY(t.errors().isEmpty());
    QCOMPARE(t.typeName(), module == 5 ? QStringLiteral("ZKS-UNI") : QStringLiteral("ZKS-UNI out"));
    QCOMPARE(t.adapterSerial(), QStringLiteral("ZKS03001"));
    QCOMPARE(t.adapterFirmware(), QStringLiteral("0.9.20"));
}

// What the module had before the test, it has after it: on the bus too.
void TestModuleTest::outputsAndRegulatorsPutBack()
{
    const QByteArray ini = benchLayout();
    E2eFixture f(ini.constData());
    QVERIFY2(f.valid() && f.openAndStart(), qPrintable(f.setupError));
    REVUvev &z = *f.zks;
    // Outputs 0 and 15 make 0x0001 | 0x8000 = 0x8001, two bits at the far ends of the word, and
    // output 6 flickers. The ticks that follow carry this to the module before the test starts,
    // which the compare below makes sure of.
    z.SetOutput(REVUvev::MakePortAddr(20, 0), true);
    z.SetOutput(REVUvev::MakePortAddr(20, 15), true);
    z.SetFlick(REVUvev::MakePortAddr(20, 6), 2);
    f.tick(5);
    QCOMPARE(f.adapter().module(20)->outputs, uint16_t(0x8001));
    zks::ModuleTestSetup s;
    s.module = 20;
    s.loopModule = 30;
    s.loopOffset = 4;
    s.automaticOnly = true;
    ModuleTest t(z, s);
    QVERIFY(t.start());
    // During the test every output is driven alone: never two on at once, the flicker off.
    int most = 0;
    QVERIFY(runTest(f, t, 2000, [&](int i) {
        // The first rounds are left out: the module enters the test with 0x8001, two outputs on,
        // which would count as 2 before the test has taken over.
        if (i > 10)
            most = std::max(most, int(qPopulationCount(f.adapter().module(20)->outputs)));
    }));
    // Exactly 1, not at most 1: a result of 0 would mean that no output was driven.
    QCOMPARE(most, 1);
    QVERIFY(t.restored());
    // First the engine's own copy; the module's side is compared only after more ticks, because
    // the restored state has yet to travel over the bus.
    QCOMPARE(z.Modules[20].Outputs.Bits, uint16_t(0x8001));
    f.tick(5);
    QCOMPARE(f.adapter().module(20)->outputs, uint16_t(0x8001));
    QCOMPARE(int(f.adapter().module(20)->flicker[6]), 2);

    // A regulator's speeds and directions, also of the channels the test left alone.
    const uint8_t ch1 = uint8_t(REVUvev::GetRegIndex(130, 1)), ch6 = uint8_t(REVUvev::GetRegIndex(130, 6));
    // Channels 1 and 6 get different speeds and directions, so that a mix-up between channels in
    // putting them back would show. Channel 0 is never set and has to end at 0.
    z.SetRegulator(ch1, 7, 1, 0);
    z.SetRegulator(ch6, 2, 0, 0);
    f.tick(3);
    zks::ModuleTestSetup r;
    r.module = 130;
    r.regStepMs = 100;
    ModuleTest reg(z, r);
    QVERIFY(reg.start());
    // Without automaticOnly the test asks about the channels and waits; the hook says yes at once,
    // or the run would not end within its 400 rounds.
    QVERIFY(runTest(f, reg, 400, [&](int) {
        if (reg.waitingForAnswer())
            reg.answer(true);
    }));
    f.tick(3);
    QCOMPARE(int(f.adapter().module(130)->regs[1].speed), 7);
    QCOMPARE(int(f.adapter().module(130)->regs[1].direction), 1);
    QCOMPARE(int(f.adapter().module(130)->regs[6].speed), 2);
    QCOMPARE(int(f.adapter().module(130)->regs[0].speed), 0);
}

// Inputs without a loopback: the test only watches until inputsMs is over or every input has moved
// both ways. The first run goes through the verdicts one input each, the second ends by
// completion.
void TestModuleTest::inputsChecklist()
{
    // Inputs 8 to 15 are not described, and so come out as none. Inputs 4 and 5 hang on outputs of
    // module 20, which lets the hook below move them as a user would.
    E2eFixture f(R"(
[module 12]
kind = TTL
input0 = toggle 400
input1 = 1
input2 = chatter 30
input3 = pulse 20000 500 17500
input4 = wire 20:0
input5 = wire 20:1
input6 = pulse 30000 3000
input7 = toggle 250 100
[module 20]
kind = UNI out
)");
    QVERIFY2(f.valid() && f.openAndStart(), qPrintable(f.setupError));
    f.tick(5);
    zks::ModuleTestSetup s;
    s.module = 12;
    s.automaticOnly = true;
    s.inputsMs = 4000;
    ModuleTest t(*f.zks, s);
    QVERIFY(t.start());
    QCOMPARE(t.step(), ModuleTest::Step::Inputs);
    QCOMPARE(t.remainingMs(), 4000);
    // The user pokes input 4 down and up (an output drives it), input 5 only up.
    QVERIFY(runTest(f, t, 100, [&](int i) {
        // The condition i == 3 is also the value set: output 0 goes on in round 3 and off in round
        // 12, which gives input 4 both edges.
        if (i == 3 || i == 12)
            f.zks->SetOutput(REVUvev::MakePortAddr(20, 0), i == 3);
        if (i == 5)
            f.zks->SetOutput(REVUvev::MakePortAddr(20, 1), true);
    }));
    // Input 1 is high all the time but never changes, so it is none and not stuck. "stuck 1" is
    // for input 5, which went up and stayed there; "stuck 0" is the reverse. One change alone does
    // not make an input ok.
    QCOMPARE(verdicts(t), QStringLiteral("0 ok, 1 none, 2 chatter, 3 ok, 4 ok, 5 stuck 1, 6 stuck 0, 7 ok, 8 none, 9 none, 10 none, "
                                         "11 none, 12 none, 13 none, 14 none, 15 none"));
    // The test ended when its time was up, and took nothing it need put back.
    QCOMPARE(f.adapter().module(20)->outputs, uint16_t(0x0002));

    // Every input moving: the list is complete and the step ends by itself.
    QString reply;
    // Rewires the running bench: even inputs of module 12 follow output 0 of module 20, odd ones
    // output 1, so two outputs move all sixteen.
    for (int i = 0; i < 16; ++i)
        QVERIFY(f.adapter().execute(QStringLiteral("wire 12 %1 20:%2").arg(i).arg(i % 2), &reply));
    ModuleTest all(*f.zks, s);
    QVERIFY(all.start());
    int took = 0;
    QVERIFY(runTest(f, all, 100, [&](int i) {
        took = i;
        // Three rounds off, three on: i = 0 to 2 gives 0, 3 to 5 gives 1, 6 to 8 gives 0 again. By
        // then each input has been sent a change both up and down.
        f.zks->SetOutput(REVUvev::MakePortAddr(20, 0), (i / 3) % 2);
        f.zks->SetOutput(REVUvev::MakePortAddr(20, 1), (i / 3) % 2);
    }));
    // took holds the last round that ran. The setup still allows the whole 4000 ms, so a small
    // number shows that the completed list ended the step.
    QVERIFY2(took < 20, qPrintable(QString::number(took)));
    QVERIFY(all.passed());
    QCOMPARE(all.okCount(), 16);
}

void TestModuleTest::potentiometersAndRegulators()
{
    const QByteArray ini = benchLayout();
    E2eFixture f(ini.constData());
    QVERIFY2(f.valid() && f.openAndStart(), qPrintable(f.setupError));
    QString reply;
    QVERIFY(f.adapter().execute(QStringLiteral("pot 160 3 15 1"), &reply));   // a knob nobody turns
    f.tick(5);
    zks::ModuleTestSetup s;
    s.module = 160;
    s.inputsMs = 8000;
    ModuleTest pot(*f.zks, s);
    QVERIFY(pot.start());
    QCOMPARE(pot.step(), ModuleTest::Step::Pots);
    QVERIFY(runTest(f, pot));
    QCOMPARE(verdicts(pot), QStringLiteral("0 ok, 1 ok, 2 ok, 3 none"));
    const zks::TestItem &held = pot.items().last();
    // The held knob was neither seen at zero nor turned down, which is why port 3 is none.
    QVERIFY(!held.atZero && !held.turnedDown);

    // Regulators: every channel up and down both ways; the user's word per channel; overloads listed.
    zks::ModuleTestSetup r;
    r.module = 130;
    r.regStepMs = 100;
    ModuleTest reg(*f.zks, r);
    QVERIFY(reg.start());
    QList<int> speeds;   // channel 0 as the module received it
    QVERIFY(runTest(f, reg, 500, [&](int) {
        const zkssim::RegChannel &c = f.adapter().module(130)->regs[0];
        // Direction becomes the sign, so one list shows both halves of the run: speed 9 with
        // direction 1 is noted as -9.
        const int v = c.direction ? -c.speed : c.speed;
        // Only changes are noted, since a speed can last for several rounds, and only while
        // channel 0 is the current one, so that later channels add nothing.
        if (reg.current() == 0 && (speeds.isEmpty() || speeds.last() != v))
            speeds << v;
        // The overload is switched on while channel 2 is running and off again once channel 3 is
        // current, so it can only be charged to channel 2.
        if (reg.current() == 2 && !reg.waitingForAnswer())
            f.adapter().execute(QStringLiteral("overload 130 2 1"));
        if (reg.current() == 3)
            f.adapter().execute(QStringLiteral("overload 130 2 0"));
        if (reg.waitingForAnswer())
            reg.answer(reg.current() != 5);
    }));
    // Steps of 3 up to 15 and back, then the same in the other direction. The zero between the
    // halves stands once, because repeated values are not noted.
    QCOMPARE(speeds, (QList<int>{0, 3, 6, 9, 12, 15, 12, 9, 6, 3, 0, -3, -6, -9, -12, -15, -12, -9, -6, -3, 0}));
    // Channel 2 was answered with yes like the others, yet it is overload: the module's report
    // outweighs the user's word. Channel 5 is none because the answer was no.
    QCOMPARE(verdicts(reg), QStringLiteral("0 ok, 1 ok, 2 overload, 3 ok, 4 ok, 5 none, 6 ok, 7 ok"));
    QVERIFY(reg.items()[2].overload);
    QVERIFY(!reg.passed());
}

// No loopback: the output blinks until the user says whether it lights.
void TestModuleTest::userAnswersWithoutLoopback()
{
    const QByteArray ini = benchLayout();
    E2eFixture f(ini.constData());
    QVERIFY2(f.valid() && f.openAndStart(), qPrintable(f.setupError));
    f.tick(5);
    zks::ModuleTestSetup s;
    s.module = 20;
    ModuleTest t(*f.zks, s);
    QVERIFY(t.start());
    QString seen;   // output 0 on the bus, tick by tick, before the first answer
    QVERIFY(runTest(f, t, 500, [&](int i) {
        // The first 16 rounds only record output 0 and leave the question open, so the blinking
        // can be seen.
        if (i < 16) {
            seen += f.adapter().module(20)->outputs & 1 ? QLatin1Char('1') : QLatin1Char('0');
            return;
        }
        // From round 16 on a question has to be open in every round, so each answer leads straight
        // to the next output. A failure here leaves only the lambda: it is recorded, and runTest()
        // goes on.
        QVERIFY(t.waitingForAnswer());
        t.answer(t.current() != 7);
    }));
    // Both edges with two equal ticks on either side: the output blinks in steps the eye can
    // follow and does not flip on every tick. Where the blinking begins is left open.
    QVERIFY2(seen.contains(QLatin1String("0011")) && seen.contains(QLatin1String("1100")), qPrintable(seen));
    QCOMPARE(verdicts(t), allOkBut({{7, "none"}}));
    QCOMPARE(f.zks->Modules[20].Outputs.Bits, uint16_t(0));
}

void TestModuleTest::moduleErrorsFailTheTest()
{
    const QByteArray ini = benchLayout();
    E2eFixture f(ini.constData());
    QVERIFY2(f.valid() && f.openAndStart(), qPrintable(f.setupError));
    zks::TrafficHub hub(f.zks.get());
    f.tick(5);
    zks::ModuleTestSetup s;
    s.module = 5;
    s.loopModule = 5;
    s.automaticOnly = true;
    s.inputsMs = 0;
    ModuleTest t(*f.zks, s);
    // The test must listen before it starts, or early errors would be missed. The hub is declared
    // before the test and so outlives it.
    t.listenTo(hub);
    QVERIFY(t.start());
    QVERIFY(runTest(f, t, 2000, [&](int i) {
        if (i == 20)
            f.adapter().execute(QStringLiteral("error 145 5"));
        if (i == 21)
            f.adapter().execute(QStringLiteral("error 145 3"));   // another module's: not this test's
        // Module 5 is gone from round 30 to round 40 and then comes back, so the test meets both
        // the loss and the return while it runs.
        if (i == 30)
            f.adapter().execute(QStringLiteral("drop 5"));
        if (i == 40)
            f.adapter().execute(QStringLiteral("return 5"));
    }));
    QStringList codes;
    for (const zks::TestError &e : t.errors())
        codes << QStringLiteral("%1@%2").arg(e.code).arg(e.addr);
    // Its own errors only, the frames the dropped module missed among them.
    QCOMPARE(codes.mid(0, 2), (QStringList{"145@5", "141@5"}));
    // Only the first two errors have a fixed order; the others need only be in the list.
    QVERIFY2(codes.contains(QLatin1String("142@5")) && codes.contains(QLatin1String("101@5")), qPrintable(codes.join(' ')));
    QVERIFY2(!codes.join(' ').contains(QLatin1String("@3")), qPrintable(codes.join(' ')));
    QVERIFY(!t.passed());
}

void TestModuleTest::refusedOrEndedEarly_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("problem");
    QTest::newRow("not running") << "stopped" << int(ModuleTest::Problem::NotRunning);
    QTest::newRow("no module there") << "module 9" << int(ModuleTest::Problem::NoModule);
    QTest::newRow("loop onto a module without inputs") << "loop 20" << int(ModuleTest::Problem::NoLoopModule);
    QTest::newRow("loop offset 16") << "offset 16" << int(ModuleTest::Problem::NoLoopModule);
    QTest::newRow("regulator without a user") << "module 130 automatic" << int(ModuleTest::Problem::NothingToTest);
    QTest::newRow("stopped during the test") << "stop" << int(ModuleTest::Problem::StoppedRunning);
    QTest::newRow("cancelled") << "cancel" << int(ModuleTest::Problem::Cancelled);
}

// One body serves all rows by reading the row's text. Refused rows end at start(); "stop" and
// "cancel" start properly and are broken off later.
void TestModuleTest::refusedOrEndedEarly()
{
    QFETCH(QString, what);
    QFETCH(int, problem);
    const QByteArray ini = benchLayout();
    E2eFixture f(ini.constData());
    QVERIFY2(f.valid() && f.openAndStart(), qPrintable(f.setupError));
    f.zks->SetOutput(REVUvev::MakePortAddr(5, 9), true);
    f.tick(5);
    if (what == QLatin1String("stopped"))
        f.zks->Stop();
    zks::ModuleTestSetup s;
    // The second word is the module number: "module 130 automatic" gives 130. All other rows test
    // module 5.
    s.module = what.startsWith(QLatin1String("module ")) ? what.section(QLatin1Char(' '), 1, 1).toInt() : 5;
    // Modules 9 and 130 get no loop module, so that their refusal comes from the module itself and
    // not from the loop.
    s.loopModule = what == QLatin1String("loop 20") ? 20 : s.module == 5 ? 5 : 0;
    s.loopOffset = what == QLatin1String("offset 16") ? 16 : 0;
    s.automaticOnly = what.endsWith(QLatin1String("automatic"));
    s.inputsMs = 0;
    ModuleTest t(*f.zks, s);
    const bool early = what == QLatin1String("stop") || what == QLatin1String("cancel");
    QCOMPARE(t.start(), early);
    if (early) {
        // 30 rounds must not be enough to finish, or there would be nothing left to break off.
        QVERIFY(!runTest(f, t, 30));
        if (what == QLatin1String("stop"))
            f.zks->Stop();
        else
            t.cancel();
        // A single tick of bus and test has to be enough to end the run and put the outputs back.
        f.tick();
        t.tick();
        QVERIFY(t.done());
        QVERIFY(t.restored());
        // Output 9 was on before the test, and 1 << 9 = 0x0200.
        QCOMPARE(f.zks->Modules[5].Outputs.Bits, uint16_t(0x0200));
        QVERIFY(!t.passed());
        // What was not reached stays untested.
        QCOMPARE(t.portVerdicts().last().verdict, Verdict::Untested);
    }
    QCOMPARE(int(t.problem()), problem);
}

QTEST_GUILESS_MAIN(TestModuleTest)
#include "tst_moduletest.moc"
