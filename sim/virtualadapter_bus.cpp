// The virtual adapter's bus: one exchange at a time, each as long as its
// bytes take at the chosen speed (probes while scanning, the host's module
// frames, polls), and what the modules answer.
#include "driver/zkshex.h"
#include "sim/virtualadapter.h"

#include "driver/zkserrors.h"

#include <algorithm>

namespace zkssim {

namespace {

constexpr int64_t kNoReplyUs = 2000;           // a module that does not answer
constexpr int kMissesToReport = 3;             // polls a dropped module misses before it is reported
// Only the high nibble of a module-found packet's b0 is read; the adapter puts 1 in the low one.
constexpr uint8_t kFoundKind = zks::proto::PacketFound | 0x01;

} // namespace

int VirtualAdapter::baud() const
{
    const int rate = zks::proto::speedOfRequest(speedCode_);
    return rate ? rate : 38400;
}

// Ten bits a byte on the wire: start bit, eight data bits, stop bit.
int64_t VirtualAdapter::byteUs() const { return 10000000 / baud(); }

bool VirtualAdapter::pollable(const Module &m) const
{
    return !configSession_ || (m.configured && (m.setting & 1));
}

void VirtualAdapter::startExchange()
{
    if (!plugged_ || cur_.kind != ExKind::None)
        return;
    // An exchange is the adapter's bytes, then the module's answer or the
    // wait for one that does not come, then a pause of two byte times.
    const int64_t by = byteUs();
    const int64_t gap = 2 * by;
    if (scanning_) {
        // Three bytes ask an address, six answer; a scan waits only half as
        // long on an empty address.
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
        // The frame goes on the bus without its first byte; the module acknowledges with one.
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
            const int reply = 1 + int(m.data(0, this).size()) + 2 + 1;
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
        if (++scanNext_ > zks::proto::LastModule) {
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
            emitError(addr, ZksErrCmdNoReply);
            frames_.push_front(Frame{ex.frame.bytes, 2});
        } else {
            emitError(addr, ZksErrCmdNoReplyLast);
        }
        return;
    }
    case ExKind::Poll: {
        Module &m = modules_[size_t(ex.index)];
        Track &t = tracks_[size_t(ex.index)];
        if (m.health == Module::Dropped) {
            if (++t.misses >= kMissesToReport && !t.dropReported) {
                t.dropReported = true;
                emitError(m.address, ZksErrModuleLost);
            }
            return;
        }
        t.misses = 0;
        if (t.dropPending) {
            if (!t.dropReported)
                emitError(m.address, ZksErrModuleLost);
            emitError(m.address, ZksErrModuleBack);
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
        outputsChanged(m);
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
        trace(QStringLiteral("module %1 ignores %2").arg(m.address).arg(zks::hexBytes(msg)));
    }
}

zks::proto::Packet VirtualAdapter::dataPacket(const Module &m) const
{
    using namespace zks::proto;
    const QByteArray d = m.data(simUs_ / 1000, this);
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

int VirtualAdapter::commandRate()
{
    update();
    while (!cmdTimes_.empty() && cmdTimes_.front() <= simUs_ - 1000000)
        cmdTimes_.pop_front();
    return int(std::min<size_t>(cmdTimes_.size(), 65535));
}

} // namespace zkssim
