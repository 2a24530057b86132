// The virtual ZKS-USB v3 adapter and the bus modules behind it.
//
// It plays the adapter's side of the byte protocol: host messages in, 8-byte
// packets out. Time comes from a clock and is caught up lazily on every call,
// so the adapter needs no thread and no event loop: the bus is polled at the
// chosen speed, every exchange takes its bytes x 10 bits / baud, and the
// packets reach the host as a byte stream cut at arbitrary points (as USB
// transfers of a real FIFO would).
#pragma once

#include "driver/zksprotocol.h"
#include "sim/simclock.h"
#include "sim/simlayout.h"
#include "sim/simmodule.h"
#include "sim/simreplay.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace zkssim {

class VirtualAdapter : private OutputLevels {
public:
    explicit VirtualAdapter(const Layout &layout = defaultLayout());
    ~VirtualAdapter();
    VirtualAdapter(const VirtualAdapter &) = delete;
    VirtualAdapter &operator=(const VirtualAdapter &) = delete;

    // --- Host side (the links) -------------------------------------------
    // A host takes the adapter; false when it is unplugged or already taken.
    bool openLink();
    void closeLink();
    bool linkOpen() const { return linkOpen_; }
    // Changes on every unplug: a link opened before it is dead for good.
    uint64_t plugGeneration() const { return generation_; }
    void hostWrite(const uint8_t *data, int count);
    void hostWrite(const QByteArray &bytes) { hostWrite(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size())); }
    // Bytes the host can read now.
    int hostQueued();
    int hostRead(uint8_t *data, int max);
    QByteArray hostReadAll();

    // --- Time -----------------------------------------------------------------
    // Real elapsed time by default.
    void setClock(std::shared_ptr<Clock> clock);
    // Switches to a manual clock (kept across calls) and returns it.
    ManualClock &useManualClock();
    // Moves the manual clock on (switching to one first) and runs the bus up to it.
    void advance(int64_t ms);
    // Runs the bus up to the clock's time.
    void update();
    // Microseconds from now until the adapter may next have something for
    // the host or a fault falls due; -1: not until the host sends something.
    int64_t nextDueUs();
    // The adapter's own time since it was created, in ms.
    int64_t nowMs() const { return simUs_ / 1000; }

    // --- State ------------------------------------------------------------------
    QString serial() const { return serial_; }
    bool plugged() const { return plugged_; }
    bool polling() const { return polling_; }
    bool scanning() const { return scanning_; }
    uint8_t speedCode() const { return speedCode_; }
    int baud() const;
    uint8_t fbCycles() const { return fbCycles_; }
    uint8_t memory(uint16_t addr) const { return memory_[addr]; }
    QString firmware() const;
    Module *module(int addr);
    const Module *module(int addr) const;
    QList<int> addresses() const;
    // A module's input word now, wired inputs included; 0 for no such module.
    uint16_t inputsNow(int addr);
    // Exchanges on the bus in the last second (what C9 15 answers).
    int commandRate();
    uint64_t commandsSent() const { return commandsSent_; }
    uint64_t packetsSent() const { return packetsSent_; }
    uint64_t packetsLost() const { return packetsLost_; }
    QString statusText();

    // --- Faults and stimuli -------------------------------------------------------
    void unplug();
    void plug();
    void corruptNextPackets(int count = 1);
    // Only the first `keep` bytes (1..7) of the next packet reach the host.
    void cutNextPacket(int keep);
    void dropModule(int addr);
    void returnModule(int addr);
    void setScanCountSkew(int delta) { scanSkew_ = delta; }
    void setFirmware(uint8_t major, uint8_t minor, uint8_t release);
    void sendError(uint8_t code, uint8_t addr);
    void setInput(int addr, int port, bool level);
    void setPot(int addr, int channel, uint8_t position, uint8_t direction);
    void setOverload(int addr, int channel, bool on);
    // An input follows a module's output (after delayMs), or chatters: flips every periodMs.
    void wireInput(int addr, int port, int fromModule, int fromOutput, int delayMs);
    void chatterInput(int addr, int port, int periodMs);
    // Random pieces (default) or whole packets per USB transfer.
    void setSplitRandom(bool random, uint32_t seed = 1);
    // A console command (see commandHelp()); *reply gets the answer or the error.
    bool execute(const QString &command, QString *reply = nullptr);

    // Replay mode: the adapter plays a recording instead of its bus (simreplay.h).
    void setReplay(std::unique_ptr<Replay> replay);
    Replay *replay() const { return replay_.get(); }

    // Every host message and every packet sent, as a line of text, and
    // what the adapter made of it where that is not plain.
    std::function<void(const QString &)> onTrace;
    // Names a message (toHost false) or packet for the trace; without it the
    // trace shows the bytes alone.
    std::function<QString(bool toHost, const uint8_t *bytes, int count)> describe;
    // Every message as the adapter received it and every packet as it left for the host.
    std::function<void(bool toHost, const uint8_t *bytes, int count)> onWire;

