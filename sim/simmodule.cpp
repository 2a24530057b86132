/*
 * Computes what a simulated bus module shows at a given millisecond: input levels, potentiometer
 * positions and overload bits. Waves and pot motions are pure functions of time and their parsed
 * settings, so no state has to be stepped forward; at() gives the value and nextChange() the
 * moment it may next differ, which lets a caller skip the time between. Module combines them into
 * data bytes and the earliest change. Inputs wired to other modules read past output words, which
 * stay available only if noteOutputs() is called as outputs change, with times that don't go
 * backwards.
 */
#include "sim/simmodule.h"

#include "sim/simcommand.h"

#include <QStringList>
#include <algorithm>

namespace zkssim {

namespace {

constexpr KindInfo shared(Kind kind, const char *name, const zks::proto::ModuleKind &k)
{
    return {kind, name, k.typeCode, k.block.first, k.block.last, k.inputs, k.channels, k.outputs > 0};
}

// The rows are searched by kind or name, so order matters only for the first one, which kindInfo()
// falls back to. The last row has no protocol entry: it spans the full module address range and
// has no inputs, channels or outputs.
const KindInfo kKinds[] = {
    shared(Kind::Uni, "UNI", zks::proto::KindUni),
    shared(Kind::Ttl, "TTL", zks::proto::KindTtl),
    shared(Kind::UniOut, "UNI out", zks::proto::KindUniOut),
    shared(Kind::TtlOut, "TTL out", zks::proto::KindTtlOut),
    shared(Kind::Pot, "POT", zks::proto::KindPot),
    shared(Kind::Reg, "REG", zks::proto::KindReg),
    {Kind::Other, "other", 0x80, zks::proto::FirstModule, zks::proto::LastModule, 0, 0, false},
};

// Accepts whole milliseconds up to 86400000 (24 hours); the bound also keeps sums and the product
// by 30 in PotMotion far from overflow. Zero passes only with allowZero, because periods are used
// as divisors. On failure out keeps its old value.
bool toMs(const QString &text, int64_t &out, bool allowZero)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < 0 || (!allowZero && v == 0) || v > 86400000LL)
        return false;
    out = v;
    return true;
}

// The % operator keeps the sign of a negative a, so the second step brings the result into 0..m-1:
// for a = -1 and m = 30 it gives 29. m must be above 0.
int64_t positiveMod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

} // namespace

