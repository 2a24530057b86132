// Output service: pending outputs, flicker modes and Scom codes leave as one
// frame each, restored modules get their outputs back, and the command rate
// is asked for once a second.
#include "tests/support/EngineFixture.h"

#include <QTest>

using zkstest::EngineFixture;

// Drives the engine tick by tick on a fake device and compares, byte for byte, the frames that
// went out. Most tests call run(), change outputs, flicker modes or Scom codes through the
// component's setters, tick, and read device.writtenHex(). Records are cleared between steps, so a
// comparison sees just the frames sent since then. In the E3, E4 and E5 frames the last byte
// brings the sum of the bytes after the first to zero modulo 256: 05+9A+08+00 is A7, and A7+59 is
// 100.
class TestOutput : public zkstest::EngineTest {
    Q_OBJECT

    // Module 5 UNI with Scom on ports 2 and 3, 6 UNI out, 130 REG, 160 POT;
    // the first tick (which asks for the command rate) is behind us.
    void run()
    {
        f->openWith({{5, 0x40}, {6, 0x50}, {130, 0x31}, {160, 0x11}});
        f->zks->Modules[5].Cfg1 = 0x02;
        f->zks->Start();
        f->tick();
        f->clearRecords();
    }

private Q_SLOTS:
    void outputWordOncePerTick()
    {
        run();
        REVUvev &z = *f->zks;
        // On, off and on again within one tick collapse into one frame with the last state. Port
        // 83 is module 5, bit 3 (5 * 16 + 3), so the word is 0x0008, sent low byte first as 08 00.
        z.SetOutput(83, true);
        z.SetOutput(83, false);
        z.SetOutput(83, true);
        f->tick();
        QCOMPARE(f->device.writtenHex(), QStringList{"E5 05 9A 08 00 59"});
        QVERIFY(!z.Modules[5].Outputs.Changed);
        f->clearRecords();
        // The tick before cleared Changed, so the same word must not go out twice.
        f->tick();
        QVERIFY(f->device.writes.isEmpty());
    }

    void outputsOnlyForPresentOutputModules()
    {
        run();
        REVUvev &z = *f->zks;
        z.SetOutput(6 * 16 + 15, true);
        z.SetOutput(160 * 16, true);  // potentiometer module
        z.SetOutput(9 * 16, true);    // nothing there
        f->tick();
        // Bit 15 gives the word 0x8000, on the wire 00 80. The module type is checked when
        // sending, not in SetOutput, which marks the change for 160 and 9 as well.
        QCOMPARE(f->device.writtenHex(), QStringList{"E5 06 9A 00 80 E0"});
        // Never sent, so still pending.
        QVERIFY(z.Modules[160].Outputs.Changed);
        QVERIFY(z.Modules[9].Outputs.Changed);
    }

    void flicker_data()
    {
        // The fourth byte packs port and mode: bits 0 to 2 take the low index bits, bit 4 takes
        // index bit 3, and the mode starts at bit 5. Port 9 in mode 1 gives 01 + 10 + 20 = 31.
        QTest::addColumn<QList<int>>("ports");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("wire");
        // Set as 81, then 80, but sent in port order.
        QTest::newRow("ports 80 and 81, FL 55") << QList<int>{81, 80} << 2
                                               << QStringList{"E4 05 A1 40 1A", "E4 05 A1 41 19"};
        QTest::newRow("port 9 of module 3 index bit 3, FL 33") << QList<int>{5 * 16 + 9} << 1
                                                               << QStringList{"E4 05 A1 31 29"};
        // The mode bits stay clear, so index 15 alone remains: 07 + 10 = 17.
        QTest::newRow("port 15, mode 7 goes out as off") << QList<int>{5 * 16 + 15} << 7
                                                         << QStringList{"E4 05 A1 17 43"};
        QTest::newRow("UNI out module") << QList<int>{6 * 16} << 1 << QStringList{"E4 06 A1 20 39"};
        QTest::newRow("regulator module: nothing") << QList<int>{130 * 16} << 1 << QStringList{};
    }
    void flicker()
    {
        QFETCH(QList<int>, ports);
        QFETCH(int, mode);
        QFETCH(QStringList, wire);
        run();
        for (int p : ports)
            f->zks->SetFlick(uint16_t(p), uint8_t(mode));
        f->tick();
        QCOMPARE(f->device.writtenHex(), wire);
    }

    void scomCode()
    {
        run();
        REVUvev &z = *f->zks;
        z.SetScomCode(82, 7);
        z.SetScomCode(84, 7); // port 4 is no Scom port
        f->tick();
        // 02 is the port's index within the module (82 - 80) and 07 the code.
        QCOMPARE(f->device.writtenHex(), QStringList{"E5 05 AA 02 07 48"});
        f->clearRecords();
        f->tick();
        QVERIFY(f->device.writes.isEmpty());
    }

