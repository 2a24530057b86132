#include "sim/virtualadapter.h"

#include "driver/zksprotocol.h"

#include "sim/simcommand.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace zkssim {

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr int64_t kUsbFrameUs = 1000;          // at most one USB transfer per millisecond
constexpr int64_t kUsbLatencyUs = 16000;       // a part-filled buffer waits this long for more
constexpr int kUsbPacketBytes = 62;            // payload of one USB transfer
constexpr int kHostFifoBytes = 32768;          // beyond this the adapter loses packets
constexpr int64_t kMaxCatchUpUs = 2000000;     // longer gaps are skipped, not replayed
constexpr int64_t kNoReplyUs = 2000;           // a module that does not answer
constexpr int kMissesToReport = 3;
constexpr size_t kMaxFrames = 512;
constexpr int64_t kBusyWakeUs = 5000;          // while busy, the host side looks this often
constexpr uint8_t kBadEnd = 0x0A;              // end mark of a packet the "badpacket" fault spoils
// Only the high nibble of a module-found packet's b0 is read; the adapter puts 1 in the low one.
constexpr uint8_t kFoundKind = zks::proto::PacketFound | 0x01;

QString hex(const uint8_t *p, int n)
{
    QString s;
    s.reserve(n * 3);
    for (int i = 0; i < n; ++i) {
        if (i)
            s += QLatin1Char(' ');
        s += QStringLiteral("%1").arg(p[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return s;
}

QString hex(const QByteArray &b) { return hex(reinterpret_cast<const uint8_t *>(b.constData()), int(b.size())); }

} // namespace

VirtualAdapter::VirtualAdapter(const Layout &layout)
    : serial_(layout.serial), fw_{layout.fwMajor, layout.fwMinor, layout.fwRelease}, clock_(std::make_shared<RealClock>())
{
    index_.fill(-1);
    for (const Module &m : layout.modules) {
        index_[m.address] = int16_t(modules_.size());
        modules_.push_back(m);
    }
    tracks_.resize(modules_.size());
    faults_ = layout.faults;
    setSplitRandom(layout.splitRandom, layout.seed);
    originUs_ = clock_->nowUs();
}

VirtualAdapter::~VirtualAdapter() = default;

void VirtualAdapter::trace(const QString &line)
{
    if (onTrace)
        onTrace(QStringLiteral("%1.%2 %3").arg(simUs_ / 1000000).arg((simUs_ / 1000) % 1000, 3, 10, QLatin1Char('0')).arg(line));
}

void VirtualAdapter::traceWire(bool toHost, const uint8_t *bytes, int count)
{
    if (!toHost && onWire)
        onWire(false, bytes, count);
    if (!onTrace)
        return;
    QString line = (toHost ? QStringLiteral("-> ") : QStringLiteral("<- ")) + hex(bytes, count);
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

int VirtualAdapter::baud() const
{
    switch (speedCode_) {
    case 3: return 57600;
    case 4: return 115200;
    default: return 38400;
    }
}

int64_t VirtualAdapter::byteUs() const { return 10000000 / baud(); }

QString VirtualAdapter::firmware() const { return QStringLiteral("%1.%2.%3").arg(fw_[0]).arg(fw_[1]).arg(fw_[2]); }

uint32_t VirtualAdapter::random()
{
    // xorshift32: deterministic pieces for a given seed.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return rng_;
}

void VirtualAdapter::setSplitRandom(bool random, uint32_t seed)
{
    splitRandom_ = random;
    rng_ = seed ? seed : 1;
}

// --- time ---------------------------------------------------------------------

void VirtualAdapter::setClock(std::shared_ptr<Clock> clock)
{
    if (!clock)
        clock = std::make_shared<RealClock>();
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
        manual_ = raw;
    }
    return *manual_;
}

void VirtualAdapter::advance(int64_t ms)
{
    useManualClock().advance(ms);
    update();
}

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
    if (target - simUs_ > kMaxCatchUpUs) {
        // Nobody asked for a long while: skip ahead, but keep the faults that fell due.
        const int64_t skipTo = target - kMaxCatchUpUs;
        while (nextFault_ < faults_.size() && faults_[nextFault_].atMs * 1000 <= skipTo) {
            simUs_ = std::max(simUs_, faults_[nextFault_].atMs * 1000);
            runFault(faults_[nextFault_++]);
            if (!plugged_)
                return;
        }
        simUs_ = skipTo;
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
        const int64_t t = std::min({tEx, tUsb, tFault});
        if (t > target)
            break;
        simUs_ = std::max(simUs_, t);
        if (t == tFault) {
            runFault(faults_[nextFault_++]);
            if (!plugged_)
                return;
        } else if (t == tEx) {
            completeExchange();
        } else {
            usbTransfer();
        }
        if (cur_.kind == ExKind::None)
            startExchange();
    }
    simUs_ = std::max(simUs_, target);
    if (cur_.kind == ExKind::None)
        startExchange();
}

int64_t VirtualAdapter::nextDueUs()
{
    update();
    if (!plugged_)
        return -1;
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
            if (m.health == Module::Dropped) {
                pollMatters = !t.dropReported;
                continue;
            }
            if (!t.reported || t.dropPending || dataPacket(m) != t.last) {
                pollMatters = true;
                continue;
            }
            if (const int64_t next = m.nextDataChange(simUs_ / 1000); next >= 0)
                due = std::min(due, next * 1000);
        }
    }
    if ((exchangeMatters || pollMatters || !frames_.empty() || scanning_) && cur_.kind != ExKind::None)
        due = std::min(due, std::max(cur_.endUs, simUs_ + kBusyWakeUs));
    if (due == kNever)
        return -1;
    return std::max<int64_t>(0, due - simUs_);
}

