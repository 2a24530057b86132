// Losing the adapter in every state, and handlers that close, stop or
// reopen the component from inside a tick.
#include "tests/support/EngineFixture.h"

#include "driver/platform.h"
#include "driver/usbdevice.h"

#include <QTest>

using zkstest::EngineFixture;

class TestUnplug : public zkstest::EngineTest {
    Q_OBJECT

private Q_SLOTS:
    void unplugged_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("queueFails"); // instead of pulling the plug
        QTest::addColumn<QStringList>("trace");
        const QString line = QStringLiteral("log -----------------------------");
        const QStringList scanning{"OnError 11 255", "log ***** Uzavření zařízení - porucha*****", line,
                                   "OnError 4 255"};
        const QStringList open{"BeforeClose", "log ***** Uzavření zařízení *****", line, "AfterClose",
                               "OnError 4 255"};
        const QStringList running = QStringList{"log ----- Zastavení komunikace -----"} + open;
        QTest::newRow("scanning") << "scanning" << false << scanning;
        QTest::newRow("open") << "open" << false << open;
        QTest::newRow("running") << "running" << false << running;
        QTest::newRow("running, queue check fails") << "running" << true << running;
    }
    void unplugged()
    {
        QFETCH(QString, state);
        QFETCH(bool, queueFails);
        QFETCH(QStringList, trace);
        REVUvev &z = *f->zks;
        if (state == "scanning") {
            z.Open(z.UsbSerial);
            f->clearRecords();
        } else if (state == "open") {
            f->openWith({{5, 0x40}});
        } else {
            f->runWith({{5, 0x40}});
        }
        // Data that would have changed something, had it been read.
        f->feed("75 05 FF FF 41 00 00 0B");
        if (queueFails)
            f->device.failNext(zks::ScriptedDevice::Queue, zks::LinkIoError, -1);
        else
            f->device.attached = false;
        f->tick();
        QCOMPARE(f->trace, trace);
        QVERIFY(f->errorBoxes.isEmpty());
        QVERIFY(!ErrorReportEnabled);
        QVERIFY(!z.Running);
        QVERIFY(!z.Opened);
        QVERIFY(!z.BusTimer->isActive());
        QVERIFY2(!f->device.isOpen, "the dead device is released");
        QCOMPARE(z.Modules[5].Inputs.Bits, uint16_t(0));
        if (state == "running")
            QCOMPARE(zks::requestedProcessPriority(), zks::ProcessPriority::Normal);

        // Further ticks (a handler may still call it) do not crash and
        // report the loss again without touching anything else.
        f->clearRecords();
        f->tick();
        QVERIFY(!f->trace.contains("OnScan"));
        QVERIFY(!f->trace.contains("OnChange"));
        QVERIFY(f->errors.contains(qMakePair(4, 255)));

        // Plugged in again: a new open works.
        f->device.attached = true;
        f->device.failNext(zks::ScriptedDevice::Queue, 0, 0);
        f->clearRecords();
        f->openWith({{5, 0x40}});
        QVERIFY(z.Opened);
        QVERIFY(ErrorReportEnabled);
    }

    void tickWithoutAnyDevice()
    {
        f->tick();
        QCOMPARE(f->trace, (QStringList{"OnError 11 255", "log ***** Uzavření zařízení - porucha*****",
                                        "log -----------------------------", "OnError 4 255"}));
    }

    // A handler that stops and closes the component while the tick is
    // still handling the packets of its read.
    void handlerClosesInsideTheTick()
    {
        f->runWith({{5, 0x40}, {6, 0x40}});
        REVUvev &z = *f->zks;
        z.SetOutput(83, true);
        z.OnError = [&](REVUvev *, uint16_t code, uint8_t) {
            f->trace << QStringLiteral("OnError %1").arg(code);
            if (z.Running) {
                z.Stop();
                z.Close();
            }
        };
        f->feed("C0 05 65 00 00 00 00 0B 75 06 FF FF 41 00 00 0B 00 00 00 00 00 00 00 0A");
        f->tick();
        QCOMPARE(f->device.writtenHex(), (QStringList{"F0", "D8"}));
        QCOMPARE(z.Modules[6].Inputs.Bits, uint16_t(0));
        QVERIFY(!f->trace.contains("OnChange"));
        QVERIFY(!z.Running && !z.Opened);
        f->tick(3); // the closed link answers with failures: no crash
    }

    // A log handler that closes the component while the tick is sending.
    void handlerClosesWhileSending()
    {
        f->runWith({{5, 0x40}, {6, 0x40}});
        REVUvev &z = *f->zks;
        z.LogDataOutWriting = true;
        z.SetOutput(83, true);
        z.SetOutput(99, true);
        z.SetFlick(80, 1);
        z.OnLog = [&](REVUvev *, const QString &line) {
            if (line.contains("9A") && z.Running) {
                z.Stop();
                z.Close();
            }
        };
        f->tick();
        // The frame being logged meets a closed device; nothing after it
        // is tried.
        QCOMPARE(f->device.writtenHex(), (QStringList{"F0", "D8"}));
        QCOMPARE(f->errorBoxes, QStringList{"FT_Write - Invalid Handle..."});
        QVERIFY(!z.Running);
    }

    // AfterOpen that reopens and restarts from inside the scan phase.
    void handlerRestartsFromAfterOpen()
    {
        f->runWith({{5, 0x40}});
        REVUvev &z = *f->zks;
        z.Stop();
        z.Close();
        int opens = 0;
        z.AfterOpen = [&](REVUvev *) {
            ++opens;
            if (opens == 1) {
                z.Start();
                z.Stop();
                z.Close();
                z.Open(z.UsbSerial);
            }
        };
        z.Open(z.UsbSerial);
        f->clearRecords();
        f->feed("A1 05 40 1A 41 00 00 0B B0 01 00 00 00 00 00 0B");
        f->feed("75 05 FF FF 41 00 00 0B");
        f->tick();
        // What still waited belongs to the session the handler ended: the
        // reopen dropped it.
        QCOMPARE(opens, 1);
        QVERIFY(z.Scanning);
        QVERIFY(f->device.rx.isEmpty());
        f->feed("A1 06 40 1A 41 00 00 0B B0 01 00 00 00 00 00 0B");
        f->tick();
        QCOMPARE(opens, 2);
        QVERIFY(z.Opened);
        QVERIFY(!z.Running);
        QVERIFY(z.IsModuleActive(6));
        QVERIFY(f->device.rx.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUnplug)
#include "tst_unplug.moc"
