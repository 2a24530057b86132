// Whole flows: the component against the virtual adapter in process.
#include "tests/support/SimFixture.h"

#include "driver/usbdevice.h"

#include <QTest>

using namespace simtest;
using zkssim::Module;

namespace {

// Every kind, inputs still: only what a test does moves. The byte stream
// is cut at random points (the layout default).
const char kQuiet[] = R"(
[module 3]
kind = UNI
firmware = 0x1A
[module 12]
kind = TTL
type = 0x61
[module 20]
kind = UNI out
[module 21]
kind = TTL out
[module 130]
kind = REG
[module 160]
kind = POT
)";

// Sixteen ports for each module: port(3, 4) is 52 and port(20, 15) is 335, too large for a byte.
// The index must stay within 0 to 15, or it lands in the next module.
uint16_t port(int module, int index) { return uint16_t(module * 16 + index); }

} // namespace

// Each test builds its own fixture, which holds the component (f.zks) and the virtual adapter
// (f.adapter()), so nothing carries over between tests. A test changes one end, lets ticks carry
// the traffic, then reads the other end: inputs are set in the adapter and read from the
// component, outputs the other way round. Faults are given to the adapter as text commands, and
// what the component reports is collected in errors, trace and logs.
class TestE2eFlows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openScanFindsEveryModule();
    void inputEdgesReachOnChange();
    void requestsArriveInTheModules();
    void dropOutAndRestoreBringOutputsBack();
    void unplugGivesError4_data();
    void unplugGivesError4();
    void badPacketGives201AndFullResend();
    void cutPacketCostsItsNeighboursAtMost_data();
    void cutPacketCostsItsNeighboursAtMost();
    void lively_streamCutAnywhere();
    void adapterFaultsAtOpen_data();
    void adapterFaultsAtOpen();
    void commandRateAndErrorsWhileRunning();
    void tapSeesExactlyTheWire();
};

void TestE2eFlows::openScanFindsEveryModule()
{
    E2eFixture f;   // the built-in layout
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    QVERIFY(f.open());
    QCOMPARE(f.trace.count(QStringLiteral("AfterOpen")), 1);
    QCOMPARE(f.zks->UsbFwVersion, QStringLiteral("0.9.20"));
    QCOMPARE(f.zks->UsbFwNumber, 920);
    // The adapter's own address list is the expected result, so the test follows the built-in
    // layout if that changes.
    const QList<int> addrs = f.adapter().addresses();
    QCOMPARE(int(f.zks->ModuleCount), addrs.size());
    int present = 0;
    // Every address from 1 to 191 is asked, not just the known ones: a module found where there is
    // none would push the sum above the expected count.
    for (int a = 1; a <= 191; ++a)
        present += f.zks->IsModuleActive(uint8_t(a));
    QCOMPARE(present, addrs.size());
    for (int a : addrs) {
        const Module &m = *f.adapter().module(a);
        const TModule info = f.zks->GetModuleInfo(uint8_t(a));
        QVERIFY2(f.zks->IsModuleActive(uint8_t(a)), qPrintable(QString::number(a)));
        QCOMPARE(info.RawType, m.type);
        QCOMPARE(int(f.zks->GetModuleType(uint8_t(a))), int(zkssim::kindInfo(m.kind).typeCode));
        // Two hexadecimal digits in capitals, padded with a zero: 0x1A gives 1A and 0x05 gives 05.
        QCOMPARE(info.FwVersion, QStringLiteral("%1").arg(m.firmware, 2, 16, QLatin1Char('0')).toUpper());
        QVERIFY(f.zks->IsModuleStatusOk(uint8_t(a)));
    }
    QVERIFY(f.errors.isEmpty());
}

