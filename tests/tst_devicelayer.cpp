// The device access layer over scripted adapters, and the serial link over a
// pseudo-terminal, opened by its path the way a real port is.
#include "driver/links/NetworkLink.h"
#include "driver/links/ScriptedLink.h"
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"
#include "tests/support/Pty.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

using namespace zks;

namespace {

// Remembers the serial text every open was given.
class RecordingProvider : public LinkProvider {
public:
    // The test compares the whole list, so a second open, or none at all, fails as surely as a
    // wrong text.
    QStringList asked;
    uint32_t listSerials(QStringList &) override { return LinkOk; }
    uint32_t open(const QString &serial, std::unique_ptr<Link> &) override
    {
        // Recorded before refusing, and the link argument stays untouched, so every open through
        // this provider takes the layer's failure path.
        asked << serial;
        return LinkDeviceNotFound;
    }
};


} // namespace

// The layer under test keeps its state in globals: the buffers, DeviceStatus, RxQueueBytes,
// DeviceCount, SerialText, DeviceHandle and ErrorReportEnabled. A call typically returns a status
// or a byte count and leaves the rest there, so the tests check both. init() therefore has to
// bring the layer back to a known state before each test. The scripted adapter serves the exact
// failure cases; the pseudo-terminal and TCP tests replace the provider to exercise real
// descriptors.
class TestDeviceLayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanupTestCase();

    void serialIsCopiedIntoTheBuffer_data();
    void serialIsCopiedIntoTheBuffer();
    void errorBoxTexts_data();
    void errorBoxTexts();
    void boxesOffStaySilent();
    void listingAdapters();
    void failedListingKeepsOldValues();
    void writeAndReadUseTheBuffers();
    void countsBeyondTheBuffersAreRefused();
    void closeKeepsTheHandle();
    void failedOpenKeepsTheOpenLink();

    void serialLinkOverPseudoTerminal();
    void serialLinkNoticesTheFarEndGoing_data();
    void serialLinkNoticesTheFarEndGoing();
    void serialLinkHoldsAtMostItsLimit();
    void networkLinkHoldsAtMostItsLimit();
    void serialLinkPathThatIsNotThere();
    void lowLatencyWhereNoSerialDriverHasIt_data();
    void lowLatencyWhereNoSerialDriverHasIt();

private:
    // The texts given to the error box handler since init(), in order. Comparing the whole list
    // also proves that no further box came.
    QStringList boxes_;
    // Registered with the layer by address, so this object must outlive its use there;
    // cleanupTestCase() takes it out of the list.
    ScriptedProvider scripted_;
    ScriptedDevice dev_;
};

// Qt Test runs this before every test function and every data row, so the eight rows of
// errorBoxTexts each get a fresh adapter.
void TestDeviceLayer::init()
{
    // Several tests end with the device still open, so the layer is reset first and dev_ is
    // overwritten only after that.
    resetDeviceLayer();
    boxes_.clear();
    // Assigned in place: scripted failures and recorded traffic of the last test go, while the
    // address held in scripted_.devices stays right.
    dev_ = ScriptedDevice();
    scripted_.devices = {&dev_};
    setLinkProviders({&scripted_});
    setErrorBoxHandler([this](const QString &text) { boxes_ << text; });
}

// Runs once after the last test. The box handler holds this object and the provider list holds the
// address of its member, so both are replaced before the object goes.
void TestDeviceLayer::cleanupTestCase()
{
    resetDeviceLayer();
    setErrorBoxHandler({});
    setLinkProviders({serialLinkProvider()});
}

void TestDeviceLayer::serialIsCopiedIntoTheBuffer_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("passed");
    // 60 characters, so left(49) ends four full repeats plus nine letters in, at an I.
    const QString sixty = QStringLiteral("ABCDEFGHIJ").repeated(6);
    QTest::newRow("default") << "ZKS03001" << "ZKS03001";
    QTest::newRow("60 characters are cut to 49") << sixty << sixty.left(49);
    QTest::newRow("exactly 49") << sixty.left(49) << sixty.left(49);
    QTest::newRow("empty is still passed") << "" << "";
    // 56 characters, longer than the 49 at which a plain serial number is cut; a shortened path
    // would name another port or none.
    const QString longPath = QStringLiteral("/dev/serial/by-id/usb-ZKS_ZKS-USB_v3_ZKS03001-if00-port0");
    QTest::newRow("a device path is passed whole") << longPath << longPath;
}

