// Listing adapters, opening one (completed by the scan), closing it, and the
// refusals of both.
#include "tests/support/EngineFixture.h"

#include "driver/usbdevice.h"

#include <QDir>
#include <QTest>

using zkstest::EngineFixture;

// The base class supplies the fixture f. Its trace keeps callbacks and log lines in one list, so
// comparing it checks their order as well; the scripted device records what was written to it.
class TestOpenClose : public zkstest::EngineTest {
    Q_OBJECT

private Q_SLOTS:
    // With data-out logging on, the two written packets are logged before the line that names the
    // adapter: the scan has been sent by the time the opening is logged.
    void openSequence_data()
    {
        QTest::addColumn<bool>("dataOut");
        QTest::addColumn<QStringList>("trace");
        QTest::newRow("quiet") << false
                               << QStringList{"BeforeOpen", "log Otevření zařízení: ZKS03001", "log Driver v0.11.0.0"};
        QTest::newRow("data out") << true
                                  << QStringList{"BeforeOpen", "log Data out: C9 01", "log Data out: E8",
                                                 "log Otevření zařízení: ZKS03001", "log Driver v0.11.0.0"};
    }
    void openSequence()
    {
        QFETCH(bool, dataOut);
        QFETCH(QStringList, trace);
        REVUvev &z = *f->zks;
        z.LogDataOutWriting = dataOut;
        // Set beforehand so that the check further down proves Open() clears it.
        z.PacketError = true;
        z.Open(z.UsbSerial);
        QCOMPARE(f->trace, trace);
        // The same bytes in both rows: logging must not change what goes out.
        QCOMPARE(f->device.writtenHex(), (QStringList{"C9 01", "E8"}));
        QCOMPARE(f->device.readTimeoutMs, 20u);
        QCOMPARE(f->device.writeTimeoutMs, 200u);
        QCOMPARE(f->device.purges, 1);
        QVERIFY(f->device.isOpen);
        // Open() only begins the opening. The device is open and the scan is running, but Opened
        // stays false until the scan has ended.
        QVERIFY(!z.Opened);
        QVERIFY(z.Scanning);
        QVERIFY(!z.PacketError);
        QVERIFY(z.BusTimer->isActive());
        QVERIFY(ErrorReportEnabled);
        // The name is made from the date of the engine's clock, as year_month_day.
        QCOMPARE(z.LogFileName, QDir(z.LogDir).filePath("2007_03_21.log"));
        QVERIFY(QFile::exists(z.LogFileName));
        QVERIFY(f->errorBoxes.isEmpty());
    }

    // Opened follows the scan's closing packet and not the passing of time: one tick without data
    // changes nothing, the tick after the packet completes the opening.
    void openCompletesOnTheScanEnd()
    {
        REVUvev &z = *f->zks;
        z.Open(z.UsbSerial);
        f->tick(); // nothing reported yet
        QVERIFY(!z.Opened);
        QVERIFY(!f->trace.contains("AfterOpen"));
        f->feed(EngineFixture::packet(0xB0, 0));
        f->tick();
        QVERIFY(z.Opened);
        QVERIFY(!z.Scanning);
        // Once, although Open() and two ticks have run: the callback belongs to the completion
        // alone.
        QCOMPARE(f->trace.count("AfterOpen"), 1);
    }

    // Nothing may be left half done: no timer, no scan, no write. BeforeOpen still comes first,
    // since it is called before the serial is looked up.
    void unknownSerial()
    {
        REVUvev &z = *f->zks;
        z.Open(QStringLiteral("NOSUCH01"));
        QCOMPARE(f->trace, (QStringList{"BeforeOpen",
                                        "log Adaptér NOSUCH01 nenalezen: žádný připojený port nehlásí toto sériové číslo",
                                        "OnError 2 255"}));
        QVERIFY(f->errorBoxes.isEmpty());
        QVERIFY(!ErrorReportEnabled); // stays off until a later success
        QVERIFY(!z.BusTimer->isActive());
        QVERIFY(!z.Scanning);
        QVERIFY(f->device.writes.isEmpty());
        QVERIFY(!f->device.isOpen);
    }

    void unpluggedAdapter()
    {
        // The serial is right but the device is not attached; the caller gets the same error 2 as
        // for an unknown serial.
        f->device.attached = false;
        f->zks->Open(f->zks->UsbSerial);
        QCOMPARE(f->errors, (QList<QPair<int, int>>{{2, 255}}));
        QVERIFY(f->errorBoxes.isEmpty());
        QVERIFY(!f->zks->BusTimer->isActive());
    }