void TestE2eFlows::inputEdgesReachOnChange()
{
    E2eFixture f(kQuiet);
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    QVERIFY(f.openAndStart());
    // The ticks let the traffic of the start settle before onChange is hooked up, so that seen
    // holds only the changes made below.
    f.tick(3);
    // Filled from inside the callback, since that is where a program looks for edges. An edge that
    // lasted into a later call would appear twice and fail the comparison.
    QStringList seen;
    f.onChange = [&] {
        if (f.zks->GetInputUp(port(3, 4)))
            seen << QStringLiteral("3.4 up");
        if (f.zks->GetInputDown(port(3, 4)))
            seen << QStringLiteral("3.4 down");
        if (f.zks->GetInputUp(port(12, 15)))
            seen << QStringLiteral("12.15 up");
        const uint16_t reg = f.zks->GetRegState(uint8_t(REVUvev::GetRegIndex(130, 3)));
        // The low byte tells that the overload is there and the high byte that it has just risen:
        // 0x0101 in the tick of the change, 0x0001 afterwards.
        if (reg == 0x0101)
            seen << QStringLiteral("130.3 overload rose");
    };
    // Both inputs rise before the same ticks; the callback asks for 3.4 first, which fixes their
    // order in seen.
    f.adapter().setInput(3, 4, true);
    f.adapter().setInput(12, 15, true);
    f.tick(2);
    QVERIFY(f.zks->GetInput(port(3, 4)));
    f.adapter().setInput(3, 4, false);
    f.adapter().setOverload(130, 3, true);
    f.adapter().setPot(160, 2, 9, 1);
    f.tick(2);
    QCOMPARE(seen, (QStringList{"3.4 up", "12.15 up", "3.4 down", "130.3 overload rose"}));
    QVERIFY(!f.zks->GetInput(port(3, 4)));
    QVERIFY(f.zks->GetInput(port(12, 15)));
    // Direction in the high byte and position in the low one: direction 1 and position 9 give
    // 0x0109.
    QCOMPARE(f.zks->GetPotValue(uint8_t(REVUvev::GetPotIndex(160, 2))), uint16_t(0x0109));
    QCOMPARE(f.zks->GetRegState(uint8_t(REVUvev::GetRegIndex(130, 3))), uint16_t(0x0001));   // rose only in its tick
    QVERIFY(f.errors.isEmpty());
}

void TestE2eFlows::requestsArriveInTheModules()
{
    E2eFixture f(kQuiet);
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    // SetModuleConfig() takes its values from ConfigSet, so it is cleared first and only Cfg1
    // differs from the defaults. The call is made before the open, and the check of m20.cfg at the
    // end shows that it still gets through.
    f.zks->ConfigSet = TModulConfigSet{};
    f.zks->ConfigSet.Cfg1 = 0x02;   // ports 2 and 3 of module 20 are Scom outputs
    QCOMPARE(f.zks->SetModuleConfig(20), uint16_t(0));
    QVERIFY(f.openAndStart());
    f.tick(2);
    f.zks->SetOutput(port(20, 0), true);
    f.zks->SetOutput(port(20, 15), true);
    f.zks->SetOutput(port(3, 5), true);
    f.zks->SetOutput(port(21, 8), true);
    f.zks->SetOutput(port(21, 9), true);
    // On and off again within one tick: only the last state counts, so bit 9 must be missing from
    // the outputs of module 21.
    f.zks->SetOutput(port(21, 9), false);
    f.zks->SetFlick(port(20, 9), 1);
    f.zks->SetFlick(port(21, 1), 2);
    f.zks->SetScomCode(port(20, 2), 7);
    f.zks->SetScomCode(port(20, 3), 15);
    f.zks->SetRegulator(uint8_t(REVUvev::GetRegIndex(130, 5)), 12, 1, 0);
    f.tick(2);
    const Module &m20 = *f.adapter().module(20);
    const Module &m21 = *f.adapter().module(21);
    // Bits 0 and 15 alone. The flickering port 9 and the Scom ports 2 and 3 of the same module do
    // not show up among its plain outputs.
    QCOMPARE(m20.outputs, uint16_t(0x8001));
    QCOMPARE(f.adapter().module(3)->outputs, uint16_t(0x0020));
    QCOMPARE(m21.outputs, uint16_t(0x0100));
    QCOMPARE(int(m20.flicker[9]), 1);
    QCOMPARE(int(m21.flicker[1]), 2);
    QCOMPARE(int(m20.scom[2]), 7);
    QCOMPARE(int(m20.scom[3]), 15);
    const zkssim::RegChannel &r = f.adapter().module(130)->regs[5];
    QCOMPARE(int(r.speed), 12);
    QCOMPARE(int(r.direction), 1);
    // The component's configuration record reached the adapter.
    QCOMPARE(int(m20.cfg[0]), 0x02);
    QVERIFY(f.errors.isEmpty());
}