void TestDeviceLayer::serialIsCopiedIntoTheBuffer()
{
    QFETCH(QString, serial);
    QFETCH(QString, passed);
    RecordingProvider rec;
    setLinkProviders({&rec});
    // Filled with a visible character first, so that the check of the terminator below cannot pass
    // on a zero left from earlier.
    std::memset(SerialBuffer, 'x', sizeof SerialBuffer);
    QCOMPARE(Open_USB_Device_By_Serial_Number(serial), uint32_t(LinkDeviceNotFound));
    QCOMPARE(rec.asked, QStringList{passed});
    // The buffer is cut for paths too, though the provider gets them whole: n is 8 for ZKS03001, 0
    // for the empty text, and 49 for both the 60 characters and the 56 character path.
    const qsizetype n = std::min<qsizetype>(serial.size(), 49);
    QCOMPARE(QByteArray(SerialBuffer, int(n)), serial.left(49).toLatin1());
    QCOMPARE(SerialBuffer[n], '\0');
    // The failure is reported like any other.
    QCOMPARE(boxes_, QStringList{QStringLiteral("Open_USB_Device_By_Serial_Number - Device Not Found....")});
}

void TestDeviceLayer::errorBoxTexts_data()
{
    QTest::addColumn<uint>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1u << "FT_Close - Invalid Handle...";
    QTest::newRow("2") << 2u << "FT_Close - Device Not Found....";
    QTest::newRow("3") << 3u << "FT_Close - Device Not Opened...";
    QTest::newRow("4") << 4u << "FT_Close - General IO Error...";
    QTest::newRow("5") << 5u << "FT_Close - Insufficient Resources...";
    QTest::newRow("6") << 6u << "FT_Close - Invalid Parameter ...";
    // A status without a text still raises a box. The expected list then holds one empty string,
    // which is not the same as an empty list.
    QTest::newRow("7 shows an empty box") << 7u << "";
    QTest::newRow("255 too") << 255u << "";
}

void TestDeviceLayer::errorBoxTexts()
{
    QFETCH(uint, status);
    QFETCH(QString, text);
    QCOMPARE(Open_USB_Device_By_Serial_Number(QStringLiteral("ZKS03001")), 0u);
    // The scripted status has to come back from CloseDevice() unchanged, also for 7 and 255, which
    // have no text of their own.
    dev_.failNext(ScriptedDevice::Close, status);
    QCOMPARE(CloseDevice(), uint32_t(status));
    QCOMPARE(boxes_, QStringList{text});
    QCOMPARE(DeviceErrorText(QStringLiteral("FT_Close"), status), text);
    // Status 0 shows nothing.
    boxes_.clear();
    // Called directly, because success must stay silent even while boxes are switched on.
    ReportDeviceError(QStringLiteral("FT_Close"), 0);
    QVERIFY(boxes_.isEmpty());
}

void TestDeviceLayer::boxesOffStaySilent()
{
    // Switching the boxes off hides only the message: the three calls below must still return
    // their failure status.
    ErrorReportEnabled = false;
    QCOMPARE(Open_USB_Device_By_Serial_Number(QStringLiteral("nobody")), uint32_t(LinkDeviceNotFound));
    QCOMPARE(GetDeviceQueueStatus(), uint32_t(LinkInvalidHandle)); // nothing open
    // One adapter is scripted, so only index 0 exists.
    QCOMPARE(GetFTDeviceSerialNo(5), uint32_t(LinkDeviceNotFound));
    QVERIFY(boxes_.isEmpty());
    // The same queue check that was silent above now raises exactly one box, so it was the switch
    // that made the difference.
    ErrorReportEnabled = true;
    QCOMPARE(GetDeviceQueueStatus(), uint32_t(LinkInvalidHandle));
    QCOMPARE(boxes_, QStringList{QStringLiteral("FT_GetQueueStatus - Invalid Handle...")});
}

