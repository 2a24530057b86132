// Traffic read back into meaning: a decoder that learns the module types from
// the scan and configuration it sees, and counters per module and for the bus.
// Fed from a TrafficHub listener; no widget and no timer of its own.
#pragma once

#include "driver/ZKSusb.h"
#include "driver/zksdecode.h"
#include "driver/zksmodulekinds.h"

#include <QStringList>
#include <array>
#include <utility>
#include <vector>

namespace zks {

class TrafficDecoder {
public:
    TrafficDecoder() { types_.fill(0); }
    // Module found packets and configuration records teach it a module's type.
    Decoded decode(TTrafficDir dir, const uint8_t *bytes, uint32_t count);
    uint8_t typeOf(int addr) const { return addr >= 0 && addr < proto::ModuleSlots ? types_[size_t(addr)] : 0; }
    void setType(int addr, uint8_t typeCode) { types_[size_t(addr & 0xFF)] = typeCode & proto::TypeMask; }
    const uint8_t *types() const { return types_.data(); }

private:
    std::array<uint8_t, proto::ModuleSlots> types_;
};

struct ModuleStats {
    uint64_t packets = 0;          // packets that name the module
    uint64_t frames = 0;           // module frames sent to it
    std::vector<std::pair<uint16_t, uint64_t>> errors;   // by code, ascending
    uint64_t dropOuts = 0;         // error 141
    uint64_t returns = 0;          // error 142
    int64_t lastHeardUs = -1;      // stamp of its last packet
    std::array<uint64_t, 16> edges{};   // input changes per port
    uint16_t inputs = 0;
    bool inputsKnown = false;
};

struct BusTotals {
    uint64_t bytesIn = 0, bytesOut = 0;
    uint64_t messagesIn = 0, messagesOut = 0;
    uint64_t badPackets = 0;       // bad end mark, unknown kind or incomplete
    uint64_t discardedBytes = 0;
    uint64_t peakPerSecond = 0;
    int cmdRate = -1;              // as last reported, -1 before the first report
};

class BusStats {
public:
    void add(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us, const Decoded &d, uint8_t typeCode);
    // Counts back to zero; the modules seen stay listed.
    void reset();

    const BusTotals &totals() const { return totals_; }
    const ModuleStats &module(int addr) const { return modules_[size_t(addr & 0xFF)]; }
    bool seen(int addr) const { return seen_[size_t(addr & 0xFF)]; }
    // Messages in the last whole second before nowUs.
    uint64_t perSecond(int64_t nowUs) const;
    // Milliseconds since the module was last heard at nowUs; -1 when never.
    int64_t sinceHeardMs(int addr, int64_t nowUs) const;

    // The same figures as text lines ("stats bus ...", "stats module N ...").
    QStringList lines(int64_t nowUs) const;

private:
    void tickSecond(int64_t us);

    BusTotals totals_;
    std::array<ModuleStats, proto::ModuleSlots> modules_{};
    std::array<bool, proto::ModuleSlots> seen_{};
    int64_t second_ = -1;          // the second being counted
    uint64_t inSecond_ = 0;
    uint64_t lastSecond_ = 0;      // count of second_ - 1
};

} // namespace zks
