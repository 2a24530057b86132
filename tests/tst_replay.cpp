// Recording a session on the virtual adapter and replaying it through the
// component: same log lines, edges and errors; a host that deviates is reported.
#include "tests/support/SimFixture.h"

#include "driver/usbdevice.h"
#include "session/zksrecorder.h"
#include "session/zkstraffic.h"
#include "sim/simreplay.h"

#include <QFile>
#include <QTest>

using namespace simtest;

namespace {

uint16_t port(int module, int index) { return uint16_t(module * 16 + index); }

// What a session showed the program.
struct Seen {
    QStringList logs, edges;
    QList<QPair<int, int>> errors;
};

enum class Ending { Closed, Unplugged };

// The host's side of a session; `live` adds the faults on the adapter (in
// replay they come from the recording). Fixed tick counts, so that both runs
// act at the same times.
void hostSession(E2eFixture &f, bool live, Ending ending, const std::function<void(int)> &atStep = {})
{
    auto step = [&](int n) {
        if (atStep)
            atStep(n);
    };
    f.zks->LogDataInWriting = true;
    f.zks->LogDataOutWriting = true;
    f.zks->Open(QStringLiteral("ZKS03001"));
    f.tickUntil([&] { return f.zks->Opened; });
    f.zks->Start();
    f.tick(5);
    step(1);
    f.zks->SetOutput(port(20, 3), true);
    f.tick(3);
    if (live)
        f.adapter().dropModule(20);
    f.tick(15);
    if (live)
        f.adapter().returnModule(20);
    f.tick(15);
    step(2);
    if (live) {
        f.adapter().corruptNextPackets(1);
        f.adapter().setInput(3, 1, true);
    }
    f.tick(10);
    f.zks->SetOutput(port(20, 3), false);
    f.tick(5);
    if (ending == Ending::Unplugged) {
        if (live)
            f.adapter().unplug();
        f.tick(3);
    } else {
        f.zks->Stop();
        f.zks->Close();
    }
}

// Records what the component shows: logs (the fixture has them), errors, edges.
void watch(E2eFixture &f, Seen &seen)
{
    f.onChange = [&f, &seen] {
        for (int a : {3, 12}) {
            for (int i = 0; i < 16; ++i) {
                if (f.zks->GetInputUp(port(a, i)))
                    seen.edges << QStringLiteral("up %1:%2").arg(a).arg(i);
                if (f.zks->GetInputDown(port(a, i)))
                    seen.edges << QStringLiteral("dn %1:%2").arg(a).arg(i);
            }
        }
    };
}

// The tap's stamps follow the adapter's manual clock, so both runs agree on time.
void manualTime(E2eFixture &f)
{
    zkssim::ManualClock &clock = f.adapter().useManualClock();
    f.zks->MonoClockUs = [&clock] { return clock.nowUs(); };
}

// Ends the recording when the component closes, as the front ends do.
void endOnClose(E2eFixture &f, zks::Recorder &rec)
{
    auto previous = f.zks->AfterClose;
    f.zks->AfterClose = [previous, &rec](REVUvev *s) {
        previous(s);
        rec.end();
    };
}

// Turns a fixture into one on a replaying adapter.
bool useReplay(E2eFixture &f, const QString &path, double speed, QStringList &reports, QString *error)
{
    auto replay = zkssim::Simulation::createReplay(path, speed, error);
    if (!replay)
        return false;
    zks::setLinkProviders({replay->provider()});
    f.sim = std::move(replay);
    manualTime(f);
    f.adapter().replay()->onReport = [&reports](const QString &line) { reports << line; };
    return true;
}

// Records one open (the scan) and close on the built-in layout.
bool recordScan(const QString &path)
{
    E2eFixture f;
    if (!f.valid())
        return false;
    manualTime(f);
    zks::TrafficHub hub(f.zks.get());
    zks::Recorder rec(f.zks.get(), &hub);
    rec.begin(path);
    const bool opened = f.open();
    f.zks->Close();
    rec.end();
    return opened;
}

QList<QByteArray> messageLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    const int data = int(lines.indexOf("data"));
    return data < 0 ? QList<QByteArray>{} : lines.mid(data + 1);
}

} // namespace

class TestReplay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void deviatingHost_data();
    void deviatingHost();
    void speedAndLateHost();
    void badRecordingIsRefused();
    void cutRecordingPlays();
};

void TestReplay::roundTrip_data()
{
    QTest::addColumn<int>("ending");
    QTest::newRow("closed") << int(Ending::Closed);
    QTest::newRow("unplugged") << int(Ending::Unplugged);
}