void TestE2eFlows::dropOutAndRestoreBringOutputsBack()
{
    E2eFixture f(kQuiet);
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    f.zks->ConfigSet = TModulConfigSet{};
    // Cfg1 = 0x02 covers ports 2 and 3 in the test above; 0x01 is used here so that port 1 can
    // take a Scom code.
    f.zks->ConfigSet.Cfg1 = 0x01;
    QCOMPARE(f.zks->SetModuleConfig(20), uint16_t(0));
    QVERIFY(f.openAndStart());
    f.zks->SetOutput(port(20, 3), true);
    f.zks->SetOutput(port(20, 12), true);
    f.zks->SetFlick(port(20, 12), 2);
    f.zks->SetScomCode(port(20, 1), 9);
    f.tick(2);
    // A reference, so the later checks see the module's state as it is at that moment, through the
    // drop and the return.
    Module &m = *f.adapter().module(20);
    // Ports 3 and 12: 0x0008 + 0x1000.
    QCOMPARE(m.outputs, uint16_t(0x1008));

    QVERIFY(f.adapter().execute(QStringLiteral("drop 20")));
    // The module itself forgets its outputs when it drops, so whatever it has after the return was
    // sent to it again.
    QCOMPARE(m.outputs, uint16_t(0));
    // Each entry in errors is a pair of the error number and the module address.
    QVERIFY(f.tickUntil([&] { return f.errors.contains(qMakePair(141, 20)); }));
    QVERIFY(f.zks->IsModuleFailed(20));
    // Asked for while the module is away: the frame is lost on the bus, the request is not.
    f.zks->SetOutput(port(20, 7), true);
    // Waiting for this error before the return makes sure that the request for port 7 really
    // failed once; otherwise it might simply arrive late.
    QVERIFY(f.tickUntil([&] { return f.errors.contains(qMakePair(102, 20)); }));

    QVERIFY(f.adapter().execute(QStringLiteral("return 20")));
    QVERIFY(f.tickUntil([&] { return !f.zks->IsModuleFailed(20); }));
    // The module counts as working again before all of its data need be back, so two more ticks
    // pass before the outputs are compared.
    f.tick(2);
    QVERIFY(f.errors.contains(qMakePair(142, 20)));
    QVERIFY(m.restoreRequests >= 1);
    QCOMPARE(m.health, Module::Healthy);
    // Nothing lost: what the program asked for is what the module has again.
    QCOMPARE(m.outputs, uint16_t(0x1088));
    QCOMPARE(int(m.flicker[12]), 2);
    QCOMPARE(int(m.scom[1]), 9);
    QVERIFY(f.logs.contains(QStringLiteral("obnovit data na vystup adr:20")));
}

void TestE2eFlows::unplugGivesError4_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("timed");
    QTest::addColumn<QStringList>("errors");
    // In a running system the unplug gives a single error; during the scan, error 11 comes first
    // and then the same error 4.
    QTest::newRow("running") << true << false << QStringList{"OnError 4 255"};
    QTest::newRow("scanning") << false << false << QStringList{"OnError 11 255", "OnError 4 255"};
    // Due in the layout: it falls due between two ticks, unseen until the tick's queue check.
    QTest::newRow("running, a layout's timed unplug") << true << true << QStringList{"OnError 4 255"};
}