void TestDeviceLayer::listingAdapters()
{
    ScriptedDevice second;
    second.serial = QStringLiteral("X").repeated(60);
    ScriptedDevice unplugged;
    unplugged.attached = false;
    // The unplugged adapter stands in the middle on purpose. Indexes count attached adapters only,
    // so index 1 must give the third entry of this list, not the second.
    scripted_.devices = {&dev_, &unplugged, &second};

    QCOMPARE(GetFTDeviceCount(), 0u);
    // The return value is the status; the number of adapters, two of three here, is left in
    // DeviceCount.
    QCOMPARE(DeviceCount, 2);
    QCOMPARE(GetFTDeviceSerialNo(0), 0u);
    QCOMPARE(SerialText, QStringLiteral("ZKS03001"));
    QCOMPARE(GetFTDeviceSerialNo(1), 0u);
    QCOMPARE(SerialText, QStringLiteral("X").repeated(49));
    // 60 characters are cut to 49, at indexes 0 to 48, which leaves index 49 for the terminator.
    QCOMPARE(SerialBuffer[49], '\0');

    // An index that does not exist: failure, box, SerialText as it was.
    QCOMPARE(GetFTDeviceSerialNo(2), uint32_t(LinkDeviceNotFound));
    QCOMPARE(SerialText, QStringLiteral("X").repeated(49));
    QCOMPARE(boxes_, QStringList{QStringLiteral("GetFTDeviceSerialNo - Device Not Found....")});
}

void TestDeviceLayer::failedListingKeepsOldValues()
{
    // Good values go into DeviceCount and SerialText first; without them the checks after the
    // failures would have nothing old to find.
    QCOMPARE(GetFTDeviceCount(), 0u);
    QCOMPARE(GetFTDeviceSerialNo(0), 0u);
    // Two failures in a row, one for each call below: reading a serial number lists the adapters
    // again and can fail in the same way.
    dev_.failNext(ScriptedDevice::List, LinkIoError, 2);
    QCOMPARE(GetFTDeviceCount(), uint32_t(LinkIoError));
    QCOMPARE(DeviceCount, 1);
    QCOMPARE(GetFTDeviceSerialNo(0), uint32_t(LinkIoError));
    QCOMPARE(SerialText, QStringLiteral("ZKS03001"));
    QCOMPARE(boxes_, QStringList({QStringLiteral("GetFTDeviceCount - General IO Error..."),
                                  QStringLiteral("GetFTDeviceSerialNo - General IO Error...")}));
}

void TestDeviceLayer::writeAndReadUseTheBuffers()
{
    QCOMPARE(Open_USB_Device_By_Serial_Number(QStringLiteral("ZKS03001")), 0u);
    QVERIFY(dev_.isOpen);
    // The read time-out comes first, then the write time-out, in milliseconds; swapped arguments
    // would show in the two checks below.
    QCOMPARE(SetDeviceTimeouts(20, 200), 0u);
    QCOMPARE(dev_.readTimeoutMs, 20u);
    QCOMPARE(dev_.writeTimeoutMs, 200u);
    QCOMPARE(PurgeDeviceTx(), 0u);
    QCOMPARE(dev_.purges, 1);

    OutBuffer[0] = 0xC9;
    OutBuffer[1] = 0x01;
    // WriteDevice() takes its bytes from the start of OutBuffer and returns how many were written.
    // The status is found in DeviceStatus.
    QCOMPARE(WriteDevice(2), 2u);
    QCOMPARE(WriteDevice(0), 0u); // still reaches the device
    // The write of no bytes is the empty second entry; a layer that dropped it early would leave
    // one entry.
    QCOMPARE(dev_.writtenHex(), QStringList({QStringLiteral("C9 01"), QString()}));
    QCOMPARE(DeviceStatus, 0u);

    // One whole packet of eight bytes and the first byte of another. The queue therefore counts 9,
    // and 1 after eight are read.
    dev_.feedHex("01 00 09 14 00 00 00 0B 42");
    QCOMPARE(GetDeviceQueueStatus(), 0u);
    QCOMPARE(RxQueueBytes, 9u);
    QCOMPARE(ReadDevice(8), 8u);
    QCOMPARE(toHex(QByteArray(reinterpret_cast<const char *>(InBuffer), 8)), QStringLiteral("01 00 09 14 00 00 00 0B"));
    // RxQueueBytes is as old as the last queue check, so it is asked for again after the read.
    QCOMPARE(GetDeviceQueueStatus(), 0u);
    QCOMPARE(RxQueueBytes, 1u);

    // A failed write returns 0, the same as a write of nothing; only DeviceStatus tells the two
    // apart.
    dev_.failNext(ScriptedDevice::Write, LinkIoError);
    QCOMPARE(WriteDevice(1), 0u);
    QCOMPARE(DeviceStatus, uint32_t(LinkIoError));
    QCOMPARE(boxes_, QStringList{QStringLiteral("FT_Write - General IO Error...")});
}

