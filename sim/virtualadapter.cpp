// The virtual adapter: its modules, its clock, and the loop that runs the
// bus, the USB transfers and the faults up to the clock's time. The host side,
// the bus timing and the faults are in virtualadapter_*.cpp.
#include "sim/virtualadapter.h"
#include "driver/zkshex.h"

#include <algorithm>
#include <limits>

namespace zkssim {

namespace {

// Stands for "no such event" in the time comparisons: as the largest value it loses every
// std::min, and no target time reaches it.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr int64_t kMaxCatchUpUs = 2000000;     // longer gaps are skipped, not replayed
constexpr int64_t kBusyWakeUs = 5000;          // while busy, the host side looks this often

} // namespace

VirtualAdapter::VirtualAdapter(const Layout &layout)
    : serial_(layout.serial), fw_{layout.fwMajor, layout.fwMinor, layout.fwRelease}, clock_(std::make_shared<RealClock>())
{
    // -1 marks an address without a module; indexOf() passes it on and module() turns it into
    // nullptr.
    index_.fill(-1);
    for (const Module &m : layout.modules) {
        index_[m.address] = int16_t(modules_.size());
        modules_.push_back(m);
    }
    // tracks_ runs parallel to modules_: the same index must name the same module in both.
    tracks_.resize(modules_.size());
    faults_ = layout.faults;
    setSplitRandom(layout.splitRandom, layout.seed);
    // Simulated time is the clock's reading minus this origin, so it starts at 0 whatever the
    // clock shows.
    originUs_ = clock_->nowUs();
}

VirtualAdapter::~VirtualAdapter() = default;

void VirtualAdapter::trace(const QString &line)
{
    // The stamp is seconds and three-digit milliseconds: simUs_ = 12034567 gives "12.034".
    if (onTrace)
        onTrace(QStringLiteral("%1.%2 %3").arg(simUs_ / 1000000).arg((simUs_ / 1000) % 1000, 3, 10, QLatin1Char('0')).arg(line));
}

void VirtualAdapter::traceWire(bool toHost, const uint8_t *bytes, int count)
{
    if (!toHost && onWire)
        onWire(false, bytes, count);
    if (!onTrace)
        return;
    // This wraps the caller's bytes without copying them; they are used only until the text line
    // is built.
    const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), count);
    QString line = (toHost ? QStringLiteral("-> ") : QStringLiteral("<- ")) + zks::hexBytes(raw);
    if (describe)
        line += QStringLiteral("  ") + describe(toHost, bytes, count);
    trace(line);
}

int VirtualAdapter::indexOf(int addr) const { return addr >= 0 && addr < 256 ? index_[size_t(addr)] : -1; }

Module *VirtualAdapter::module(int addr)
{
    const int i = indexOf(addr);
    return i < 0 ? nullptr : &modules_[size_t(i)];
}

const Module *VirtualAdapter::module(int addr) const
{
    const int i = indexOf(addr);
    return i < 0 ? nullptr : &modules_[size_t(i)];
}

QList<int> VirtualAdapter::addresses() const
{
    QList<int> a;
    for (const Module &m : modules_)
        a << m.address;
    return a;
}

bool VirtualAdapter::outputAt(int addr, int port, int64_t ms) const
{
    const Module *m = module(addr);
    return m && (m->outputsAt(ms) >> port & 1);
}

int64_t VirtualAdapter::nextArrival(int addr, int64_t delayMs, int64_t ms) const
{
    const Module *m = module(addr);
    if (!m)
        return -1;
    // The first trail entry whose delayed time is still ahead wins, so the trail's order matters.
    // With delayMs 20 and ms 100, an entry at 70 has arrived (90), and one at 90 gives 110.
    for (const auto &[at, word] : m->outputTrail)
        if (at + delayMs > ms)
            return at + delayMs;
    return -1;
}

void VirtualAdapter::outputsChanged(Module &m) { m.noteOutputs(simUs_ / 1000); }

uint16_t VirtualAdapter::inputsNow(int addr)
{
    update();
    const Module *m = module(addr);
    return m ? m->inputWord(nowMs(), this) : 0;
}

QString VirtualAdapter::firmware() const { return QStringLiteral("%1.%2.%3").arg(fw_[0]).arg(fw_[1]).arg(fw_[2]); }

void VirtualAdapter::setClock(std::shared_ptr<Clock> clock)
{
    if (!clock)
        clock = std::make_shared<RealClock>();
    // Time passed on the old clock is settled first. The new origin then continues from simUs_: at
    // simUs_ 3000000 with a new clock reading 500000, the origin is -2500000 and the next target
    // is again 3000000.
    update();
    clock_ = std::move(clock);
    manual_ = nullptr;
    originUs_ = clock_->nowUs() - simUs_;
}

ManualClock &VirtualAdapter::useManualClock()
{
    if (!manual_) {
        auto m = std::make_shared<ManualClock>();
        ManualClock *raw = m.get();
        setClock(m);
        // Stored only after setClock(), which clears manual_. The pointer doesn't own the clock;
        // clock_ keeps it alive.
        manual_ = raw;
    }
    return *manual_;
}