void TestE2eFlows::unplugGivesError4()
{
    QFETCH(bool, running);
    QFETCH(bool, timed);
    QFETCH(QStringList, errors);
    // Must equal the time written in the fault line of the layout below; the waiting and the clock
    // step are both worked out from it.
    constexpr int64_t unplugAtMs = 20000;
    const QByteArray layout = QByteArray(kQuiet) + (timed ? "[faults]\nfault = 20000 unplug\n" : "");
    E2eFixture f(layout.constData());
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    if (running) {
        QVERIFY(f.openAndStart());
        f.tick(3);
    } else {
        f.zks->Open(QStringLiteral("ZKS03001"));
        // One short tick leaves the scan unfinished, and the check of Scanning makes sure that the
        // unplug really falls into it.
        f.tick(1, 20);
        QVERIFY(f.zks->Scanning);
    }
    f.trace.clear();
    int changesBefore = f.changes;
    if (timed) {
        // Ordinary ticks up to 100 ms before the unplug is due, with at most 400 of them, so a
        // stopped clock fails the test instead of hanging it.
        QVERIFY(f.tickUntil([&] { return f.adapter().nowMs() >= unplugAtMs - 100; }, 400));
        QVERIFY(f.adapter().plugged());
        // Cleared and counted again, because the long run up to this point may have added entries
        // and changes of its own.
        f.trace.clear();
        changesBefore = f.changes;
        // Steps the clock to 50 ms past the due time: at 19950 it advances by 100, to 20050.
        // TimerTick() is then called directly, so the component is the first to look after the
        // unplug.
        f.adapter().useManualClock().advance(unplugAtMs - f.adapter().nowMs() + 50);
        f.zks->TimerTick();
    } else {
        QVERIFY(f.adapter().execute(QStringLiteral("unplug")));
        // A change behind the pulled plug must not come through; the unchanged count of changes
        // below shows that it does not.
        f.adapter().setInput(3, 0, true);
        f.tick();
    }
    QCOMPARE(f.trace.filter(QStringLiteral("OnError")), errors);
    // The component looks at the queue with error boxes off, so the loss is told through OnError
    // alone.
    QVERIFY(f.trace.filter(QStringLiteral("box")).isEmpty());
    QCOMPARE(f.changes, changesBefore);
    QVERIFY(!f.zks->Running);
    QVERIFY(!f.zks->Opened);
    QCOMPARE(f.zks->GetDeviceCount(), 0);
    // Plugged in again, it opens as before.
    f.adapter().plug();
    // The errors of the unplug are dropped, so the final check speaks for the second session only.
    // The same component object must be able to open again.
    f.errors.clear();
    QVERIFY(f.openAndStart());
    QVERIFY(f.errors.isEmpty());
}

void TestE2eFlows::badPacketGives201AndFullResend()
{
    E2eFixture f(kQuiet);
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    QVERIFY(f.openAndStart());
    f.tick(3);
    // Cleared so that the resend request found below was caused by the broken packet and not by
    // the start.
    f.adapterTrace.clear();
    // The command only arms the fault; it strikes the next data packet, so it has to come before
    // the input change.
    QVERIFY(f.adapter().execute(QStringLiteral("badpacket")));
    f.adapter().setInput(3, 1, true);   // its data packet is the one that comes broken
    QVERIFY(f.tickUntil([&] { return !f.errors.isEmpty(); }, 5));
    QCOMPARE(f.errors, (QList<QPair<int, int>>{{201, 255}}));
    QVERIFY(f.adapterTrace.contains(QStringLiteral("<- C9 05  resend all feedback data")));
    QVERIFY(f.logs.filter(QStringLiteral("Chyba přijmutého paketu: ")).size() == 1);
    // The resend brings what the broken packet carried; the stream is whole again.
    QVERIFY(f.tickUntil([&] { return f.zks->GetInput(port(3, 1)); }, 20));
    // A second, undamaged change shows that the component has found the packet borders again, and
    // the error count of 1 that no further packet was taken for broken.
    f.adapter().setInput(3, 2, true);
    QVERIFY(f.tickUntil([&] { return f.zks->GetInput(port(3, 2)); }, 5));
    QCOMPARE(f.errors.size(), 1);
}

