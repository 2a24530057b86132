// An adapter that opened but does not answer, or that stops reporting while
// running: one log line, AdapterSilent until something arrives, and nothing
// else changes. A manual clock moves time; nothing waits.
#include "tests/support/EngineFixture.h"

#include <QtTest>

using zkstest::EngineFixture;

namespace {

const QString kScanSilence =
    QStringLiteral("Adaptér neodpovídá: 3 s po otevření žádné hlášení hledání modulů (jiný port, jiné zařízení?)");
const QString kRunSilence = QStringLiteral("Adaptér neodpovídá: 3 s žádný paket");

QByteArray cmdRateReply() { return EngineFixture::packet(0xF0, 0x00, 0x15, 0x00, 0xBF, 0x00, 0x00); }

} // namespace

class TestSilence : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineFixture> f;
    int64_t nowUs = 0;
    QList<bool> silenceEvents;

    // Ticks every 100 ms of the manual clock for ms.
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 100) {
            nowUs += 100'000;
            f->tick();
        }
    }
    QStringList silenceLines() const { return f->logs.filter(QStringLiteral("neodpovídá")); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<EngineFixture>();
        QVERIFY(f->valid());
        nowUs = 5'000'000;
        silenceEvents.clear();
        f->zks->MonoClockUs = [this] { return nowUs; };
        f->zks->OnSilence = [this](REVUvev *z) { silenceEvents << z->AdapterSilent; };
    }
    void cleanup() { f.reset(); }

    void noAnswerAfterOpen()
    {
        REVUvev &z = *f->zks;
        z.Open(z.UsbSerial);
        f->clearRecords();
        run(2900);
        QVERIFY(silenceLines().isEmpty());
        QVERIFY(!z.AdapterSilent);
        run(100);
        QCOMPARE(silenceLines(), QStringList{kScanSilence});
        QVERIFY(z.AdapterSilent);
        // Told once; the component goes on as it was: still scanning, open, nothing sent, no error.
        run(10000);
        QCOMPARE(silenceLines(), QStringList{kScanSilence});
        QCOMPARE(silenceEvents, QList<bool>{true});
        QVERIFY(z.Scanning);
        QVERIFY(f->errors.isEmpty());
        QCOMPARE(f->device.writtenHex(), QStringList{});
        QVERIFY(z.BusTimer->isActive());

        // A late answer ends it.
        f->feed(EngineFixture::packet(0xF0, 0x00, 0x01, 0, 9, 20, 0x00));
        run(100);
        QVERIFY(!z.AdapterSilent);
        QCOMPARE(silenceEvents, (QList<bool>{true, false}));
        QCOMPARE(silenceLines().size(), 1);
    }

    void silenceWhileRunning_data()
    {
        QTest::addColumn<int>("gapMs");    // between the adapter's packets
        QTest::addColumn<bool>("silent");
        QTest::newRow("a packet every 2.9 s") << 2900 << false;
        QTest::newRow("a packet every 3.5 s") << 3500 << true;
    }
    void silenceWhileRunning()
    {
        QFETCH(int, gapMs);
        QFETCH(bool, silent);
        REVUvev &z = *f->zks;
        f->runWith({{5, 0x40}});
        QVERIFY(z.Running);
        for (int i = 0; i < 4; ++i) {
            run(gapMs);
            QCOMPARE(z.AdapterSilent, silent);
            f->feed(cmdRateReply());
            run(100);
            QVERIFY(!z.AdapterSilent);
        }
        QCOMPARE(silenceLines(), silent ? QStringList(4, kRunSilence) : QStringList{});
        QCOMPARE(silenceEvents.size(), silent ? 8 : 0);
        QVERIFY(z.Running);
        QVERIFY(f->errors.isEmpty());
    }

    void idleOpenAdapterIsNotWatched()
    {
        // After the scan the adapter has nothing to say until the run starts.
        REVUvev &z = *f->zks;
        f->openWith({{5, 0x40}});
        QVERIFY(z.Opened);
        run(20000);
        QVERIFY(silenceLines().isEmpty());
        // The run counts from its own start, not from the scan.
        z.Start();
        run(2900);
        QVERIFY(!z.AdapterSilent);
        run(200);
        QCOMPARE(silenceLines(), QStringList{kRunSilence});
    }

    void closeEndsTheSilence()
    {
        REVUvev &z = *f->zks;
        f->runWith({{5, 0x40}});
        run(3100);
        QVERIFY(z.AdapterSilent);
        z.Stop();
        run(100);
        QVERIFY(!z.AdapterSilent);   // not watched while stopped
        z.Close();
        QCOMPARE(silenceEvents, (QList<bool>{true, false}));
        // A new Open starts a new watch, without the old run's time.
        z.Open(z.UsbSerial);
        run(2900);
        QVERIFY(!z.AdapterSilent);
        run(100);
        QVERIFY(z.AdapterSilent);
        z.Close();   // during the scan: refused as before, but the watch ends
        QVERIFY(!z.AdapterSilent);
    }
};

QTEST_GUILESS_MAIN(TestSilence)
#include "tst_silence.moc"
