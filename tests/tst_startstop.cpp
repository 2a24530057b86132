// Starting and stopping communication: the check order, the start sequence,
// the run state reset, and the settings that shape a run.
#include "tests/support/EngineFixture.h"

#include "driver/platform.h"

#include <QTest>

using zkstest::EngineFixture;

// The tests bring the component f->zks into a state through the fixture, by openWith(), runWith()
// or raw bytes given to feed(), then call Start(), Stop() or a setter. What follows is read from
// the fixture's records: bytes written, log lines, errors, and trace, which keeps logs and errors
// in one sequence. clearRecords() drops what the preparation left there, so that exact comparisons
// see the tested call alone.
class TestStartStop : public zkstest::EngineTest {
    Q_OBJECT

private Q_SLOTS:
    void startSequence_data()
    {
        QTest::addColumn<bool>("dataOut");
        QTest::newRow("quiet") << false;
        QTest::newRow("data out") << true;
    }
    void startSequence()
    {
        QFETCH(bool, dataOut);
        f->openWith({{3, 0x40}, {130, 0x31}});
        REVUvev &z = *f->zks;
        // Configuration as loaded for a fresh file, module 3 with Scom on
        // port pairs 0-1 and 4-5.
        QCOMPARE(int(z.Modules[3].Setting), 1);
        // This 64 is the 40 in the seventh byte of the module's D7 message below.
        QCOMPARE(int(z.Modules[3].Cfg3), 64);
        // Each bit stands for a pair of ports: 0x05 has bits 0 and 2 set, hence ports 0-1 and 4-5.
        z.Modules[3].Cfg1 = 0x05;
        z.LogDataOutWriting = dataOut;
        const int purges = f->device.purges;
        z.Start();
        // One D7 message goes out per module in address order, 130 being 0x82. Its fourth byte is
        // Setting and its fifth Cfg1. The order of the whole list is part of the check.
        const QStringList wire{"D1 00", "D7 03 40 01 05 00 40 00", "D7 82 31 01 00 00 40 00", "CA 1F 00", "C9 02", "F8",
                               "C9 15"};
        QCOMPARE(f->device.writtenHex(), wire);
        QCOMPARE(f->device.purges, purges + 1);
        QVERIFY(z.Running);
        QCOMPARE(zks::requestedProcessPriority(), zks::ProcessPriority::High);

        QStringList logs;
        if (dataOut) {
            logs << "Data out: D1 00" << "Data out: D7 03 40 01 05 00 40 00" << "Data out: D7 82 31 01 00 00 40 00";
        }
        // The CA message is logged in this form whether or not data logging is on, and it gets no
        // "Data out" line.
        logs << "Cycles FB Data: (0) CA 1F 00";
        if (dataOut)
            logs << "Data out: C9 02" << "Data out: F8";
        // The two start lines come before the log of the last message, C9 15.
        logs << "----- Spuštění komunikace -----" << "Speed: 38400bd     ScanInterval: 100";
        if (dataOut)
            logs << "Data out: C9 15";
        QCOMPARE(f->logs, logs);
        QVERIFY(f->errors.isEmpty());

        // Ports are numbered through all modules, 16 to each: module 3 begins at 3 * 16 = 48, so
        // its ports 4 and 5 are 52 and 53.
        for (int port : {48, 49, 52, 53})
            QVERIFY2(z.IsScomPort(uint16_t(port)), qPrintable(QString::number(port)));
        // 50, 51, 54 and 55 belong to the pairs whose bits are clear; 56 is port 8, past the eight
        // that can have Scom.
        for (int port : {50, 51, 54, 55, 56})
            QVERIFY2(!z.IsScomPort(uint16_t(port)), qPrintable(QString::number(port)));
    }