    void openRefusedWhenOpenOrRunning_data()
    {
        QTest::addColumn<bool>("run");
        QTest::newRow("open") << false;
        QTest::newRow("running") << true;
    }
    void openRefusedWhenOpenOrRunning()
    {
        QFETCH(bool, run);
        if (run)
            f->runWith({{5, 0x40}});
        else
            f->openWith({{5, 0x40}});
        REVUvev &z = *f->zks;
        // The clock moves on to the next day, or the new log file name could not be told from the
        // old one.
        z.Clock = [] { return QDateTime(QDate(2007, 3, 22), QTime(0, 0, 1)); };
        z.Open(z.UsbSerial);
        // The error is the whole trace: a refused call does not even reach BeforeOpen.
        QCOMPARE(f->trace, QStringList{"OnError 1 255"});
        QVERIFY(f->device.writes.isEmpty());
        // The refusal leaves the session as it was, with its modules and, in the second row, still
        // running.
        QVERIFY(z.Opened);
        QCOMPARE(z.Running, run);
        QVERIFY(z.IsModuleActive(5));
        // The file name is computed even for a refused call.
        QCOMPARE(z.LogFileName, QDir(z.LogDir).filePath("2007_03_22.log"));
    }

    // During a scan Opened is still false, so a second Open() is not refused: it goes through the
    // whole start again and sends the same two packets.
    void secondOpenWhileScanning()
    {
        REVUvev &z = *f->zks;
        z.Open(z.UsbSerial);
        f->clearRecords();
        z.Open(z.UsbSerial);
        QCOMPARE(f->trace.value(0), QStringLiteral("BeforeOpen"));
        QVERIFY(f->errors.isEmpty());
        QCOMPARE(f->device.writtenHex(), (QStringList{"C9 01", "E8"}));

        f->clearRecords();
        // Now the device itself refuses. BeforeOpen has been called by then, and the log line
        // carries the device layer's reason before error 2 follows.
        f->device.failNext(zks::ScriptedDevice::Open, zks::LinkDeviceNotOpened);
        z.Open(z.UsbSerial);
        QCOMPARE(f->trace, (QStringList{"BeforeOpen", "log Zařízení ZKS03001 nelze otevřít - Device Not Opened...",
                                        "OnError 2 255"}));
        QVERIFY(f->errorBoxes.isEmpty());
    }

    void openResetsOnlyTheScanFields()
    {
        f->openWith({{5, 0x40}, {130, 0x31}});
        REVUvev &z = *f->zks;
        // Closed first, because Open() on an open adapter is refused and would reset nothing.
        z.Close();
        // Marks of two kinds: settings on module 5 that have to survive, and scan results on
        // entries 0 and 192, which the reset must not touch.
        z.Modules[5].Cfg1 = 3;
        z.Modules[5].Outputs.Bits = 0x00F0;
        z.Modules[0].RawType = 0x40;
        z.Modules[0].TypeCode = 0x40;
        z.Modules[192].RawType = 0x40;
        z.Modules[192].FwVersion = "AA";
        z.Open(z.UsbSerial);
        // No module has reported yet, so the count is 0 and the entries below show the bare reset.
        QCOMPARE(int(z.ModuleCount), 0);
        for (int a : {5, 130}) {
            const TModule &m = z.Modules[a];
            QCOMPARE(int(m.RawType), 0);
            QCOMPARE(int(m.TypeCode), 0);
            QCOMPARE(int(m.CfgNum), 0);
            QVERIFY(!m.Found);
            QVERIFY(m.FwVersion.isEmpty());
        }
        QCOMPARE(int(z.Modules[5].Cfg1), 3);
        QCOMPARE(z.Modules[5].Outputs.Bits, uint16_t(0x00F0));
        // Entries 0 and 192 keep even their scan fields: the reset goes over the module addresses,
        // not over the whole array.
        QCOMPARE(int(z.Modules[0].TypeCode), 0x40);
        QCOMPARE(z.Modules[192].FwVersion, QStringLiteral("AA"));
    }