void TestDeviceLayer::countsBeyondTheBuffersAreRefused()
{
    QCOMPARE(Open_USB_Device_By_Serial_Number(QStringLiteral("ZKS03001")), 0u);
    // 100 bytes more than the buffer holds are waiting, so the read is refused for its count and
    // not for want of data.
    dev_.feed(QByteArray(UsbBufferSize + 100, 'a'));
    QCOMPARE(ReadDevice(UsbBufferSize + 1), 0u);
    QCOMPARE(DeviceStatus, uint32_t(LinkInvalidParameter));
    QCOMPARE(WriteDevice(UsbBufferSize + 1), 0u);
    QCOMPARE(DeviceStatus, uint32_t(LinkInvalidParameter));
    // The refusal comes before the device is reached: nothing was recorded there, not even a
    // shortened write.
    QVERIFY(dev_.writes.isEmpty());
    QCOMPARE(boxes_, QStringList({QStringLiteral("FT_Read - Invalid Parameter ..."),
                                  QStringLiteral("FT_Write - Invalid Parameter ...")}));
    QCOMPARE(ReadDevice(UsbBufferSize), UsbBufferSize); // the whole buffer is fine
}

void TestDeviceLayer::closeKeepsTheHandle()
{
    QCOMPARE(Open_USB_Device_By_Serial_Number(QStringLiteral("ZKS03001")), 0u);
    Link *handle = DeviceHandle;
    QCOMPARE(CloseDevice(), 0u);
    // A handle that is set does not mean an open device. After a close it still points at the
    // link, so callers must go by the status of a call.
    QCOMPARE(DeviceHandle, handle);
    QVERIFY(!dev_.isOpen);
    // Calls on the closed handle fail with the link's own status.
    QCOMPARE(WriteDevice(1), 0u);
    QCOMPARE(DeviceStatus, uint32_t(LinkInvalidHandle));
}

void TestDeviceLayer::failedOpenKeepsTheOpenLink()
{
    QCOMPARE(Open_USB_Device_By_Serial_Number(QStringLiteral("ZKS03001")), 0u);
    Link *handle = DeviceHandle;
    // The first open has already succeeded, so this failure hits only the second one.
    dev_.failNext(ScriptedDevice::Open, LinkDeviceNotOpened);
    QCOMPARE(Open_USB_Device_By_Serial_Number(QStringLiteral("ZKS03001")), uint32_t(LinkDeviceNotOpened));
    // DeviceHandle is replaced only when an open succeeds; a failed attempt must not cost the
    // caller the link it had.
    QCOMPARE(DeviceHandle, handle);
    QCOMPARE(boxes_, QStringList{QStringLiteral("Open_USB_Device_By_Serial_Number - Device Not Opened...")});
}