    void switchedOffModulesAreSentToo()
    {
        f->openWith({{3, 0x40}});
        f->zks->Modules[3].Setting = 0;
        f->zks->Start();
        // Setting 0 appears as the fourth byte, and the message is still sent. value() gives an
        // empty string if the message is absent, so the comparison fails without reading past the
        // list.
        QCOMPARE(f->device.writtenHex().value(1), QStringLiteral("D7 03 40 00 00 00 40 00"));
    }

    void settingsOfARun_data()
    {
        QTest::addColumn<int>("speedCode");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("fbRefresh");
        QTest::addColumn<QString>("speedWire");
        QTest::addColumn<QString>("cyclesWire");
        QTest::addColumn<QString>("line");
        QTest::newRow("57600, 200 ms") << 3 << 200 << 0 << "C9 03" << "CA 1F 00" << "Speed: 57600bd     ScanInterval: 200";
        // The refresh goes out times ten: 5 becomes 50, which is 0x32, and 25 in the next row
        // becomes 250, which is 0xFA.
        QTest::newRow("115200, 50 ms") << 4 << 50 << 5 << "C9 04" << "CA 1F 32" << "Speed: 115200bd     ScanInterval: 50";
        // A code without a known speed does not stop the start: it is sent as it is and logged as
        // 0bd.
        QTest::newRow("code 1") << 1 << 100 << 25 << "C9 01" << "CA 1F FA" << "Speed: 0bd     ScanInterval: 100";
    }
    void settingsOfARun()
    {
        QFETCH(int, speedCode);
        QFETCH(int, interval);
        QFETCH(int, fbRefresh);
        QFETCH(QString, speedWire);
        QFETCH(QString, cyclesWire);
        QFETCH(QString, line);
        f->openWith({{3, 0x40}});
        REVUvev &z = *f->zks;
        z.SpeedCode = uint8_t(speedCode);
        z.SetScanInterval(uint8_t(interval));
        z.SetFbRefresh(uint8_t(fbRefresh));
        z.Start();
        const QStringList w = f->device.writtenHex();
        // With one module the messages are D1, D7, CA, C9, so the cycles stand at index 2 and the
        // speed at 3.
        QCOMPARE(w.value(2), cyclesWire);
        QCOMPARE(w.value(3), speedWire);
        QVERIFY(f->logs.contains(line));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("logs");
        const QStringList fw{"Nelze spustit komunikaci ZKS - verze FW je menší 0.9.20"};
        const QStringList none{"Nelze spustit komunikaci - nalezeno 0 modulů"};
        // Never opened gives 25 and not 21, so the firmware is checked before the open state.
        QTest::newRow("never opened") << "new" << 25 << fw;
        QTest::newRow("firmware 0.9.19") << "fw919" << 25 << fw;
        QTest::newRow("no version reply, modules found") << "noversion" << 25 << fw;
        QTest::newRow("no module found") << "empty" << 22 << none;
        QTest::newRow("count disagreed") << "badcount" << 22 << none;
        // The version read earlier outlives Close(), so this start passes the firmware check and
        // fails on the next one. Code 21 comes without a log line.
        QTest::newRow("after a close") << "closed" << 21 << QStringList{};
        QTest::newRow("already running") << "running" << 21 << QStringList{};
        QTest::newRow("still scanning after an earlier scan") << "rescanning" << 21 << QStringList{};
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(int, code);
        QFETCH(QStringList, logs);
        REVUvev &z = *f->zks;
        if (setup == "fw919") {
            f->openWith({{3, 0x40}}, 0, 9, 19);
        } else if (setup == "noversion") {
            z.Open(z.UsbSerial);
            // Module 3 and a final count of 1 arrive, but no F0 version message.
            f->feed("A1 03 40 1A 41 00 00 0B B0 01 00 00 00 00 00 0B");
            f->tick();
            f->clearRecords();
        } else if (setup == "empty") {
            f->openWith({});
        } else if (setup == "badcount") {
            z.Open(z.UsbSerial);
            // The version is good (09 14 is 9.20), but the final B0 message counts 2 modules where
            // one was reported. The start is then refused as if none had been found.
            f->feed("F0 00 01 00 09 14 00 0B A1 03 40 1A 41 00 00 0B B0 02 00 00 00 00 00 0B");
            f->tick();
            f->clearRecords();
        } else if (setup == "closed") {
            f->openWith({{3, 0x40}});
            z.Close();
            f->clearRecords();
        } else if (setup == "running") {
            f->runWith({{3, 0x40}});
        } else if (setup == "rescanning") {
            f->openWith({{3, 0x40}});
            z.Close();
            z.Open(z.UsbSerial);
            // No B0 message follows, so the scan is not finished. The version is not sent again
            // either, yet the code is 21 and not 25.
            f->feed("A1 03 40 1A 41 00 00 0B");
            f->tick();
            f->clearRecords();
        }
        // In the "running" row this is true: a refused start must leave the current run going.
        const bool wasRunning = z.Running;
        z.Start();
        QCOMPARE(f->errors, (QList<QPair<int, int>>{{code, 255}}));
        QCOMPARE(f->logs, logs);
        QVERIFY(f->device.writes.isEmpty());
        QCOMPARE(z.Running, wasRunning);
    }

