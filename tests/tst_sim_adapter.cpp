// The virtual adapter at the byte level: host messages in, packets out.
#include "tests/support/SimFixture.h"

#include "driver/zkslink.h"
#include "sim/simcommand.h"
#include "sim/zkssim.h"

#include <QTest>

using namespace simtest;
using zkssim::Module;
using zkssim::VirtualAdapter;

namespace {

// Tests below quote these addresses, types and firmware bytes in their expected packets, so a
// change here breaks them. split = whole keeps packets uncut. UNI, REG and POT have no type line
// and report 0x40, 0x30 and 0x10 in the scan; pot0 = 7 1 shows up as the 07 and 01 in the POT's
// data packet.
const char kLayout[] = R"(
[adapter]
split = whole
[module 5]
kind = UNI
firmware = 0x1A
[module 7]
kind = UNI out
type = 0x52
firmware = 0x12
[module 130]
kind = REG
firmware = 0x20
[module 160]
kind = POT
firmware = 0x10
pot0 = 7 1
)";

// Packets are text with three characters per byte, so byte n starts at n * 3. The mask 0xFA
// ignores bits 0 and 2: 0x41 and 0x45 pass as 0x40, while 0x01 gives 0 and fails. An index beyond
// the packet reads as 0 and fails too.
bool statusOk(const QString &packet, int statusByte)
{
    const int s = packet.mid(statusByte * 3, 2).toInt(nullptr, 16);
    return (s & 0xFA) == 0x40;
}

// Scanned, configured and polling: what Start leaves behind.
void bringUp(VirtualAdapter &a, PacketReader &r)
{
    // E8 starts the scan, and 600 ms is long enough for it to finish; the packets of this phase
    // are thrown away.
    a.openLink();
    a.hostWrite(bytes("C9 01 E8"));
    r.run(600);
    // A D7 message carries address, type, setting and four cfg bytes; CA 1F 00 asks for no refresh
    // cycles and F8 starts polling. Nothing is run after this write, so the first data packets are
    // still to come: a caller that does not want them must run the adapter before its own check.
    a.hostWrite(bytes("D1 00 D7 05 40 01 00 00 40 00 D7 07 52 01 00 00 40 00 D7 82 30 01 00 00 40 00 "
                      "D7 A0 10 01 00 00 40 00 CA 1F 00 C9 02 F8"));
}

// Outputs are listed in any case, the other settings only when not zero. An untouched module
// therefore reads just "out 0000", and comparing the whole string also catches a change in a place
// the test did not expect. A regulator entry is channel:speed/direction/param.
QString moduleState(const Module &m)
{
    QStringList s{QStringLiteral("out %1").arg(m.outputs, 4, 16, QLatin1Char('0'))};
    for (int i = 0; i < 16; ++i)
        if (m.flicker[size_t(i)])
            s << QStringLiteral("fl %1:%2").arg(i).arg(m.flicker[size_t(i)]);
    for (int i = 0; i < 8; ++i)
        if (m.scom[size_t(i)])
            s << QStringLiteral("sc %1:%2").arg(i).arg(m.scom[size_t(i)]);
    for (int i = 0; i < 8; ++i) {
        const zkssim::RegChannel &c = m.regs[size_t(i)];
        if (c.speed || c.direction || c.param)
            s << QStringLiteral("reg %1:%2/%3/%4").arg(i).arg(c.speed).arg(c.direction).arg(c.param);
    }
    return s.join(QLatin1Char(' '));
}

} // namespace

// Drives a virtual adapter built from an ini layout and compares what it sends as hex text. A test
// writes host messages with hostWrite, lets time pass through PacketReader, whose run returns the
// packets that arrived, and reads module state directly where no packet shows it. Inputs, faults
// and wiring are set by direct calls or by console commands given to execute. Module data comes
// only after a scan and F8, so many tests begin with bringUp.
class TestSimAdapter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nextDueFollowsWhatIsDue();
    void firmwareReply_data();
    void firmwareReply();
    void messagesAreFramedByTheirCountBits();
    void scanReportsEveryModuleThenTheCount_data();
    void scanReportsEveryModuleThenTheCount();
    void startSendsEveryModulesDataOnce();
    void changesAreReportedOnlyWhilePolling();
    void moduleFramesChangeModuleState_data();
    void moduleFramesChangeModuleState();
    void badFramesGetAnErrorAndChangeNothing_data();
    void badFramesGetAnErrorAndChangeNothing();
    void commandRateFollowsBusSpeed();
    void resendAndRefreshCycles();
    void switchedOffModuleIsNotPolled();
    void closingNoticeEndsPollingAndScan();
    void memoryReadAndWrite();
    void byteStreamArrivesInPieces();
    void dropOutAndRestore();
    void linkAndUnplug();
    void wiredInputsFollowOutputs();
    void commandsReportTheirErrors_data();
    void commandsReportTheirErrors();
};