void TestDeviceLayer::serialLinkOverPseudoTerminal()
{
    Pty pty;
    if (!pty.ok())
        QSKIP("no pseudo-terminals on this machine");
    setLinkProviders({serialLinkProvider()});
    QCOMPARE(Open_USB_Device_By_Serial_Number(pty.slavePath()), 0u);
    // The 20 ms read time-out is what ends the short read further down, which asks for 12 bytes
    // when only 8 are there.
    QCOMPARE(SetDeviceTimeouts(20, 200), 0u);
    QCOMPARE(PurgeDeviceTx(), 0u);

    // Host to adapter.
    OutBuffer[0] = 0xE8;
    // The four bytes include 0x00 and 0xFF: code that treats them as text would stop at the zero.
    OutBuffer[1] = 0x0B;
    OutBuffer[2] = 0x00;
    OutBuffer[3] = 0xFF;
    QCOMPARE(WriteDevice(4), 4u);
    QCOMPARE(DeviceStatus, 0u);
    QCOMPARE(pty.receive(4), QByteArray::fromHex("E80B00FF"));

    // Adapter to host: nothing yet, then 16 raw bytes (CR, LF, 0x03 and 0xFF
    // stay as they are).
    QCOMPARE(GetDeviceQueueStatus(), 0u);
    QCOMPARE(RxQueueBytes, 0u);
    // The two literals join into 16 bytes, two packets of eight. A terminal left in its usual mode
    // could turn CR into LF, take 0x03 as an interrupt or swallow 0x11 as flow control.
    const QByteArray packets = QByteArray::fromHex("0D0A031100FF000B" "7A0100FFFF00000B");
    QVERIFY(pty.send(packets));
    // The bytes arrive in their own time, so the check is repeated for up to 5 s. The status call
    // is part of the condition because it is what refreshes RxQueueBytes.
    QTRY_VERIFY_WITH_TIMEOUT(GetDeviceQueueStatus() == 0 && RxQueueBytes == 16, 5000);
    QCOMPARE(ReadDevice(8), 8u);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(InBuffer), 8), packets.left(8));
    QCOMPARE(GetDeviceQueueStatus(), 0u);
    QCOMPARE(RxQueueBytes, 8u);
    // Asking for more than there is: what there is, after the read time-out.
    QCOMPARE(ReadDevice(12), 8u);
    // A read that runs into its time-out is no error: the count is short and the status stays 0.
    QCOMPARE(DeviceStatus, 0u);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(InBuffer), 8), packets.mid(8));

    QCOMPARE(CloseDevice(), 0u);
    // The handle outlives the first close, so the second one reaches a closed link and fails; its
    // box is the only one of the whole test.
    QCOMPARE(CloseDevice(), uint32_t(LinkInvalidHandle));
    QVERIFY(boxes_.size() == 1 && boxes_[0] == QStringLiteral("FT_Close - Invalid Handle..."));
}

// The port itself tells that the adapter went (a hang-up), not its path: a
// link to the port that is removed or left dangling changes nothing.
void TestDeviceLayer::serialLinkNoticesTheFarEndGoing_data()
{
    // The two flags separate the causes: only closeFarEnd decides whether the calls fail, with or
    // without removeLink.
    QTest::addColumn<bool>("removeLink");
    QTest::addColumn<bool>("closeFarEnd");
    QTest::newRow("far end closed") << false << true;
    QTest::newRow("far end closed, link removed too") << true << true;
    QTest::newRow("only the link removed: still working") << true << false;
}

void TestDeviceLayer::serialLinkNoticesTheFarEndGoing()
{
    QFETCH(bool, removeLink);
    QFETCH(bool, closeFarEnd);
    Pty pty;
    if (!pty.ok())
        QSKIP("no pseudo-terminals on this machine");
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("zks-adapter"));
    // The port is opened through a symbolic link, so that the name can vanish while the descriptor
    // stays open.
    QVERIFY(QFile::link(pty.slavePath(), link));
    setLinkProviders({serialLinkProvider()});
    QCOMPARE(Open_USB_Device_By_Serial_Number(link), 0u);
    QCOMPARE(SetDeviceTimeouts(20, 200), 0u);
    QCOMPARE(GetDeviceQueueStatus(), 0u);
    if (removeLink)
        QVERIFY(QFile::remove(link));
    if (!closeFarEnd) {
        // With only the name gone, one packet in and one byte out prove that both directions still
        // work.
        QVERIFY(pty.send(QByteArray::fromHex("7A0100FFFF00000B")));
        QTRY_VERIFY_WITH_TIMEOUT(GetDeviceQueueStatus() == 0 && RxQueueBytes == 8, 5000);
        QCOMPARE(ReadDevice(8), 8u);
        QCOMPARE(DeviceStatus, 0u);
        QCOMPARE(WriteDevice(1), 1u);
        QCOMPARE(DeviceStatus, 0u);
        QCOMPARE(pty.receive(1).size(), 1);
        QVERIFY(boxes_.isEmpty());
        QCOMPARE(CloseDevice(), 0u);
        return;
    }
    // Closing the master side is a hang-up for the slave side, which is the end the link has open.
    pty.closeMaster();
    ErrorReportEnabled = false; // as the engine does around its queue check
    // The hang-up may be noticed a little later, so early checks may still succeed. However many
    // are made, none may raise a box while reporting is off.
    QTRY_COMPARE_WITH_TIMEOUT(GetDeviceQueueStatus(), uint32_t(LinkIoError), 5000);
    QVERIFY(boxes_.isEmpty());
    ErrorReportEnabled = true;
    QCOMPARE(WriteDevice(1), 0u);
    QCOMPARE(DeviceStatus, uint32_t(LinkIoError));
    // Both a dead port and a quiet one give 0 bytes; the I/O error status is what marks this one
    // as dead.
    QCOMPARE(ReadDevice(1), 0u);
    QCOMPARE(DeviceStatus, uint32_t(LinkIoError));
    QCOMPARE(CloseDevice(), 0u);
}