const KindInfo &kindInfo(Kind kind)
{
    for (const KindInfo &k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds[0];
}

// Ignores case and extra blanks. "ZKS-REG puls" first loses its prefix, then "REG puls" becomes
// "REG", which the table knows. kind is written only on a match.
bool kindFromName(const QString &name, Kind &kind)
{
    QString n = name.simplified();
    if (n.startsWith(QLatin1String("ZKS-"), Qt::CaseInsensitive))
        n = n.mid(4);
    if (n.compare(QLatin1String("REG puls"), Qt::CaseInsensitive) == 0)
        n = QStringLiteral("REG");
    for (const KindInfo &k : kKinds) {
        if (n.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

// Toggle, Chatter, Pattern and Pulse divide by periodMs, so it must be above 0 for them, as
// parse() ensures. For Wire the same field is a delay and may be 0.
bool Wave::at(int64_t ms, const OutputLevels *wires) const
{
    const int64_t t = ms + phaseMs;
    switch (mode) {
    case Fixed:
        return level;
    case Wire:
        return wires && wires->outputAt(wireModule, wireOutput, ms - periodMs);
    case Toggle:
    case Chatter:
        // Odd half periods are high: "toggle 1000" is low for 0..999 ms and high for 1000..1999. A
        // phase of 1000 makes it start high.
        return (t / periodMs) % 2 == 1;
    case Pattern:
        // With "pattern 250 1100", t = 600 falls in step 2 and reads 0; t = 1000 is step 4, which
        // wraps to step 0 and reads 1. The pattern must not be empty.
        return pattern[int(positiveMod(t / periodMs, pattern.size()))];
    case Pulse:
        return positiveMod(t, periodMs) < widthMs;
    }
    return false;
}

int64_t Wave::nextChange(int64_t ms, const OutputLevels *wires) const
{
    const int64_t t = ms + phaseMs;
    switch (mode) {
    case Fixed:
        return -1;
    case Wire:
        return wires ? wires->nextArrival(wireModule, periodMs, ms) : -1;
    case Toggle:
    case Chatter:
    case Pattern:
        // The start of the next step, moved back from shifted to real time: period 1000, phase 200
        // and ms 1500 give t = 1700, then 2000 - 200 = 1800. A pattern reports each step boundary
        // even when the neighbouring bits are equal.
        return (t / periodMs + 1) * periodMs - phaseMs;
    case Pulse: {
        const int64_t r = positiveMod(t, periodMs);
        // While high the next edge is the end of the pulse, otherwise the start of the next
        // period. For "pulse 5000 300", ms 100 gives 300 and ms 1000 gives 5000.
        return r < widthMs ? ms + (widthMs - r) : ms + (periodMs - r);
    }
    }
    return -1;
}

// Fills a local Wave and copies it out only at the end, so a failed parse leaves wave as it was. A
// null error just drops the message.
bool Wave::parse(const QString &text, Wave &wave, QString *error)
{
    const QStringList w = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Wave v;
    auto fail = [&](const QString &what) {
        if (error)
            *error = what;
        return false;
    };
    if (w.isEmpty())
        return fail(QStringLiteral("empty behaviour (expected 0, 1, toggle, pattern, pulse, wire or chatter)"));
    const QString mode = w[0].toLower();
    if (w.size() == 1 && (mode == QLatin1String("0") || mode == QLatin1String("1"))) {
        v.level = mode == QLatin1String("1");
    } else if (mode == QLatin1String("toggle")) {
        if (w.size() < 2 || w.size() > 3 || !toMs(w[1], v.periodMs, false)
            || (w.size() == 3 && !toMs(w[2], v.phaseMs, true)))
            return fail(QStringLiteral("expected \"toggle PERIOD_MS [PHASE_MS]\" with a period above 0"));
        v.mode = Toggle;
    } else if (mode == QLatin1String("pattern")) {
        if (w.size() < 3 || w.size() > 4 || !toMs(w[1], v.periodMs, false)
            || (w.size() == 4 && !toMs(w[3], v.phaseMs, true)))
            return fail(QStringLiteral("expected \"pattern STEP_MS BITS [PHASE_MS]\", e.g. pattern 250 1100"));
        for (QChar c : w[2]) {
            if (c != QLatin1Char('0') && c != QLatin1Char('1'))
                return fail(QStringLiteral("pattern bits must be 0 or 1, not \"%1\"").arg(w[2]));
            v.pattern.append(c == QLatin1Char('1'));
        }
        if (v.pattern.size() > 256)
            return fail(QStringLiteral("a pattern has at most 256 steps"));
        v.mode = Pattern;
    } else if (mode == QLatin1String("pulse")) {
        // The width is compared last, once both numbers have been parsed. Width 0 stays low and a
        // width equal to the period stays high.
        if (w.size() < 3 || w.size() > 4 || !toMs(w[1], v.periodMs, false) || !toMs(w[2], v.widthMs, true)
            || (w.size() == 4 && !toMs(w[3], v.phaseMs, true)) || v.widthMs > v.periodMs)
            return fail(QStringLiteral("expected \"pulse PERIOD_MS WIDTH_MS [PHASE_MS]\" with 0 <= width <= period"));
        v.mode = Pulse;
    } else if (mode == QLatin1String("wire")) {
        const QStringList target = w.size() >= 2 ? w[1].split(QLatin1Char(':')) : QStringList();
        // The order of the tests matters: target is indexed only after its size is known to be 2.
        // Without a third word the delay stays 0.
        if (w.size() < 2 || w.size() > 3 || target.size() != 2
            || !parseNumber(target[0], zks::proto::FirstModule, zks::proto::LastModule, v.wireModule)
            || !parseNumber(target[1], 0, zks::proto::PortsPerModule - 1, v.wireOutput)
            || (w.size() == 3 && (!toMs(w[2], v.periodMs, true) || v.periodMs > MaxWireDelayMs)))
            return fail(QStringLiteral("expected \"wire MODULE:OUTPUT [DELAY_MS]\" with MODULE %1..%2, OUTPUT 0..15, "
                                       "DELAY_MS 0..%3")
                            .arg(zks::proto::FirstModule)
                            .arg(zks::proto::LastModule)
                            .arg(MaxWireDelayMs));
        v.mode = Wire;
    } else if (mode == QLatin1String("chatter")) {
        if (w.size() != 2 || !toMs(w[1], v.periodMs, false))
            return fail(QStringLiteral("expected \"chatter MS\" with MS above 0 (it flips every MS)"));
        v.mode = Chatter;
    } else {
        return fail(QStringLiteral("unknown behaviour \"%1\" (expected 0, 1, toggle, pattern, pulse, wire or chatter)").arg(w[0]));
    }
    wave = v;
    return true;
}

void PotMotion::at(int64_t ms, uint8_t &pos, uint8_t &dir) const
{
    if (mode == Fixed) {
        pos = position;
        dir = direction;
        return;
    }
    // 30 steps per period: 0..15 rising, 15..1 falling.
    const int64_t step = positiveMod((ms + phaseMs) * 30 / periodMs, 30);
    // With "sweep 3000" a step lasts 100 ms: at 1500 ms step 15 is the peak, still rising; at 1600
    // ms step 16 gives position 14 with direction 0. Step 29 is position 1, so 0 and 15 each occur
    // once per period.
    if (step <= 15) {
        pos = uint8_t(step);
        dir = 1;
    } else {
        pos = uint8_t(30 - step);
        dir = 0;
    }
}

int64_t PotMotion::nextChange(int64_t ms) const
{
    if (mode == Fixed)
        return -1;
    // The next of the 30 steps per period (rounded up to a whole ms).
    const int64_t k = (ms + phaseMs) * 30 / periodMs;
    // Adding 29 before dividing rounds up, since rounding down would name a moment still inside
    // the old step. For period 4000 at ms 0 this is 4029 / 30 = 134; at 133 ms the step is still
    // 0.
    const int64_t next = ((k + 1) * periodMs + 29) / 30 - phaseMs;
    return std::max(next, ms + 1);
}

bool PotMotion::parse(const QString &text, PotMotion &motion, QString *error)
{
    const QStringList w = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    PotMotion m;
    if (w.size() >= 2 && w[0].compare(QLatin1String("sweep"), Qt::CaseInsensitive) == 0) {
        if (w.size() > 3 || !toMs(w[1], m.periodMs, false) || (w.size() == 3 && !toMs(w[2], m.phaseMs, true))) {
            if (error)
                *error = QStringLiteral("expected \"sweep PERIOD_MS [PHASE_MS]\" with a period above 0");
            return false;
        }
        m.mode = Sweep;
    } else {
        // A lone "sweep" also ends up here and fails, because numbers are read only when there are
        // exactly two words.
        bool okP = false, okD = false;
        const int p = w.size() == 2 ? w[0].toInt(&okP) : -1;
        const int d = w.size() == 2 ? w[1].toInt(&okD) : -1;
        if (!okP || !okD || p < 0 || p > 15 || d < 0 || d > 1) {
            if (error)
                *error = QStringLiteral("expected \"sweep PERIOD_MS [PHASE_MS]\" or \"POSITION(0..15) DIRECTION(0/1)\"");
            return false;
        }
        m.position = uint8_t(p);
        m.direction = uint8_t(d);
    }
    motion = m;
    return true;
}

// Leaves the output trail alone, so noteOutputs() has to follow for wired inputs to see the
// outputs fall to 0.
void Module::loseOutputs()
{
    outputs = 0;
    flicker.fill(0);
    scom.fill(0);
    regs.fill(RegChannel{});
}

uint16_t Module::inputWord(int64_t ms, const OutputLevels *wires) const
{
    uint16_t w = 0;
    for (int i = 0; i < 16; ++i)
        if (inputs[size_t(i)].at(ms, wires))
            w |= uint16_t(1u << i);
    return w;
}

// Searches from the newest entry, so of two changes noted in the same millisecond the later one
// wins.
uint16_t Module::outputsAt(int64_t ms) const
{
    for (auto it = outputTrail.rbegin(); it != outputTrail.rend(); ++it)
        if (it->first <= ms)
            return it->second;
    return trailBase;
}

void Module::noteOutputs(int64_t nowMs)
{
    if (outputsAt(nowMs) == outputs)
        return;
    outputTrail.emplace_back(nowMs, outputs);
    // The oldest entry goes once the next one is older than any wire can look back.
    while (outputTrail.size() > 1 && outputTrail[1].first <= nowMs - MaxWireDelayMs) {
        trailBase = outputTrail.front().second;
        outputTrail.pop_front();
    }
}

int64_t Module::nextDataChange(int64_t ms, const OutputLevels *wires) const
{
    int64_t next = -1;
    // Keeps the smallest time seen; -1 means no change and must not win the comparison.
    const auto take = [&](int64_t t) {
        if (t >= 0 && (next < 0 || t < next))
            next = t;
    };
    switch (kind) {
    case Kind::Uni:
    case Kind::Ttl:
        for (const Wave &w : inputs)
            take(w.nextChange(ms, wires));
        break;
    case Kind::Pot:
        for (const PotMotion &p : pots)
            take(p.nextChange(ms));
        break;
    case Kind::Reg:
        // Overloads are evaluated without output levels, here and in data(), so the two agree on
        // when they change.
        for (const Wave &w : overloads)
            take(w.nextChange(ms));
        break;
    case Kind::UniOut:
    case Kind::TtlOut:
    case Kind::Other:
        break;
    }
    return next;
}

// Inputs go out low byte first, so input 0 is bit 0 of the first byte. Kinds without data of their
// own give an empty array.
QByteArray Module::data(int64_t ms, const OutputLevels *wires) const
{
    QByteArray d;
    switch (kind) {
    case Kind::Uni:
    case Kind::Ttl: {
        const uint16_t w = inputWord(ms, wires);
        d.append(char(w & 0xFF));
        d.append(char(w >> 8));
        break;
    }
    case Kind::Pot: {
        // A scratch packet lets setPot() place the bits; only the position and direction bytes are
        // then copied out.
        zks::proto::Packet packet{};
        for (int c = 0; c < 4; ++c) {
            uint8_t position = 0, direction = 0;
            pots[size_t(c)].at(ms, position, direction);
            zks::proto::setPot(packet.data(), c, position, direction);
        }
        for (int i = zks::proto::PotPositionsAt; i <= zks::proto::PotDirectionsAt; ++i)
            d.append(char(packet[size_t(i)]));
        break;
    }
    case Kind::Reg: {
        uint8_t o = 0;
        for (int c = 0; c < 8; ++c)
            if (overloads[size_t(c)].at(ms))
                o |= uint8_t(1u << c);
        d.append(char(o));
        d.append(char(0));
        break;
    }
    case Kind::UniOut:
    case Kind::TtlOut:
    case Kind::Other:
        break;
    }
    return d;
}

} // namespace zkssim