    void normalClose_data()
    {
        QTest::addColumn<bool>("dataOut");
        QTest::addColumn<QStringList>("trace");
        const QString closed = QStringLiteral("log ***** Uzavření zařízení *****");
        const QString line = QStringLiteral("log -----------------------------");
        QTest::newRow("quiet") << false << QStringList{"BeforeClose", closed, line, "AfterClose"};
        QTest::newRow("data out") << true << QStringList{"BeforeClose", "log Data out: D8", closed, line, "AfterClose"};
    }
    void normalClose()
    {
        QFETCH(bool, dataOut);
        QFETCH(QStringList, trace);
        f->openWith({{5, 0x40}});
        REVUvev &z = *f->zks;
        // Switched on only after the opening, so that the trace holds nothing but the packet sent
        // by Close().
        z.LogDataOutWriting = dataOut;
        z.Close();
        QCOMPARE(f->trace, trace);
        // The close packet D8 is the only write, and it has to go out while the device is still
        // open.
        QCOMPARE(f->device.writtenHex(), QStringList{"D8"});
        QVERIFY(!f->device.isOpen);
        QVERIFY(!z.Opened);
        QVERIFY(!z.BusTimer->isActive());
        QCOMPARE(QStringLiteral("-----------------------------").size(), 29);
    }

    void faultClose_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("running") << "running";
        QTest::newRow("scanning") << "scanning";
        QTest::newRow("closed") << "closed";
    }
    // Close() is proper only when open and not running. In the other three states it reports error
    // 11, logs the fault line and calls neither BeforeClose nor AfterClose.
    void faultClose()
    {
        QFETCH(QString, state);
        REVUvev &z = *f->zks;
        if (state == "running") {
            f->runWith({{5, 0x40}});
        } else if (state == "scanning") {
            z.Open(z.UsbSerial);
            f->clearRecords();
        }
        const bool wasOpen = f->device.isOpen;
        z.Close();
        QCOMPARE(f->trace, (QStringList{"OnError 11 255", "log ***** Uzavření zařízení - porucha*****",
                                        "log -----------------------------"}));
        // No D8 is sent, and the device stays as it was: still open after running or scanning.
        QVERIFY(f->device.writes.isEmpty());
        QCOMPARE(f->device.isOpen, wasOpen);
        QVERIFY(!z.Opened);
        // The timer stops and Opened is false, yet Running and Scanning keep their values. The
        // next test shows what follows from that mix.
        QVERIFY(!z.BusTimer->isActive());
        QCOMPARE(z.Running, state == "running");
        QCOMPARE(z.Scanning, state == "scanning");
    }

    // After the fault Running is true while Opened is false, and no call leads out of it: Stop()
    // does nothing, Start() gives error 21 and Open() error 1, the last because of Running alone.
    void afterAFaultCloseWhileRunning()
    {
        f->runWith({{5, 0x40}});
        REVUvev &z = *f->zks;
        z.Close();
        f->clearRecords();
        z.Stop(); // needs Opened: nothing at all
        QVERIFY(f->trace.isEmpty());
        QVERIFY(f->device.writes.isEmpty());
        QVERIFY(z.Running);
        z.Start();
        z.Open(z.UsbSerial);
        QCOMPARE(f->trace, (QStringList{"OnError 21 255", "OnError 1 255"}));
        QVERIFY(f->device.writes.isEmpty());
    }

    void enumeration()
    {
        zks::ScriptedDevice second;
        second.serial = QStringLiteral("ZKS03002");
        // The provider keeps the address of a local object, so it is taken out of the list again
        // before the function ends.
        f->provider.devices << &second;
        REVUvev &z = *f->zks;
        QCOMPARE(z.GetDeviceCount(), 2);
        QCOMPARE(z.GetDeviceSerial(0), QStringLiteral("ZKS03001"));
        QCOMPARE(z.GetDeviceSerial(1), QStringLiteral("ZKS03002"));
        // Beyond the list: the text of the previous successful call.
        QCOMPARE(z.GetDeviceSerial(5), QStringLiteral("ZKS03002"));
        // A negative index is treated like one beyond the end.
        QCOMPARE(z.GetDeviceSerial(-1), QStringLiteral("ZKS03002"));
        // A failed count keeps the last good one.
        f->device.failNext(zks::ScriptedDevice::List, zks::LinkIoError);
        // The failure holds for one listing only: this count falls back to 2, while the next one
        // reads the devices again and finds 1.
        QCOMPARE(z.GetDeviceCount(), 2);
        second.attached = false;
        QCOMPARE(z.GetDeviceCount(), 1);
        f->provider.devices.removeAll(&second);
    }
};

QTEST_GUILESS_MAIN(TestOpenClose)
#include "tst_openclose.moc"