void TestE2eFlows::cutPacketCostsItsNeighboursAtMost_data()
{
    QTest::addColumn<int>("cut");
    // All lengths short of the full eight bytes: the rest of a cut packet can end at any place,
    // and each leaves the following bytes shifted by a different amount.
    for (int cut = 1; cut <= 7; ++cut)
        QTest::addRow("%d bytes arrive", cut) << cut;
}

void TestE2eFlows::cutPacketCostsItsNeighboursAtMost()
{
    QFETCH(int, cut);
    E2eFixture f(kQuiet);
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    QVERIFY(f.openAndStart());
    f.tick(3);
    QVERIFY(f.adapter().execute(QStringLiteral("cut %1").arg(cut)));
    f.adapter().setInput(3, 1, true);   // its data packet is the one that comes cut
    f.tick();
    f.adapter().setInput(12, 0, true);  // packets after it show the fault
    QVERIFY(f.tickUntil([&] { return !f.errors.isEmpty(); }, 5));
    // The resend brings what the cut packet carried.
    QVERIFY(f.tickUntil([&] { return f.zks->GetInput(port(3, 1)) && f.zks->GetInput(port(12, 0)); }, 20));
    // The packet around the cut may be lost with it (when the bytes after it
    // came too late to show where the next one starts), but no more.
    const int faults = int(f.errors.size());
    QVERIFY2(faults <= 2, qPrintable(f.logs.filter(QStringLiteral("Chyba")).join('\n')));
    // Whether it was one fault or two, each must be error 201; any other error makes the two
    // counts differ.
    QCOMPARE(f.errors.count({201, 255}), faults);
    // Every later change arrives, and the stream stays whole.
    for (int i = 2; i < 12; ++i) {
        // Starts at port 2, since 3.1 and 12.0 are already on and setting them again would be no
        // change.
        f.adapter().setInput(3, i, true);
        f.adapter().setInput(12, i, true);
        QVERIFY2(f.tickUntil([&] { return f.zks->GetInput(port(3, i)) && f.zks->GetInput(port(12, i)); }, 5),
                 qPrintable(QString::number(i)));
    }
    // Ten more rounds without a new error: the stream is back in step, not just lucky for one
    // packet.
    QCOMPARE(int(f.errors.size()), faults);
}

void TestE2eFlows::lively_streamCutAnywhere()
{
    // The built-in layout at 50 ms ticks: inputs, pots and overloads move all the time.
    E2eFixture f;
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    QVERIFY(f.open());
    // The interval matches the 50 ms by which the loop below advances the adapter.
    f.zks->SetScanInterval(50);
    f.zks->Start();
    QVERIFY(f.zks->Running);
    int partialReads = 0, edges = 0;
    f.onChange = [&] {
        for (int i = 0; i < 16; ++i)
            edges += f.zks->GetInputUp(port(3, i)) + f.zks->GetInputDown(port(3, i));
    };
    for (int i = 0; i < 200; ++i) {
        // Time and tick are driven separately here, to look at the host's queue between them, just
        // as the component is about to find it.
        f.adapter().advance(50);
        // Packets have eight bytes, so any remainder means that the last one is only partly there:
        // 20 queued bytes are two packets and half of a third.
        partialReads += f.adapter().hostQueued() % 8 != 0;
        f.zks->TimerTick();
    }
    // Guards the test itself: if no packet had ever been split, the absence of errors would prove
    // nothing.
    QVERIFY2(partialReads > 0, "the component never met a packet cut in two");
    QVERIFY2(edges > 20, qPrintable(QString::number(edges)));
    QVERIFY2(f.errors.isEmpty(), qPrintable(f.trace.join(QLatin1Char('\n'))));
    // Held still, the component's view equals the modules'.
    const int64_t now = f.adapter().nowMs();
    // Each input is fixed at the value it has at this moment, bit i of the word, so the layout's
    // own movement stops before the comparison.
    for (int a : {3, 12}) {
        const uint16_t w = f.adapter().module(a)->inputWord(now);
        for (int i = 0; i < 16; ++i)
            f.adapter().setInput(a, i, w >> i & 1);
    }
    for (int c = 0; c < 4; ++c) {
        uint8_t pos, dir;
        // The same for the pots: position and direction are read at the one moment now and then
        // set as fixed values.
        f.adapter().module(160)->pots[size_t(c)].at(now, pos, dir);
        f.adapter().setPot(160, c, pos, dir);
    }
    // The frozen values still have to travel; three ticks carry them to the component.
    f.tick(3, 50);
    for (int a : {3, 12}) {
        const uint16_t w = f.adapter().module(a)->inputWord(now);
        for (int i = 0; i < 16; ++i)
            QCOMPARE(f.zks->GetInput(port(a, i)), bool(w >> i & 1));
    }
    for (int c = 0; c < 4; ++c) {
        uint8_t pos, dir;
        f.adapter().module(160)->pots[size_t(c)].at(now, pos, dir);
        // The word is direction times 256 plus position. The four pots of module 160 are reached
        // here by the plain indexes 0 to 3.
        QCOMPARE(f.zks->GetPotValue(uint8_t(c)), uint16_t(dir << 8 | pos));
    }
}