private:
    struct Track {
        zks::proto::Packet last{};
        bool reported = false;
        int misses = 0;
        bool dropPending = false;   // lost since it last reported 142
        bool dropReported = false;  // 141 sent
        int rounds = 0;             // polls since its last data packet
    };
    struct Frame {
        QByteArray bytes;  // as received, first byte included
        int attempt = 1;
    };
    enum class ExKind { None, Probe, Poll, Forward };
    struct Exchange {
        ExKind kind = ExKind::None;
        int64_t endUs = 0;
        int index = -1;   // module index (poll) or address (probe)
        Frame frame;
    };

    void trace(const QString &line);
    void traceWire(bool toHost, const uint8_t *bytes, int count);
    void resetAdapter();
    int indexOf(int addr) const;
    void handleMessage(const QByteArray &msg);
    void handleFrame(const QByteArray &msg);
    void applyFrame(Module &m, const QByteArray &msg);
    void emitPacket(zks::proto::Packet p);
    void emitError(uint8_t addr, uint8_t code);
    zks::proto::Packet dataPacket(const Module &m) const;
    bool pollable(const Module &m) const;
    void startExchange();
    void completeExchange();
    void usbTransfer();
    void runFault(const FaultAt &f);
    int64_t byteUs() const;
    bool outputAt(int addr, int port, int64_t ms) const override;
    int64_t nextArrival(int addr, int64_t delayMs, int64_t ms) const override;
    // A module's output word changed now.
    void outputsChanged(Module &m);
    uint32_t random();

    QString serial_;
    uint8_t fw_[3];
    bool plugged_ = true;
    bool linkOpen_ = false;
    uint64_t generation_ = 1;

    std::shared_ptr<Clock> clock_;
    ManualClock *manual_ = nullptr;
    int64_t originUs_ = 0;
    int64_t simUs_ = 0;

    std::vector<Module> modules_;
    std::vector<Track> tracks_;
    std::array<int16_t, 256> index_;
    std::array<uint8_t, 65536> memory_{};

    bool polling_ = false;
    bool scanning_ = false;
    bool configSession_ = false;   // D1 seen: poll only configured, enabled modules
    int scanNext_ = 1;
    int scanFound_ = 0;
    int scanSkew_ = 0;
    uint8_t speedCode_ = zks::proto::RequestSpeed38400;
    uint8_t fbCycles_ = 0;
    size_t pollCursor_ = 0;
    Exchange cur_;
    std::deque<Frame> frames_;
    std::deque<int64_t> cmdTimes_;
    uint64_t commandsSent_ = 0;
    uint64_t packetsSent_ = 0;
    uint64_t packetsLost_ = 0;
    int corruptNext_ = 0;
    int cutNext_ = 0;

    QByteArray hostIn_;
    QByteArray pending_;   // packed, not yet carried by a USB transfer
    QByteArray visible_;   // the host can read these
    int64_t nextUsbUs_ = 0;
    int64_t lastUsbUs_ = -1000000;
    bool splitRandom_ = true;
    uint32_t rng_ = 1;

    QList<FaultAt> faults_;
    int nextFault_ = 0;

    std::unique_ptr<Replay> replay_;
    bool replayUnplugging_ = false;
    void runReplay();
};

} // namespace zkssim
