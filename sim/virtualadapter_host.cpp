// The virtual adapter's host side: the link opened and closed, host messages
// taken apart and handled, packets queued and handed to the host in USB
// transfers.
#include "sim/virtualadapter.h"

#include "driver/zkserrors.h"

#include <algorithm>

namespace zkssim {

namespace {

constexpr int64_t kUsbFrameUs = 1000;          // at most one USB transfer per millisecond
constexpr int64_t kUsbLatencyUs = 16000;       // a part-filled buffer waits this long for more
// With packets of 8 bytes, seven make 56 and the eighth makes 64, so a packet may be split: 6 of
// its bytes go in this transfer and 2 in a later one.
constexpr int kUsbPacketBytes = 62;            // payload of one USB transfer
constexpr int kHostFifoBytes = 32768;          // beyond this the adapter loses packets
// Host commands that may wait for the bus; handleFrame() refuses more. A retry from
// completeExchange() goes back in without this check.
constexpr size_t kMaxFrames = 512;
constexpr uint8_t kBadEnd = 0x0A;              // end mark of a packet the "badpacket" fault spoils

} // namespace

// One handle at a time: fails while unplugged or already open. update() comes before linkOpen_ is
// set, so packets due earlier find no reader and are dropped. The bus mode is left alone, so
// polling started before goes on.
bool VirtualAdapter::openLink()
{
    if (!plugged_ || linkOpen_)
        return false;
    update();
    linkOpen_ = true;
    hostIn_.clear();
    pending_.clear();
    visible_.clear();
    if (replay_)
        replay_->restart(simUs_);
    trace(QStringLiteral("host opened the adapter"));
    return true;
}

// Drops the bytes in both directions but does not stop the bus; the host's CloseNotice message
// does that.
void VirtualAdapter::closeLink()
{
    if (!linkOpen_)
        return;
    linkOpen_ = false;
    hostIn_.clear();
    pending_.clear();
    visible_.clear();
    trace(QStringLiteral("host closed the adapter"));
}

// Counts what usbTransfer() has delivered. Bytes still in pending_ are not seen by the host yet.
int VirtualAdapter::hostQueued()
{
    update();
    return int(visible_.size());
}

// Never waits: returns what is there, up to max, or 0. The result can end in the middle of a
// packet.
int VirtualAdapter::hostRead(uint8_t *data, int max)
{
    update();
    const int n = std::min(max, int(visible_.size()));
    if (n <= 0)
        return 0;
    std::copy_n(visible_.constData(), n, reinterpret_cast<char *>(data));
    visible_.remove(0, n);
    return n;
}

QByteArray VirtualAdapter::hostReadAll()
{
    update();
    QByteArray all = visible_;
    visible_.clear();
    return all;
}

// Bytes that do not complete a message stay in hostIn_ for the next call. If the low three bits
// say 2, the message is 3 bytes long and nothing is handled until the third arrives.
void VirtualAdapter::hostWrite(const uint8_t *data, int count)
{
    if (!plugged_ || count <= 0)
        return;
    update();
    hostIn_.append(reinterpret_cast<const char *>(data), count);
    // The first byte's low three bits count the bytes that follow it.
    int pos = 0;
    while (pos < hostIn_.size()) {
        const int len = 1 + (uint8_t(hostIn_[pos]) & zks::proto::CountMask);
        if (pos + len > hostIn_.size())
            break;
        handleMessage(hostIn_.mid(pos, len));
        // Handling a message can call update(), and a fault falling due there may unplug the
        // adapter. resetAdapter() has then emptied hostIn_, so pos no longer fits it.
        if (!plugged_)
            return;
        pos += len;
    }
    hostIn_.remove(0, pos);
    // The messages may have given an idle bus something to do. A running exchange is left to
    // finish.
    if (cur_.kind == ExKind::None)
        startExchange();
}

void VirtualAdapter::handleMessage(const QByteArray &msg)
{
    using namespace zks::proto;
    const auto b = [&](int i) { return uint8_t(msg[i]); };
    const uint8_t first = b(0);
    traceWire(false, reinterpret_cast<const uint8_t *>(msg.constData()), int(msg.size()));
    auto ignored = [&](const char *why) { trace(QStringLiteral("   ignored: %1").arg(QLatin1String(why))); };
    // In a replay the recording answers: the message is traced and passed on, and none of the bus
    // state below changes.
    if (replay_) {
        replay_->hostMessage(msg, simUs_);
        return;
    }

    switch (first & ClassMask) {
    case AdapterRequest & ClassMask:
        // Comparing the whole first byte, count bits included, also fixes the length of the
        // message.
        if (first == AdapterRequest) {
            const uint8_t code = b(1);
            if (code == RequestFirmware) {
                emitPacket({PacketReply, 0x00, ReplyFirmware, fw_[0], fw_[1], fw_[2], 0x00, PacketEnd});
            } else if (code >= RequestSpeed38400 && code <= RequestSpeed115200) {
                // A running exchange keeps the end time it was given; the new speed counts from
                // the next one.
                speedCode_ = code;
            } else if (code == RequestFeedback) {
                if (!polling_)
                    return ignored("not polling");
                // Repeats the packets last sent instead of reading the modules anew. tracks_ and
                // modules_ share their index. Setting rounds to 0 puts off the next periodic
                // repeat.
                for (size_t i = 0; i < modules_.size(); ++i) {
                    Track &t = tracks_[i];
                    if (t.reported && modules_[i].health != Module::Dropped) {
                        emitPacket(t.last);
                        t.rounds = 0;
                    }
                }
            } else if (code == RequestCmdRate) {
                const int rate = commandRate();
                // High byte first: a rate of 300 goes out as 0x01, 0x2C. commandRate() stops at
                // 65535, so two bytes are enough.
                emitPacket({PacketReply, 0x00, ReplyCmdRate, uint8_t(rate >> 8), uint8_t(rate & 0xFF), 0x00, 0x00, PacketEnd});
            } else {
                ignored("unknown request");
            }
        } else if (first == AdapterSetting) {
            if (b(1) != SettingFbCycles)
                return ignored("unknown setting");
            // With 5, an unchanged module reports again on every fifth answered poll; 0 turns
            // these repeats off.
            fbCycles_ = b(2);
        } else if (first == MemoryRead) {
            if (b(1) != MemoryReadTag)
                return ignored("not a memory read");
            const uint16_t a = uint16_t(b(2) << 8 | b(3));
            emitPacket({PacketReply, 0x00, ReplyMemory, b(2), b(3), memory_[a], 0x00, PacketEnd});
        } else if (first == MemoryWrite) {
            if (b(1) != MemoryWriteTag)
                return ignored("not a memory write");
            const uint16_t a = uint16_t(b(2) << 8 | b(3));
            memory_[a] = b(4);
        } else {
            ignored("unknown adapter message");
        }
        return;
    case ConfigBegin & ClassMask:
        if (first == ConfigBegin) {
            // From here pollable() accepts a module only once its record has arrived with the
            // lowest bit of the setting set.
            configSession_ = true;
            for (Module &m : modules_)
                m.configured = false;
        } else if (first == ConfigRecord) {
            Module *m = module(b(1));
            if (!m)
                return ignored("configuration record of a module that is not on the bus");
            m->configured = true;
            m->setting = b(3);
            m->cfg = {b(4), b(5), b(6), b(7)};
        } else {
            ignored("unknown configuration message");
        }
        return;
    case CloseNotice:
        polling_ = false;
        scanning_ = false;
        configSession_ = false;
        frames_.clear();
        // A probe that finished now would still report a module and advance the scan. A command
        // already on the bus is allowed to complete.
        if (cur_.kind == ExKind::Probe)
            cur_ = Exchange{};
        return;
    case FrameBase:
        handleFrame(msg);
        return;
    case StartScan:
        polling_ = false;
        scanning_ = true;
        scanNext_ = 1;
        scanFound_ = 0;
        // An old probe of address 40 would end by raising scanNext_ to 2, and address 1 would
        // never be asked. A Forward stays, because its frame has already left the queue and would
        // be lost.
        if (cur_.kind == ExKind::Poll || cur_.kind == ExKind::Probe)
            cur_ = Exchange{};
        return;
    case StopBus:
        polling_ = false;
        if (cur_.kind == ExKind::Poll)
            cur_ = Exchange{};
        return;
    case StartBus:
        polling_ = true;
        for (Track &t : tracks_) {
            t.reported = false;   // every module reports once at the start
            t.rounds = 0;
        }
        return;
    default:
        ignored("unknown message");
        return;
    }
}

// Checks length, checksum and parameter count in this order, then queues the frame. Each refusal
// sends the host an error packet. The length check comes first because msg[2] is read later.
void VirtualAdapter::handleFrame(const QByteArray &msg)
{
    using namespace zks::proto;
    const int n = int(msg.size()) - 2;   // message bytes without the count byte and the checksum
    const uint8_t addr = msg.size() > 1 ? uint8_t(msg[1]) : 0;
    if (n < 2) {
        emitError(addr, ZksErrCmdTxSum);
        return;
    }
    uint8_t sum = 0;
    // The first byte is left out, as it does not go on the bus. The rest must add up to 0 modulo
    // 256: 0x05 + 0x40 + 0xBB = 0x100, which leaves 0.
    for (int i = 1; i < msg.size(); ++i)
        sum = uint8_t(sum + uint8_t(msg[i]));
    if (sum != 0) {
        emitError(addr, ZksErrModuleGotBadSum);
        return;
    }
    // The command's low three bits count its parameters: a message of 6 bytes has n = 4 and must
    // say 2.
    if ((uint8_t(msg[2]) & CountMask) != n - 2) {
        emitError(addr, ZksErrCmdTxSum);
        return;
    }
    if (frames_.size() >= kMaxFrames) {
        trace(QStringLiteral("   frame lost: %1 commands wait for the bus").arg(frames_.size()));
        emitError(addr, ZksErrOther);
        return;
    }
    // Attempt 1: if the module does not answer, completeExchange() queues the frame once more as
    // attempt 2.
    frames_.push_back(Frame{msg, 1});
}

void VirtualAdapter::emitPacket(zks::proto::Packet p)
{
    using zks::proto::PacketSize;
    // Spent even when the link is closed or the buffer is full, whereas a cut waits for a packet
    // that is really queued.
    if (corruptNext_ > 0) {
        --corruptNext_;
        p[PacketSize - 1] = kBadEnd;
    }
    traceWire(true, p.data(), PacketSize);
    if (!linkOpen_)
        return;   // nobody reads: the USB chip has nowhere to send it
    if (pending_.size() + visible_.size() + PacketSize > kHostFifoBytes) {
        ++packetsLost_;
        trace(QStringLiteral("   lost: the host does not read"));
        return;
    }
    // Gets all 8 bytes, before a cut shortens what the host receives.
    if (onWire)
        onWire(true, p.data(), PacketSize);
    // Must come before the append: the first bytes in an empty buffer start the waiting time.
    if (pending_.isEmpty())
        nextUsbUs_ = std::max(nextUsbUs_, simUs_ + kUsbLatencyUs);
    // A lost piece of a transfer: the rest of this packet never arrives.
    const int bytes = cutNext_ > 0 ? cutNext_ : PacketSize;
    cutNext_ = 0;
    pending_.append(reinterpret_cast<const char *>(p.data()), bytes);
    // A full buffer does not wait out the latency, but keeps one millisecond from the last
    // transfer: if that was at 5000 and it is now 5400, the next is due at 6000.
    if (pending_.size() >= kUsbPacketBytes)
        nextUsbUs_ = std::min(nextUsbUs_, std::max(simUs_, lastUsbUs_ + kUsbFrameUs));
    ++packetsSent_;
}

void VirtualAdapter::emitError(uint8_t addr, uint8_t code)
{
    using namespace zks::proto;
    emitPacket({PacketError, addr, code, 0x00, 0x00, 0x00, 0x00, PacketEnd});
}

void VirtualAdapter::usbTransfer()
{
    int n = std::min(int(pending_.size()), kUsbPacketBytes);
    if (splitRandom_) {
        // Cut anywhere: hold back a few bytes for the next transfer.
        const int keep = int(random() % 8);
        // If no more than keep bytes are there they all go, so each transfer of a filled buffer
        // makes progress. Held bytes stay at the front of pending_, in order.
        if (n > keep)
            n -= keep;
    }
    visible_.append(pending_.constData(), n);
    pending_.remove(0, n);
    lastUsbUs_ = simUs_;
    // After 62 of 64 bytes have gone, the last 2 wait for the latency; if another full load
    // remains, it follows after one millisecond.
    nextUsbUs_ = simUs_ + (pending_.size() >= kUsbPacketBytes ? kUsbFrameUs : kUsbLatencyUs);
}

void VirtualAdapter::setSplitRandom(bool random, uint32_t seed)
{
    splitRandom_ = random;
    // Zero would stay zero through all shifts in random(), so it is replaced by 1.
    rng_ = seed ? seed : 1;
}

uint32_t VirtualAdapter::random()
{
    // xorshift32: deterministic pieces for a given seed.
    rng_ ^= rng_ << 13;
    // The order and widths of the shifts fix the sequence: seed 1 first gives 270369, which modulo
    // 8 holds back 1 byte in usbTransfer().
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return rng_;
}

} // namespace zkssim
