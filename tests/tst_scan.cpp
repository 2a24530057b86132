// Bus scan handling: module reports, the scan end with its count, adapter
// replies, errors and bad packets while the scan runs.
#include "tests/support/EngineFixture.h"

#include <QTest>

using zkstest::EngineFixture;

// Checks how the engine handles eight-byte packets between Open and the end of the bus scan. A
// test opens the port, feeds raw bytes to the scripted device and runs ticks by hand; one tick
// takes the whole packets that are waiting. A good end packet sets Opened and calls AfterOpen,
// while a bad packet makes the tick end by abandoning the scan. The trace holds log lines and
// callbacks in one list, so it also proves their order.
class TestScan : public zkstest::EngineTest {
    Q_OBJECT

    void openScanning()
    {
        f->zks->Open(f->zks->UsbSerial);
        // Whatever Open itself records is dropped here, so the traces compared below start with
        // what follows it.
        f->clearRecords();
    }

private Q_SLOTS:
    void oneModuleThenScanEnd_data()
    {
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("trace");
        const QString found = QStringLiteral("log Nalezen modul - adresa: 5 - ZKS-UNI FW: 1A");
        const QString ended = QStringLiteral("log Ukončeno hledání modulů");
        // Byte 1 of the end packet is the adapter's own count. One module is reported in both
        // rows, so 01 agrees and 02 does not; on a mismatch ModuleCount falls to 0, although the
        // module stays active and Opened is still set.
        QTest::newRow("count agrees") << zks::fromHex("B0 01 00 00 00 00 00 0B") << 1
                                      << QStringList{found, "AfterOpen", ended, "OnScan"};
        QTest::newRow("count disagrees")
            << zks::fromHex("B0 02 00 00 00 00 00 0B") << 0
            << QStringList{found, "AfterOpen", ended, "log nespravný počet nalezených modulů", "OnScan"};
    }
    void oneModuleThenScanEnd()
    {
        QFETCH(QByteArray, end);
        QFETCH(int, count);
        QFETCH(QStringList, trace);
        openScanning();
        REVUvev &z = *f->zks;
        int countSeenInAfterOpen = -1;
        z.AfterOpen = [&](REVUvev *) {
            countSeenInAfterOpen = z.ModuleCount;
            f->trace << "AfterOpen";
        };
        f->feed("A1 05 40 1A 41 00 00 0B");
        f->feed(end);
        f->tick();
        QCOMPARE(f->trace, trace);
        // AfterOpen runs before the two counts are compared, so it sees 1 even in the row where
        // ModuleCount ends as 0.
        QCOMPARE(countSeenInAfterOpen, 1);
        QCOMPARE(int(z.ModuleCount), count);
        QVERIFY(z.Opened);
        QVERIFY(!z.Scanning);
        QVERIFY(z.ScanDone);
        const TModule &m = z.Modules[5];
        QVERIFY(z.IsModuleActive(5));
        QCOMPARE(int(m.TypeCode), 0x40);
        QCOMPARE(int(m.RawType), 0x40);
        QCOMPARE(int(m.CfgNum), 0);
        QCOMPARE(m.FwVersion, QStringLiteral("1A"));
        QCOMPARE(int(m.Status), 0x41);
        QVERIFY(m.Found);

        // Later ticks only report the tick.
        f->clearRecords();
        f->tick(2);
        QCOMPARE(f->trace, (QStringList{"OnScan", "OnScan"}));
    }