// A device that sends faster than the host reads: the link keeps at most its
// limit and then stops reading; once the host reads again every byte comes, in order.
void TestDeviceLayer::serialLinkHoldsAtMostItsLimit()
{
    Pty pty;
    if (!pty.ok())
        QSKIP("no pseudo-terminals on this machine");
    setLinkProviders({serialLinkProvider()});
    QCOMPARE(Open_USB_Device_By_Serial_Number(pty.slavePath()), 0u);
    QCOMPARE(SetDeviceTimeouts(20, 200), 0u);
    const int fd = pty.masterFd();
    // Without O_NONBLOCK the write in offer() would block once the link stops reading, and this
    // same thread, which has to do the reading, would hang.
    QVERIFY(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0);
    QByteArray sent;
    // 1 MiB in packets of eight, each numbered with its low byte first: packet 0x1234 starts 75 34
    // 12 00. A lost, doubled or swapped packet therefore shows in the final comparison. The
    // numbers run to 0x1FFFF, hence three bytes.
    for (uint32_t i = 0; sent.size() < 1 << 20; ++i) {
        const char p[8] = {0x75, char(i), char(i >> 8), char(i >> 16), 0x41, 0, 0, 0x0B};
        sent.append(p, 8);
    }
    qsizetype offered = 0;
    // Sends until the terminal takes no more and keeps its place in offered, so the next call goes
    // on with the first byte not yet taken.
    auto offer = [&] {
        while (offered < sent.size()) {
            const ssize_t n = ::write(fd, sent.constData() + offered, size_t(std::min<qsizetype>(4096, sent.size() - offered)));
            if (n <= 0)
                return;
            offered += n;
        }
    };
    QByteArray got;
    uint32_t most = 0;
    bool filled = false;
    // Bounds the loop if bytes go missing; the size check after it then fails instead of the test
    // running on for ever.
    QDeadlineTimer deadline(120000);
    while (got.size() < sent.size() && !deadline.hasExpired()) {
        offer();
        QCOMPARE(GetDeviceQueueStatus(), 0u);
        most = std::max(most, RxQueueBytes);
        // First the host reads nothing until the link is full, then a tick's worth at a time.
        filled = filled || RxQueueBytes >= LinkReceiveLimit || offered == sent.size();
        // filled stays true once set, so the host falls behind only at the start; later rounds
        // skip the read only when nothing waits.
        if (!filled || RxQueueBytes == 0)
            continue;
        // 2040 bytes are 255 packets of eight. Never more than RxQueueBytes is asked for, so no
        // read has to wait for its time-out.
        const uint32_t want = std::min<uint32_t>(RxQueueBytes, 2040);
        QCOMPARE(ReadDevice(want), want);
        got.append(reinterpret_cast<const char *>(InBuffer), int(want));
    }
    // Equal, not merely below: this also proves that the link did fill up, without which the limit
    // would not have been tested.
    QCOMPARE(most, LinkReceiveLimit);
    QCOMPARE(got.size(), sent.size());
    QVERIFY(got == sent);
    QCOMPARE(CloseDevice(), 0u);
}

