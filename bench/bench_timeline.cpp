// Cost of the timeline: recording one tick's changes of 191 modules, drawing
// a one-minute window, and the memory an hour of history takes, on the
// full-bus layout and when every module changes on every tick.
#include "app/timeline/TimelineCanvas.h"
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"
#include "session/TimelineRecorder.h"
#include "sim/virtualadapter.h"
#include "sim/zkssim.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include "bench/benchmain.h"

namespace {

uint8_t typeAt(int a)
{
    if (a >= 128 && a <= 159)
        return ZksTypeReg;
    if (a >= 160 && a <= 175)
        return ZksTypePot;
    return (a % 2) ? ZksTypeUni : ZksTypeTtl;
}

// A component whose table holds 191 modules, without an adapter.
struct FullTable {
    QTemporaryDir dir;
    std::unique_ptr<REVUvev> c;
    FullTable()
    {
        QDir::setCurrent(dir.path());
        c = std::make_unique<REVUvev>();
        c->Running = true;
        for (int a = 1; a <= 191; ++a) {
            c->Modules[a].RawType = uint8_t(typeAt(a) | 1);
            c->Modules[a].TypeCode = typeAt(a);
        }
    }
    // Every module's inputs, pots and overloads differ from the last tick.
    void change(int tick)
    {
        for (int a = 1; a <= 191; ++a)
            c->Modules[a].Inputs.Bits = uint16_t((tick & 1) ? 0x5A5A ^ a : 0xA5A5 ^ a);
        for (int i = 0; i < 64; ++i)
            c->Pots[i].Position = uint8_t((tick + i) & 15);
        c->CmdRateNew = tick % 20 == 0;
        c->CmdRate = uint16_t(1100 + tick % 50);
    }
};

void BM_RecordTickOf191Modules(benchmark::State &state)
{
    FullTable t;
    zks::TimelineModel model;
    int tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.change(tick);
        state.ResumeTiming();
        model.sample(*t.c, int64_t(tick) * 50000);
        ++tick;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 191);
    state.counters["points"] = double(model.pointCount());
}
BENCHMARK(BM_RecordTickOf191Modules)->Unit(benchmark::kMicrosecond);