void TestSimAdapter::firmwareReply_data()
{
    QTest::addColumn<QString>("setting");   // layout firmware, or a console command
    QTest::addColumn<QString>("reply");
    // The version parts are sent as single bytes, so 0.9.20 comes back as 00 09 14. An empty
    // setting leaves the default, which is this same version.
    QTest::newRow("default") << QString() << "F0 00 01 00 09 14 00 0B";
    QTest::newRow("layout 0.9.19") << "0.9.19" << "F0 00 01 00 09 13 00 0B";
    QTest::newRow("layout 0.9.5") << "0.9.5" << "F0 00 01 00 09 05 00 0B";
    QTest::newRow("command") << "firmware 1.2.3" << "F0 00 01 01 02 03 00 0B";
}

void TestSimAdapter::firmwareReply()
{
    QFETCH(QString, setting);
    QFETCH(QString, reply);
    QByteArray ini("[adapter]\nsplit = whole\n");
    if (!setting.isEmpty() && !setting.startsWith(QLatin1String("firmware")))
        ini += "firmware = " + setting.toLatin1() + "\n";
    VirtualAdapter a(layout(ini.constData()));
    if (setting.startsWith(QLatin1String("firmware")))
        QVERIFY(a.execute(setting));
    PacketReader r(a);
    a.openLink();
    a.hostWrite(bytes("C9 01"));
    QCOMPARE(r.run(20), QStringList{reply});
}

void TestSimAdapter::messagesAreFramedByTheirCountBits()
{
    // The low three bits of a message's first byte tell how many bytes follow: C2 has two, C9 one,
    // CB three. So C2 swallows the C9 01 behind it, and the lone C9 waits. The next write
    // completes it with 01 and begins CB, which waits in turn for its last address byte, 05.
    VirtualAdapter a(layout(kLayout));
    PacketReader r(a);
    a.openLink();
    // An unknown message (two bytes follow) is skipped whole; a request split
    // over two writes is still one request.
    a.hostWrite(bytes("C2 C9 01"));
    a.hostWrite(bytes("C9"));
    QCOMPARE(r.run(20), QStringList{});
    a.hostWrite(bytes("01 CB 0B 00"));
    QCOMPARE(r.run(20), QStringList{"F0 00 01 00 09 14 00 0B"});
    a.hostWrite(bytes("05"));
    QCOMPARE(r.run(20), QStringList{"F0 00 0B 00 05 00 00 0B"});
}

void TestSimAdapter::scanReportsEveryModuleThenTheCount_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("packets");
    const QString m5 = "A1 05 40 1A 41 00 00 0B", m7 = "A1 07 52 12 41 00 00 0B", m130 = "A1 82 30 20 41 00 00 0B",
                  m160 = "A1 A0 10 10 41 00 00 0B";
    // Reports come in address order, and B0 carries the number of modules. scancount 1 adds one to
    // that number alone, giving 05 after four reports, while a dropped module is missing from both
    // the reports and the count, giving 03.
    QTest::newRow("all") << QString() << QStringList{m5, m7, m130, m160, "B0 04 00 00 00 00 00 0B"};
    QTest::newRow("count off") << "scancount 1" << QStringList{m5, m7, m130, m160, "B0 05 00 00 00 00 00 0B"};
    QTest::newRow("dropped module") << "drop 7" << QStringList{m5, m130, m160, "B0 03 00 00 00 00 00 0B"};
}

void TestSimAdapter::scanReportsEveryModuleThenTheCount()
{
    QFETCH(QString, command);
    QFETCH(QStringList, packets);
    VirtualAdapter a(layout(kLayout));
    if (!command.isEmpty())
        QVERIFY(a.execute(command));
    PacketReader r(a);
    a.openLink();
    a.hostWrite(bytes("E8"));
    // Probing 191 addresses takes the bus a while.
    QStringList got = r.run(50);
    QVERIFY(ofKind(got, 0xB0).isEmpty());
    got += r.run(1000);
    QCOMPARE(got, packets);
    QVERIFY(!a.scanning());
    for (const QString &p : ofKind(got, 0xA0))
        QVERIFY2(statusOk(p, 4), qPrintable(p));
}