void TestReplay::roundTrip()
{
    QFETCH(int, ending);
    QTemporaryDir keep;
    const QString original = keep.filePath(QStringLiteral("original.zksrec"));
    const QString again = keep.filePath(QStringLiteral("again.zksrec"));

    Seen live, played;
    {
        E2eFixture f;   // the built-in layout: inputs, pots and overloads move
        QVERIFY2(f.valid(), qPrintable(f.setupError));
        manualTime(f);
        watch(f, live);
        zks::TrafficHub hub(f.zks.get());
        zks::Recorder rec(f.zks.get(), &hub);
        endOnClose(f, rec);
        rec.begin(original);
        hostSession(f, true, Ending(ending));
        rec.end();
        live.logs = f.logs;
        live.errors = f.errors;
    }
    // The session holds what the round trip must carry.
    QVERIFY(live.errors.contains(qMakePair(141, 20)));
    QVERIFY(live.errors.contains(qMakePair(142, 20)));
    QVERIFY(live.errors.contains(qMakePair(201, 255)));
    QCOMPARE(live.errors.contains(qMakePair(4, 255)), ending == int(Ending::Unplugged));
    QVERIFY(live.edges.size() > 5);
    QVERIFY(live.logs.filter(QStringLiteral("Chyba přijmutého paketu")).size() == 1);

    QStringList reports;
    {
        E2eFixture f;
        QVERIFY2(f.valid(), qPrintable(f.setupError));
        QString error;
        QVERIFY2(useReplay(f, original, 1.0, reports, &error), qPrintable(error));
        watch(f, played);
        zks::TrafficHub hub(f.zks.get());
        zks::Recorder rec(f.zks.get(), &hub);
        endOnClose(f, rec);
        rec.begin(again);
        hostSession(f, false, Ending(ending));
        rec.end();
        played.logs = f.logs;
        played.errors = f.errors;
    }
    QCOMPARE(reports, QStringList(ending == int(Ending::Unplugged)
                                      ? QStringList{QStringLiteral("replay: end of the recording: the adapter went away")}
                                      : QStringList{}));
    QCOMPARE(played.logs, live.logs);
    QCOMPARE(played.edges, live.edges);
    QCOMPARE(played.errors, live.errors);
    // Message by message and to the microsecond, the replayed session records as the original did.
    const QList<QByteArray> a = messageLines(original), b = messageLines(again);
    QVERIFY(a.size() > 100);
    QCOMPARE(b, a);
}

void TestReplay::deviatingHost_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("act");
    QTest::addColumn<QString>("report");
    // An extra message matches nothing ahead: reported, the recording waits for its own.
    QTest::newRow("extra message") << 1 << "xram" << "replay: host sent CC 0A 12 34 FF, recording line";
    // A message the recorded host sent is left out: the next one that matches goes on.
    QTest::newRow("left out") << 2 << "skip" << "; going on at line";
}

void TestReplay::deviatingHost()
{
    QFETCH(int, step);
    QFETCH(QString, act);
    QFETCH(QString, report);
    QTemporaryDir keep;
    const QString path = keep.filePath(QStringLiteral("s.zksrec"));
    Seen live;
    {
        E2eFixture f;
        QVERIFY2(f.valid(), qPrintable(f.setupError));
        manualTime(f);
        zks::TrafficHub hub(f.zks.get());
        zks::Recorder rec(f.zks.get(), &hub);
        rec.begin(path);
        hostSession(f, true, Ending::Closed, [&](int n) {
            // The recorded host requests all feedback data at step 2.
            if (n == 2)
                f.zks->RequestFbData();
        });
        rec.end();
        live.logs = f.logs;
    }
    QStringList reports;
    E2eFixture f;
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    QString error;
    QVERIFY2(useReplay(f, path, 1.0, reports, &error), qPrintable(error));
    hostSession(f, false, Ending::Closed, [&](int n) {
        if (n == step && act == QLatin1String("xram"))
            f.zks->XRamWrite(0x1234, 0xFF);
        if (n == 2 && !(n == step && act == QLatin1String("skip")))
            f.zks->RequestFbData();
    });
    QVERIFY2(reports.size() == 1, qPrintable(reports.join(QLatin1Char('\n'))));
    QVERIFY2(reports[0].contains(report), qPrintable(reports[0]));
    // It goes on: the session opens, runs and closes as recorded.
    QVERIFY(f.trace.contains(QStringLiteral("AfterClose")));
    QVERIFY(!f.trace.contains(QStringLiteral("OnError 4 255")));
    QCOMPARE(f.logs.filter(QStringLiteral("Uzavření zařízení")), live.logs.filter(QStringLiteral("Uzavření zařízení")));
    QCOMPARE(f.logs.filter(QStringLiteral("Nalezen modul")), live.logs.filter(QStringLiteral("Nalezen modul")));
}

