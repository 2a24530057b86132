// The timeline's history: every module's inputs, outputs, drop-out state,
// potentiometer and regulator channels, and the bus rates, as time-stamped
// changes (µs since Open, the traffic tap's time base). Widget-free, so the
// views, the tests and the benchmarks share it.
#pragma once

#include "driver/ZKSusb.h"
#include "driver/zksmodulekinds.h"

#include <QString>
#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace zks {

// One value over time: a step function given by its changes, oldest first.
// Stored in fixed-size chunks so that old history goes away in whole
// chunks without moving the rest.
class TimelineSeries {
public:
    struct Point {
        int64_t us = 0;
        uint16_t value = 0;
    };
    static constexpr int ChunkPoints = 512;

    // Records value at us when it differs from the last one (or is the first).
    // Returns true when a point was added. Times must not go backwards.
    bool record(int64_t us, uint16_t value);

    bool empty() const { return size() == 0; }
    size_t size() const { return (hasBase_ ? 1 : 0) + chunkedSize(); }
    Point at(size_t i) const;
    Point last() const { return at(size() - 1); }
    // Index of the first point later than us (size() when none).
    size_t upperBound(int64_t us) const;
    // The value in force at us: false when nothing was recorded by then.
    bool valueAt(int64_t us, uint16_t &value) const;

    // Drops whole chunks that lie before cutoff; the last dropped point stays
    // as the series' start value. Returns the time of the last point whose
    // predecessors are gone (INT64_MIN when nothing was dropped).
    int64_t dropBefore(int64_t cutoff);
    // Drops the oldest chunk (never the one being filled); as dropBefore.
    int64_t dropOldestChunk();
    // Time of the newest point of the oldest chunk that may be dropped.
    bool oldestDroppable(int64_t &us) const;

    size_t chunkCount() const { return chunks_.size(); }
    size_t memoryBytes() const;
    void clear();

private:
    struct Chunk {
        int64_t us[ChunkPoints];
        uint16_t value[ChunkPoints];
        int n = 0;
    };
    size_t chunkedSize() const
    {
        return chunks_.empty() ? 0 : (chunks_.size() - 1) * ChunkPoints + size_t(chunks_.back()->n);
    }
    int64_t popFront();

    std::deque<std::unique_ptr<Chunk>> chunks_;
    bool hasBase_ = false;
    Point base_;
    // The newest value, kept apart: every sample compares with it.
    bool hasLast_ = false;
    uint16_t lastValue_ = 0;
};

// What the messages since the last sample may have changed in the module
// table: the modules that packets came from or frames went to, or everything
// (a scan, a start or stop, anything not tied to one module).
struct TimelineChanges {
    std::bitset<proto::ModuleSlots> modules;
    bool everything = false;

    void note(TTrafficDir dir, const uint8_t *bytes, uint32_t count);
    bool any() const { return everything || modules.any(); }
    void clear()
    {
        modules.reset();
        everything = false;
    }
};

// What a lane of the timeline shows.
enum class TimelineSignal : uint8_t {
    Input,      // one bit of the input word
    Output,     // one bit of the requested output word
    Failed,     // the module has dropped out
    Pot,        // position 0..15 in the low byte, direction in the high byte
    Regulator,  // speed 0..15 in the low byte, direction in the high byte
    Overload,   // one bit of a regulator module's overload word
    CmdRate,    // the adapter's commands per second
    MsgOut,     // messages written per second
    MsgIn,      // packets read per second
};

// One lane: a signal and its bit or channel index.
struct TimelineLane {
    TimelineSignal signal;
    int channel;
};

// The lanes a module of this type code has, in the order the window shows
// and the exports write them (only the drop-out for a type no kind names,
// none for 0).
std::vector<TimelineLane> timelineModuleLanes(uint8_t type);
// The bus's lanes: command rate and messages per second each way.
std::vector<TimelineLane> timelineBusLanes();
// A lane's value in its series' value: one bit of an input, output or
// overload word; the whole value otherwise.
uint16_t timelineLaneValue(const TimelineLane &lane, uint16_t seriesValue);

