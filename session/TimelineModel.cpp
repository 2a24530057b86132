/*
 * Keeps the history of module states and bus rates as step curves: a series stores a point only
 * when its value changes, and that value holds until the next point. sample() reads the
 * component's present state, limited to the modules that TimelineChanges has marked, while
 * countMessage() turns single messages into counts per second. Both store through recordTo(),
 * which counts the chunks in use, and sample() then prunes by age and by total size. Lookups and
 * the CSV export search the same series by time. Times are microseconds and must not run backwards
 * within a series.
 */
#include "session/TimelineModel.h"

#include "driver/zksmodulekinds.h"

#include <QIODevice>
#include <QTextStream>
#include <algorithm>

namespace zks {

// ---------------------------------------------------------------------------
// TimelineSeries

bool TimelineSeries::record(int64_t us, uint16_t value)
{
    // The last value is kept apart from the chunks, so this comparison needs no lookup.
    if (hasLast_ && lastValue_ == value)
        return false;
    hasLast_ = true;
    lastValue_ = value;
    // A new chunk starts only when the last one is full. Hence every chunk but the last holds
    // exactly ChunkPoints points, which at() and the dropping code rely on.
    if (chunks_.empty() || chunks_.back()->n == ChunkPoints)
        chunks_.push_back(std::make_unique<Chunk>());
    Chunk &c = *chunks_.back();
    c.us[c.n] = us;
    c.value[c.n] = value;
    ++c.n;
    return true;
}

// Index 0 is the base point if there is one, and the stored points follow: with a base, at(1) is
// the first point of the front chunk. The index must be below size(), as nothing is checked here.
TimelineSeries::Point TimelineSeries::at(size_t i) const
{
    if (hasBase_) {
        if (i == 0)
            return base_;
        --i;
    }
    const Chunk &c = *chunks_[i / ChunkPoints];
    const size_t k = i % ChunkPoints;
    return Point{c.us[k], c.value[k]};
}

// Binary search for the first point later than us, or size() if there is none. With points at 10,
// 20, 20 and 30, a search for 20 gives 3.
size_t TimelineSeries::upperBound(int64_t us) const
{
    size_t lo = 0, hi = size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (at(mid).us <= us)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool TimelineSeries::valueAt(int64_t us, uint16_t &value) const
{
    // The point before the upper bound is the one in force. Of several points with the same time
    // the last wins, and before the first point the value is unknown.
    const size_t i = upperBound(us);
    if (i == 0)
        return false;
    value = at(i - 1).value;
    return true;
}

// Drops the front chunk, which must exist, but keeps its last point as the base, so the value from
// then on stays known. Returns that point's time: before it the series is no longer complete.
int64_t TimelineSeries::popFront()
{
    const Chunk &c = *chunks_.front();
    base_ = Point{c.us[c.n - 1], c.value[c.n - 1]};
    hasBase_ = true;
    chunks_.pop_front();
    return base_.us;
}

int64_t TimelineSeries::dropBefore(int64_t cutoff)
{
    // INT64_MIN tells the caller that nothing was dropped.
    int64_t gone = INT64_MIN;
    // The last chunk stays, as record() still writes to it. A front chunk with another behind it
    // is full, so its final slot holds its newest point.
    while (chunks_.size() > 1 && chunks_.front()->us[ChunkPoints - 1] < cutoff)
        gone = popFront();
    return gone;
}

// Reports the time of the newest point in the front chunk, by which prune() finds the series to
// shorten first.
bool TimelineSeries::oldestDroppable(int64_t &us) const
{
    if (chunks_.size() < 2)
        return false;
    us = chunks_.front()->us[ChunkPoints - 1];
    return true;
}

int64_t TimelineSeries::dropOldestChunk()
{
    return chunks_.size() > 1 ? popFront() : INT64_MIN;
}

size_t TimelineSeries::memoryBytes() const
{
    return sizeof(*this) + chunks_.size() * (sizeof(Chunk) + sizeof(void *));
}

void TimelineSeries::clear()
{
    chunks_.clear();
    hasBase_ = false;
    base_ = Point{};
    // Without this, a first value equal to the old last one would not be stored after clearing.
    hasLast_ = false;
    lastValue_ = 0;
}

// ---------------------------------------------------------------------------
// TimelineChanges

void TimelineChanges::note(TTrafficDir dir, const uint8_t *b, uint32_t count)
{
    // Decides which modules a message can have changed. When unsure it marks everything: a
    // needless sample stores no points, but a missed change would be absent from the history.
    if (dir == TTrafficDir::InDiscarded || count == 0)
        return;   // bytes the component threw away changed nothing
    if (dir == TTrafficDir::In) {
        if (count != uint32_t(proto::PacketSize)) {
            everything = true;   // a whole read of the scan phase
            return;
        }
        switch (b[0] & proto::KindMask) {
        case proto::PacketData:    // inputs, pots, overloads, status
        case proto::PacketError:   // a module lost or back
            modules.set(b[1]);
            return;
        case proto::PacketReply:   // firmware, memory, command rate: sampled anyway
            return;
        default:                   // the scan's findings and its end
            everything = true;
            return;
        }
    }
    // These frames carry the module address in their second byte; one too short to hold it falls
    // back to sampling everything.
    if ((b[0] & proto::ClassMask) == proto::FrameBase || b[0] == proto::ConfigRecord) {
        if (count >= 2)
            modules.set(b[1]);     // outputs, regulators, restore of one module
        else
            everything = true;
        return;
    }
    switch (b[0]) {
    case proto::AdapterRequest:
    case proto::AdapterSetting:
    case proto::MemoryRead:
    case proto::MemoryWrite:
        return;                    // the adapter's own business
    default:
        everything = true;         // scan, start, stop, close
        return;
    }
}

// ---------------------------------------------------------------------------
// TimelineModel

namespace {

constexpr int64_t kSecondUs = 1000000;

} // namespace

// The vector is indexed by bus address itself, hence one more element than the highest address.
TimelineModel::TimelineModel() : modules_(proto::LastModule + 1) {}

void TimelineModel::clear()
{
    for (ModuleSeries &m : modules_)
        m = ModuleSeries{};
    types_.fill(0);
    cmdRate_.clear();
    msgOut_.clear();
    msgIn_.clear();
    rateSecond_ = kNone;
    countOut_ = countIn_ = 0;
    firstUs_ = lastUs_ = completeFrom_ = nextPruneUs_ = kNone;
    chunks_ = 0;
    grown_ = false;
    scanIntervalMs_ = 0;
    // The revision goes on counting instead of starting again, so clearing shows as a change too.
    ++revision_;
}

// Storing has to go through here: it keeps chunks_ equal to the chunks really held and sets
// grown_, without which sample() would not prune.
void TimelineModel::recordTo(TimelineSeries &s, int64_t us, uint16_t value)
{
    const size_t before = s.chunkCount();
    if (s.record(us, value)) {
        chunks_ += s.chunkCount() - before;
        ++revision_;
        grown_ = true;
    }
}

void TimelineModel::sampleModule(const REVUvev &c, int a, int64_t us)
{
    const uint8_t type = c.GetModuleType(uint8_t(a));
    // A module without a type or not active gets no point, so its series simply keep their last
    // value.
    if (type == 0 || !c.IsModuleActive(uint8_t(a)))
        return;
    types_[a] = type;
    ModuleSeries &m = modules_[a];
    const TModule &t = c.Modules[a];
    recordTo(m.failed, us, t.Failed ? 1 : 0);
    if (proto::hasInputs(type))
        recordTo(m.inputs, us, t.Inputs.Bits);
    if (proto::hasOutputs(type))
        recordTo(m.outputs, us, t.Outputs.Bits);
    // The block test comes first because the index into Pots is worked out from the address.
    if (type == proto::TypePot && proto::KindPot.block.contains(a)) {
        for (int ch = 0; ch < proto::KindPot.channels; ++ch) {
            const TPot &p = c.Pots[REVUvev::GetPotIndex(uint8_t(a), uint8_t(ch))];
            // Packs both into one word, position in the low byte: position 100 with direction 1
            // becomes 356. A change of either one thus makes a new point.
            recordTo(m.channels[ch], us, uint16_t(p.Position | (p.Direction << 8)));
        }
    }
    if (type == proto::TypeReg && proto::KindReg.block.contains(a)) {
        // For this type the low byte of Inputs is recorded as the overload bits, one per channel.
        recordTo(m.overloads, us, uint16_t(t.Inputs.Bits & 0xFF));
        for (int ch = 0; ch < proto::KindReg.channels; ++ch) {
            const TRegulator &r = c.Regulators[REVUvev::GetRegIndex(uint8_t(a), uint8_t(ch))];
            recordTo(m.channels[ch], us, uint16_t(r.Speed | (r.Direction << 8)));
        }
    }
}

void TimelineModel::sample(const REVUvev &c, int64_t us)
{
    TimelineChanges all;
    all.everything = true;
    sample(c, us, all);
}

void TimelineModel::sample(const REVUvev &c, int64_t us, const TimelineChanges &changes)
{
    if (lastUs_ != kNone && us < lastUs_)
        us = lastUs_; // a late stamp never reorders a series
    // The first sample takes in every module whatever the changes say, so that each active one has
    // a starting value.
    const bool first = firstUs_ == kNone;
    if (first)
        firstUs_ = us;
    lastUs_ = us;
    scanIntervalMs_ = c.ScanInterval;

    if (first || changes.everything) {
        for (int a = proto::FirstModule; a <= proto::LastModule; ++a)
            sampleModule(c, a, us);
    } else if (changes.modules.any()) {
        for (int a = proto::FirstModule; a <= proto::LastModule; ++a)
            if (changes.modules.test(size_t(a)))
                sampleModule(c, a, us);
    }
    // While running, a point is taken only from a newly reported rate. Once stopped the rate is
    // zero, and repeated zeros are not stored.
    if (c.Running && c.CmdRateNew)
        recordTo(cmdRate_, us, c.CmdRate);
    else if (!c.Running)
        recordTo(cmdRate_, us, 0);

    // Raised even if no value changed, since the end of the recorded time may have moved.
    ++revision_;
    // Nothing new stored: nothing to make room for, and what is old waits
    // for the next change (it is kept a little longer, never less).
    if (grown_)
        prune();
}

// Stamps both counts with the start of their second, so second 12 is stored at 12000000, and caps
// them at 65535 to fit the 16-bit value. The counters then start again from zero.
void TimelineModel::closeRateSecond(int64_t second)
{
    recordTo(msgOut_, second * kSecondUs, uint16_t(std::min<uint32_t>(countOut_, 0xFFFF)));
    recordTo(msgIn_, second * kSecondUs, uint16_t(std::min<uint32_t>(countIn_, 0xFFFF)));
    countOut_ = countIn_ = 0;
}

void TimelineModel::countMessage(TTrafficDir dir, int64_t us)
{
    // Negative times count towards second 0.
    const int64_t second = us >= 0 ? us / kSecondUs : 0;
    if (rateSecond_ == kNone) {
        rateSecond_ = second;
    } else if (second > rateSecond_) {
        // A second is stored only when a message of a later one arrives. If 3 is followed by 7,
        // second 3 gets its counts and second 4 a zero, which also holds for 5 and 6.
        closeRateSecond(rateSecond_);
        // Seconds without any message read as zero.
        if (second > rateSecond_ + 1)
            closeRateSecond(rateSecond_ + 1);
        rateSecond_ = second;
    }
    // Everything that is not Out counts as incoming, discarded bytes included.
    if (dir == TTrafficDir::Out)
        ++countOut_;
    else
        ++countIn_;
}

// Pruning and the memory and point totals see only what is visited here, so a new series must be
// added to this list as well.
void TimelineModel::forEachSeries(const std::function<void(TimelineSeries &)> &fn)
{
    for (ModuleSeries &m : modules_) {
        fn(m.inputs);
        fn(m.outputs);
        fn(m.failed);
        fn(m.overloads);
        for (TimelineSeries &s : m.channels)
            fn(s);
    }
    fn(cmdRate_);
    fn(msgOut_);
    fn(msgIn_);
}

void TimelineModel::prune()
{
    // completeFrom_ moves only forward, to the latest time at which any series lost points. Before
    // it the history may have gaps.
    auto noteGone = [this](int64_t gone) {
        if (gone != INT64_MIN && (completeFrom_ == kNone || gone > completeFrom_))
            completeFrom_ = gone;
    };
    // Old history: at most once a second of bus time.
    grown_ = false;
    // Age is checked rarely because it means a walk over every series.
    if (nextPruneUs_ == kNone || lastUs_ >= nextPruneUs_) {
        nextPruneUs_ = lastUs_ + kSecondUs;
        const int64_t cutoff = lastUs_ - retainUs;
        forEachSeries([&](TimelineSeries &s) {
            const size_t before = s.chunkCount();
            noteGone(s.dropBefore(cutoff));
            chunks_ -= before - s.chunkCount();
        });
    }
    // Hard cap: the chunk whose newest point is oldest goes first.
    const size_t maxChunks = std::max<size_t>(1, maxPoints / TimelineSeries::ChunkPoints);
    // Each round searches all series and drops a single chunk, so the loss falls on the oldest
    // history wherever it lies.
    while (chunks_ > maxChunks) {
        TimelineSeries *oldest = nullptr;
        int64_t oldestUs = 0;
        forEachSeries([&](TimelineSeries &s) {
            int64_t t;
            if (s.oldestDroppable(t) && (!oldest || t < oldestUs)) {
                oldest = &s;
                oldestUs = t;
            }
        });
        // Every series is down to its last chunk, which cannot be dropped. The total may then stay
        // above the cap.
        if (!oldest)
            break;
        noteGone(oldest->dropOldestChunk());
        --chunks_;
    }
}

TimelineSeries *TimelineModel::mutableSeries(uint8_t module, TimelineSignal signal, int channel)
{
    // Bus signals are answered first, as module and channel mean nothing for them.
    switch (signal) {
    case TimelineSignal::CmdRate: return &cmdRate_;
    case TimelineSignal::MsgOut: return &msgOut_;
    case TimelineSignal::MsgIn: return &msgIn_;
    default: break;
    }
    if (!proto::ModuleAddresses.contains(module))
        return nullptr;
    // Inputs, outputs and overloads share one series per module with a bit for each channel, so
    // the channel is only range-checked here. Pots and regulators have a series per channel. The
    // module's type is not consulted, so the series returned may be empty.
    ModuleSeries &m = modules_[module];
    switch (signal) {
    case TimelineSignal::Input: return channel >= 0 && channel < proto::PortsPerModule ? &m.inputs : nullptr;
    case TimelineSignal::Output: return channel >= 0 && channel < proto::PortsPerModule ? &m.outputs : nullptr;
    case TimelineSignal::Failed: return &m.failed;
    case TimelineSignal::Overload: return channel >= 0 && channel < proto::KindReg.channels ? &m.overloads : nullptr;
    case TimelineSignal::Pot: return channel >= 0 && channel < proto::KindPot.channels ? &m.channels[channel] : nullptr;
    case TimelineSignal::Regulator: return channel >= 0 && channel < proto::KindReg.channels ? &m.channels[channel] : nullptr;
    default: return nullptr;
    }
}

const TimelineSeries *TimelineModel::series(uint8_t module, TimelineSignal signal, int channel) const
{
    // The cast is harmless, as mutableSeries only picks an address and changes nothing.
    return const_cast<TimelineModel *>(this)->mutableSeries(module, signal, channel);
}

bool TimelineModel::valueAt(uint8_t module, TimelineSignal signal, int channel, int64_t us, uint16_t &value) const
{
    const TimelineSeries *s = series(module, signal, channel);
    if (!s || !s->valueAt(us, value))
        return false;
    // These series hold whole words, so the channel's bit is cut out; other signals return the
    // stored value as it is.
    if (signal == TimelineSignal::Input || signal == TimelineSignal::Output || signal == TimelineSignal::Overload)
        value = (value >> channel) & 1;
    return true;
}

size_t TimelineModel::memoryBytes() const
{
    size_t bytes = sizeof(*this);
    const_cast<TimelineModel *>(this)->forEachSeries([&](TimelineSeries &s) { bytes += s.memoryBytes(); });
    return bytes;
}

size_t TimelineModel::pointCount() const
{
    size_t n = 0;
    const_cast<TimelineModel *>(this)->forEachSeries([&](TimelineSeries &s) { n += s.size(); });
    return n;
}

// Lists the curves a module of this type has, in the order the CSV export uses as its column
// order. Type 0 has none.
std::vector<TimelineLane> timelineModuleLanes(uint8_t type)
{
    std::vector<TimelineLane> lanes;
    if (type == 0)
        return lanes;
    // Any module found can drop out, also one of a type no kind names.
    lanes.push_back({TimelineSignal::Failed, 0});
    const proto::ModuleKind *kind = proto::moduleKind(type);
    if (!kind)
        return lanes;
    for (int i = 0; i < kind->inputs; ++i)
        lanes.push_back({TimelineSignal::Input, i});
    for (int i = 0; i < kind->outputs; ++i)
        lanes.push_back({TimelineSignal::Output, i});
    // Channels of any kind other than a pot are treated as regulators.
    const TimelineSignal channel = type == proto::TypePot ? TimelineSignal::Pot : TimelineSignal::Regulator;
    for (int i = 0; i < kind->channels; ++i)
        lanes.push_back({channel, i});
    // The type is tested in the loop condition, so other kinds get no overload lanes.
    for (int i = 0; type == proto::TypeReg && i < kind->channels; ++i)
        lanes.push_back({TimelineSignal::Overload, i});
    return lanes;
}

std::vector<TimelineLane> timelineBusLanes()
{
    return {{TimelineSignal::CmdRate, 0}, {TimelineSignal::MsgOut, 0}, {TimelineSignal::MsgIn, 0}};
}

uint16_t timelineLaneValue(const TimelineLane &lane, uint16_t seriesValue)
{
    const bool bit = lane.signal == TimelineSignal::Input || lane.signal == TimelineSignal::Output
                     || lane.signal == TimelineSignal::Overload;
    // With the word 5, channel 2 reads 1 and channel 1 reads 0.
    return bit ? uint16_t((seriesValue >> lane.channel) & 1) : seriesValue;
}

// These names go into the CSV file, so changing one changes the file format. Signals that exist
// once per module or bus ignore the channel.
QString timelineSignalKey(TimelineSignal signal, int channel)
{
    const QString n = QString::number(channel);
    switch (signal) {
    case TimelineSignal::Input: return QStringLiteral("in") + n;
    case TimelineSignal::Output: return QStringLiteral("out") + n;
    case TimelineSignal::Failed: return QStringLiteral("failed");
    case TimelineSignal::Pot: return QStringLiteral("pot") + n;
    case TimelineSignal::Regulator: return QStringLiteral("reg") + n;
    case TimelineSignal::Overload: return QStringLiteral("overload") + n;
    case TimelineSignal::CmdRate: return QStringLiteral("cmd_per_s");
    case TimelineSignal::MsgOut: return QStringLiteral("msg_out_per_s");
    case TimelineSignal::MsgIn: return QStringLiteral("msg_in_per_s");
    }
    return QString();
}

namespace {

// "12.345678": seconds since Open with every microsecond.
QString csvTime(int64_t us)
{
    // The sign is split off because division would lose it: -500000 has 0 whole seconds, yet must
    // read -0.500000. The fraction is padded to six digits, so 12000034 gives 12.000034.
    const int64_t a = us < 0 ? -us : us;
    return QStringLiteral("%1%2.%3")
        .arg(us < 0 ? QStringLiteral("-") : QString())
        .arg(a / 1000000)
        .arg(a % 1000000, 6, 10, QLatin1Char('0'));
}

// Pot and regulator values read "position/direction" in the file.
QString csvValue(TimelineSignal signal, uint16_t v)
{
    // Undoes the packing of sampleModule: 356 reads 100/1.
    if (signal == TimelineSignal::Pot || signal == TimelineSignal::Regulator)
        return QString::number(v & 0xFF) + QLatin1Char('/') + QString::number(v >> 8);
    return QString::number(v);
}

} // namespace

// Writes one row per change between fromUs and toUs, both included, for the module's lanes and the
// bus lanes. An address above the last module, or one never sampled as active, gives the bus lanes
// alone.
bool TimelineModel::writeCsv(QIODevice &out, uint8_t module, int64_t fromUs, int64_t toUs) const
{
    std::vector<TimelineLane> cols = timelineModuleLanes(module <= proto::LastModule ? types_[module] : 0);
    for (const TimelineLane &bus : timelineBusLanes())
        cols.push_back(bus);

    struct Row {
        int64_t us;
        size_t col;
        uint16_t value;
    };
    std::vector<Row> rows;
    for (size_t k = 0; k < cols.size(); ++k) {
        const TimelineLane &c = cols[k];
        const TimelineSeries *s = series(module, c.signal, c.channel);
        if (!s)
            continue;
        auto valueOf = [&](uint16_t v) { return timelineLaneValue(c, v); };
        // Starts at the first point after fromUs. The value already in force then is written as a
        // row at fromUs itself, so each known curve has a level from the start.
        size_t i = s->upperBound(fromUs);
        uint16_t level = 0;
        bool known = i > 0;
        if (known) {
            level = valueOf(s->at(i - 1).value);
            rows.push_back({fromUs, k, level});
        }
        for (; i < s->size(); ++i) {
            const TimelineSeries::Point p = s->at(i);
            if (p.us > toUs)
                break;
            const uint16_t v = valueOf(p.value);
            if (known && v == level)
                continue; // another bit of the word changed
            rows.push_back({p.us, k, v});
            level = v;
            known = true;
        }
    }
    // Rows were collected column by column and are now merged by time, then by column. The stable
    // sort keeps points of one column with equal times in the order they were recorded.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return a.us != b.us ? a.us < b.us : a.col < b.col;
    });

    QTextStream ts(&out);
    ts << "time_s,module,signal,value\n";
    for (const Row &r : rows) {
        const TimelineLane &c = cols[r.col];
        // Bus rows leave the module field empty, as their values belong to no single module.
        const bool bus = c.signal == TimelineSignal::CmdRate || c.signal == TimelineSignal::MsgOut
                         || c.signal == TimelineSignal::MsgIn;
        ts << csvTime(r.us) << ',' << (bus ? QString() : QString::number(module)) << ','
           << timelineSignalKey(c.signal, c.channel) << ',' << csvValue(c.signal, r.value) << '\n';
    }
    // The stream buffers its text, so a failed write may show in the status only after the flush.
    ts.flush();
    return ts.status() == QTextStream::Ok;
}

} // namespace zks