void TestE2eFlows::adapterFaultsAtOpen_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("beforeOpen");
    QTest::addColumn<int>("modules");        // ModuleCount after the scan
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QStringList>("errors"); // after Open and Start
    QTest::newRow("none") << QString() << true << 6 << "0.9.20" << QStringList{};
    // A wrong count leaves ModuleCount at 0, although the modules themselves are there, and Start
    // is refused.
    QTest::newRow("scan count off") << "scancount -1" << true << 0 << "0.9.20" << QStringList{"OnError 22 255"};
    QTest::newRow("firmware 0.9.19") << "firmware 0.9.19" << true << 6 << "0.9.19" << QStringList{"OnError 25 255"};
    // As text, 0.9.5 would sort after 0.9.20; that it is refused like 0.9.19 shows that the parts
    // are compared as numbers.
    QTest::newRow("firmware 0.9.5") << "firmware 0.9.5" << true << 6 << "0.9.5" << QStringList{"OnError 25 255"};
    QTest::newRow("error during the scan") << "error 166 12" << false << 6 << "0.9.20" << QStringList{"OnError 166 12"};
    // A module missing from the beginning is no fault: the scan finds five of the six and the
    // system starts.
    QTest::newRow("dropped before the scan") << "drop 21" << true << 5 << "0.9.20" << QStringList{};
}

void TestE2eFlows::adapterFaultsAtOpen()
{
    QFETCH(QString, command);
    QFETCH(bool, beforeOpen);
    QFETCH(int, modules);
    QFETCH(QString, firmware);
    QFETCH(QStringList, errors);
    E2eFixture f(kQuiet);
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    if (beforeOpen && !command.isEmpty())
        QVERIFY(f.adapter().execute(command));
    f.zks->Open(QStringLiteral("ZKS03001"));
    // Open() only begins the scan and the ticks carry it on, so a command given here falls into
    // the middle of it.
    if (!beforeOpen)
        QVERIFY(f.adapter().execute(command));
    // Opened becomes true in each of these cases; the wrong count and the old firmware only keep
    // the system from running after Start().
    QVERIFY(f.tickUntil([&] { return f.zks->Opened; }));
    QCOMPARE(int(f.zks->ModuleCount), modules);
    QCOMPARE(f.zks->UsbFwVersion, firmware);
    f.zks->Start();
    QCOMPARE(f.trace.filter(QStringLiteral("OnError")), errors);
    // Error 166 is reported but does not prevent running, unlike 22 and 25.
    QCOMPARE(f.zks->Running, errors.isEmpty() || errors[0].startsWith(QLatin1String("OnError 166")));
}

