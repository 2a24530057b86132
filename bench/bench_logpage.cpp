// Cost of one second of the "Log" page on a full bus with both raw-data
// boxes ticked: 20 ticks of 20 lines and 2 pictures (4 for the variant at
// 250 ms). The lines go onto the
// page once per picture (as the page does) or, as the reference, at
// every tick; and with its text shaped as other widgets' text is. The
// reference BM_TextBoxSecond is the same page as a read-only text box, its
// document edited once per picture. Runs offscreen.
#include "app/LogMemo.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QWindow>
#include <benchmark/benchmark.h>
#include "bench/benchmain.h"

namespace {

constexpr int kTicks = 20, kLinesPerTick = 20;

// The page on the screen (painted only once it is there) and a tick's lines.
QStringList showWithTickLines(QWidget &page)
{
    page.resize(609, 329);
    page.show();
    while (!page.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QStringList lines;
    for (int i = 0; i < kLinesPerTick; ++i)
        lines << QStringLiteral("12:34:56.789 Data in: 75 %1 FF 00 41 00 00 0B").arg(i + 1, 2, 16, QLatin1Char('0')).toUpper();
    return lines;
}

void logSecond(benchmark::State &state, bool editEveryTick, bool shaped = false, int ticksPerPicture = 10)
{
    LogMemo memo(nullptr, 100, ticksPerPicture * 50);
    if (shaped) {
        QFont f = memo.font();
        f.setStyleStrategy(QFont::PreferDefault);
        memo.setFont(f);
    }
    const QStringList lines = showWithTickLines(memo);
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

// The newest lines in a read-only text box, one edit per picture: all of
// the text replaced when a picture's lines fill the page, else appended
// with the oldest removed.
void BM_TextBoxSecond(benchmark::State &state)
{
    constexpr int kMax = 100;
    QPlainTextEdit box;
    box.setMaximumBlockCount(kMax);
    box.setUndoRedoEnabled(false);
    box.setReadOnly(true);
    box.setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont plain = box.font();
    plain.setStyleStrategy(QFont::PreferNoShaping);
    box.setFont(plain);
    const QStringList lines = showWithTickLines(box);
    QStringList pending;
    for (auto _ : state) {
        for (int t = 1; t <= kTicks; ++t) {
            pending += lines;
            if (t % 10 != 0)
                continue;
            if (pending.size() > kMax)
                pending.erase(pending.begin(), pending.end() - kMax);
            QTextCursor c(box.document());
            c.beginEditBlock();
            if (pending.size() == kMax) {
                c.select(QTextCursor::Document);
            } else {
                c.movePosition(QTextCursor::End);
                if (!box.document()->isEmpty())
                    c.insertBlock();
            }
            c.insertText(pending.join(QLatin1Char('\n')));
            c.endEditBlock();
            pending.clear();
            box.verticalScrollBar()->setValue(box.verticalScrollBar()->maximum());
            box.viewport()->repaint();
        }
    }
    state.SetItemsProcessed(state.iterations() * kTicks * kLinesPerTick);
}
BENCHMARK(BM_TextBoxSecond)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks<QApplication>(argc, argv); }