void VirtualAdapter::advance(int64_t ms)
{
    useManualClock().advance(ms);
    update();
}

// Runs events in time order, setting simUs_ to each one's time before handling it, so handlers see
// the moment of the event and not of the call. While unplugged, nothing here moves simulated time.
void VirtualAdapter::update()
{
    if (!plugged_)
        return;
    const int64_t target = clock_->nowUs() - originUs_;
    if (replay_) {
        simUs_ = std::max(simUs_, target);
        runReplay();
        return;
    }
    // From simUs_ 0 to a target of 10 s, skipTo is 8 s: up to there only faults run, and the last
    // 2 s are played in full.
    if (target - simUs_ > kMaxCatchUpUs) {
        // Nobody asked for a long while: skip ahead, but keep the faults that fell due.
        const int64_t skipTo = target - kMaxCatchUpUs;
        // Faults are taken in list order, so this relies on the list being sorted by time.
        while (nextFault_ < faults_.size() && faults_[nextFault_].atMs * 1000 <= skipTo) {
            simUs_ = std::max(simUs_, faults_[nextFault_].atMs * 1000);
            runFault(faults_[nextFault_++]);
            if (!plugged_)
                return;
        }
        simUs_ = skipTo;
        // The exchange under way belongs to the skipped time and is dropped, while bytes still
        // waiting for a USB transfer become readable at once.
        cur_ = Exchange{};
        visible_ += pending_;
        pending_.clear();
        cmdTimes_.clear();
        startExchange();
    }
    for (;;) {
        const int64_t tEx = cur_.kind != ExKind::None ? cur_.endUs : kNever;
        const int64_t tUsb = pending_.isEmpty() ? kNever : nextUsbUs_;
        const int64_t tFault = nextFault_ < faults_.size() ? faults_[nextFault_].atMs * 1000 : kNever;
        // On a tie the fault goes first, then the exchange, then the USB transfer.
        const int64_t t = std::min({tEx, tUsb, tFault});
        if (t > target)
            break;
        // An event can lie before simUs_; max keeps simulated time from running backwards.
        simUs_ = std::max(simUs_, t);
        if (t == tFault) {
            runFault(faults_[nextFault_++]);
            // A fault may have unplugged the adapter; time then stays at that fault, and the
            // remaining events are left alone.
            if (!plugged_)
                return;
        } else if (t == tEx) {
            completeExchange();
        } else {
            usbTransfer();
        }
        // An idle bus gets its next exchange at the event's time, so a chain of exchanges can fit
        // into one call.
        if (cur_.kind == ExKind::None)
            startExchange();
    }
    simUs_ = std::max(simUs_, target);
    if (cur_.kind == ExKind::None)
        startExchange();
}

// Catches up first, so whatever is left lies ahead of simUs_. The result is the earliest of
// several wake-up reasons, and one that needs no host action may still yield no bytes.
int64_t VirtualAdapter::nextDueUs()
{
    update();
    if (!plugged_)
        return -1;
    if (replay_) {
        // Bytes the recording already handed over wait for the host's next read.
        if (!linkOpen_)
            return -1;
        return visible_.isEmpty() ? replay_->nextDueUs(simUs_) : 0;
    }
    int64_t due = kNever;
    if (!pending_.isEmpty())
        due = std::min(due, nextUsbUs_);
    if (nextFault_ < faults_.size())
        due = std::min(due, faults_[nextFault_].atMs * 1000);
    const bool exchangeMatters = cur_.kind == ExKind::Probe || cur_.kind == ExKind::Forward;
    bool pollMatters = false;
    if (polling_) {
        // A poll answers only with news: wake for every exchange while some
        // module has news to tell, else at the next change of its data.
        // With feedback refresh every module reports again after so many
        // rounds: as often as the old fixed timer, no more.
        if (fbCycles_ > 0)
            due = std::min(due, simUs_ + kBusyWakeUs);
        for (size_t i = 0; i < modules_.size() && !pollMatters; ++i) {
            const Module &m = modules_[i];
            const Track &t = tracks_[i];
            if (!pollable(m))
                continue;
            // A dropped module is news only until its loss has been reported; after that it causes
            // no wake-ups.
            if (m.health == Module::Dropped) {
                pollMatters = !t.dropReported;
                continue;
            }
            if (!t.reported || t.dropPending || dataPacket(m) != t.last) {
                pollMatters = true;
                continue;
            }
            if (const int64_t next = m.nextDataChange(simUs_ / 1000, this); next >= 0)
                due = std::min(due, next * 1000);
        }
    }
    // Wakes for exchanges are at least kBusyWakeUs apart: one ending in 1200 us still gives 5000,
    // and update() then works through all that ended meanwhile. USB transfers and faults can still
    // make the wait shorter.
    if ((exchangeMatters || pollMatters || !frames_.empty() || scanning_) && cur_.kind != ExKind::None)
        due = std::min(due, std::max(cur_.endUs, simUs_ + kBusyWakeUs));
    if (due == kNever)
        return -1;
    return std::max<int64_t>(0, due - simUs_);
}

} // namespace zkssim
