// Module frames, the checksum, the adapter commands and their traffic lines.
#include "tests/support/EngineFixture.h"

#include "driver/usbdevice.h"

#include <QTest>

using zkstest::EngineFixture;

// Checks the exact bytes that the engine writes to a recording device, and the log lines that go
// with them. A test brings the engine to a state with openWith, runWith or a bare Open, makes its
// calls, then compares f->device.writtenHex() and f->logs with expected text. SendFrame is tried
// with good and with refused message lengths, the adapter commands in three engine states, and one
// test sends a frame from inside a log handler. The comparisons cover the whole record, so an
// extra write fails as surely as a missing one.
class TestFrames : public zkstest::EngineTest {
    Q_OBJECT

private Q_SLOTS:
    void frame_data()
    {
        // The wire form is 0xE0 plus the count of bytes that follow, then the message, then the
        // checksum. In these rows the low three bits of the second message byte go out as the
        // message size minus 2: three bytes turn A0 into A1, six turn A8 into AC. For 05 9A 0F 00
        // the sum is 0xAE, so the checksum is 0x100 - 0xAE = 0x52.
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("wire");
        QTest::newRow("outputs of module 5") << zks::fromHex("05 9A 0F 00") << "E5 05 9A 0F 00 52";
        QTest::newRow("restore request") << zks::fromHex("05 40") << "E3 05 40 BB";
        QTest::newRow("flicker port 9 mode 1") << zks::fromHex("03 A0 31") << "E4 03 A1 31 2B";
        QTest::newRow("regulator 130") << zks::fromHex("82 90 3F 00") << "E5 82 92 3F 00 AD";
        QTest::newRow("sum already 0") << zks::fromHex("10 9A 56 00") << "E5 10 9A 56 00 00";
        QTest::newRow("six bytes") << zks::fromHex("07 A8 01 02 03 04") << "E7 07 AC 01 02 03 04 43";
    }
    void frame()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, wire);
        f->openWith({});
        f->zks->LogDataOutWriting = true;
        QVERIFY(f->zks->SendFrame(reinterpret_cast<const uint8_t *>(message.constData()), uint8_t(message.size())));
        QCOMPARE(f->device.writtenHex(), QStringList{wire});
        QCOMPARE(f->logs, QStringList{QStringLiteral("Data out: ") + wire});

        // The bytes after the first add up to 0 modulo 256.
        const QByteArray w = f->device.writes.value(0);
        // The cast back to uint8_t does the modulo 256. The loop starts at 1 because the checksum
        // does not cover the first byte.
        uint8_t sum = 0;
        for (int i = 1; i < w.size(); ++i)
            sum = uint8_t(sum + uint8_t(w[i]));
        QCOMPARE(int(sum), 0);
    }

    void frameWithoutLog()
    {
        f->openWith({});
        const uint8_t msg[4] = {5, 0x9A, 0x0F, 0x00};
        QVERIFY(f->zks->SendFrame(msg, 4));
        QCOMPARE(f->device.writtenHex(), QStringList{"E5 05 9A 0F 00 52"});
        QVERIFY(f->logs.isEmpty());
    }

    void lengthsThatCannotBeFramed_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("0") << 0;
        QTest::newRow("1") << 1;
        // Seven bytes and a checksum make 8, which no longer fits the three count bits and would
        // turn the first byte into 0xE8.
        QTest::newRow("7 would read as a scan start") << 7;
        QTest::newRow("255") << 255;
    }
    void lengthsThatCannotBeFramed()
    {
        QFETCH(int, n);
        f->openWith({});
        // Sized for the largest row, so that even a SendFrame that accepted 255 would read inside
        // the array.
        uint8_t msg[255] = {5, 0x9A};
        QVERIFY(!f->zks->SendFrame(msg, uint8_t(n)));
        QVERIFY(!f->zks->SendFrame(nullptr, 4));
        QVERIFY(f->device.writes.isEmpty());
    }

    // Commands in the three states: scanning (device open, Opened false),
    // open, running.
    void commands_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QStringList>("logs");
        const QStringList none;
        QTest::newRow("RequestFbData scanning") << "scanning" << "fb" << none << none;
        QTest::newRow("RequestFbData open") << "open" << "fb" << none << none;
        QTest::newRow("RequestFbData running") << "running" << "fb" << QStringList{"C9 05"} << QStringList{"Data out: C9 05"};
        QTest::newRow("RequestCmdRate open") << "open" << "rate" << none << none;
        QTest::newRow("RequestCmdRate running") << "running" << "rate" << QStringList{"C9 15"} << QStringList{"Data out: C9 15"};
        QTest::newRow("SendFbCycles scanning") << "scanning" << "cycles" << none << none;
        // The last byte is ten times the value that commands() gives to SetFbRefresh: 5 * 10 = 50
        // = 0x32.
        QTest::newRow("SendFbCycles open") << "open" << "cycles" << QStringList{"CA 1F 32"}
                                           << QStringList{"Cycles FB Data: (50) CA 1F 32"};
        QTest::newRow("XRamRead scanning") << "scanning" << "xrd" << none << none;
        // The address goes out high byte first, 0x1234 as 12 34.
        QTest::newRow("XRamRead open") << "open" << "xrd" << QStringList{"CB 0B 12 34"}
                                       << QStringList{"Data out XRAM Rd): CB 0B 12 34"};
        QTest::newRow("XRamRead running") << "running" << "xrd" << QStringList{"CB 0B 12 34"}
                                          << QStringList{"Data out XRAM Rd): CB 0B 12 34"};
        QTest::newRow("XRamWrite scanning") << "scanning" << "xwr" << none << none;
        QTest::newRow("XRamWrite open") << "open" << "xwr" << QStringList{"CC 0A AB CD 07"}
                                        << QStringList{"Data out XRAM Rd): CC 0A AB CD 07"};
    }
    void commands()
    {
        QFETCH(QString, state);
        QFETCH(QString, command);
        QFETCH(QStringList, writes);
        QFETCH(QStringList, logs);
        if (state == "scanning") {
            // Open alone leaves the engine scanning. clearRecords then drops what the opening
            // itself recorded, so that the comparison sees just the command.
            f->zks->Open(f->zks->UsbSerial);
            f->clearRecords();
        } else if (state == "open") {
            f->openWith({{5, 0x40}});
        } else {
            f->runWith({{5, 0x40}});
        }
        f->zks->SetFbRefresh(5);
        f->zks->LogDataOutWriting = true;
        // The command column must match one of these spellings, so a new command needs a branch
        // here as well as its rows.
        if (command == "fb")
            f->zks->RequestFbData();
        else if (command == "rate")
            f->zks->RequestCmdRate();
        else if (command == "cycles")
            f->zks->SendFbCycles();
        else if (command == "xrd")
            f->zks->XRamRead(0x1234);
        else if (command == "xwr")
            f->zks->XRamWrite(0xABCD, 7);
        QCOMPARE(f->device.writtenHex(), writes);
        QCOMPARE(f->logs, logs);
    }

    void trafficLinesFollowTheSwitch()
    {
        f->openWith({{5, 0x40}});
        // 25 * 10 = 250 gives the FA below. LogDataOutWriting is not turned on in this test, so
        // XRamRead sends its bytes without a log line.
        f->zks->SetFbRefresh(25);
        f->zks->XRamRead(1);
        f->zks->SendFbCycles(); // its line is written whatever the switch
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(f->device.writtenHex(), (QStringList{"CB 0B 00 01", "CA 1F FA"}));
        QCOMPARE(f->logs, QStringList{"Cycles FB Data: (250) CA 1F FA"});
    }

    // A handler of OnLog that sends a frame of its own while a message is
    // being logged must not change the message that goes out after it.
    void reentrantLogHandlerKeepsTheMessage()
    {
        f->openWith({{5, 0x40}});
        REVUvev *z = f->zks.get();
        z->LogDataOutWriting = true;
        bool inner = false;
        z->OnLog = [&](REVUvev *, const QString &) {
            // SendFrame logs too while the switch is on, so without this flag the handler would
            // call itself without end.
            if (inner)
                return;
            inner = true;
            const uint8_t other[2] = {9, 0x40};
            z->SendFrame(other, 2);
        };
        z->XRamWrite(0xABCD, 7);
        // The nested frame comes first because XRamWrite logs before it writes. Its five bytes
        // must therefore be kept where the SendFrame inside the handler cannot overwrite them.
        QCOMPARE(f->device.writtenHex(), (QStringList{"E3 09 40 B7", "CC 0A AB CD 07"}));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included after
// it because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFrames)
#include "tst_frames.moc"