void TestReplay::speedAndLateHost()
{
    QTemporaryDir keep;
    const QString path = keep.filePath(QStringLiteral("s.zksrec"));
    QVERIFY(recordScan(path));
    zks::Recording r;
    QString error;
    QVERIFY2(zks::Recording::load(path, r, &error), qPrintable(error));
    const int64_t scanUs = r.messages.back().us;   // the D8 of Close
    QVERIFY(scanUs >= 300000);

    // Four times as fast: the scan that took scanUs is played in a quarter of it.
    for (double speed : {1.0, 4.0}) {
        QStringList reports;
        E2eFixture g;
        QVERIFY2(g.valid(), qPrintable(g.setupError));
        QVERIFY2(useReplay(g, path, speed, reports, &error), qPrintable(error));
        g.zks->Open(QStringLiteral("ZKS03001"));
        int ticks = 0;
        while (!g.zks->Opened && ticks < 200) {
            g.tick(1, 10);
            ++ticks;
        }
        QVERIFY(g.zks->Opened);
        const int64_t tookUs = ticks * 10000;
        QVERIFY2(tookUs <= scanUs / speed + 10000 && tookUs >= scanUs / speed - 40000,
                 qPrintable(QStringLiteral("%1 us at speed %2, recorded %3").arg(tookUs).arg(speed).arg(scanUs)));
        QVERIFY(reports.isEmpty());
    }

    // A host that opens later than the recorded one is waited for: the recording plays from its messages.
    QStringList reports;
    E2eFixture g;
    QVERIFY2(g.valid(), qPrintable(g.setupError));
    QVERIFY2(useReplay(g, path, 1.0, reports, &error), qPrintable(error));
    g.tick(50);
    QVERIFY(g.open());
    g.zks->Close();
    QVERIFY(reports.isEmpty());
    QVERIFY(g.trace.contains(QStringLiteral("AfterClose")));
}

void TestReplay::badRecordingIsRefused()
{
    QTemporaryDir keep;
    const QString path = keep.filePath(QStringLiteral("bad.zksrec"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("ZKSREC 1\nserial ZKS0");
    file.close();
    QString error;
    QVERIFY(!zkssim::Simulation::createReplay(path, 1.0, &error));
    QCOMPARE(error, QDir::toNativeSeparators(path) + QStringLiteral(":2: truncated: the last line has no line end"));
    QVERIFY(!zkssim::Simulation::createReplay(keep.filePath(QStringLiteral("none.zksrec")), 1.0, &error));
    QVERIFY2(error.contains(QStringLiteral("none.zksrec: cannot read")), qPrintable(error));
}

// A recording cut in the middle of a line (a full disk) plays its whole lines;
// the host is told once that the last one was left out.
void TestReplay::cutRecordingPlays()
{
    QTemporaryDir keep;
    const QString path = keep.filePath(QStringLiteral("s.zksrec"));
    QVERIFY(recordScan(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    // Cut in the middle of the closing D8 line and its end line.
    const qsizetype cut = text.lastIndexOf(" > D8");
    QVERIFY(cut > 0);
    QVERIFY(file.resize(cut + 3));
    file.close();
    const int cutLine = int(text.left(cut).count('\n')) + 1;

    QStringList reports;
    E2eFixture g;
    QVERIFY2(g.valid(), qPrintable(g.setupError));
    QString error;
    QVERIFY2(useReplay(g, path, 1.0, reports, &error), qPrintable(error));
    QVERIFY(g.open());
    g.zks->Close();
    QVERIFY(g.trace.contains(QStringLiteral("AfterOpen")));
    QVERIFY(g.logs.filter(QStringLiteral("Nalezen modul")).size() > 3);
    QCOMPARE(reports.value(0), QStringLiteral("replay: %1:%2: the last line has no line end (the recording was cut off); left out")
                                   .arg(QDir::toNativeSeparators(path))
                                   .arg(cutLine));
    // Once, not at every open.
    QVERIFY(g.open());
    g.zks->Close();
    QCOMPARE(reports.filter(QStringLiteral("cut off")).size(), 1);
}

QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
