// Bus modules of the virtual adapter: their kinds, behaviour over time and state.
#pragma once

#include "driver/zksmodulekinds.h"
#include "driver/zksprotocol.h"

#include <QString>
#include <QVector>
#include <array>
#include <cstdint>
#include <deque>
#include <utility>

namespace zkssim {

// Other: a module of no known kind (any type byte, no inputs or outputs).
enum class Kind { Uni, Ttl, UniOut, TtlOut, Pot, Reg, Other };

// The driver's facts about a kind (zks::proto::ModuleKinds) under the name
// layouts give it; Other has no entry there and stands anywhere.
struct KindInfo {
    Kind kind;
    const char *name;     // as written in layouts
    uint8_t typeCode;     // high nibble of the scanned type byte (Other: its default type byte)
    int minAddr, maxAddr; // the kind's address block
    int inputs;           // inputs (UNI/TTL) or 0
    int channels;         // potentiometer (POT) or regulator (REG) channels, or 0
    bool outputs;         // takes output words, flicker modes and Scom codes
};

const KindInfo &kindInfo(Kind kind);
// Accepts the layout names ("UNI", "TTL out", ...) and the full module names ("ZKS-REG puls").
bool kindFromName(const QString &name, Kind &kind);

// The longest delay of a wired input: the adapter keeps this much of its
// modules' output history.
constexpr int64_t MaxWireDelayMs = 10000;

// What a wired input reads: the outputs of the bus's modules as they were at a time.
class OutputLevels {
public:
    virtual bool outputAt(int addr, int port, int64_t ms) const = 0;
    // The first time after ms at which a change of addr's outputs reaches an
    // input wired with delayMs; -1: none is on its way.
    virtual int64_t nextArrival(int addr, int64_t delayMs, int64_t ms) const = 0;

protected:
    ~OutputLevels() = default;
};

// A level that follows time: an input or an overload.
struct Wave {
    // Wire: follows another module's output; Chatter: a loose contact that
    // flips every periodMs.
    enum Mode { Fixed, Toggle, Pattern, Pulse, Wire, Chatter };
    Mode mode = Fixed;
    bool level = false;      // Fixed
    int64_t periodMs = 0;    // Toggle, Chatter: half period; Pattern: step; Pulse: period; Wire: delay
    int64_t widthMs = 0;     // Pulse: time high in each period
    int64_t phaseMs = 0;
    QVector<bool> pattern;   // Pattern
    int wireModule = 0;      // Wire: the output it follows
    int wireOutput = 0;

    // Without output levels a wired input reads low.
    bool at(int64_t ms, const OutputLevels *wires = nullptr) const;
    // The first time after ms at which the level may change; -1: never.
    int64_t nextChange(int64_t ms, const OutputLevels *wires = nullptr) const;
    // "toggle 1000 [phase]", "pattern 250 1100 [phase]", "pulse 5000 300 [phase]", "0", "1",
    // "wire MODULE:OUTPUT [DELAY_MS]", "chatter MS".
    static bool parse(const QString &text, Wave &wave, QString *error);
};

// A potentiometer channel: its position 0..15 and its direction switch.
struct PotMotion {
    enum Mode { Fixed, Sweep };
    Mode mode = Fixed;
    uint8_t position = 0, direction = 0;  // Fixed
    int64_t periodMs = 0, phaseMs = 0;    // Sweep: 0 -> 15 -> 0 in one period, direction 1 while rising

    void at(int64_t ms, uint8_t &pos, uint8_t &dir) const;
    // The first time after ms at which position or direction may change; -1: never.
    int64_t nextChange(int64_t ms) const;
    // "sweep 4000 [phase]" or "POS DIR".
    static bool parse(const QString &text, PotMotion &motion, QString *error);
};

struct RegChannel {
    uint8_t speed = 0, direction = 0, param = 0;
};

// One module on the bus: what the layout says, what it received, how it is.
struct Module {
    // From the layout.
    uint8_t address = 0;
    Kind kind = Kind::Uni;
    uint8_t type = 0;       // type byte reported in the scan
    uint8_t firmware = 0;   // firmware byte reported in the scan
    std::array<Wave, zks::proto::KindUni.inputs> inputs{};
    std::array<PotMotion, zks::proto::KindPot.channels> pots{};
    std::array<Wave, zks::proto::KindReg.channels> overloads{};

    // What it received from the host.
    uint16_t outputs = 0;
    // Its output words of the last MaxWireDelayMs, for inputs wired to them:
    // (time in ms, word from then on), ascending; before the first, trailBase.
    std::deque<std::pair<int64_t, uint16_t>> outputTrail;
    uint16_t trailBase = 0;
    std::array<uint8_t, 16> flicker{};  // 0 off, 1 "FL 33", 2 "FL 55"
    std::array<uint8_t, 8> scom{};      // Scom code of ports 0..7
    std::array<RegChannel, 8> regs{};
    uint32_t framesReceived = 0;
    uint32_t restoreRequests = 0;

    // Configuration record (D7) as the adapter keeps it.
    bool configured = false;
    uint8_t setting = 1;
    std::array<uint8_t, 4> cfg{};

    enum Health { Healthy, Dropped, NeedsRestore };
    Health health = Healthy;

    // Everything a power loss takes away.
    void loseOutputs();
    // The data bytes of its data packet at a time (inputs, positions or overloads).
    QByteArray data(int64_t ms, const OutputLevels *wires = nullptr) const;
    // Bit 6 is what makes a status good; bit 0 is set either way.
    uint8_t status() const { return health == Healthy ? uint8_t(zks::proto::StatusOkValue | 0x01) : 0x01; }
    uint16_t inputWord(int64_t ms, const OutputLevels *wires = nullptr) const;
    // The first time after ms at which data(ms) may change; -1: never.
    int64_t nextDataChange(int64_t ms, const OutputLevels *wires = nullptr) const;
    // Its output word at a time, from outputTrail.
    uint16_t outputsAt(int64_t ms) const;
    // Keeps a new output word (set at nowMs) in the trail and forgets what no wire can still see.
    void noteOutputs(int64_t nowMs);
};

} // namespace zkssim
