// Cost of the bus monitor per message: decode, count and keep (what every
// message costs whether the window is shown or not), and the view's catch-up
// and text decoding for the rows on screen. Runs offscreen.
#include "app/monitor/MonitorWindow.h"
#include "app/monitor/TrafficView.h"
#include "driver/links/ScriptedLink.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <vector>
#include "bench/benchmain.h"

namespace {

struct Msg {
    TTrafficDir dir;
    QByteArray bytes;
};

// A session on a component that never opens: the bench feeds it itself.
struct Bench {
    QTemporaryDir dir;
    // Before the component: it makes its folders in the working folder, and
    // the last benchmark's folder is gone.
    struct Enter {
        explicit Enter(const QTemporaryDir &d) { QDir::setCurrent(d.path()); }
    } enter{dir};
    REVUvev bus;
    zks::Session session{bus};
    MonitorWindow w{nullptr, session};
    void capture(const Msg &m, int64_t us)
    {
        session.capture(m.dir, reinterpret_cast<const uint8_t *>(m.bytes.constData()), uint32_t(m.bytes.size()), us);
    }
};

// A running full bus: mostly data and status packets, some frames and the
// command rate; the scan first so that the types are known.
std::vector<Msg> mix()
{
    std::vector<Msg> out;
    for (int a = 1; a <= 127; ++a)
        out.push_back({TTrafficDir::In, zks::fromHex(qPrintable(QStringLiteral("A1 %1 40 1A 41 00 00 0B").arg(a, 2, 16, QLatin1Char('0'))))});
    for (int i = 0; i < 1000; ++i) {
        const int a = 1 + i % 127;
        const QString hex = i % 10 == 9   ? QStringLiteral("E5 14 9A 08 00 4A")
                            : i % 50 == 7 ? QStringLiteral("F0 00 15 01 2C 00 00 0B")
                            : i % 3 == 0  ? QStringLiteral("73 %1 41 00 00 00 00 0B").arg(a, 2, 16, QLatin1Char('0'))
                                          : QStringLiteral("75 %1 %2 00 41 00 00 0B").arg(a, 2, 16, QLatin1Char('0')).arg(i & 0xFF, 2, 16, QLatin1Char('0'));
        out.push_back({hex.startsWith(QLatin1String("E5")) ? TTrafficDir::Out : TTrafficDir::In, zks::fromHex(qPrintable(hex))});
    }
    return out;
}

void BM_CaptureMessage(benchmark::State &state)
{
    Bench b;
    MonitorWindow &w = b.w;
    const std::vector<Msg> msgs = mix();
    size_t i = 0;
    int64_t us = 0;
    for (auto _ : state) {
        const Msg &m = msgs[i];
        b.capture(m, us += 500);
        i = i + 1 == msgs.size() ? 127 : i + 1;
    }
    state.counters["rows"] = double(w.trafficModel()->store().size());
    state.counters["bytes/row"] = double(w.trafficModel()->store().memoryBytes()) / double(w.trafficModel()->store().size());
}
BENCHMARK(BM_CaptureMessage);

// A shown window fed the mix, a message every 660 µs.
struct ShownWindow {
    Bench b;
    std::vector<Msg> msgs = mix();
    size_t i = 0;
    int64_t us = 0;
    QTableView *table = nullptr;
    ShownWindow()
    {
        b.w.resize(1000, 600);
        b.w.show();
        table = b.w.findChild<QTableView *>(QStringLiteral("tblTraffic"));
    }
    void feed(int n)
    {
        for (int k = 0; k < n; ++k) {
            b.capture(msgs[i], us += 660);
            i = i + 1 == msgs.size() ? 127 : i + 1;
        }
    }
};

// One refresh of a shown window after 100 ms of a full bus (about 150
// messages): rows inserted, the view scrolled to the newest and painted.
void BM_RefreshShownWindow(benchmark::State &state)
{
    ShownWindow s;
    for (auto _ : state) {
        s.feed(150);
        s.b.w.refresh();
        s.table->viewport()->repaint();
    }
}
BENCHMARK(BM_RefreshShownWindow)->Unit(benchmark::kMicrosecond);

// What a following view costs per refresh, apart from capture: the rows
// that arrived since the last refresh (5: a quiet bus, a strip; 750: a full
// bus at 1500 messages a second, a new screenful) taken in, the view scrolled
// to the newest and painted, on a history of 2,000 or 200,000 rows; with
// full: the history at its limit, as many oldest rows dropped as arrive.
void BM_PaintWhileFollowing(benchmark::State &state)
{
    const int fresh = int(state.range(0));
    const int history = int(state.range(1));
    ShownWindow s;
    if (state.range(2))
        s.b.w.trafficModel()->store().setLimits(size_t(history), zksapp::TrafficStore::DefaultMaxBytes);
    s.feed(history);
    s.b.w.refresh();
    s.table->viewport()->repaint();
    for (auto _ : state) {
        state.PauseTiming();
        s.feed(fresh);
        state.ResumeTiming();
        s.b.w.refresh();
        s.table->viewport()->repaint();
        QCoreApplication::processEvents(); // the scroll bar, when it asked to be painted
    }
    state.counters["rows"] = double(s.b.w.trafficModel()->rowCount());
    if (const auto *view = dynamic_cast<const zksapp::TrafficView *>(s.table))
        state.counters["pictureMB"] = double(view->cellPictureBytes()) / (1 << 20);
}
BENCHMARK(BM_PaintWhileFollowing)
    ->ArgNames({"fresh", "history", "full"})
    ->Args({5, 2000, 0})
    ->Args({750, 2000, 0})
    ->Args({750, 200000, 0})
    ->Args({750, 200000, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks<QApplication>(argc, argv); }
