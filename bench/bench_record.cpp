// Cost of recording: one message through the traffic hub into the recording
// file, with the per-tick write every 255 messages (a full tick's read).
#include "driver/ZKSusb.h"
#include "session/zksrecorder.h"
#include "session/zkstraffic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <limits>
#include "bench/benchmain.h"

namespace {

void BM_RecordMessage(benchmark::State &state)
{
    const uint32_t size = uint32_t(state.range(0));
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    REVUvev bus;
    zks::TrafficHub hub(&bus);
    zks::Recorder rec(&bus, &hub);
    rec.MaxBytes = std::numeric_limits<qint64>::max();
    int file = 0;
    // Ends the running recording before its file is deleted; the counter gives each new file its
    // own name, b1, b2 and so on.
    auto fresh = [&] {
        rec.end();
        if (!rec.fileName().isEmpty())
            QFile::remove(rec.fileName());
        rec.begin(dir.filePath(QStringLiteral("b%1.zksrec").arg(++file)));
    };
    fresh();
    // Only the first size bytes are sent, so a benchmark argument must not exceed 32.
    uint8_t msg[32] = {0x76, 0x05, 0x5A, 0xA5, 0x0A, 0x41, 0x00, 0x0B};
    int64_t us = 0;
    int64_t n = 0;
    for (auto _ : state) {
        // Varies the third byte, wrapping after 256 messages; at size 2 it lies outside the
        // message, so all messages are equal.
        msg[2] = uint8_t(n);
        bus.OnTraffic(&bus, TTrafficDir::In, msg, size, us += 40);
        if (++n % 255 == 0)
            rec.flush();
        // 4,000,000 is no multiple of 255, so 70 messages follow the last flush when the file is
        // changed.
        if (n % 4'000'000 == 0) {
            state.PauseTiming();
            fresh();   // keeps the file small
            state.ResumeTiming();
        }
    }
    rec.end();
    // A missing file also has size 0, so this catches both cases.
    if (QFileInfo(rec.fileName()).size() == 0)
        state.SkipWithError("nothing was recorded");
    state.SetItemsProcessed(int64_t(state.iterations()));
    // Counts message bytes, not the file's size.
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_RecordMessage)->Arg(2)->Arg(8)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks<QCoreApplication>(argc, argv); }
