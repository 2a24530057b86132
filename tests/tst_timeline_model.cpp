// The timeline's history on the manual clock: what a tick reports is
// recorded at that tick's time, drop-outs as spans, pot and regulator
// values as steps, the bus rates per second, the bound on memory and the
// CSV of a span; what a message may change, and recording only that against
// a walk of the whole table.
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"
#include "sim/virtualadapter.h"
#include "sim/zkssim.h"
#include "tests/support/TimelineFixture.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using zks::TimelineModel;
using zks::TimelineSignal;
using zkstest::EngineFixture;
using zkstest::TimelineFixture;

class TestTimelineModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Tick k runs at k * 100 ms and reads words[k-1] (-1: no packet).
    void inputPatterns_data()
    {
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<int>("bit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one pulse") << QList<int>{1, -1, 0} << 0 << "0:0 100000:1 300000:0";
        QTest::newRow("a change every tick") << QList<int>{1, 0, 1, 0} << 0
                                             << "0:0 100000:1 200000:0 300000:1 400000:0";
        QTest::newRow("the same word again") << QList<int>{1, 1, 1} << 0 << "0:0 100000:1";
        QTest::newRow("another bit moves") << QList<int>{2, 3, 1} << 0 << "0:0 200000:1";
        QTest::newRow("bit 15") << QList<int>{0x8000, 0x8001, 0x0001} << 15 << "0:0 100000:1 300000:0";
    }
    void inputPatterns()
    {
        QFETCH(QList<int>, words);
        QFETCH(int, bit);
        QFETCH(QString, expected);
        TimelineFixture f;
        QVERIFY(f.valid());
        for (int k = 0; k < words.size(); ++k) {
            QList<QByteArray> packets;
            if (words[k] >= 0)
                packets << TimelineFixture::data(3, uint16_t(words[k]));
            f.tickAt(int64_t(k + 1) * 100000, packets);
        }
        QCOMPARE(f.changes(3, TimelineSignal::Input, bit), expected);
        // The other module saw nothing: one point, its start.
        QCOMPARE(f.changes(5, TimelineSignal::Input, bit), QStringLiteral("0:0"));

        // Values between the changes are the step function's.
        uint16_t v = 9;
        QVERIFY(!f.model().valueAt(3, TimelineSignal::Input, bit, -1, v));
        for (int k = 0; k < words.size(); ++k) {
            int level = 0;
            for (int j = 0; j <= k; ++j)
                if (words[j] >= 0)
                    level = (words[j] >> bit) & 1;
            QVERIFY(f.model().valueAt(3, TimelineSignal::Input, bit, int64_t(k + 1) * 100000 + 50000, v));
            QCOMPARE(int(v), level);
        }
    }

    // Outputs appear when the tick sends them, blinking or not.
    void outputsAtTheTickThatSendsThem()
    {
        TimelineFixture f;
        QVERIFY(f.valid());
        f.now = 150000;
        f.zks().SetOutput(REVUvev::MakePortAddr(20, 4), true);
        f.tickAt(200000);
        f.zks().SetOutput(REVUvev::MakePortAddr(20, 4), false);
        f.tickAt(300000);
        QCOMPARE(f.changes(20, TimelineSignal::Output, 4), QStringLiteral("0:0 200000:1 300000:0"));
        QVERIFY(f.model().series(20, TimelineSignal::Input)->empty()); // an output module has no inputs
    }

    // 141 drops the module (its inputs fall with it); 142 and a good status
    // bring it back.
    void dropOutSpan()
    {
        TimelineFixture f;
        QVERIFY(f.valid());
        f.tickAt(100000, {TimelineFixture::data(3, 0x0002)});
        f.tickAt(200000, {TimelineFixture::error(3, 141)});
        f.tickAt(300000, {TimelineFixture::error(3, 142)});
        f.tickAt(400000);
        f.tickAt(500000, {TimelineFixture::data(3, 0x0002)});
        QCOMPARE(f.changes(3, TimelineSignal::Failed), QStringLiteral("0:0 200000:1 500000:0"));
        QCOMPARE(f.changes(3, TimelineSignal::Input, 1), QStringLiteral("0:0 100000:1 200000:0 500000:1"));
        QCOMPARE(f.changes(5, TimelineSignal::Failed), QStringLiteral("0:0"));
    }

    // Pot positions and directions, regulator speeds set by the program and
    // overloads reported by the module.
    void potAndRegulatorValues()
    {
        TimelineFixture f;
        QVERIFY(f.valid());
        // ch0 = 5, ch1 = 10, ch2 = 15, ch3 = 0; direction bits 0b0101.
        f.tickAt(100000, {TimelineFixture::data(160, 0x0FA5, 0x05)});
        f.tickAt(200000, {TimelineFixture::data(160, 0x0FA6, 0x04)});
        f.now = 250000;
        f.zks().SetRegulator(REVUvev::GetRegIndex(130, 2), 7, 1, 0);
        f.recorder->flush();
        f.tickAt(300000, {TimelineFixture::data(130, 0x0004)});
        f.tickAt(400000, {TimelineFixture::data(130, 0x0000)});

        // Channel values: position in the low byte, direction in the high byte.
        QCOMPARE(f.changes(160, TimelineSignal::Pot, 0), QStringLiteral("0:0 100000:261 200000:6"));
        QCOMPARE(f.changes(160, TimelineSignal::Pot, 1), QStringLiteral("0:0 100000:10"));
        QCOMPARE(f.changes(160, TimelineSignal::Pot, 2), QStringLiteral("0:0 100000:271"));
        QCOMPARE(f.changes(160, TimelineSignal::Pot, 3), QStringLiteral("0:0"));
        QCOMPARE(f.changes(130, TimelineSignal::Regulator, 2), QStringLiteral("0:0 250000:263"));
        QCOMPARE(f.changes(130, TimelineSignal::Regulator, 3), QStringLiteral("0:0"));
        QCOMPARE(f.changes(130, TimelineSignal::Overload, 2), QStringLiteral("0:0 300000:1 400000:0"));
        QCOMPARE(f.changes(130, TimelineSignal::Overload, 1), QStringLiteral("0:0"));
    }

    // Messages per second from the tap, commands per second from the
    // adapter's reply; both read 0 once the bus stops.
    void busRates()
    {
        TimelineFixture f;
        QVERIFY(f.valid());
        int out[3] = {}, in[3] = {};
        f.hub->add([&](TTrafficDir dir, const uint8_t *, uint32_t, int64_t us) {
            int *counts = dir == TTrafficDir::Out ? out : in;
            if (us < 3000000)
                ++counts[us / 1000000];
        });
        for (int k = 1; k <= 30; ++k) {
            QList<QByteArray> packets;
            if (k % 3 == 0)
                packets << TimelineFixture::data(3, uint16_t(k));
            if (k == 15)
                packets << EngineFixture::packet(0xF0, 0x00, 0x15, 0x04, 0x73, 0, 0);
            f.tickAt(int64_t(k) * 100000, packets);
        }
        const TimelineModel &m = f.model();
        uint16_t v = 0;
        // Seconds 1 and 2 are closed (second 0 started before the counting listener).
        for (int s = 1; s <= 2; ++s) {
            QVERIFY(m.valueAt(0, TimelineSignal::MsgOut, 0, s * 1000000 + 500000, v));
            QCOMPARE(int(v), out[s]);
            QVERIFY(m.valueAt(0, TimelineSignal::MsgIn, 0, s * 1000000 + 500000, v));
            QCOMPARE(int(v), in[s]);
        }
        QVERIFY(in[1] > 0 && out[1] > 0);
        QCOMPARE(f.changes(0, TimelineSignal::CmdRate), QStringLiteral("1500000:1139"));

        f.now = 3100000;
        f.zks().Stop();
        f.recorder->flush();
        QVERIFY(m.valueAt(0, TimelineSignal::CmdRate, 0, 3100000, v));
        QCOMPARE(int(v), 0);
    }

    // Each Open restarts the time base: the old history goes.
    void newOpenStartsAfresh()
    {
        TimelineFixture f;
        QVERIFY(f.valid());
        f.tickAt(5000000, {TimelineFixture::data(3, 1)});
        QCOMPARE(f.model().lastUs(), int64_t(5000000));
        f.zks().Stop();
        f.zks().Close();
        f.recorder->flush();
        f.now = 9000000; // the clock runs on; stamps count from the new Open
        f.engine.openWith({{3, 0x40}});
        f.recorder->flush();
        QCOMPARE(f.model().firstUs(), int64_t(0));
        QCOMPARE(f.model().lastUs(), int64_t(0));
        // One point: the table as the new session found it.
        QCOMPARE(f.model().series(3, TimelineSignal::Input)->size(), size_t(1));
        QCOMPARE(f.model().series(3, TimelineSignal::Input)->at(0).us, int64_t(0));
        QCOMPARE(f.model().moduleType(5), uint8_t(0));
    }

    // Old history goes in whole chunks; what a held lane shows now stays.
    void boundedMemory_data()
    {
        QTest::addColumn<bool>("byAge");
        QTest::newRow("older than kept") << true;
        QTest::newRow("more points than allowed") << false;
    }
    void boundedMemory()
    {
        QFETCH(bool, byAge);
        {
            EngineFixture e;
            QVERIFY(e.valid());
            REVUvev &c = *e.zks;
            c.Running = true;
            for (int a : {3, 4}) {
                c.Modules[a].RawType = 0x40;
                c.Modules[a].TypeCode = ZksTypeUni;
            }
            TimelineModel m;
            if (byAge)
                m.retainUs = 60 * 1000000LL;
            else
                m.maxPoints = 8 * zks::TimelineSeries::ChunkPoints;
            c.Modules[4].Inputs.Bits = 1; // held from the start
            const int ticks = 20 * 600; // ten minutes at 50 ms
            for (int k = 0; k < ticks; ++k) {
                c.Modules[3].Inputs.Bits = uint16_t(k);
                m.sample(c, int64_t(k) * 50000);
            }
            const int64_t last = int64_t(ticks - 1) * 50000;
            const char *tag = QTest::currentDataTag();
            QVERIFY2(m.completeFromUs() > m.firstUs(), tag);
            if (byAge) {
                // Everything of the last minute, nothing much older than that.
                QVERIFY2(m.completeFromUs() <= last - m.retainUs, tag);
                QVERIFY2(m.pointCount() < size_t(20 * 60 + 2 * zks::TimelineSeries::ChunkPoints), tag);
            } else {
                QVERIFY2(m.pointCount() <= m.maxPoints + 4 * zks::TimelineSeries::ChunkPoints, tag);
            }
            uint16_t v = 0;
            for (int64_t at : {last, m.completeFromUs() + 1}) {
                QVERIFY2(m.valueAt(4, TimelineSignal::Input, 0, at, v), tag);
                QCOMPARE(int(v), 1);
            }
            for (int k = ticks - 100; k < ticks; ++k) {
                QVERIFY2(m.valueAt(3, TimelineSignal::Input, 3, int64_t(k) * 50000, v), tag);
                QCOMPARE(int(v), (k >> 3) & 1);
            }
        }
    }

    // The visible span as CSV: every signal's value at the start, then
    // every change in time order; pot values as position/direction.
    void csvOfASpan()
    {
        TimelineFixture f;
        QVERIFY(f.valid());
        f.tickAt(100000, {TimelineFixture::data(3, 0x0001)});
        f.tickAt(200000, {TimelineFixture::data(3, 0x0003)});
        f.tickAt(300000, {TimelineFixture::data(3, 0x0002)});
        f.tickAt(400000, {TimelineFixture::data(3, 0x0000)});
        QBuffer out;
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(f.model().writeCsv(out, 3, 150000, 300000));
        QStringList lines = QString::fromUtf8(out.data()).split(QLatin1Char('\n'));
        QCOMPARE(lines.takeFirst(), QStringLiteral("time_s,module,signal,value"));
        QCOMPARE(lines.takeLast(), QString()); // the file ends with a line break
        QStringList expected{QStringLiteral("0.150000,3,failed,0"), QStringLiteral("0.150000,3,in0,1")};
        for (int i = 1; i < 16; ++i)
            expected << QStringLiteral("0.150000,3,in%1,0").arg(i);
        for (int i = 0; i < 16; ++i)
            expected << QStringLiteral("0.150000,3,out%1,0").arg(i);
        // No second has closed and no command rate came yet: no rate rows.
        expected << QStringLiteral("0.200000,3,in1,1") << QStringLiteral("0.300000,3,in0,0");
        QCOMPARE(lines, expected);

        // A pot module's file names its channels and writes position/direction.
        f.tickAt(500000, {TimelineFixture::data(160, 0x0007, 0x01)});
        QBuffer pot;
        QVERIFY(pot.open(QIODevice::WriteOnly));
        QVERIFY(f.model().writeCsv(pot, 160, 450000, 600000));
        const QStringList potLines = QString::fromUtf8(pot.data()).split(QLatin1Char('\n'));
        QVERIFY(potLines.contains(QStringLiteral("0.450000,160,pot0,0/0")));
        QVERIFY(potLines.contains(QStringLiteral("0.500000,160,pot0,7/1")));
        QVERIFY(!potLines.join(QLatin1Char('\n')).contains(QStringLiteral(",in0,")));
    }

    // Which modules a message may have changed in the table.
    void changesOfAMessage_data()
    {
        QTest::addColumn<int>("dir");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("expected"); // "all", "none" or the module
        const int in = int(TTrafficDir::In), out = int(TTrafficDir::Out), cut = int(TTrafficDir::InDiscarded);
        QTest::newRow("data packet") << in << "76 05 02 00 00 41 00 0B" << "5";
        QTest::newRow("status packet") << in << "73 82 41 00 00 00 00 0B" << "130";
        QTest::newRow("module lost") << in << "C0 03 8D 00 00 00 00 0B" << "3";
        QTest::newRow("command rate reply") << in << "F0 00 15 04 4C 00 00 0B" << "none";
        QTest::newRow("module found") << in << "A1 05 40 1A 41 00 00 0B" << "all";
        QTest::newRow("scan finished") << in << "B0 05 00 00 00 00 00 0B" << "all";
        QTest::newRow("a whole read of the scan") << in << "A1 05 40 1A 41 00 00 0B A1 06 40 1A 41 00 00 0B" << "all";
        QTest::newRow("discarded bytes") << cut << "75 05 FF" << "none";
        QTest::newRow("outputs frame") << out << "E5 14 9A 08 00 4A" << "20";
        QTest::newRow("regulator frame") << out << "E4 82 90 47 00" << "130";
        QTest::newRow("configuration record") << out << "D7 05 40 00 00 00 00 00" << "5";
        QTest::newRow("command rate request") << out << "C9 15" << "none";
        QTest::newRow("memory read") << out << "CB 0B 12 34" << "none";
        QTest::newRow("start") << out << "F8" << "all";
        QTest::newRow("stop") << out << "F0" << "all";
        QTest::newRow("scan") << out << "E8 0B 00 FF" << "all";
    }
    void changesOfAMessage()
    {
        QFETCH(int, dir);
        QFETCH(QString, hex);
        QFETCH(QString, expected);
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        zks::TimelineChanges c;
        c.note(TTrafficDir(dir), reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size()));
        QString got = c.everything ? QStringLiteral("all") : QStringLiteral("none");
        if (!c.everything && c.modules.any()) {
            QStringList m;
            for (int a = 0; a < 256; ++a)
                if (c.modules.test(size_t(a)))
                    m << QString::number(a);
            got = m.join(QLatin1Char(','));
        }
        QCOMPARE(got, expected);
        c.clear();
        QVERIFY(!c.any());
    }

    // Recording what the traffic names gives the history a walk of the whole
    // table after every burst would: the full bus for half a minute, with
    // outputs, regulators, a drop-out and a stop and start on the way.
    void byChangeEqualsAWalkOfTheWholeTable()
    {
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        QString error;
        auto sim = zkssim::Simulation::create(QStringLiteral(ZKS_FULL_LAYOUT), &error);
        QVERIFY2(sim, qPrintable(error));
        sim->adapter().useManualClock();
        zks::resetDeviceLayer();
        zks::setLinkProviders({sim->provider()});
        int64_t now = 0;
        {
            REVUvev c;
            c.MonoClockUs = [&] { return now; };
            zks::TrafficHub hub(&c);
            zks::TimelineRecorder rec(&c, &hub);
            TimelineModel walk;
            hub.add([&](TTrafficDir d, const uint8_t *, uint32_t, int64_t us) { walk.countMessage(d, us); });
            QObject::connect(&rec, &zks::TimelineRecorder::sampled, [&] {
                if (rec.model().hasData())
                    walk.sample(c, rec.model().lastUs());
            });
            auto tick = [&] {
                now += 50000;
                sim->adapter().advance(50);
                c.TimerTick();
                rec.flush();
            };
            c.Open(c.UsbSerial);
            for (int i = 0; i < 400 && !c.Opened; ++i)
                tick();
            QVERIFY(c.Opened);
            c.SpeedCode = 4;
            c.SetScanInterval(50);
            c.Start();
            QVERIFY(c.Running);
            for (int k = 0; k < 600; ++k) {
                if (k % 37 == 5)
                    c.SetOutput(REVUvev::MakePortAddr(uint8_t(2 + k % 3), uint8_t(k % 16)), k % 2);
                if (k % 53 == 9)
                    c.SetRegulator(uint8_t(REVUvev::GetRegIndex(130, uint8_t(k % 8))), uint8_t(k % 16), uint8_t(k % 2), 0);
                if (k == 200)
                    sim->adapter().dropModule(4);
                if (k == 260)
                    sim->adapter().returnModule(4);
                if (k == 400) {
                    c.Stop();
                    c.Start();
                    QVERIFY(c.Running);
                }
                tick();
            }
            const TimelineModel &got = rec.model();
            QVERIFY(got.pointCount() > 1000);
            QCOMPARE(got.pointCount(), walk.pointCount());
            struct Lane {
                TimelineSignal signal;
                int channels;
            };
            const Lane lanes[] = {{TimelineSignal::Input, 1},    {TimelineSignal::Output, 1}, {TimelineSignal::Failed, 1},
                                  {TimelineSignal::Overload, 1}, {TimelineSignal::Pot, 4},    {TimelineSignal::Regulator, 8}};
            int differing = 0;
            QString first;
            for (int a = 1; a <= 255; ++a) {
                QCOMPARE(got.moduleType(uint8_t(a)), walk.moduleType(uint8_t(a)));
                for (const Lane &l : lanes)
                    for (int ch = 0; ch < l.channels; ++ch) {
                        const zks::TimelineSeries *x = got.series(uint8_t(a), l.signal, ch);
                        const zks::TimelineSeries *y = walk.series(uint8_t(a), l.signal, ch);
                        if (!x || !y)
                            continue;
                        bool same = x->size() == y->size();
                        for (size_t i = 0; same && i < x->size(); ++i)
                            same = x->at(i).us == y->at(i).us && x->at(i).value == y->at(i).value;
                        if (!same && differing++ == 0)
                            first = QStringLiteral("module %1 signal %2 channel %3: %4 vs %5 points")
                                        .arg(a).arg(int(l.signal)).arg(ch).arg(x->size()).arg(y->size());
                    }
            }
            QVERIFY2(differing == 0, qPrintable(QString::number(differing) + QStringLiteral(" series differ, first ") + first));
        }
        zks::resetDeviceLayer();
        zks::setLinkProviders({zks::serialLinkProvider()});
    }
};

QTEST_GUILESS_MAIN(TestTimelineModel)
#include "tst_timeline_model.moc"
