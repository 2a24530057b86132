// The traffic tap: every message written and every packet read, in wire
// order, with stamps from the component's monotonic clock.
#include "tests/support/EngineFixture.h"

#include "driver/usbdevice.h"
#include "session/zkstraffic.h"

#include <QTest>

using zkstest::EngineFixture;

namespace {

struct Seen {
    TTrafficDir dir;
    QString hex;
    int64_t us;
};

QString dirName(TTrafficDir d)
{
    switch (d) {
    case TTrafficDir::Out: return QStringLiteral("out");
    case TTrafficDir::In: return QStringLiteral("in");
    case TTrafficDir::InDiscarded: return QStringLiteral("discarded");
    }
    return {};
}

} // namespace

class TestTap : public zkstest::EngineTest {
    Q_OBJECT

    QList<Seen> seen;
    int64_t now = 0;

    QStringList lines() const
    {
        QStringList out;
        for (const Seen &s : seen)
            out << dirName(s.dir) + QLatin1Char(' ') + s.hex + QLatin1Char(' ') + QString::number(s.us);
        return out;
    }

    void prepare() override
    {
        seen.clear();
        now = 5'000'000; // any origin: stamps count from Open
        f->zks->MonoClockUs = [this] { return now; };
        f->zks->OnTraffic = [this](REVUvev *, TTrafficDir d, const uint8_t *b, uint32_t n, int64_t us) {
            seen.append({d, ZksHex(b, int(n)), us});
        };
    }

private Q_SLOTS:
    void openAndScan()
    {
        f->zks->Open(f->zks->UsbSerial);
        now += 1500;
        f->feed(EngineFixture::packet(0xF0, 0x00, 0x01, 0, 9, 20, 0));
        f->feed(EngineFixture::packet(0xA1, 3, 0x40, 0x1A, 0x41, 0));
        f->feed(EngineFixture::packet(0xB0, 1));
        f->tick();
        QCOMPARE(lines(), (QStringList{
                              "out C9 01 0",
                              "out E8 0",
                              "in F0 00 01 00 09 14 00 0B 1500",
                              "in A1 03 40 1A 41 00 00 0B 1500",
                              "in B0 01 00 00 00 00 00 0B 1500",
                          }));
    }

    // A byte left over from an earlier session is read and dropped at Open,
    // so the scan that follows is framed right.
    void staleBytesAreDroppedAtOpen()
    {
        f->feed(zks::fromHex("0B"));
        f->zks->Open(f->zks->UsbSerial);
        now += 1500;
        f->feed(EngineFixture::packet(0xF0, 0x00, 0x01, 0, 9, 20, 0));
        f->feed(EngineFixture::packet(0xA1, 3, 0x40, 0x1A, 0x41, 0));
        f->feed(EngineFixture::packet(0xB0, 1));
        f->tick();
        QCOMPARE(lines(), (QStringList{
                              "discarded 0B 0",
                              "out C9 01 0",
                              "out E8 0",
                              "in F0 00 01 00 09 14 00 0B 1500",
                              "in A1 03 40 1A 41 00 00 0B 1500",
                              "in B0 01 00 00 00 00 00 0B 1500",
                          }));
        QVERIFY(f->zks->Opened);
        QCOMPARE(int(f->zks->ModuleCount), 1);
        QVERIFY(f->errorBoxes.isEmpty());
    }

    // Logging off or on, the tap sees the same messages.
    void independentOfLogSettings_data()
    {
        QTest::addColumn<bool>("logOn");
        QTest::newRow("log off") << false;
        QTest::newRow("log on") << true;
    }
    void independentOfLogSettings()
    {
        QFETCH(bool, logOn);
        f->openWith({{3, 0x40}});
        f->zks->LogDataInWriting = logOn;
        f->zks->LogDataOutWriting = logOn;
        seen.clear();
        f->zks->XRamWrite(0x1234, 0xAB);
        f->zks->SendFbCycles();
        QCOMPARE(lines(), (QStringList{"out CC 0A 12 34 AB 0", "out CA 1F 00 0"}));
    }

    // A running read: whole packets one by one, a trailing piece on its own,
    // and the bytes thrown away after a bad packet marked as such.
    void runningReads()
    {
        f->runWith({{3, 0x40}});
        seen.clear();
        now += 250'000;
        f->feed(EngineFixture::packet(0x74, 3, 0x05, 0x00, 0x41, 0x00));
        f->feed(EngineFixture::packet(0x74, 3, 0x07, 0x00, 0x41, 0x00, 0x00, 0x0A)); // bad end mark
        f->tick();
        const QStringList got = lines();
        QVERIFY2(got.size() >= 3, qPrintable(got.join('|')));
        QCOMPARE(got.at(0), QStringLiteral("in 74 03 05 00 41 00 00 0B 250000"));
        QCOMPARE(got.at(1), QStringLiteral("in 74 03 07 00 41 00 00 0A 250000"));
        // After the bad packet the engine asks for all data again.
        QVERIFY2(got.contains(QStringLiteral("out C9 05 250000")), qPrintable(got.join('|')));

        seen.clear();
        f->feed(zks::fromHex("74 03 05 00 41 00 00 0B 11 22"));
        f->tick();
        // Whole packets only: the two bytes of the next one wait in the queue.
        QCOMPARE(lines().value(0), QStringLiteral("in 74 03 05 00 41 00 00 0B 250000"));
        for (const QString &l : lines())
            QVERIFY2(!l.contains(QLatin1String("11 22")), qPrintable(l));
    }

    // Without a handler nothing is reported and nothing breaks.
    void unassigned()
    {
        f->zks->OnTraffic = nullptr;
        f->openWith({{3, 0x40}});
        f->zks->Start();
        QVERIFY(f->zks->Running);
        QVERIFY(seen.isEmpty());
    }

    // The hub fans one tap out; with no listener left the tap is unassigned.
    void hub()
    {
        f->zks->OnTraffic = nullptr;
        f->openWith({{3, 0x40}});
        QStringList a, b;
        {
            zks::TrafficHub hub(f->zks.get());
            QVERIFY(!f->zks->OnTraffic);
            int idB = 0;
            const int idA = hub.add([&](TTrafficDir, const uint8_t *p, uint32_t n, int64_t) {
                a << ZksHex(p, int(n));
                hub.remove(idB); // removing another listener mid-dispatch is safe
            });
            idB = hub.add([&](TTrafficDir, const uint8_t *p, uint32_t n, int64_t) { b << ZksHex(p, int(n)); });
            QVERIFY(bool(f->zks->OnTraffic));
            f->zks->XRamRead(1);
            f->zks->XRamRead(2);
            QCOMPARE(a, (QStringList{"CB 0B 00 01", "CB 0B 00 02"}));
            QCOMPARE(b, QStringList{}); // removed before its turn on the first message
            hub.remove(idA);
            QVERIFY(hub.empty());
            QVERIFY(!f->zks->OnTraffic);
            hub.add([&](TTrafficDir, const uint8_t *p, uint32_t n, int64_t) { b << ZksHex(p, int(n)); });
        }
        QVERIFY(!f->zks->OnTraffic); // the hub took its listener with it
        f->zks->XRamRead(3);
        QVERIFY(b.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTap)
#include "tst_tap.moc"