void TestSimAdapter::startSendsEveryModulesDataOnce()
{
    VirtualAdapter a(layout(kLayout));
    PacketReader r(a);
    bringUp(a, r);
    const QStringList got = r.run(300);
    // The low digit of the lead byte counts the used bytes behind it: 75 is address, two data and
    // two status bytes, 73 an output module without data, 76 the POT with three data bytes. That
    // is why the status is looked up at byte 4, 2 and 5 below.
    QCOMPARE(got, (QStringList{"75 05 00 00 41 00 00 0B", "73 07 41 00 00 00 00 0B", "75 82 00 00 41 00 00 0B",
                               "76 A0 07 00 01 41 00 0B"}));
    QVERIFY(a.polling());
    // Status bytes are the last two meaningful ones and read as healthy.
    QVERIFY(statusOk(got[0], 4));
    QVERIFY(statusOk(got[1], 2));
    QVERIFY(statusOk(got[3], 5));
}

void TestSimAdapter::changesAreReportedOnlyWhilePolling()
{
    VirtualAdapter a(layout(kLayout));
    PacketReader r(a);
    bringUp(a, r);
    r.run(100);
    // Input 3 is bit 3 of the first data byte (08) and input 9 is bit 1 of the second (02). Pot 1
    // takes the high digit beside pot 0, so 12 and 7 make C7, and overload 6 is bit 6 (40). Both
    // inputs change before the adapter runs, so module 5 sends one packet for the two.
    a.setInput(5, 3, true);
    a.setInput(5, 9, true);
    a.setPot(160, 1, 12, 0);
    a.setOverload(130, 6, true);
    QStringList changed = r.run(100);
    changed.sort();   // in poll order, which goes round
    QCOMPARE(changed, (QStringList{"75 05 08 02 41 00 00 0B", "75 82 40 00 41 00 00 0B", "76 A0 C7 00 01 41 00 0B"}));
    QCOMPARE(r.run(200), QStringList{});   // nothing changed, nothing sent
    // F0 stops polling. The input change made meanwhile is not lost: it is reported once F8 starts
    // polling again.
    a.hostWrite(bytes("F0"));
    a.setInput(5, 3, false);
    QCOMPARE(r.run(200), QStringList{});
    QVERIFY(!a.polling());
    a.hostWrite(bytes("F8"));
    QCOMPARE(forModule(r.run(100), 0x70, 5), QStringList{"75 05 00 02 41 00 00 0B"});
}