    void startResetsTheRunState()
    {
        f->openWith({{3, 0x40}, {130, 0x31}, {160, 0x11}});
        REVUvev &z = *f->zks;
        TModule &m = z.Modules[3];
        // From here to the call of Start() everything gets a value other than its rest state, so
        // that both clearing and keeping can be told apart.
        m.Restored = m.Failed = true;
        m.Inputs = {0x1234, true};
        m.Outputs = {0x00FF, true};
        m.Scom.Code[1] = 7;
        m.Scom.Changed[1] = true;
        m.Scom.Enabled[6] = true;
        m.Cfg1 = 0x08; // Scom on ports 6 and 7 only
        z.InputEdges[4095] = {true, true};
        z.Pots[63] = {15, 1};
        z.Flickers[50] = {2, true};
        z.RegOverloads[9] = {1, 1};
        z.Regulators[9] = {4, 1, 0};
        z.Modules[130].Status2 = 0x77;
        z.Start();
        QVERIFY(!m.Restored && !m.Failed);
        QCOMPARE(m.Inputs.Bits, uint16_t(0));
        QVERIFY(!m.Inputs.Changed);
        QCOMPARE(m.Outputs.Bits, uint16_t(0));
        QVERIFY(!m.Outputs.Changed);
        for (int k = 0; k < 8; ++k) {
            QCOMPARE(int(m.Scom.Code[k]), 0);
            QVERIFY(!m.Scom.Changed[k]);
            // Enabled is worked out anew from Cfg1, not just cleared: 0x08 is bit 3, the pair 6-7.
            // Port 7 was not set above and must come on.
            QCOMPARE(m.Scom.Enabled[k], k >= 6);
        }
        QVERIFY(!z.InputEdges[4095].Rose && !z.InputEdges[4095].Fell);
        QCOMPARE(z.GetPotValue(63), uint16_t(0));
        // Kept: flicker modes, overloads, regulator settings, status, configuration.
        QCOMPARE(int(z.Flickers[50].Mode), 2);
        QVERIFY(z.Flickers[50].Changed);
        // The two overload flags sit in separate bytes, so {1, 1} reads as 0x0101.
        QCOMPARE(z.GetRegState(9), uint16_t(0x0101));
        QCOMPARE(int(z.Regulators[9].Speed), 4);
        QCOMPARE(int(z.Modules[130].Status2), 0x77);
        QCOMPARE(int(z.Modules[3].Status), 0x41);
        QCOMPARE(int(m.Cfg1), 0x08);
    }