void VirtualAdapter::runFault(const FaultAt &f)
{
    QString reply;
    trace(QStringLiteral("fault (layout line %1): %2").arg(f.line).arg(f.command));
    execute(f.command, &reply);
}

// --- host side ----------------------------------------------------------------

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

int VirtualAdapter::hostQueued()
{
    update();
    return int(visible_.size());
}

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
        if (!plugged_)
            return;
        pos += len;
    }
    hostIn_.remove(0, pos);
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
    if (replay_) {
        replay_->hostMessage(msg, simUs_);
        return;
    }

    switch (first & ClassMask) {
    case AdapterRequest & ClassMask:
        if (first == AdapterRequest) {
            const uint8_t code = b(1);
            if (code == RequestFirmware) {
                emitPacket({PacketReply, 0x00, ReplyFirmware, fw_[0], fw_[1], fw_[2], 0x00, PacketEnd});
            } else if (code >= RequestSpeed38400 && code <= RequestSpeed115200) {
                speedCode_ = code;
            } else if (code == RequestFeedback) {
                if (!polling_)
                    return ignored("not polling");
                for (size_t i = 0; i < modules_.size(); ++i) {
                    Track &t = tracks_[i];
                    if (t.reported && modules_[i].health != Module::Dropped) {
                        emitPacket(t.last);
                        t.rounds = 0;
                    }
                }
            } else if (code == RequestCmdRate) {
                const int rate = commandRate();
                emitPacket({PacketReply, 0x00, ReplyCmdRate, uint8_t(rate >> 8), uint8_t(rate & 0xFF), 0x00, 0x00, PacketEnd});
            } else {
                ignored("unknown request");
            }
        } else if (first == AdapterSetting) {
            if (b(1) != SettingFbCycles)
                return ignored("unknown setting");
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

void VirtualAdapter::handleFrame(const QByteArray &msg)
{
    using namespace zks::proto;
    const int n = int(msg.size()) - 2;   // message bytes without the count byte and the checksum
    const uint8_t addr = msg.size() > 1 ? uint8_t(msg[1]) : 0;
    if (n < 2) {
        emitError(addr, 108);
        return;
    }
    uint8_t sum = 0;
    for (int i = 1; i < msg.size(); ++i)
        sum = uint8_t(sum + uint8_t(msg[i]));
    if (sum != 0) {
        emitError(addr, 145);
        return;
    }
    if ((uint8_t(msg[2]) & CountMask) != n - 2) {
        emitError(addr, 108);
        return;
    }
    if (frames_.size() >= kMaxFrames) {
        trace(QStringLiteral("   frame lost: %1 commands wait for the bus").arg(frames_.size()));
        emitError(addr, 200);
        return;
    }
    frames_.push_back(Frame{msg, 1});
}

void VirtualAdapter::applyFrame(Module &m, const QByteArray &msg)
{
    using namespace zks::proto;
    const uint8_t cmd = uint8_t(msg[2]) & CommandMask;
    const auto p = [&](int i) { return uint8_t(msg[3 + i]); };
    const bool outputs = kindInfo(m.kind).outputs;
    ++m.framesReceived;
    if (cmd == CmdRestore && msg.size() == 4) {
        ++m.restoreRequests;
        if (m.health == Module::NeedsRestore) {
            m.health = Module::Healthy;
            trace(QStringLiteral("module %1 restored").arg(m.address));
        }
    } else if (cmd == CmdOutputs && msg.size() == 6 && outputs) {
        m.outputs = uint16_t(p(0) | p(1) << 8);
    } else if (cmd == CmdFlicker && msg.size() == 5 && outputs) {
        m.flicker[size_t(flickerPort(p(0)))] = uint8_t(flickerMode(p(0)));
    } else if (cmd == CmdScom && msg.size() == 6 && outputs && p(0) < 8 && p(1) < 16) {
        m.scom[p(0)] = p(1);
    } else if (cmd == CmdRegulator && msg.size() == 6 && m.kind == Kind::Reg) {
        RegChannel &r = m.regs[size_t(regulatorChannel(p(0)))];
        r.speed = uint8_t(regulatorSpeed(p(0)));
        r.direction = uint8_t(regulatorDirection(p(0)));
        r.param = p(1);
    } else {
        trace(QStringLiteral("module %1 ignores %2").arg(m.address).arg(hex(msg)));
    }
}

// --- packets to the host --------------------------------------------------------

void VirtualAdapter::emitPacket(zks::proto::Packet p)
{
    using zks::proto::PacketSize;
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
    if (onWire)
        onWire(true, p.data(), PacketSize);
    if (pending_.isEmpty())
        nextUsbUs_ = std::max(nextUsbUs_, simUs_ + kUsbLatencyUs);
    // A lost piece of a transfer: the rest of this packet never arrives.
    const int bytes = cutNext_ > 0 ? cutNext_ : PacketSize;
    cutNext_ = 0;
    pending_.append(reinterpret_cast<const char *>(p.data()), bytes);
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
        if (n > keep)
            n -= keep;
    }
    visible_.append(pending_.constData(), n);
    pending_.remove(0, n);
    lastUsbUs_ = simUs_;
    nextUsbUs_ = simUs_ + (pending_.size() >= kUsbPacketBytes ? kUsbFrameUs : kUsbLatencyUs);
}

zks::proto::Packet VirtualAdapter::dataPacket(const Module &m) const
{
    using namespace zks::proto;
    const QByteArray d = m.data(simUs_ / 1000);
    Packet p{};
    const int k = 1 + int(d.size()) + 2;
    p[0] = uint8_t(PacketData + k);
    p[1] = m.address;
    for (int i = 0; i < d.size(); ++i)
        p[size_t(2 + i)] = uint8_t(d[i]);
    p[size_t(k - 1)] = m.status();
    p[size_t(k)] = 0x00;
    p[PacketSize - 1] = PacketEnd;
    return p;
}

// --- the bus ------------------------------------------------------------------

bool VirtualAdapter::pollable(const Module &m) const
{
    return !configSession_ || (m.configured && (m.setting & 1));
}

void VirtualAdapter::startExchange()
{
    if (!plugged_ || cur_.kind != ExKind::None)
        return;
    const int64_t by = byteUs();
    const int64_t gap = 2 * by;
    if (scanning_) {
        const Module *m = module(scanNext_);
        const bool answers = m && m->health != Module::Dropped;
        cur_.kind = ExKind::Probe;
        cur_.index = scanNext_;
        cur_.endUs = simUs_ + 3 * by + (answers ? 6 * by : kNoReplyUs / 2) + gap;
        return;
    }
    if (!frames_.empty()) {
        cur_.kind = ExKind::Forward;
        cur_.frame = frames_.front();
        frames_.pop_front();
        const Module *m = module(uint8_t(cur_.frame.bytes[1]));
        const bool answers = m && m->health != Module::Dropped;
        cur_.endUs = simUs_ + (cur_.frame.bytes.size() - 1) * by + (answers ? by : kNoReplyUs) + gap;
        return;
    }
    if (polling_ && !modules_.empty()) {
        for (size_t tried = 0; tried < modules_.size(); ++tried) {
            const size_t i = pollCursor_;
            pollCursor_ = (pollCursor_ + 1) % modules_.size();
            const Module &m = modules_[i];
            if (!pollable(m))
                continue;
            cur_.kind = ExKind::Poll;
            cur_.index = int(i);
            const int reply = 1 + int(m.data(0).size()) + 2 + 1;
            cur_.endUs = simUs_ + 3 * by + (m.health != Module::Dropped ? reply * by : kNoReplyUs) + gap;
            return;
        }
    }
}

void VirtualAdapter::completeExchange()
{
    const Exchange ex = cur_;
    cur_ = Exchange{};
    ++commandsSent_;
    cmdTimes_.push_back(simUs_);
    while (!cmdTimes_.empty() && cmdTimes_.front() <= simUs_ - 1000000)
        cmdTimes_.pop_front();

    switch (ex.kind) {
    case ExKind::None:
        return;
    case ExKind::Probe: {
        const Module *m = module(ex.index);
        if (m && m->health != Module::Dropped) {
            ++scanFound_;
            emitPacket({kFoundKind, m->address, m->type, m->firmware, m->status(), 0x00, 0x00, zks::proto::PacketEnd});
        }
        if (++scanNext_ > 191) {
            scanning_ = false;
            emitPacket({zks::proto::PacketScanEnd, uint8_t(scanFound_ + scanSkew_), 0x00, 0x00, 0x00, 0x00, 0x00, zks::proto::PacketEnd});
        }
        return;
    }
    case ExKind::Forward: {
        const uint8_t addr = uint8_t(ex.frame.bytes[1]);
        Module *m = module(addr);
        if (m && m->health != Module::Dropped) {
            applyFrame(*m, ex.frame.bytes);
            return;
        }
        if (ex.frame.attempt == 1) {
            emitError(addr, 101);
            frames_.push_front(Frame{ex.frame.bytes, 2});
        } else {
            emitError(addr, 102);
        }
        return;
    }
    case ExKind::Poll: {
        Module &m = modules_[size_t(ex.index)];
        Track &t = tracks_[size_t(ex.index)];
        if (m.health == Module::Dropped) {
            if (++t.misses >= kMissesToReport && !t.dropReported) {
                t.dropReported = true;
                emitError(m.address, 141);
            }
            return;
        }
        t.misses = 0;
        if (t.dropPending) {
            if (!t.dropReported)
                emitError(m.address, 141);
            emitError(m.address, 142);
            t.dropPending = false;
            t.dropReported = false;
            t.reported = false;   // its data goes out again, with the status it has now
        }
        const zks::proto::Packet p = dataPacket(m);
        ++t.rounds;
        if (!t.reported || p != t.last || (fbCycles_ > 0 && t.rounds >= fbCycles_)) {
            t.last = p;
            t.reported = true;
            t.rounds = 0;
            emitPacket(p);
        }
        return;
    }
    }
}

int VirtualAdapter::commandRate()
{
    update();
    while (!cmdTimes_.empty() && cmdTimes_.front() <= simUs_ - 1000000)
        cmdTimes_.pop_front();
    return int(std::min<size_t>(cmdTimes_.size(), 65535));
}

// --- faults -------------------------------------------------------------------

void VirtualAdapter::resetAdapter()
{
    polling_ = scanning_ = configSession_ = false;
    speedCode_ = 2;
    fbCycles_ = 0;
    cur_ = Exchange{};
    frames_.clear();
    cmdTimes_.clear();
    hostIn_.clear();
    pending_.clear();
    visible_.clear();
    corruptNext_ = 0;
    cutNext_ = 0;
    for (Track &t : tracks_) {
        t.reported = false;
        t.misses = 0;
    }
}

void VirtualAdapter::unplug()
{
    if (!plugged_)
        return;
    update();
    trace(QStringLiteral("unplugged"));
    plugged_ = false;
    linkOpen_ = false;
    ++generation_;
    resetAdapter();
}

void VirtualAdapter::plug()
{
    if (plugged_)
        return;
    plugged_ = true;
    // The bus kept its time while the plug was out.
    originUs_ = clock_->nowUs() - simUs_;
    update();
    trace(QStringLiteral("plugged in"));
}

void VirtualAdapter::corruptNextPackets(int count) { corruptNext_ += std::max(0, count); }

void VirtualAdapter::cutNextPacket(int keep) { cutNext_ = std::clamp(keep, 0, 7); }

void VirtualAdapter::dropModule(int addr)
{
    update();
    const int i = indexOf(addr);
    if (i < 0 || modules_[size_t(i)].health == Module::Dropped)
        return;
    Module &m = modules_[size_t(i)];
    m.health = Module::Dropped;
    m.loseOutputs();
    tracks_[size_t(i)].dropPending = true;
    tracks_[size_t(i)].misses = 0;
    trace(QStringLiteral("module %1 dropped out").arg(addr));
}

void VirtualAdapter::returnModule(int addr)
{
    update();
    const int i = indexOf(addr);
    if (i < 0 || modules_[size_t(i)].health != Module::Dropped)
        return;
    modules_[size_t(i)].health = Module::NeedsRestore;
    trace(QStringLiteral("module %1 is back, waiting for its restore").arg(addr));
}

void VirtualAdapter::setFirmware(uint8_t major, uint8_t minor, uint8_t release)
{
    fw_[0] = major;
    fw_[1] = minor;
    fw_[2] = release;
}

void VirtualAdapter::sendError(uint8_t code, uint8_t addr)
{
    update();
    emitError(addr, code);
}

void VirtualAdapter::setInput(int addr, int port, bool level)
{
    update();
    Module *m = module(addr);
    if (m && port >= 0 && port < 16) {
        m->inputs[size_t(port)] = Wave{};
        m->inputs[size_t(port)].level = level;
    }
}

void VirtualAdapter::setPot(int addr, int channel, uint8_t position, uint8_t direction)
{
    update();
    Module *m = module(addr);
    if (m && channel >= 0 && channel < 4) {
        m->pots[size_t(channel)] = PotMotion{};
        m->pots[size_t(channel)].position = position & 0x0F;
        m->pots[size_t(channel)].direction = direction & 1;
    }
}

void VirtualAdapter::setOverload(int addr, int channel, bool on)
{
    update();
    Module *m = module(addr);
    if (m && channel >= 0 && channel < 8) {
        m->overloads[size_t(channel)] = Wave{};
        m->overloads[size_t(channel)].level = on;
    }
}

QString VirtualAdapter::statusText()
{
    update();
    QStringList out;
    out << QStringLiteral("adapter %1, firmware %2, %3%4, bus %5 bit/s, %6 commands/s")
               .arg(serial_, firmware(),
                    plugged_ ? (linkOpen_ ? QStringLiteral("open") : QStringLiteral("not open")) : QStringLiteral("unplugged"),
                    scanning_ ? QStringLiteral(", scanning") : (polling_ ? QStringLiteral(", polling") : QString()))
               .arg(baud())
               .arg(commandRate());
    for (const Module &m : modules_) {
        QString line = QStringLiteral("  %1 %2 type 0x%3 fw 0x%4 %5")
                           .arg(m.address, 3)
                           .arg(QLatin1String(kindInfo(m.kind).name), -7)
                           .arg(m.type, 2, 16, QLatin1Char('0'))
                           .arg(m.firmware, 2, 16, QLatin1Char('0'))
                           .arg(m.health == Module::Healthy ? QStringLiteral("ok")
                                : m.health == Module::Dropped ? QStringLiteral("dropped out")
                                                              : QStringLiteral("waiting for restore"));
        const int64_t ms = nowMs();
        if (m.kind == Kind::Uni || m.kind == Kind::Ttl)
            line += QStringLiteral(" in %1").arg(m.inputWord(ms), 4, 16, QLatin1Char('0'));
        if (kindInfo(m.kind).outputs) {
            line += QStringLiteral(" out %1").arg(m.outputs, 4, 16, QLatin1Char('0'));
            QString fl, sc;
            for (int i = 0; i < 16; ++i)
                if (m.flicker[size_t(i)])
                    fl += QStringLiteral(" %1:%2").arg(i).arg(m.flicker[size_t(i)]);
            for (int i = 0; i < 8; ++i)
                if (m.scom[size_t(i)])
                    sc += QStringLiteral(" %1:%2").arg(i).arg(m.scom[size_t(i)]);
            if (!fl.isEmpty())
                line += QStringLiteral(" flicker") + fl;
            if (!sc.isEmpty())
                line += QStringLiteral(" scom") + sc;
        }
        if (m.kind == Kind::Pot) {
            for (int c = 0; c < 4; ++c) {
                uint8_t pos, dir;
                m.pots[size_t(c)].at(ms, pos, dir);
                line += QStringLiteral(" %1%2").arg(pos).arg(dir ? QLatin1Char('+') : QLatin1Char('-'));
            }
        }
        if (m.kind == Kind::Reg) {
            for (int c = 0; c < 8; ++c) {
                const RegChannel &r = m.regs[size_t(c)];
                line += QStringLiteral(" %1%2%3").arg(r.speed).arg(r.direction ? QLatin1Char('>') : QLatin1Char('<'))
                            .arg(m.overloads[size_t(c)].at(ms) ? QStringLiteral("!") : QString());
            }
        }
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

bool VirtualAdapter::execute(const QString &text, QString *reply)
{
    Command c;
    QString error;
    if (!parseCommand(text, c, &error)) {
        if (reply)
            *reply = error;
        return false;
    }
    auto say = [&](const QString &s) {
        if (reply)
            *reply = s;
        return true;
    };
    auto needModule = [&](int addr) {
        if (module(addr))
            return true;
        if (reply)
            *reply = QStringLiteral("no module at address %1").arg(addr);
        return false;
    };
    switch (c.op) {
    case Command::Unplug:
        unplug();
        return say(QStringLiteral("unplugged"));
    case Command::Plug:
        plug();
        return say(QStringLiteral("plugged in"));
    case Command::BadPacket:
        corruptNextPackets(c.a);
        return say(QStringLiteral("the next %1 packet(s) get a bad end mark").arg(c.a));
    case Command::Cut:
        cutNextPacket(c.a);
        return say(QStringLiteral("only %1 byte(s) of the next packet reach the host").arg(c.a));
    case Command::Drop:
        if (!needModule(c.a))
            return false;
        dropModule(c.a);
        return say(QStringLiteral("module %1 dropped out").arg(c.a));
    case Command::Return:
        if (!needModule(c.a))
            return false;
        if (module(c.a)->health != Module::Dropped)
            return say(QStringLiteral("module %1 has not dropped out").arg(c.a)), false;
        returnModule(c.a);
        return say(QStringLiteral("module %1 is back").arg(c.a));
    case Command::ScanCount:
        setScanCountSkew(c.a);
        return say(QStringLiteral("scan count off by %1").arg(c.a));
    case Command::Firmware:
        setFirmware(uint8_t(c.a), uint8_t(c.b), uint8_t(c.c));
        return say(QStringLiteral("firmware %1").arg(firmware()));
    case Command::Error:
        sendError(uint8_t(c.a), uint8_t(c.b));
        return say(QStringLiteral("error %1 sent for address %2").arg(c.a).arg(c.b));
    case Command::Input:
        if (!needModule(c.a))
            return false;
        if (module(c.a)->kind != Kind::Uni && module(c.a)->kind != Kind::Ttl)
            return say(QStringLiteral("module %1 has no inputs").arg(c.a)), false;
        setInput(c.a, c.b, c.c);
        return say(QStringLiteral("input %1 of module %2 held at %3").arg(c.b).arg(c.a).arg(c.c));
    case Command::Pot:
        if (!needModule(c.a))
            return false;
        if (module(c.a)->kind != Kind::Pot)
            return say(QStringLiteral("module %1 is no POT module").arg(c.a)), false;
        setPot(c.a, c.b, uint8_t(c.c), uint8_t(c.d));
        return say(QStringLiteral("pot %1 of module %2 held at %3, direction %4").arg(c.b).arg(c.a).arg(c.c).arg(c.d));
    case Command::Overload:
        if (!needModule(c.a))
            return false;
        if (module(c.a)->kind != Kind::Reg)
            return say(QStringLiteral("module %1 is no REG module").arg(c.a)), false;
        setOverload(c.a, c.b, c.c);
        return say(QStringLiteral("overload %1 of module %2 held at %3").arg(c.b).arg(c.a).arg(c.c));
    case Command::Status:
        return say(statusText());
    case Command::Help:
        return say(commandHelp());
    }
    return false;
}

} // namespace zkssim