class TimelineModel {
public:
    TimelineModel();

    // Compares the component's module table with what was recorded last and
    // records every difference at us. The first call of a session records
    // the whole state.
    void sample(const REVUvev &component, int64_t us);
    // The same for only the modules that changes names (all of them at the
    // first call of a session or when it says everything).
    void sample(const REVUvev &component, int64_t us, const TimelineChanges &changes);
    // Counts one message of the traffic tap into the per-second rates.
    void countMessage(TTrafficDir dir, int64_t us);
    // Forgets everything (a new Open restarts the time base).
    void clear();

    // The series behind a lane; channel is the bit or channel index.
    // nullptr for a combination that has no series.
    const TimelineSeries *series(uint8_t module, TimelineSignal signal, int channel = 0) const;
    // Module type at its last sample (0: never seen in this session).
    uint8_t moduleType(uint8_t module) const { return types_[module]; }

    // Level of one bit or the channel value at us; false when unknown.
    bool valueAt(uint8_t module, TimelineSignal signal, int channel, int64_t us, uint16_t &value) const;

    bool hasData() const { return firstUs_ != kNone; }
    int64_t firstUs() const { return firstUs_; }   // first sample of the session
    int64_t lastUs() const { return lastUs_; }     // newest time seen
    // Before this time some changes were dropped to keep memory bounded.
    int64_t completeFromUs() const { return completeFrom_; }
    // Scan interval at the last sample: the time resolution of the history.
    int scanIntervalMs() const { return scanIntervalMs_; }
    uint64_t revision() const { return revision_; }
    // The message rates are known up to here: the second still being
    // counted has no value yet.
    int64_t ratesKnownUntilUs() const { return rateSecond_ == kNone ? kNone : rateSecond_ * 1000000; }

    // How far back history is kept, and a hard cap on stored points over all
    // series; the oldest chunks go first when either is exceeded.
    int64_t retainUs = int64_t(65) * 60 * 1000000;
    size_t maxPoints = size_t(8) * 1024 * 1024;
    size_t memoryBytes() const;
    size_t pointCount() const;

    // CSV of module's signals and the bus rates over [fromUs, toUs]: the value
    // of every signal at fromUs, then every change in order.
    bool writeCsv(QIODevice &out, uint8_t module, int64_t fromUs, int64_t toUs) const;

    static constexpr int64_t kNone = INT64_MIN;

private:
    struct ModuleSeries {
        TimelineSeries inputs, outputs, failed, overloads;
        std::array<TimelineSeries, proto::maxChannels()> channels; // pots 0..3, regulators 0..7
    };
    TimelineSeries *mutableSeries(uint8_t module, TimelineSignal signal, int channel);
    void sampleModule(const REVUvev &c, int a, int64_t us);
    void recordTo(TimelineSeries &s, int64_t us, uint16_t value);
    void closeRateSecond(int64_t second);
    void prune();
    void forEachSeries(const std::function<void(TimelineSeries &)> &fn);

    std::vector<ModuleSeries> modules_; // index = module address 0..LastModule
    std::array<uint8_t, proto::ModuleSlots> types_{};
    TimelineSeries cmdRate_, msgOut_, msgIn_;
    int64_t rateSecond_ = kNone;
    uint32_t countOut_ = 0, countIn_ = 0;
    int64_t firstUs_ = kNone, lastUs_ = kNone, completeFrom_ = kNone;
    int64_t nextPruneUs_ = kNone;
    size_t chunks_ = 0;
    bool grown_ = false;   // points recorded since the last prune
    int scanIntervalMs_ = 0;
    uint64_t revision_ = 0;
};

// The name of a signal in the CSV ("in3", "out12", "failed", "pot1", "reg5",
// "overload2", "cmd_per_s", "msg_out_per_s", "msg_in_per_s").
QString timelineSignalKey(TimelineSignal signal, int channel);

} // namespace zks