// What a server that sleeps between events asks: when is something due?
void TestSimAdapter::nextDueFollowsWhatIsDue()
{
    VirtualAdapter a(layout(R"(
[module 5]
kind = UNI
input0 = toggle 1000
[module 20]
kind = UNI out
[faults]
fault = 60000 drop 20
)"));
    a.useManualClock();
    // Nothing asked for: only the layout's fault.
    const int64_t fault = a.nextDueUs();
    QVERIFY2(fault > 59990000 && fault <= 60000000, qPrintable(QString::number(fault)));
    PacketReader r(a);
    bringUp(a, r);
    r.run(600);   // every module has reported once, nothing is pending
    const int64_t now = a.nowMs();
    // With now at 1250 the next flip is at (1 + 1) * 1000 = 2000. nowMs() drops the part below a
    // millisecond, so the true distance can be up to a millisecond shorter than edge - now: above
    // 749000 and at most 750000 us in this example.
    const int64_t edge = (now / 1000 + 1) * 1000;   // the toggle's next flip
    const int64_t toEdge = a.nextDueUs();   // the clock runs in us, nowMs() in ms
    QVERIFY2(toEdge > (edge - now - 1) * 1000 && toEdge <= (edge - now) * 1000, qPrintable(QString::number(toEdge)));
    a.advance(edge - now);
    // The flip waits for its poll: the server looks again soon, not at once.
    const int64_t soon = a.nextDueUs();
    // A result of 0 would make a caller that sleeps by this value spin, and a long one would delay
    // the report of the flip.
    QVERIFY2(soon > 0 && soon <= 5000, qPrintable(QString::number(soon)));
    QCOMPARE(forModule(r.run(50), 0x70, 5).size(), 1);
    a.unplug();
    // -1 means that nothing is due; once unplugged, even the layout's fault, still most of a
    // minute away, does not count.
    QCOMPARE(a.nextDueUs(), int64_t(-1));
}

void TestSimAdapter::moduleFramesChangeModuleState_data()
{
    QTest::addColumn<int>("addr");
    QTest::addColumn<QString>("frameHex");
    QTest::addColumn<QString>("state");
    // A frame is lead byte, address, command, payload and checksum. The bytes after the lead must
    // sum to 0 modulo 256: 05 + 9A + 0F + 00 + 52 is 0x100. Outputs go low byte first, so 0F 00
    // means 000f and 00 81 in the next row means 8100.
    QTest::newRow("outputs") << 5 << "E5 05 9A 0F 00 52" << "out 000f";
    QTest::newRow("outputs high byte") << 7 << hex(frame({7, 0x9A, 0x00, 0x81})) << "out 8100";
    QTest::newRow("checksum 00") << 5 << "E5 05 9A 61 00 00" << "out 0061";   // the bytes already sum to 0
    // One byte holds port and value: 0x31 is 32 + 16 + 1, value 1 on port 8 + 1, and 0x41 is 64 +
    // 1, value 2 on port 1.
    QTest::newRow("flicker port 9 FL 33") << 5 << hex(frame({5, 0xA1, 0x31})) << "out 0000 fl 9:1";
    QTest::newRow("flicker port 1 FL 55") << 5 << hex(frame({5, 0xA1, 0x41})) << "out 0000 fl 1:2";
    QTest::newRow("Scom code") << 5 << "E5 05 AA 02 07 48" << "out 0000 sc 2:7";
    // Channel, direction and speed share one byte: 0x3F is channel 1, direction 1, speed 15, and
    // 0xE4 in the next row is 7, 0 and 4. The byte after it is param.
    QTest::newRow("regulator") << 130 << "E5 82 92 3F 00 AD" << "out 0000 reg 1:15/1/0";
    QTest::newRow("regulator channel 7") << 130 << hex(frame({130, 0x92, 0xE4, 20})) << "out 0000 reg 7:4/0/20";
    // The frame is well formed, so it is counted and draws no error, but the regulator's state
    // does not change.
    QTest::newRow("outputs to a regulator") << 130 << hex(frame({130, 0x9A, 0xFF, 0xFF})) << "out 0000";
    QTest::newRow("restore request when healthy") << 5 << "E3 05 40 BB" << "out 0000";
}

void TestSimAdapter::moduleFramesChangeModuleState()
{
    QFETCH(int, addr);
    QFETCH(QString, frameHex);
    QFETCH(QString, state);
    VirtualAdapter a(layout(kLayout));
    PacketReader r(a);
    bringUp(a, r);
    r.run(100);
    a.hostWrite(bytes(frameHex.toLatin1().constData()));
    const QStringList after = r.run(20);
    QCOMPARE(moduleState(*a.module(addr)), state);
    // The configuration messages of bringUp do not count as module frames, so this one frame makes
    // exactly 1.
    QCOMPARE(a.module(addr)->framesReceived, 1u);
    QCOMPARE(ofKind(after, 0xC0), QStringList{});
}

void TestSimAdapter::badFramesGetAnErrorAndChangeNothing_data()
{
    QTest::addColumn<QString>("frameHex");
    QTest::addColumn<QStringList>("errors");
    // 0x53 is one more than the checksum that brings the sum to 0. The reply names the frame's
    // address and then the error, 0x91 or 145.
    QTest::newRow("bad checksum") << "E5 05 9A 0F 00 53" << QStringList{"C0 05 91 00 00 00 00 0B"};
    // Command 0x99 claims one payload byte, the frame carries two.
    QTest::newRow("length disagrees") << hex(frame({5, 0x99, 0x0F, 0x00})) << QStringList{"C0 05 6C 00 00 00 00 0B"};
    // 05 + FB is already 0x100, so the checksum holds and the length is what is wrong: there is no
    // command byte.
    QTest::newRow("too short") << "E2 05 FB" << QStringList{"C0 05 6C 00 00 00 00 0B"};
    QTest::newRow("no module there") << hex(frame({9, 0x9A, 0x0F, 0x00}))
                                     << QStringList{"C0 09 65 00 00 00 00 0B", "C0 09 66 00 00 00 00 0B"};
}

void TestSimAdapter::badFramesGetAnErrorAndChangeNothing()
{
    QFETCH(QString, frameHex);
    QFETCH(QStringList, errors);
    VirtualAdapter a(layout(kLayout));
    PacketReader r(a);
    bringUp(a, r);
    r.run(100);
    a.hostWrite(bytes(frameHex.toLatin1().constData()));
    QCOMPARE(ofKind(r.run(50), 0xC0), errors);
    QCOMPARE(a.module(5)->outputs, uint16_t(0));
    QCOMPARE(a.module(5)->framesReceived, 0u);
    // The adapter goes on: the next good frame arrives.
    a.hostWrite(bytes("E5 05 9A 0F 00 52"));
    r.run(20);
    QCOMPARE(a.module(5)->outputs, uint16_t(0x000F));
}

void TestSimAdapter::commandRateFollowsBusSpeed()
{
    VirtualAdapter a(layout(kLayout));
    PacketReader r(a);
    bringUp(a, r);
    auto rateNow = [&]() {
        a.hostWrite(bytes("C9 15"));
        const QStringList replies = ofKind(r.run(20), 0xF0);
        // The rate is the two bytes after 15, high byte first, so 00 BF would be 191. Anything but
        // exactly one reply gives -1, which fails the checks below.
        return replies.size() == 1 ? replies[0].mid(9, 5).remove(QLatin1Char(' ')).toInt(nullptr, 16) : -1;
    };
    r.run(1500);
    const int slow = rateNow();
    a.hostWrite(bytes("C9 04"));
    // Waiting more than a second lets the count forget the exchanges made at the old speed.
    r.run(1500);
    const int fast = rateNow();
    // Counted from the exchanges on the bus: three times the speed, about three times the commands.
    QVERIFY2(slow > 100, qPrintable(QString::number(slow)));
    QVERIFY2(fast > 2.8 * slow && fast < 3.2 * slow, qPrintable(QStringLiteral("%1 %2").arg(slow).arg(fast)));
    // Time has passed since the count was last asked for, so the live figure may differ by 2
    // percent plus 1: by 11 for a rate of 500.
    QVERIFY(std::abs(a.commandRate() - fast) <= fast / 50 + 1);
    // Nothing on the bus, nothing counted.
    a.hostWrite(bytes("F0"));
    r.run(1100);
    QCOMPARE(rateNow(), 0);
}

void TestSimAdapter::resendAndRefreshCycles()
{
    VirtualAdapter a(layout(kLayout));
    PacketReader r(a);
    bringUp(a, r);
    r.run(100);
    a.hostWrite(bytes("C9 05"));
    // C9 05 makes the four modules report once more although nothing changed; the silence after it
    // shows that the request is not repeated.
    QCOMPARE(ofKind(r.run(20), 0x70).size(), 4);
    QCOMPARE(r.run(300), QStringList{});
    // With refresh cycles, unchanged data comes again every few poll rounds.
    a.hostWrite(bytes("CA 1F 02"));
    const QStringList refreshed = forModule(r.run(300), 0x70, 5);
    QVERIFY2(refreshed.size() > 10, qPrintable(QString::number(refreshed.size())));
    QCOMPARE(refreshed.first(), QStringLiteral("75 05 00 00 41 00 00 0B"));
    QCOMPARE(a.fbCycles(), uint8_t(2));
}

void TestSimAdapter::switchedOffModuleIsNotPolled()
{
    VirtualAdapter a(layout(kLayout));
    PacketReader r(a);
    a.openLink();
    a.hostWrite(bytes("E8"));
    r.run(600);
    // The byte after the type is the setting: 00 for module 5, 01 for module 7. Modules 130 and
    // 160 get no D7 after the D1 00. So module 7 alone sends data, although the scan covered all
    // four.
    a.hostWrite(bytes("D1 00 D7 05 40 00 00 00 40 00 D7 07 52 01 00 00 40 00 F8"));
    const QStringList got = r.run(200);
    QCOMPARE(got, QStringList{"73 07 41 00 00 00 00 0B"});
    QVERIFY(a.module(5)->configured);
    QCOMPARE(a.module(5)->setting, uint8_t(0));
    // cfg begins after the setting byte, so 00 00 40 00 puts 0x40 at index 2.
    QCOMPARE(a.module(7)->cfg[2], uint8_t(0x40));
}

void TestSimAdapter::closingNoticeEndsPollingAndScan()
{
    VirtualAdapter a(layout(kLayout));
    PacketReader r(a);
    bringUp(a, r);
    r.run(100);
    a.hostWrite(bytes("D8"));
    a.setInput(5, 3, true);
    QCOMPARE(r.run(200), QStringList{});
    QVERIFY(!a.polling());

    // A scan cut short by the notice reports no end.
    a.hostWrite(bytes("E8"));
    // Five milliseconds are too few for the scan to finish. The packets received so far are kept,
    // so an end sent before the notice would be noticed as well.
    const QStringList begun = r.run(5);
    QVERIFY(a.scanning());
    a.hostWrite(bytes("D8"));
    QVERIFY(!a.scanning());
    QCOMPARE(ofKind(begun + r.run(1000), 0xB0), QStringList{});
}

void TestSimAdapter::memoryReadAndWrite()
{
    VirtualAdapter a(layout(kLayout));
    PacketReader r(a);
    a.openLink();
    // CC 0A writes a byte and gets no reply, CB 0B reads one back, both with the address high byte
    // first. The write to FFFF, the top of the 16-bit range, must not reach 0000, which was never
    // written and reads 0.
    a.hostWrite(bytes("CC 0A 12 34 56 CC 0A FF FF 01 CB 0B 12 34 CB 0B FF FF CB 0B 00 00"));
    QCOMPARE(r.run(20), (QStringList{"F0 00 0B 12 34 56 00 0B", "F0 00 0B FF FF 01 00 0B", "F0 00 0B 00 00 00 00 0B"}));
    QCOMPARE(a.memory(0x1234), uint8_t(0x56));
}

void TestSimAdapter::byteStreamArrivesInPieces()
{
    zkssim::Layout l = layout(R"(
[adapter]
seed = 7
[module 5]
kind = UNI
input0 = toggle 3
input1 = toggle 5
)");
    QVERIFY(l.splitRandom);
    VirtualAdapter a(l);
    // The fixed seed makes the cuts repeatable, so a failure can be reproduced.
    a.setSplitRandom(true, 7);
    PacketReader r(a);
    // bringUp also configures modules 7, 130 and 160, which this layout lacks; that brings no
    // packets, and what follows comes from module 5 alone.
    bringUp(a, r);
    const QStringList got = r.run(2000);
    QVERIFY(got.size() > 300);
    bool partial = false;
    // A queue length that is not a multiple of 8 proves that a packet was cut, such as 12 bytes
    // for one and a half. Without such a cut the packet checks below would show nothing about
    // joining the pieces.
    for (int q : r.queuedSeen)
        partial |= q % 8 != 0;
    QVERIFY2(partial, "every read saw whole packets only");
    // Cut anywhere, the stream still holds whole packets in order.
    for (const QString &p : got) {
        QVERIFY2(p.endsWith(QLatin1String("0B")), qPrintable(p));
        QVERIFY2(p.startsWith(QLatin1String("75 05")), qPrintable(p));
    }
}

void TestSimAdapter::dropOutAndRestore()
{
    VirtualAdapter a(layout(kLayout));
    PacketReader r(a);
    bringUp(a, r);
    a.hostWrite(bytes("E5 05 9A 0F 00 52"));
    a.hostWrite(bytes("E5 05 AA 02 07 48"));
    r.run(100);
    QCOMPARE(a.module(5)->outputs, uint16_t(0x000F));

    QVERIFY(a.execute(QStringLiteral("drop 5")));
    QCOMPARE(moduleState(*a.module(5)), QStringLiteral("out 0000"));   // a module that drops out loses its outputs
    QCOMPARE(ofKind(r.run(200), 0xC0), QStringList{"C0 05 8D 00 00 00 00 0B"});
    QCOMPARE(ofKind(r.run(200), 0xC0), QStringList{});                 // reported once

    QVERIFY(a.execute(QStringLiteral("return 5")));
    QCOMPARE(forModule(r.run(100), 0xC0, 5), QStringList{"C0 05 8E 00 00 00 00 0B"});
    // The resend shows the status the module came back with: 01 in place of 41. 0x01 & 0xFA is 0,
    // so statusOk fails.
    a.hostWrite(bytes("C9 05"));
    const QStringList bad = forModule(r.run(20), 0x70, 5);
    QCOMPARE(bad, QStringList{"75 05 00 00 01 00 00 0B"});
    QVERIFY(!statusOk(bad[0], 4));
    // Still bad until the restore request comes.
    QCOMPARE(forModule(r.run(300), 0x70, 5), QStringList{});
    a.hostWrite(bytes("E3 05 40 BB"));
    QCOMPARE(forModule(r.run(50), 0x70, 5), QStringList{"75 05 00 00 41 00 00 0B"});
    QCOMPARE(a.module(5)->health, Module::Healthy);
}

void TestSimAdapter::linkAndUnplug()
{
    QString error;
    auto sim = zkssim::Simulation::create(QString(), &error);
    QVERIFY2(sim, qPrintable(error));
    zks::LinkProvider *p = sim->provider();
    QStringList serials;
    QCOMPARE(p->listSerials(serials), uint32_t(zks::LinkOk));
    QCOMPARE(serials, QStringList{"ZKS03001"});

    std::unique_ptr<zks::Link> link, second, other;
    QCOMPARE(p->open(QStringLiteral("ZKS03002"), other), uint32_t(zks::LinkDeviceNotFound));
    QCOMPARE(p->open(QStringLiteral("ZKS03001"), link), uint32_t(zks::LinkOk));
    QCOMPARE(p->open(QStringLiteral("ZKS03001"), second), uint32_t(zks::LinkDeviceNotOpened));
    sim->adapter().useManualClock();
    const uint8_t req[] = {0xC9, 0x01};
    uint32_t n = 0, queued = 0;
    QCOMPARE(link->write(req, 2, n), uint32_t(zks::LinkOk));
    QCOMPARE(n, 2u);
    sim->adapter().advance(40);
    QCOMPARE(link->queueStatus(queued), uint32_t(zks::LinkOk));
    QCOMPARE(queued, 8u);

    QVERIFY(sim->adapter().execute(QStringLiteral("unplug")));
    QCOMPARE(link->queueStatus(queued), uint32_t(zks::LinkIoError));
    QCOMPARE(link->write(req, 2, n), uint32_t(zks::LinkIoError));
    serials.clear();
    p->listSerials(serials);
    QCOMPARE(serials, QStringList{});
    // The device is now gone rather than busy, so the answer changes from not opened to not found,
    // although the old link object still exists.
    QCOMPARE(p->open(QStringLiteral("ZKS03001"), second), uint32_t(zks::LinkDeviceNotFound));

    // Plugged in again: listed and opened anew; the old handle stays dead.
    sim->adapter().plug();
    p->listSerials(serials);
    QCOMPARE(serials, QStringList{"ZKS03001"});
    QCOMPARE(link->queueStatus(queued), uint32_t(zks::LinkIoError));
    QCOMPARE(p->open(QStringLiteral("ZKS03001"), second), uint32_t(zks::LinkOk));
    QCOMPARE(second->queueStatus(queued), uint32_t(zks::LinkOk));
    QCOMPARE(queued, 0u);
    QCOMPARE(second->close(), uint32_t(zks::LinkOk));
    // The first close frees the serial for the open that follows; closing the same handle again
    // reports it as invalid.
    QCOMPARE(second->close(), uint32_t(zks::LinkInvalidHandle));

    // A handle that outlives its simulation fails instead of crashing.
    QCOMPARE(p->open(QStringLiteral("ZKS03001"), other), uint32_t(zks::LinkOk));
    sim.reset();
    QCOMPARE(other->queueStatus(queued), uint32_t(zks::LinkIoError));
}

// A loopback plug: inputs follow outputs, late by their delay, and fall
// with them when the output module drops out; the console wires the same.
void TestSimAdapter::wiredInputsFollowOutputs()
{
    VirtualAdapter a(layout(R"(
[adapter]
split = whole
[module 5]
kind = UNI
input0 = wire 7:2
input1 = wire 7:3 40
input9 = chatter 10
[module 7]
kind = UNI out
)"));
    a.useManualClock();
    PacketReader r(a);
    a.openLink();
    a.hostWrite(bytes("C9 01 E8"));
    r.run(600);
    // No D1 or D7 was sent here: after a scan, F8 alone is enough for module 5 to be polled.
    a.hostWrite(bytes("F8"));
    r.run(100);
    const auto inputs = [&] { return a.inputsNow(5) & 0x000F; };
    QCOMPARE(a.module(5)->data(a.nowMs()).size(), 2);
    // 0x0C turns on outputs 2 and 3, which are wired to inputs 0 and 1. At 30 ms only input 0 has
    // followed; the 40 ms delay of input 1 has passed when the next check comes at 70 ms.
    a.hostWrite(frame({7, 0x9A, 0x0C, 0x00}));
    r.run(10);
    QCOMPARE(a.module(7)->outputs, uint16_t(0x000C));
    QString status;
    QVERIFY(a.execute(QStringLiteral("status"), &status));
    QVERIFY2(status.contains(QLatin1String("UNI     type 0x40 fw 0x00 ok in")), qPrintable(status));
    // Input 0 at once, input 1 40 ms later; each change is reported by a data packet.
    QStringList seen = forModule(r.run(20), 0x70, 5);
    // The comparison stops after the first data byte, because the chatter on input 9 keeps
    // changing the second.
    QVERIFY2(!seen.isEmpty() && seen.last().startsWith(QLatin1String("75 05 01")), qPrintable(seen.join(QLatin1Char('|'))));
    seen = forModule(r.run(40), 0x70, 5);
    QVERIFY2(!seen.isEmpty() && seen.last().startsWith(QLatin1String("75 05 03")), qPrintable(seen.join(QLatin1Char('|'))));
    // Chatter: input 9 flips every 10 ms, so every 10 ms brings news.
    QVERIFY(forModule(r.run(100), 0x70, 5).size() >= 8);
    // An output that goes off takes its input along, the slow one late.
    a.hostWrite(frame({7, 0x9A, 0x04, 0x00}));
    r.run(30);
    // 0x04 drops output 3 and keeps output 2. At 30 ms the delayed input 1 still stands; at 70 ms
    // it has fallen and 0x1 is left.
    QCOMPARE(a.inputsNow(5) & 0x3, 0x3);
    r.run(40);
    QCOMPARE(a.inputsNow(5) & 0x3, 0x1);
    a.hostWrite(frame({7, 0x9A, 0x0F, 0x00}));
    r.run(60);
    QCOMPARE(a.inputsNow(5) & 0x3, 0x3);
    // A module that drops out loses its outputs: what was wired to them falls.
    a.dropModule(7);
    r.run(60);
    QCOMPARE(a.inputsNow(5) & 0x3, 0x0);
    // Rewired on the console: input 2 follows output 0 of module 7 (now off).
    QString reply;
    QVERIFY(a.execute(QStringLiteral("wire 5 2 7:0"), &reply));
    QCOMPARE(inputs(), 0);
    // Holding the input by command replaces its wire, so it reads 1 although output 0 is off.
    QVERIFY(a.execute(QStringLiteral("input 5 2 1"), &reply));
    QCOMPARE(inputs(), 0x4);
    // Long ago is forgotten; the trail stays short.
    for (int i = 0; i < 40; ++i) {
        // Module 7 is still dropped from above, so the first return is the one that matters; the
        // result of the later ones is ignored.
        a.execute(QStringLiteral("return 7"));
        a.hostWrite(frame({7, 0x9A, uint8_t(i & 1 ? 0x0C : 0x00), 0x00}));
        r.run(1000);
    }
    QVERIFY2(a.module(7)->outputTrail.size() <= 12, qPrintable(QString::number(a.module(7)->outputTrail.size())));
}

void TestSimAdapter::commandsReportTheirErrors_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reply");
    QTest::newRow("unknown") << "explode" << false << "unknown command \"explode\"; type \"help\"";
    QTest::newRow("empty") << "   " << false << "empty command; type \"help\"";
    QTest::newRow("missing address") << "drop" << false << "usage: drop ADDR";
    QTest::newRow("address out of range") << "drop 192" << false << "module address \"192\" is not 1..191";
    QTest::newRow("no module") << "drop 9" << false << "no module at address 9";
    QTest::newRow("not dropped") << "return 5" << false << "module 5 has not dropped out";
    QTest::newRow("input on output module") << "input 7 0 1" << false << "module 7 has no inputs";
    QTest::newRow("bad firmware") << "firmware 0.9" << false << "firmware \"0.9\" is not X.Y.Z with each part 0..255";
    QTest::newRow("error packet") << "error 145 5" << true << "error 145 sent for address 5";
    QTest::newRow("hex address") << "input 0x05 3 1" << true << "input 3 of module 5 held at 1";
    QTest::newRow("wire") << "wire 5 3 7:15 250" << true << "input 3 of module 5 follows output 7:15 after 250 ms";
    // A module may be wired to its own output, and a missing delay means 0 ms.
    QTest::newRow("wire without delay") << "wire 5 0 5:0" << true << "input 0 of module 5 follows output 5:0 after 0 ms";
    QTest::newRow("wire from a module without outputs") << "wire 5 0 160:1" << false << "no module with outputs at address 160";
    QTest::newRow("wire an output module") << "wire 7 0 5:1" << false << "module 7 has no inputs";
    // A target that cannot be read gets the usage text with the ranges; too few words, as in the
    // next row, get the shorter text.
    QTest::newRow("wire bad target") << "wire 5 0 7-1" << false << "usage: wire ADDR PORT(0..15) MODULE:OUTPUT(0..15) [DELAY_MS(0..10000)]";
    QTest::newRow("wire too few") << "wire 5 0" << false << "usage: wire ADDR PORT MODULE:OUTPUT [DELAY_MS]";
    QTest::newRow("chatter") << "chatter 5 12 30" << true << "input 12 of module 5 chatters every 30 ms";
    QTest::newRow("chatter 0 ms") << "chatter 5 12 0" << false << "usage: chatter ADDR PORT(0..15) MS(1..86400000)";
}

void TestSimAdapter::commandsReportTheirErrors()
{
    QFETCH(QString, command);
    QFETCH(bool, ok);
    QFETCH(QString, reply);
    VirtualAdapter a(layout(kLayout));
    a.useManualClock();
    QString got;
    QCOMPARE(a.execute(command, &got), ok);
    QCOMPARE(got, reply);
    // Whether the command worked or was refused, the adapter must still answer status and list its
    // modules, here the POT at 160.
    QVERIFY(a.execute(QStringLiteral("status"), &got));
    QVERIFY2(got.contains(QLatin1String("160 POT")), qPrintable(got));
}

QTEST_GUILESS_MAIN(TestSimAdapter)
#include "tst_sim_adapter.moc"