void TestE2eFlows::commandRateAndErrorsWhileRunning()
{
    E2eFixture f(kQuiet);
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    QVERIFY(f.open());
    f.zks->SpeedCode = 4;
    f.zks->Start();
    // Enough ticks for the component to have been told a command rate at least once; the check for
    // a value above 0 makes sure of it.
    f.tick(25);
    QVERIFY(f.zks->CmdRate > 0);
    QCOMPARE(f.adapter().baud(), 115200);
    // The two values are taken at different moments, so a tenth is allowed: with 200 at the
    // adapter, the difference must be below 20.
    QVERIFY2(std::abs(int(f.zks->CmdRate) - f.adapter().commandRate()) < f.adapter().commandRate() / 10,
             qPrintable(QStringLiteral("%1 %2").arg(f.zks->CmdRate).arg(f.adapter().commandRate())));
    QVERIFY(f.adapter().execute(QStringLiteral("error 145 3")));
    f.tick();
    QCOMPARE(f.errors, (QList<QPair<int, int>>{{145, 3}}));
    // An error reported for a single module is passed on and does not stop the system.
    QVERIFY(f.zks->Running);
}

// What the adapter received and sent, against the component's traffic tap:
// the same messages and the same bytes, in order, through a whole session
// with outputs, a broken packet and its discarded rest.
void TestE2eFlows::tapSeesExactlyTheWire()
{
    E2eFixture f(kQuiet);
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    QStringList received, tapOut;
    QByteArray sent, tapIn;
    int discarded = 0;
    // Commands are kept message by message, so their borders are compared too. The way to the host
    // is kept as one run of bytes, because the stream may be cut at any point.
    f.adapter().onWire = [&](bool toHost, const uint8_t *b, int n) {
        if (toHost)
            sent.append(reinterpret_cast<const char *>(b), n);
        else
            received << ZksHex(b, n);
    };
    f.zks->OnTraffic = [&](REVUvev *, TTrafficDir d, const uint8_t *b, uint32_t n, int64_t) {
        if (d == TTrafficDir::Out)
            tapOut << ZksHex(b, int(n));
        else
            tapIn.append(reinterpret_cast<const char *>(b), int(n));
        // Discarded bytes were already added to tapIn above, like good ones; leaving them out
        // would make a gap and break the comparison with the wire.
        if (d == TTrafficDir::InDiscarded)
            ++discarded;
    };
    // Both hooks are in place before the open, so neither record misses the first messages.
    QVERIFY(f.openAndStart());
    f.tick(3);
    f.zks->SetOutput(port(20, 3), true);
    f.zks->SetFlick(port(20, 0), 2);
    f.adapter().setInput(3, 1, true);
    f.tick(2);
    QVERIFY(f.adapter().execute(QStringLiteral("badpacket")));
    f.adapter().setInput(3, 4, true);
    f.adapter().setInput(12, 0, true);   // a second packet, likely discarded with the rest
    QVERIFY(f.tickUntil([&] { return !f.errors.isEmpty(); }, 5));
    f.tick(12);   // past a command rate request
    f.zks->Stop();
    f.tick();
    f.zks->Close();

    // Equal lists mean the same messages with the same borders in the same order, with none added,
    // lost or joined.
    QCOMPARE(tapOut, received);
    // The output set above: 0x14 is module 20 and 0x08 is the bit of port 3.
    QVERIFY(tapOut.contains(QStringLiteral("E5 14 9A 08 00 4A")));
    QVERIFY(tapOut.contains(QStringLiteral("C9 15")));
    // The session must end with these two messages, in this order.
    QCOMPARE(tapOut.mid(tapOut.size() - 2), (QStringList{"F0", "D8"}));
    // What was still on its way when the link closed never reached the host.
    QVERIFY2(tapIn.size() > 100 && sent.startsWith(tapIn), qPrintable(hex(tapIn) + " | " + hex(sent)));
    QCOMPARE(f.errors.value(0), (QPair<int, int>(201, 255)));
    // One broken packet may lead to one discarded rest at most, and to none if nothing was waiting
    // behind it.
    QVERIFY(discarded <= 1);
}

QTEST_GUILESS_MAIN(TestE2eFlows)
#include "tst_e2e_flows.moc"