// One tick of the running full bus as the recorder takes it: only the
// modules the tick's traffic named are compared. Beside it, the same tick
// taken as a walk of the whole table (what every tick cost before).
void BM_RecordTick(benchmark::State &state)
{
    const int changed = int(state.range(0)); // modules named by the traffic: 0, 1 or all 191
    const bool walk = state.range(1) != 0;
    FullTable t;
    zks::TimelineModel model;
    model.sample(*t.c, 0);
    zks::TimelineChanges changes;
    if (changed >= 191)
        changes.everything = true;
    for (int a = 1; a <= changed && a <= 191; ++a)
        changes.modules.set(size_t(a));
    int tick = 1;
    for (auto _ : state) {
        // Setting the changed words is timed too: it costs next to nothing.
        for (int a = 1; a <= changed && a <= 191; ++a)
            t.c->Modules[a].Inputs.Bits = uint16_t(tick & 1 ? 0x0001 : 0);
        if (walk)
            model.sample(*t.c, int64_t(tick) * 50000);
        else
            model.sample(*t.c, int64_t(tick) * 50000, changes);
        ++tick;
    }
    state.counters["points"] = double(model.pointCount());
}
BENCHMARK(BM_RecordTick)
    ->ArgNames({"changed", "walk"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({191, 0})
    ->Unit(benchmark::kMicrosecond);

// An hour of history where every module changes on every 50 ms tick: the
// hard cap keeps it bounded, the newest minutes stay whole.
void BM_HourEveryModuleEveryTick(benchmark::State &state)
{
    FullTable t;
    for (auto _ : state) {
        zks::TimelineModel model;
        for (int tick = 0; tick < 20 * 3600; ++tick) {
            t.change(tick);
            model.sample(*t.c, int64_t(tick) * 50000);
        }
        state.counters["points"] = double(model.pointCount());
        state.counters["MiB"] = double(model.memoryBytes()) / 1048576.0;
        state.counters["complete_min"] =
            double(model.lastUs() - std::max(model.firstUs(), model.completeFromUs())) / 60e6;
    }
}
BENCHMARK(BM_HourEveryModuleEveryTick)->Unit(benchmark::kMillisecond)->Iterations(1);

// The full-bus layout on the virtual adapter at 115200 bit/s, 50 ms, for an
// hour of bus time, through the component and the recorder.
struct FullBus {
    QTemporaryDir dir;
    std::unique_ptr<zkssim::Simulation> sim;
    std::unique_ptr<REVUvev> c;
    std::unique_ptr<zks::TrafficHub> hub;
    std::unique_ptr<zks::TimelineRecorder> rec;
    int64_t now = 0;
    bool ok = false;
    FullBus()
    {
        QString error;
        sim = zkssim::Simulation::create(QStringLiteral(ZKS_SOURCE_DIR "/sim/layouts/full.ini"), &error);
        if (!sim)
            return;
        QDir::setCurrent(dir.path());
        sim->adapter().useManualClock();
        zks::resetDeviceLayer();
        zks::setLinkProviders({sim->provider()});
        c = std::make_unique<REVUvev>();
        c->MonoClockUs = [this] { return now; };
        hub = std::make_unique<zks::TrafficHub>(c.get());
        rec = std::make_unique<zks::TimelineRecorder>(c.get(), hub.get());
        c->Open(c->UsbSerial);
        for (int i = 0; i < 400 && !c->Opened; ++i)
            tick();
        c->SpeedCode = 4;
        c->SetScanInterval(50);
        c->Start();
        ok = c->Running;
    }
    ~FullBus()
    {
        rec.reset();
        hub.reset();
        c.reset();
        zks::resetDeviceLayer();
        zks::setLinkProviders({zks::serialLinkProvider()});
    }
    void tick()
    {
        now += 50000;
        sim->adapter().advance(50);
        c->TimerTick();
        rec->flush();
    }
};

void BM_HourOfFullLayout(benchmark::State &state)
{
    for (auto _ : state) {
        FullBus bus;
        if (!bus.ok) {
            state.SkipWithError("the full layout did not start");
            return;
        }
        for (int i = 0; i < 20 * 3600; ++i)
            bus.tick();
        const zks::TimelineModel &m = bus.rec->model();
        state.counters["points"] = double(m.pointCount());
        state.counters["MiB"] = double(m.memoryBytes()) / 1048576.0;
        state.counters["complete_min"] = double(m.lastUs() - std::max(m.firstUs(), m.completeFromUs())) / 60e6;
    }
}
BENCHMARK(BM_HourOfFullLayout)->Unit(benchmark::kMillisecond)->Iterations(1);

// One minute drawn at 1200 x 820. Module 5: all 16 inputs flip on every
// tick; module 4: two inputs move as on the full-bus layout (every 3rd and
// every 19th tick); module 130: a regulator whose overloads flip every tick.
void BM_DrawOneMinute(benchmark::State &state)
{
    FullTable t;
    zks::TimelineModel model;
    for (int tick = 0; tick < 20 * 70; ++tick) {
        t.change(tick);
        t.c->Modules[5].Inputs.Bits = uint16_t(tick & 1 ? 0xFFFF : 0);
        t.c->Modules[4].Inputs.Bits = uint16_t(((tick / 3) & 1) << 4 | ((tick / 19) & 1) << 9);
        model.sample(*t.c, int64_t(tick) * 50000);
    }
    TimelineCanvas canvas(model);
    canvas.resize(1200, 820);
    canvas.setModule(uint8_t(state.range(0)));
    canvas.setView(model.lastUs(), 60000000);
    QImage img(canvas.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&img);
        canvas.render(p, img.size());
    }
}
BENCHMARK(BM_DrawOneMinute)->Arg(5)->Arg(4)->Arg(130)->Unit(benchmark::kMicrosecond);

// One live frame at 1200 x 820 on a 10 s span, module 4 of the full bus:
// a quarter of a second of new history, 27 pixels. Arg 0: the box around
// the new strip and the axis labels near it, as each frame drew it before;
// arg 1: the new strip alone, as a frame draws it between two axis ticks.
void BM_LiveFrame(benchmark::State &state)
{
    FullTable t;
    zks::TimelineModel model;
    for (int tick = 0; tick < 20 * 70; ++tick) {
        t.change(tick);
        t.c->Modules[4].Inputs.Bits = uint16_t(((tick / 3) & 1) << 4 | ((tick / 19) & 1) << 9);
        model.sample(*t.c, int64_t(tick) * 50000);
    }
    TimelineCanvas canvas(model);
    canvas.resize(1200, 820);
    canvas.setModule(4);
    canvas.setView(model.lastUs(), 10000000);
    const int right = canvas.width() - 8 - 1; // the plot's last column
    const int shift = int(250000 * (right + 1 - TimelineCanvas::plotLeft()) / 10000000);
    const QRect strip(right + 1 - shift, 0, shift, canvas.height());
    const QRegion region = state.range(0) == 0 ? QRegion(strip | QRect(right - shift - 60, 0, shift + 61, TimelineCanvas::AxisHeight))
                                                : QRegion(strip);
    QImage img(canvas.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&img);
        canvas.render(p, img.size(), region);
    }
    state.counters["kpixels"] = double(region.boundingRect().width() * region.boundingRect().height()) / 1000.0;
}
BENCHMARK(BM_LiveFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks<QApplication>(argc, argv); }
