// Cost of the bus monitor per message: decode, count and keep (what every
// message costs whether the window is shown or not), and the view's catch-up
// and text decoding for the rows on screen. Runs offscreen.
#include "app/monitor/MonitorWindow.h"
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
    Bench() { QDir::setCurrent(dir.path()); }
    QTemporaryDir dir;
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

// One refresh of a shown window after 100 ms of a full bus (about 150
// messages): rows inserted, the view scrolled to the newest and painted.
void BM_RefreshShownWindow(benchmark::State &state)
{
    Bench b;
    MonitorWindow &w = b.w;
    w.resize(1000, 600);
    w.show();
    const std::vector<Msg> msgs = mix();
    auto *table = w.findChild<QTableView *>(QStringLiteral("tblTraffic"));
    size_t i = 0;
    int64_t us = 0;
    for (auto _ : state) {
        for (int n = 0; n < 150; ++n) {
            const Msg &m = msgs[i];
            b.capture(m, us += 660);
            i = i + 1 == msgs.size() ? 127 : i + 1;
        }
        w.refresh();
        table->viewport()->repaint();
    }
}
BENCHMARK(BM_RefreshShownWindow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks<QApplication>(argc, argv); }
