// Cost of one running tick: a full read of 255 module data packets on a bus
// of 191 modules, and a tick with nothing to read.
#include "driver/ZKSusb.h"
#include "driver/links/ScriptedLink.h"
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"
#include "session/zksrecorder.h"
#include "session/zkstraffic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <limits>
#include <memory>
#include "bench/benchmain.h"

namespace {

uint8_t typeAt(int a)
{
    if (a >= 128 && a <= 159)
        return 0x31;
    if (a >= 160 && a <= 175)
        return 0x11;
    return (a % 2) ? 0x40 : 0x60;
}

// A component running on a scripted adapter with all 191 modules found.
struct RunningBus {
    QTemporaryDir dir;
    zks::ScriptedDevice device;
    zks::ScriptedProvider provider;
    std::unique_ptr<REVUvev> bus;

    RunningBus()
    {
        QDir::setCurrent(dir.path());
        zks::resetDeviceLayer();
        provider.devices = {&device};
        zks::setLinkProviders({&provider});
        bus = std::make_unique<REVUvev>();
        bus->Open(bus->UsbSerial);
        device.feedHex("F0 00 01 00 09 14 00 0B");
        for (int a = 1; a <= 191; ++a) {
            const char p[8] = {char(0xA1), char(a), char(typeAt(a)), 0x1A, 0x41, 0, 0, 0x0B};
            device.feed(QByteArray(p, 8));
        }
        const char end[8] = {char(0xB0), char(191), 0, 0, 0, 0, 0, 0x0B};
        device.feed(QByteArray(end, 8));
        bus->TimerTick();
        bus->Start();
        bus->TimerTick();
        device.clearWrites();
    }
    ~RunningBus()
    {
        bus.reset();
        zks::resetDeviceLayer();
        zks::setLinkProviders({zks::serialLinkProvider()});
    }

    // 255 data packets over all modules; `phase` alternates the values so
    // that every tick sees real changes.
    static QByteArray block(int phase)
    {
        QByteArray out;
        out.reserve(255 * 8);
        for (int i = 0; i < 255; ++i) {
            const int a = 1 + i % 191;
            const uint8_t v = uint8_t(phase ? 0x5A + i : 0xA5 - i);
            const char p[8] = {char(0x76), char(a), char(v), char(v ^ 0xFF), char(v & 0x0F), 0x41, 0, 0x0B};
            out.append(p, 8);
        }
        return out;
    }
};

// Ticks that each read a full block of 255 packets (the two blocks alternate,
// so every tick changes something); after() runs inside the timing.
template <class After>
void runFullTicks(benchmark::State &state, RunningBus &rb, After after)
{
    const QByteArray blocks[2] = {RunningBus::block(0), RunningBus::block(1)};
    int phase = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rb.device.feed(blocks[phase]);
        phase ^= 1;
        rb.device.clearWrites();
        state.ResumeTiming();
        rb.bus->TimerTick();
        after();
    }
}

void BM_TickWith255Packets(benchmark::State &state)
{
    RunningBus rb;
    int changes = 0;
    rb.bus->OnChange = [&](REVUvev *) { ++changes; };
    runFullTicks(state, rb, [] {});
    if (!rb.device.rx.isEmpty() || changes != int(state.iterations()))
        state.SkipWithError("the tick did not take the whole read");
    state.SetItemsProcessed(int64_t(state.iterations()) * 255);
}
BENCHMARK(BM_TickWith255Packets)->Unit(benchmark::kMicrosecond);

// The same tick with the session being recorded (written once per tick, as the event loop would).
void BM_TickWith255PacketsRecorded(benchmark::State &state)
{
    RunningBus rb;
    zks::TrafficHub hub(rb.bus.get());
    zks::Recorder rec(rb.bus.get(), &hub);
    rec.MaxBytes = std::numeric_limits<qint64>::max();
    rec.begin(rb.dir.filePath(QStringLiteral("tick.zksrec")));
    runFullTicks(state, rb, [&] { rec.flush(); });
    rec.end();
    if (QFileInfo(rec.fileName()).size() < int64_t(state.iterations()) * 255 * 20)
        state.SkipWithError("the ticks were not recorded");
    state.SetItemsProcessed(int64_t(state.iterations()) * 255);
}
BENCHMARK(BM_TickWith255PacketsRecorded)->Unit(benchmark::kMicrosecond);

void BM_IdleTick(benchmark::State &state)
{
    RunningBus rb;
    for (auto _ : state) {
        rb.bus->TimerTick();
        if ((rb.device.writes.size() & 0xFF) == 0xFF) {
            state.PauseTiming();
            rb.device.clearWrites(); // the command rate requests pile up
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks<QCoreApplication>(argc, argv); }
