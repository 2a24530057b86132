// Cost of one second of the "Log" page on a full bus with both raw-data
// boxes ticked: 20 ticks of 20 lines and 2 pictures (4 for the variant at
// 250 ms). The lines go into the
// document once per picture (as the page does) or, as the reference, at
// every tick; and with its text shaped as other widgets' text is. Runs
// offscreen.
#include "app/LogMemo.h"

#include <QApplication>
#include <QWindow>
#include <benchmark/benchmark.h>
#include "bench/benchmain.h"

namespace {

constexpr int kTicks = 20, kLinesPerTick = 20;

void logSecond(benchmark::State &state, bool editEveryTick, bool shaped = false, int ticksPerPicture = 10)
{
    LogMemo memo(nullptr, 100, ticksPerPicture * 50);
    if (shaped) {
        QFont f = memo.font();
        f.setStyleStrategy(QFont::PreferDefault);
        memo.setFont(f);
    }
    memo.resize(609, 329);
    memo.show();
    // Painted only once the window is on the screen.
    while (!memo.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QStringList lines;
    for (int i = 0; i < kLinesPerTick; ++i)
        lines << QStringLiteral("12:34:56.789 Data in: 75 %1 FF 00 41 00 00 0B").arg(i + 1, 2, 16, QLatin1Char('0')).toUpper();
    for (auto _ : state) {
        for (int t = 1; t <= kTicks; ++t) {
            for (const QString &l : lines)
                memo.addLine(l);
            if (editEveryTick || t % ticksPerPicture == 0)
                memo.takePending();
            if (t % ticksPerPicture == 0)
                memo.viewport()->repaint();
        }
    }
    state.SetItemsProcessed(state.iterations() * kTicks * kLinesPerTick);
}

void BM_LogPageSecond(benchmark::State &state) { logSecond(state, false); }
BENCHMARK(BM_LogPageSecond)->Unit(benchmark::kMicrosecond);

// Four pictures a second instead of two.
void BM_LogPageSecond_250ms(benchmark::State &state) { logSecond(state, false, false, 5); }
BENCHMARK(BM_LogPageSecond_250ms)->Unit(benchmark::kMicrosecond);

void BM_LogPageSecond_EditEveryTick(benchmark::State &state) { logSecond(state, true); }
BENCHMARK(BM_LogPageSecond_EditEveryTick)->Unit(benchmark::kMicrosecond);

// The page's text shaped as ordinary widget text is.
void BM_LogPageSecond_Shaped(benchmark::State &state) { logSecond(state, false, true); }
BENCHMARK(BM_LogPageSecond_Shaped)->Unit(benchmark::kMicrosecond);

// The page as it was: an ordinary text box edited at every tick, four
// pictures a second.
void BM_LogPageSecond_EditEveryTickShaped(benchmark::State &state) { logSecond(state, true, true, 5); }
BENCHMARK(BM_LogPageSecond_EditEveryTickShaped)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks<QApplication>(argc, argv); }