    void stop()
    {
        f->runWith({{3, 0x40}, {5, 0x60}});
        REVUvev &z = *f->zks;
        z.LogDataOutWriting = true;
        z.Modules[200].Status = 0x41; // beyond the bus: left alone
        z.Stop();
        QCOMPARE(f->device.writtenHex(), QStringList{"F0"});
        // The byte is logged first, then the stop line, with no error between them.
        QCOMPARE(f->trace, (QStringList{"log Data out: F0", "log ----- Zastavení komunikace -----"}));
        QVERIFY(!z.Running);
        // Stop() ends the run only: the adapter stays open and the bus timer keeps ticking.
        QVERIFY(z.Opened);
        QVERIFY(z.BusTimer->isActive());
        QCOMPARE(zks::requestedProcessPriority(), zks::ProcessPriority::Normal);
        for (int a = 1; a <= 191; ++a)
            QCOMPARE(int(z.Modules[a].Status), 0);
        QCOMPARE(int(z.Modules[200].Status), 0x41);

        f->clearRecords();
        z.Stop();
        // A second stop is refused with code 31 and sends nothing.
        QCOMPARE(f->trace, QStringList{"OnError 31 255"});
        QVERIFY(f->device.writes.isEmpty());

        // And it can run again.
        z.Start();
        // Stop() set the status of every bus address to 0, yet no new scan is needed before the
        // next start.
        QVERIFY(z.Running);
    }

    void stopWhenNeverStarted()
    {
        f->zks->Stop();
        // An adapter that was never opened gives the same code as one already stopped.
        QCOMPARE(f->trace, QStringList{"OnError 31 255"});
    }

    void scanInterval_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("ticks");
        // The count is 1000 divided by the interval, here 1000 / 50 = 20.
        QTest::newRow("50") << 50 << 20;
        QTest::newRow("100") << 100 << 10;
        QTest::newRow("200") << 200 << 5;
        QTest::newRow("250") << 250 << 4;
        // 1000 / 150 is not whole, so the 5 set by the 200 ms before it remains.
        QTest::newRow("150 keeps the count") << 150 << 5;
        QTest::newRow("0 keeps the count") << 0 << 5;
    }
    void scanInterval()
    {
        QFETCH(int, ms);
        QFETCH(int, ticks);
        REVUvev &z = *f->zks;
        // This gives a known count of 5, which the "keeps the count" rows rely on.
        z.SetScanInterval(200);
        z.SetScanInterval(uint8_t(ms));
        QCOMPARE(int(z.ScanInterval), ms);
        QCOMPARE(int(z.TicksPerSecond), ticks);
        // The timer takes the new interval even when the count of ticks is kept.
        QCOMPARE(z.BusTimer->interval(), ms);
        QVERIFY(!z.BusTimer->isActive()); // its state is kept

        z.Open(z.UsbSerial);
        z.SetScanInterval(uint8_t(ms));
        // Open() started the timer, and setting the interval again must not stop it.
        QVERIFY(z.BusTimer->isActive());
    }

    void fbRefreshAndSpeed()
    {
        REVUvev &z = *f->zks;
        // Values above 25 are cut to 25. Sent times ten, 25 gives 250 and still fits in a byte,
        // while 26 would give 260.
        const QList<QPair<int, int>> refresh{{200, 25}, {0, 0}, {25, 25}, {26, 25}, {7, 7}};
        for (const auto &[in, stored] : refresh) {
            z.SetFbRefresh(uint8_t(in));
            QCOMPARE(int(z.FbRefresh), stored);
        }
        // Only codes 2 to 4 have a speed; those on either side, and 255, give 0.
        const QList<QPair<int, int>> speeds{{2, 38400}, {3, 57600}, {4, 115200}, {0, 0}, {1, 0}, {5, 0}, {255, 0}};
        for (const auto &[code, bps] : speeds) {
            z.SpeedCode = uint8_t(code);
            QCOMPARE(int(z.GetSpeed()), bps);
        }
    }
};

QTEST_GUILESS_MAIN(TestStartStop)
#include "tst_startstop.moc"