    void moduleReports_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<int>("addr");
        QTest::addColumn<int>("typeCode");
        QTest::addColumn<int>("cfgNum");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("log");
        // The high hex digit of the type byte selects TypeCode and the low digit becomes CfgNum:
        // 0x31 gives 0x30 and 1, 0x1C gives 0x10 and 12. In 0x25 the high digit names no known
        // module, so TypeCode is 0 and the module is not active, but CfgNum is still 5.
        QTest::newRow("type 0x25") << zks::fromHex("A1 07 25 03 40 00 00 0B") << 7 << 0 << 5 << false
                                   << "Nalezen modul - adresa: 7 - Neznamý modul FW: 03";
        QTest::newRow("regulator") << zks::fromHex("A0 82 31 FF 40 01 00 0B") << 130 << 0x30 << 1 << true
                                   << "Nalezen modul - adresa: 130 - ZKS-REG puls FW: FF";
        QTest::newRow("pot") << zks::fromHex("AF A0 1C 0A 40 01 00 0B") << 160 << 0x10 << 12 << true
                             << "Nalezen modul - adresa: 160 - ZKS-POT FW: 0A";
        QTest::newRow("TTL out") << zks::fromHex("A1 BF 72 11 40 01 00 0B") << 191 << 0x70 << 2 << true
                                 << "Nalezen modul - adresa: 191 - ZKS-TTL out FW: 11";
        QTest::newRow("type 0") << zks::fromHex("A1 09 00 11 40 01 00 0B") << 9 << 0 << 0 << false
                                << "Nalezen modul - adresa: 9 -  FW: 11";
        // Address 191 above is active and address 200 is not, although its type is stored and it
        // is counted and logged like the others.
        QTest::newRow("address 200") << zks::fromHex("A1 C8 40 11 40 01 00 0B") << 200 << 0x40 << 0 << false
                                     << "Nalezen modul - adresa: 200 - ZKS-UNI FW: 11";
    }
    void moduleReports()
    {
        QFETCH(QByteArray, packet);
        QFETCH(int, addr);
        QFETCH(int, typeCode);
        QFETCH(int, cfgNum);
        QFETCH(bool, present);
        QFETCH(QString, log);
        openScanning();
        f->feed(packet);
        f->tick();
        REVUvev &z = *f->zks;
        QCOMPARE(int(z.ModuleCount), 1); // counted whatever it is
        QCOMPARE(int(z.Modules[addr].RawType), int(uint8_t(packet[2])));
        QCOMPARE(int(z.Modules[addr].TypeCode), typeCode);
        QCOMPARE(int(z.Modules[addr].CfgNum), cfgNum);
        QCOMPARE(int(z.Modules[addr].Status2), int(uint8_t(packet[5])));
        QCOMPARE(z.IsModuleActive(uint8_t(addr)), present);
        QCOMPARE(f->logs, QStringList{log});
        QVERIFY(z.Scanning);
        QVERIFY(!z.Opened);
    }

    void reportedTwiceCountsTwice()
    {
        openScanning();
        // ModuleCount counts reports, not addresses, so the 2 in the end packet agrees with it.
        // Counting addresses would give a mismatch and reset ModuleCount to 0. The second report
        // overwrites the type and firmware of the first.
        f->feed("A1 05 40 1A 41 00 00 0B A1 05 60 1B 45 00 00 0B B0 02 00 00 00 00 00 0B");
        f->tick();
        QCOMPARE(int(f->zks->ModuleCount), 2);
        QCOMPARE(int(f->zks->Modules[5].TypeCode), 0x60);
        QCOMPARE(f->zks->Modules[5].FwVersion, QStringLiteral("1B"));
    }

    void packetsAfterTheEndInTheSameTick()
    {
        openScanning();
        // The end packet sets Opened, yet the rest of the tick still goes through the scan's
        // handling, so the module behind it is counted and made active.
        f->feed("B0 00 00 00 00 00 00 0B A1 05 40 1A 41 00 00 0B");
        f->tick();
        QVERIFY(f->zks->Opened);
        QCOMPARE(int(f->zks->ModuleCount), 1);
        QVERIFY(f->zks->IsModuleActive(5));
    }

    void firmwareVersion_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("number");
        // The number joins the decimal parts as digits, with minor and release padded to at least
        // two places: 0.9.5 gives 0, 09, 05 and so 905, and 1.2.3 gives 10203.
        QTest::newRow("0.9.20") << zks::fromHex("F0 00 01 00 09 14 00 0B") << "0.9.20" << 920;
        QTest::newRow("0.9.5") << zks::fromHex("F0 00 01 00 09 05 00 0B") << "0.9.5" << 905;
        QTest::newRow("0.9.19") << zks::fromHex("F0 00 01 00 09 13 00 0B") << "0.9.19" << 919;
        QTest::newRow("1.2.3") << zks::fromHex("FF 00 01 01 02 03 00 0B") << "1.2.3" << 10203;
        // Three-digit parts are joined in full. Weights of 10000 and 100 would give 2575755 here
        // instead of 255255255, which still fits a 32-bit int.
        QTest::newRow("255.255.255") << zks::fromHex("F0 00 01 FF FF FF 00 0B") << "255.255.255" << 255255255;
    }
    void firmwareVersion()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QString, version);
        QFETCH(int, number);
        openScanning();
        f->feed(packet);
        f->tick();
        REVUvev &z = *f->zks;
        QCOMPARE(z.UsbFwVersion, version);
        QCOMPARE(z.UsbFwNumber, number);
        QCOMPARE(int(z.FwMajor), int(uint8_t(packet[3])));
        QCOMPARE(int(z.FwMinor), int(uint8_t(packet[4])));
        QCOMPARE(int(z.FwRelease), int(uint8_t(packet[5])));
        QCOMPARE(f->logs, QStringList{"Verze FW: " + version});
    }

    void otherReplies()
    {
        openScanning();
        REVUvev &z = *f->zks;
        // With this flag on, the raw bytes of a packet are logged before what is decoded from
        // them, so the memory reply yields two lines. Its address comes high byte first: 12 34 is
        // 4660 and the value 56 is 86, both logged in decimal.
        z.LogDataInWriting = true;
        f->feed("F0 00 0B 12 34 56 00 0B F0 00 15 01 02 00 00 0B 73 05 41 00 00 00 00 0B");
        f->tick();
        QCOMPARE(f->logs, (QStringList{"Data in: F0 00 0B 12 34 56 00 0B", "XRamRD: 4660:86",
                                       "Data in: F0 00 15 01 02 00 00 0B", "Data in: 73 05 41 00 00 00 00 0B"}));
        QCOMPARE(int(z.XRamAddr), 0x1234);
        QCOMPARE(int(z.XRamValue), 0x56);
        // Command rate and module data are not taken during the scan.
        QCOMPARE(int(z.CmdRate), 0);
        QCOMPARE(int(z.Modules[5].Status), 0);
    }

    void errorPacket()
    {
        openScanning();
        REVUvev &z = *f->zks;
        z.UsbFwNumber = 905; // no translation in this phase
        z.Modules[5].TypeCode = 0x40;
        // 0x8D is 141, and the byte before it is the address. During the scan the error is logged
        // without its lead byte and passed to OnError, but it neither marks module 5 as failed nor
        // stops the scan.
        f->feed("C0 05 8D 00 00 00 00 0B");
        f->tick();
        QCOMPARE(f->trace, (QStringList{"log Chyba 141 addr: 5 - 05 8D 00 00 00 00 0B", "OnError 141 5", "OnScan"}));
        QCOMPARE(int(z.LastErrAddr), 5);
        QVERIFY(!z.Modules[5].Failed);
        QVERIFY(z.Scanning);
    }

    void badPacketAbandonsTheScan()
    {
        openScanning();
        REVUvev &z = *f->zks;
        const int purges = f->device.purges;
        f->feed("A1 05 40 1A 41 00 00 0A A1 06 40 1A 41 00 00 0B");
        f->tick();
        // The bad end mark does not stop the tick at once: the good packet behind it is still
        // taken, and then the scan is given up. PacketError is already cleared again when the tick
        // returns.
        QCOMPARE(f->trace, (QStringList{"log Chyba přijmutého paketu: A1 05 40 1A 41 00 00 0A",
                                        "log Nalezen modul - adresa: 6 - ZKS-UNI FW: 1A",
                                        "log Chyba paketu pri scan modulu", "OnScan"}));
        QVERIFY(!z.Scanning);
        QVERIFY(!z.Opened);
        QVERIFY(!z.Running);
        QVERIFY(!z.PacketError);
        QCOMPARE(f->device.purges, purges + 1);
        QVERIFY(z.BusTimer->isActive());
        QVERIFY(f->device.isOpen);
        QVERIFY(f->errors.isEmpty());

        // Later ticks read nothing and only report the tick.
        f->clearRecords();
        f->feed("B0 01 00 00 00 00 00 0B");
        f->tick();
        QCOMPARE(f->trace, QStringList{"OnScan"});
        QVERIFY(!z.Opened);
        // The port is still open, but without a finished scan Start is refused with the pair 25,
        // 255.
        z.Start();
        QCOMPARE(f->errors, (QList<QPair<int, int>>{{25, 255}}));
    }

    // Whatever a packet with a wrong end mark claims to be, the scan takes
    // nothing from it and gives up.
    void badEndMarkWhateverTheKind_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::newRow("module found, 0A") << zks::fromHex("A1 05 40 1A 41 00 00 0A");
        QTest::newRow("scan finished, 00") << zks::fromHex("B0 00 00 00 00 00 00 00");
        QTest::newRow("error, FF") << zks::fromHex("C0 05 8D 00 00 00 00 FF");
        QTest::newRow("version, 0A") << zks::fromHex("F0 00 01 00 09 14 00 0A");
        QTest::newRow("memory read, 0C") << zks::fromHex("F0 00 0B 12 34 56 00 0C");
    }
    void badEndMarkWhateverTheKind()
    {
        QFETCH(QByteArray, packet);
        openScanning();
        REVUvev &z = *f->zks;
        z.LogDataInWriting = true;
        f->feed(packet);
        f->tick();
        QCOMPARE(f->trace, (QStringList{QStringLiteral("log Chyba přijmutého paketu: ") + zks::toHex(packet),
                                        "log Chyba paketu pri scan modulu", "OnScan"}));
        // The fields checked here match the kinds fed above: a report would raise ModuleCount, a
        // version reply fill UsbFwVersion, a memory reply XRamAddr, an error packet LastErrAddr,
        // and a scan end would set ScanDone.
        QCOMPARE(int(z.ModuleCount), 0);
        QVERIFY(!z.IsModuleActive(5));
        QVERIFY(z.UsbFwVersion.isEmpty());
        QCOMPARE(z.UsbFwNumber, 0);
        QCOMPARE(int(z.XRamAddr), 0);
        QCOMPARE(int(z.LastErrAddr), 0);
        QVERIFY(!z.ScanDone);
        QVERIFY(!z.Opened && !z.Scanning);
    }

    void badPacketAfterTheEndUndoesTheOpen()
    {
        openScanning();
        f->feed("B0 00 00 00 00 00 00 0B 00 00 00 00 00 00 00 00");
        f->tick();
        // The good B0 packet has already called AfterOpen when the eight zero bytes, which lack
        // the 0B end mark, turn Opened off again. ScanDone stays set, so it alone does not tell
        // that the bus is open.
        QCOMPARE(f->trace.count("AfterOpen"), 1);
        QVERIFY(!f->zks->Opened);
        QVERIFY(f->zks->ScanDone);
    }

    void partialPacketWaits()
    {
        openScanning();
        f->feed(zks::fromHex("A1 05 40 1A"));
        f->tick();
        QCOMPARE(int(f->zks->ModuleCount), 0);
        f->feed(zks::fromHex("41 00 00 0B"));
        f->tick();
        QCOMPARE(int(f->zks->ModuleCount), 1);
    }

    // A read that keeps failing must not keep the tick spinning on a
    // queue that never drains.
    void failingReadEndsTheTick()
    {
        openScanning();
        f->feed("A1 05 40 1A 41 00 00 0B");
        // -1 keeps the failure going until the call with 0 below ends it. The tick shows one error
        // box and returns, the scan is not abandoned, and the unread bytes are still there for the
        // next good tick.
        f->device.failNext(zks::ScriptedDevice::Read, zks::LinkIoError, -1);
        f->tick();
        QCOMPARE(f->errorBoxes, QStringList{"FT_Read - General IO Error..."});
        QCOMPARE(f->trace, QStringList{"OnScan"});
        f->device.failNext(zks::ScriptedDevice::Read, 0, 0);
        f->tick();
        QCOMPARE(int(f->zks->ModuleCount), 1);
    }
};

QTEST_GUILESS_MAIN(TestScan)
#include "tst_scan.moc"
