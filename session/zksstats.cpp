/*
 * Learns module types from bus traffic and keeps running counts for the bus and its modules.
 * TrafficDecoder::decode() updates its type table before a packet is decoded; BusStats::add()
 * takes the decoded result and a type code beside the raw bytes. Time comes from the stamps passed
 * in, so the rate counters move on with messages, and perSecond() works out at query time whether
 * they are still current.
 */
#include "driver/zkserrors.h"
#include "driver/zksmodulekinds.h"
#include "driver/zksprotocol.h"
#include "session/zksstats.h"

#include <algorithm>

namespace zks {

using namespace proto;

Decoded TrafficDecoder::decode(TTrafficDir dir, const uint8_t *b, uint32_t n)
{
    if (dir == TTrafficDir::InDiscarded)
        return decodeDiscarded(n);
    if (dir == TTrafficDir::Out) {
        if (n == 8 && b[0] == ConfigRecord)
            setType(b[1], b[2]);
        return decodeHostMessage(b, n);
    }
    // The length test comes first because the end mark is read at a fixed offset. The type is
    // stored before decodePacket() gets the table, so a found packet is decoded with its own type
    // in place.
    if (n == uint32_t(PacketSize) && b[PacketSize - 1] == PacketEnd && (b[0] & KindMask) == PacketFound)
        setType(b[1], b[2]);
    return decodePacket(b, n, types_.data());
}

// Moves the one-second window. With second_ at 4 and 10 messages counted, a stamp of 5200000 gives
// second 5 and lastSecond_ 10; a stamp in second 7 gives lastSecond_ 0, as second 6 was silent.
void BusStats::tickSecond(int64_t us)
{
    const int64_t sec = us / 1000000;
    if (sec == second_)
        return;
    // A new Open starts the stamps again: count from there.
    lastSecond_ = sec == second_ + 1 ? inSecond_ : 0;
    totals_.peakPerSecond = std::max(totals_.peakPerSecond, lastSecond_);
    second_ = sec;
    inSecond_ = 0;
}

void BusStats::add(TTrafficDir dir, const uint8_t *b, uint32_t n, int64_t us, const Decoded &d, uint8_t typeCode)
{
    // Has to run before the increment, or the first message of a new second would count for the
    // old one.
    tickSecond(us);
    ++inSecond_;
    if (dir == TTrafficDir::Out) {
        totals_.bytesOut += n;
        ++totals_.messagesOut;
        if (d.kind == MsgKind::Outputs && d.address >= 0) {
            ++modules_[size_t(d.address)].frames;
            seen_[size_t(d.address)] = true;
        }
        return;
    }
    totals_.bytesIn += n;
    ++totals_.messagesIn;
    if (dir == TTrafficDir::InDiscarded) {
        totals_.discardedBytes += n;
        return;
    }
    // Past this test the packet has its full length and end mark, which the fixed offsets read
    // below rely on.
    if (n != uint32_t(PacketSize) || b[PacketSize - 1] != PacketEnd || (d.kind == MsgKind::Error && d.errorCode < 0)) {
        ++totals_.badPackets;
        return;
    }
    // High byte first: b[3] = 1 and b[4] = 0x2C give 300. Read ahead of the address test, so a
    // reply that names no module still counts.
    if ((b[0] & KindMask) == PacketReply && b[2] == ReplyCmdRate)
        totals_.cmdRate = int(b[3]) << 8 | b[4];
    if (d.address < 0)
        return;
    ModuleStats &m = modules_[size_t(d.address)];
    seen_[size_t(d.address)] = true;
    ++m.packets;
    m.lastHeardUs = us;
    if (d.errorCode >= 0) {
        const auto code = uint16_t(d.errorCode);
        // Inserting at the lower bound keeps the list ascending without a sort: 142 goes between
        // 141 and 150.
        auto it = std::lower_bound(m.errors.begin(), m.errors.end(), code,
                                   [](const std::pair<uint16_t, uint64_t> &e, uint16_t c) { return e.first < c; });
        if (it == m.errors.end() || it->first != code)
            it = m.errors.insert(it, {code, 0});
        ++it->second;
        if (code == ZksErrModuleLost) {
            ++m.dropOuts;
            m.inputsKnown = false;   // what it reports on return is no edge
        } else if (code == ZksErrModuleBack) {
            ++m.returns;
        }
        return;
    }
    const int k = dataLength(b[0]);
    // Low byte first: b[2] = 0x05 and b[3] = 0x80 give 0x8005, ports 0, 2 and 15 high.
    if ((b[0] & KindMask) == PacketData && k > 3 && hasInputs(typeCode)) {
        const uint16_t word = uint16_t(b[2] | b[3] << 8);
        // Without a known earlier word this one is just the baseline. From 0x0005 to 0x0006 the
        // difference is 0x0003: one edge each for ports 0 and 1.
        if (m.inputsKnown) {
            const uint16_t diff = word ^ m.inputs;
            for (int i = 0; i < 16; ++i)
                if (diff & (1u << i))
                    ++m.edges[size_t(i)];
        }
        m.inputs = word;
        m.inputsKnown = true;
    }
}

void BusStats::reset()
{
    // The counts start again; what is known stays: every module seen stays
    // listed (also one silent since), when it was last heard, its inputs (so
    // that its next change is an edge) and the last command rate.
    const int cmdRate = totals_.cmdRate;
    totals_ = BusTotals{};
    totals_.cmdRate = cmdRate;
    for (ModuleStats &m : modules_) {
        ModuleStats kept;
        kept.lastHeardUs = m.lastHeardUs;
        kept.inputs = m.inputs;
        kept.inputsKnown = m.inputsKnown;
        m = std::move(kept);
    }
    // No stamp from 0 up gives second -1, so the next message opens a new window.
    second_ = -1;
    inSecond_ = 0;
    lastSecond_ = 0;
}

// With second_ at 5, a query in second 5 returns the count of second 4, one in second 6 the now
// complete count of 5, and a later one 0.
uint64_t BusStats::perSecond(int64_t nowUs) const
{
    const int64_t sec = nowUs / 1000000;
    if (sec == second_)
        return lastSecond_;
    return sec == second_ + 1 ? inSecond_ : 0;
}

int64_t BusStats::sinceHeardMs(int addr, int64_t nowUs) const
{
    const ModuleStats &m = module(addr);
    if (m.lastHeardUs < 0)
        return -1;
    // Stamps start again with a new Open while lastHeardUs is kept, so the difference can be
    // negative; 0 keeps it apart from -1 for never.
    return std::max<int64_t>(0, (nowUs - m.lastHeardUs) / 1000);
}

QStringList BusStats::lines(int64_t nowUs) const
{
    QStringList out;
    const BusTotals &t = totals_;
    // The peak is raised when a later message arrives, so a second that has just ended is taken
    // from perSecond() here.
    out << QStringLiteral("stats bus in=%1/%2 out=%3/%4 rate=%5/s peak=%6/s bad=%7 discarded=%8 cmdrate=%9")
               .arg(t.bytesIn).arg(t.messagesIn).arg(t.bytesOut).arg(t.messagesOut)
               .arg(perSecond(nowUs)).arg(std::max(t.peakPerSecond, perSecond(nowUs))).arg(t.badPackets).arg(t.discardedBytes)
               .arg(t.cmdRate < 0 ? QStringLiteral("-") : QString::number(t.cmdRate));
    for (int a = 0; a < ModuleSlots; ++a) {
        if (!seen(a))
            continue;
        const ModuleStats &m = module(a);
        QStringList errors, edges;
        for (const auto &e : m.errors)
            errors << QStringLiteral("%1:%2").arg(e.first).arg(e.second);
        for (int i = 0; i < 16; ++i)
            if (m.edges[size_t(i)])
                edges << QStringLiteral("%1:%2").arg(i).arg(m.edges[size_t(i)]);
        const int64_t heard = sinceHeardMs(a, nowUs);
        out << QStringLiteral("stats module %1 packets=%2 frames=%3 errors=%4 dropouts=%5 returns=%6 heard=%7 edges=%8")
                   .arg(a).arg(m.packets).arg(m.frames)
                   .arg(errors.isEmpty() ? QStringLiteral("-") : errors.join(QLatin1Char(',')))
                   .arg(m.dropOuts).arg(m.returns)
                   .arg(heard < 0 ? QStringLiteral("never") : QString::number(heard) + QStringLiteral("ms"))
                   .arg(edges.isEmpty() ? QStringLiteral("-") : edges.join(QLatin1Char(',')));
    }
    return out;
}

} // namespace zks