// A network adapter that sends faster than the host reads: the link holds a
// bounded amount and leaves the rest to TCP, so the server keeps most of it.
void TestDeviceLayer::networkLinkHoldsAtMostItsLimit()
{
    QTcpServer server;
    // No port is given, so the system picks a free one; serverPort() below puts it into the
    // address to open.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    setLinkProviders({networkLinkProvider()});
    QCOMPARE(Open_USB_Device_By_Serial_Number(QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort())), 0u);
    // A connection that is already queued is looked for first, since waiting for a new one could
    // then use up the 5 s in vain.
    QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(5000));
    QTcpSocket *device = server.nextPendingConnection();
    QVERIFY(device);
    const qint64 flood = qint64(64) << 20;
    QByteArray packets;
    // 8192 packets make 64 KiB, so the loop below queues this block 1024 times to reach 64 MiB.
    // The socket buffers it all in this process, and bytesToWrite() counts what the system has not
    // yet taken.
    for (int i = 0; i < 8192; ++i) {
        const char p[8] = {0x75, char(i), char(i >> 8), 0, 0x41, 0, 0, 0x0B};
        packets.append(p, 8);
    }
    for (qint64 n = 0; n < flood; n += packets.size())
        device->write(packets);
    // Time enough for the host to take all of it, were it unbounded.
    for (int i = 0; i < 1000 && device->bytesToWrite() > 0; ++i) {
        device->waitForBytesWritten(5);
        QCoreApplication::processEvents();
        QCOMPARE(GetDeviceQueueStatus(), 0u);
        // Checked in each round, as a queue that passed the limit for a moment only would be
        // missed at the end.
        QVERIFY(RxQueueBytes <= LinkReceiveLimit);
    }
    // More than 32 MiB must still wait on the sending side. The margin is wide because the
    // system's own socket buffers take a share that differs between machines.
    QVERIFY2(device->bytesToWrite() > flood / 2, qPrintable(QString::number(device->bytesToWrite())));
    QCOMPARE(CloseDevice(), 0u);
}

void TestDeviceLayer::serialLinkPathThatIsNotThere()
{
    setLinkProviders({serialLinkProvider()});
    // A missing path and an unknown serial number both count as not found, while the plain file
    // below exists and gives not opened.
    QCOMPARE(Open_USB_Device_By_Serial_Number(QStringLiteral("/dev/zks-nothing-here")), uint32_t(LinkDeviceNotFound));
    QCOMPARE(Open_USB_Device_By_Serial_Number(QStringLiteral("ZKS-NO-SUCH-SERIAL-0")), uint32_t(LinkDeviceNotFound));
    // A file that is no terminal cannot be opened as a port.
    QTemporaryFile plain;
    QVERIFY(plain.open());
    QCOMPARE(Open_USB_Device_By_Serial_Number(plain.fileName()), uint32_t(LinkDeviceNotOpened));
    // One box for each of the three failed opens.
    QCOMPARE(boxes_.size(), 3);
    QVERIFY(!isDevicePath(QStringLiteral("ZKS03001")));
    QVERIFY(isDevicePath(QStringLiteral("/dev/ttyUSB0")));
}

void TestDeviceLayer::lowLatencyWhereNoSerialDriverHasIt_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("pseudo-terminal") << "pty";
    QTest::newRow("not a terminal") << "/dev/null";
    QTest::newRow("no descriptor") << "";
}

void TestDeviceLayer::lowLatencyWhereNoSerialDriverHasIt()
{
    // Asked of a port whose driver has no such flag: refused, and the port
    // is left as it was (a real USB adapter is not at hand here).
    QFETCH(QString, what);
    Pty pty;
    QVERIFY(pty.ok());
    // Stays -1 in the row without a descriptor, so the request also meets one that is not valid.
    int fd = -1;
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    if (what == QLatin1String("pty"))
        fd = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
    else if (!what.isEmpty())
        fd = ::open(QFile::encodeName(what).constData(), O_RDWR);
    // Opening must have worked in the rows that name something, or the refusal below would only
    // show a bad descriptor.
    QVERIFY(what.isEmpty() || fd >= 0);
    QVERIFY(!zks::requestLowLatency(fd));
    if (what == QLatin1String("pty")) {
        // Bytes written after the refused request still reach the other end, which shows the port
        // left usable.
        QCOMPARE(::write(fd, "ok", 2), ssize_t(2));
        QCOMPARE(pty.receive(2), QByteArray("ok"));
    }
    if (fd >= 0)
        ::close(fd);
}

QTEST_GUILESS_MAIN(TestDeviceLayer)
#include "tst_devicelayer.moc"