    void restoreAfterComingBack_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("good status 0x41") << 0x41;
        QTest::newRow("bad status 0x00") << 0x00;
    }
    void restoreAfterComingBack()
    {
        QFETCH(int, status);
        run();
        REVUvev &z = *f->zks;
        z.SetOutput(83, true);
        z.SetOutput(88, true);
        z.SetFlick(80, 1);
        z.SetFlick(81, 2);
        z.SetFlick(84, 1);
        z.SetFlick(84, 0); // no longer flickering: not given back
        z.SetScomCode(82, 7);
        f->tick();
        f->clearRecords();

        // 8D makes module 5 failed and 8E below brings it back; the status that follows decides
        // whether its outputs are restored.
        f->feed("C0 05 8D 00 00 00 00 0B");
        f->tick();
        QVERIFY(z.IsModuleFailed(5));
        QVERIFY(f->device.writes.isEmpty());

        f->clearRecords();
        f->feed("C0 05 8E 00 00 00 00 0B");
        f->feed(EngineFixture::packet(0x75, 5, 0, 0, uint8_t(status), 0));
        f->tick();
        if (status == 0x41) {
            QVERIFY(f->logs.contains("obnovit data na vystup adr:5"));
            // Restoring sends the whole state although no setter ran since the last tick: outputs
            // 3 and 8 as 08 01, both flickers, then both Scom ports. Port 3 was never given a code
            // and gets 00.
            QCOMPARE(f->device.writtenHex(),
                     (QStringList{"E5 05 9A 08 01 58", "E4 05 A1 20 3A", "E4 05 A1 41 19", "E5 05 AA 02 07 48",
                                  "E5 05 AA 03 00 4E"}));
            QVERIFY(!z.IsModuleFailed(5));
            QVERIFY(!z.IsModuleRestored(5));
        } else {
            // A bad status holds the outputs back. The E3 frame goes out instead, again on every
            // tick, and both flags stay set.
            QCOMPARE(f->device.writtenHex(), QStringList{"E3 05 40 BB"});
            for (int i = 0; i < 3; ++i) {
                f->clearRecords();
                f->tick();
                QCOMPARE(f->device.writtenHex(), QStringList{"E3 05 40 BB"});
            }
            QVERIFY(z.IsModuleFailed(5));
            QVERIFY(z.IsModuleRestored(5));
        }
    }

    void modulesWithoutOutputsKeepTheirFlags()
    {
        run();
        REVUvev &z = *f->zks;
        // Failure, return and good status (41 in the fifth byte) in one feed for module 130, which
        // is 82 hex. It has no outputs to give back, so its two flags are not cleared.
        f->feed("C0 82 8D 00 00 00 00 0B C0 82 8E 00 00 00 00 0B 75 82 00 00 41 00 00 0B");
        f->tick();
        f->clearRecords();
        f->tick();
        QVERIFY(f->device.writes.isEmpty());
        QVERIFY(z.IsModuleFailed(130));
        QVERIFY(z.IsModuleRestored(130));
        QVERIFY(!f->logs.contains("obnovit data na vystup adr:130"));
    }

    void commandRateEverySecond_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QList<int>>("ticks");
        // The first tick asks at once, then every 1000 ms / interval ticks: 10 at 100 ms, 20 at 50
        // ms, 4 at 250 ms.
        QTest::newRow("100 ms") << 100 << QList<int>{1, 11, 21};
        QTest::newRow("50 ms") << 50 << QList<int>{1, 21};
        QTest::newRow("250 ms") << 250 << QList<int>{1, 5, 9, 13, 17, 21, 25, 29};
    }
    void commandRateEverySecond()
    {
        QFETCH(int, interval);
        QFETCH(QList<int>, ticks);
        f->openWith({{5, 0x40}});
        f->zks->SetScanInterval(uint8_t(interval));
        f->zks->Start();
        f->clearRecords();
        QList<int> asked;
        for (int t = 1; t <= 30; ++t) {
            // Cleared before each tick, so that C9 15 is counted for the tick that sent it.
            f->device.clearWrites();
            f->tick();
            if (f->device.writtenHex().contains("C9 15"))
                asked << t;
        }
        QCOMPARE(asked, ticks);
    }

    void orderWithinOneTick()
    {
        run();
        REVUvev &z = *f->zks;
        z.Modules[6].Restored = true;
        z.Modules[6].Status = 0x00;
        // A countdown of 1 runs out in the next tick, which makes the command rate due together
        // with everything else.
        z.CmdRateCountdown = 1;
        z.SetScomCode(82, 3);
        z.SetFlick(6 * 16 + 1, 2);
        z.SetFlick(5 * 16 + 1, 2);
        z.SetOutput(6 * 16, true);
        z.SetOutput(5 * 16, true);
        f->tick();
        // The E3 frame comes first, then output words by module, the command rate, flickers by
        // port and Scom codes. The setters ran nearly the other way round, so this order is the
        // tick's own.
        QCOMPARE(f->device.writtenHex(),
                 (QStringList{"E3 06 40 BA", "E5 05 9A 01 00 60", "E5 06 9A 01 00 5F", "C9 15", "E4 05 A1 41 19",
                              "E4 06 A1 41 18", "E5 05 AA 02 03 4C"}));
    }

    void flickerSurvivesStartOutputsDoNot()
    {
        f->openWith({{5, 0x40}});
        REVUvev &z = *f->zks;
        z.SetFlick(80, 2);
        z.SetOutput(83, true);
        // Start() resets the outputs but keeps the pending flicker change, so no E5 frame follows.
        z.Start();
        f->clearRecords();
        f->tick();
        QCOMPARE(f->device.writtenHex(), (QStringList{"C9 15", "E4 05 A1 40 1A"}));
        QVERIFY(!z.GetOutput(83));
    }

    void nothingIsSentWhenNotRunning()
    {
        run();
        REVUvev &z = *f->zks;
        z.Stop();
        f->clearRecords();
        z.SetOutput(83, true);
        z.SetFlick(80, 1);
        f->tick(12);
        QVERIFY(f->device.writes.isEmpty());
        // Changes made while stopped are kept as pending, not dropped.
        QVERIFY(z.Modules[5].Outputs.Changed);
        QVERIFY(z.Flickers[80].Changed);
    }
};

QTEST_GUILESS_MAIN(TestOutput)
#include "tst_output.moc"
