/*
 * Builds value change dump traces and writes them as text. vcdFromRecording replays raw bus
 * messages into lanes, and vcdFromTimeline copies a time window of one module out of a model. Both
 * fill a VcdTrace, a list of variables that each keep their own changes, and writeVcd merges these
 * lists into one stream ordered by time. Each variable's changes are expected in time order, since
 * the merge looks at just the next one of each.
 */
#include "exports/zksvcd.h"
#include "driver/zksdecode.h"
#include "driver/zkserrors.h"
#include "driver/zksmodulekinds.h"
#include "driver/zksprotocol.h"
#include "driver/zksrecording.h"
#include "session/TimelineModel.h"

#include <QIODevice>
#include <algorithm>
#include <functional>
#include <array>
#include <map>
#include <memory>
#include <queue>

namespace zks {

using namespace proto;

// Writes n in base 94, lowest digit first. The decrement in the loop condition gives longer
// identifiers their own range, so no two n share one: 0 gives !, 93 gives ~, 94 gives !! and 95
// gives "!.
QByteArray vcdIdentifier(size_t n)
{
    constexpr int first = 33, count = 94;   // '!' .. '~'
    QByteArray id;
    do {
        id.append(char(first + n % count));
        n /= count;
    } while (n-- > 0);
    return id;
}

namespace {

// One-bit lanes are wires; values are reals holding whole numbers, which
// waveform viewers show as numbers or steps, and readers that take wires
// only skip without losing their place.
void appendValue(QByteArray &out, const VcdVariable &v, const QByteArray &id, bool known, uint32_t value)
{
    // The format wants a one-bit value joined to its identifier, as in 1!, but a real parted from
    // it by a blank, as in r300 !.
    if (v.width == 1) {
        out += known ? char('0' + (value & 1)) : 'x';
    } else {
        if (!known)
            return;   // a real has no unknown value: it starts at its first change
        out += 'r' + QByteArray::number(value) + ' ';
    }
    out += id;
    out += '\n';
}

// A name without the blanks and control characters that would end it early.
QByteArray token(const QString &s)
{
    QByteArray t = s.toUtf8();
    for (char &c : t)
        if (uint8_t(c) <= ' ')
            c = '_';
    return t.isEmpty() ? QByteArrayLiteral("_") : t;
}

// Control characters become blanks, and $end inside the text is split, since it would otherwise
// close the section early and leave the rest to be read as keywords.
QByteArray oneLine(const QString &s)
{
    QByteArray t = s.toUtf8();
    for (char &c : t)
        if (uint8_t(c) < ' ')
            c = ' ';
    return t.replace("$end", "$ end");
}

} // namespace

bool writeVcd(QIODevice &out, const VcdTrace &trace, QString *error)
{
    QByteArray text;
    if (trace.date.isValid())
        text += "$date\n   " + trace.date.toString(Qt::ISODate).toUtf8() + "\n$end\n";
    text += "$version\n   zks-usb-test\n$end\n";
    if (!trace.comment.isEmpty())
        text += "$comment\n   " + oneLine(trace.comment) + "\n$end\n";
    text += "$timescale 1 us $end\n";

    const auto &vars = trace.variables;
    std::vector<QByteArray> ids(vars.size());
    // Scopes in the order of their first variable, each written once.
    std::vector<QString> scopes;
    for (const VcdVariable &v : vars)
        if (std::find(scopes.begin(), scopes.end(), v.scope) == scopes.end())
            scopes.push_back(v.scope);
    // Going through the whole list once per scope keeps a scope's variables together even when the
    // list mixes them. The identifier comes from the index in the list, not from the order of
    // writing.
    for (const QString &scope : scopes) {
        text += "$scope module " + token(scope) + " $end\n";
        for (size_t i = 0; i < vars.size(); ++i) {
            if (vars[i].scope != scope)
                continue;
            ids[i] = vcdIdentifier(i);
            text += (vars[i].width == 1 ? "$var wire 1 " : "$var real 64 ") + ids[i] + ' ' + token(vars[i].name) + " $end\n";
        }
        text += "$upscope $end\n";
    }
    text += "$enddefinitions $end\n";

    // Every variable's changes merged by time, after a dump of the values at the first one.
    int64_t start = INT64_MAX;
    for (const VcdVariable &v : vars)
        if (!v.changes.empty())
            start = std::min(start, v.changes.front().first);
    start = start == INT64_MAX ? 0 : std::max<int64_t>(start, 0);

    using Cursor = std::pair<int64_t, size_t>;   // time of the next change, variable
    std::priority_queue<Cursor, std::vector<Cursor>, std::greater<Cursor>> next;
    std::vector<size_t> pos(vars.size(), 0);
    text += '#' + QByteArray::number(qlonglong(start)) + "\n$dumpvars\n";
    for (size_t i = 0; i < vars.size(); ++i) {
        const auto &c = vars[i].changes;
        // A variable is known in the dump if its first change is not after start. With first
        // changes at 50 and 80, start is 50: the first variable is dumped with its value and goes
        // on from its second change; the other is dumped as x if it is a wire, left out if it is a
        // real, and queued for 80.
        const bool known = !c.empty() && c.front().first <= start;
        appendValue(text, vars[i], ids[i], known, known ? c.front().second : 0);
        pos[i] = known ? 1 : 0;
        if (pos[i] < c.size())
            next.emplace(std::max(start, c[pos[i]].first), i);
    }
    text += "$end\n";

    int64_t now = start;
    constexpr int chunk = 1 << 20;
    bool ok = true;
    // The queue holds at most one entry per variable, its next unwritten change, so the smallest
    // entry is the next change overall. Equal times come out in variable order under one time
    // line.
    while (!next.empty()) {
        const auto [us, i] = next.top();
        next.pop();
        if (us > now) {
            text += '#' + QByteArray::number(qlonglong(us)) + '\n';
            now = us;
        }
        appendValue(text, vars[i], ids[i], true, vars[i].changes[pos[i]].second);
        // Queued no earlier than now, so the time lines cannot go back even if a list does: after
        // 200, a change marked 150 is written under 200.
        if (++pos[i] < vars[i].changes.size())
            next.emplace(std::max(now, vars[i].changes[pos[i]].first), i);
        if (text.size() > chunk) {
            ok = out.write(text) == text.size();
            text.clear();
            if (!ok)
                break;
        }
    }
    // A closing time line keeps the final values visible up to the end of the session. The -1 of
    // an empty recording without an end line adds nothing.
    if (trace.endUs > now)
        text += '#' + QByteArray::number(qlonglong(trace.endUs)) + '\n';
    if (!ok || out.write(text) != text.size()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

namespace {

// The lanes of one module as they are read from its messages.
struct ModuleLanes {
    uint8_t type = 0;
    // channels holds pot positions or regulator speeds and grows together with directions, so
    // directions[i] belongs to channels[i]. Indexes serve as channel numbers, so the lane list
    // must give each signal's channels in order from 0.
    std::vector<VcdVariable> inputs, outputs, channels, directions, overloads;
    VcdVariable failed;
};

} // namespace

// Goes through the messages in order. A module gets lanes once a found packet or a configuration
// record has named its type; data, errors and outputs for an address not named yet are passed
// over, and so are bytes the host discarded.
VcdTrace vcdFromRecording(const Recording &rec)
{
    VcdTrace trace;
    trace.date = rec.header.opened;
    trace.comment = QStringLiteral("ZKS bus session, adapter %1, times in us since Open").arg(rec.header.serial);
    trace.endUs = rec.endReason.isEmpty() ? (rec.messages.empty() ? -1 : rec.messages.back().us) : rec.endUs;

    VcdVariable cmdRate{QStringLiteral("bus"), QStringLiteral("cmd_per_s"), 16, {}};
    std::map<int, ModuleLanes> modules;

    // Gives the module's lanes, making them when an address first shows up. The same type again
    // keeps the changes so far; another type starts afresh and drops those gathered under the old
    // one. An unknown type or an address out of range gives null.
    const auto lanesOf = [&](int addr, uint8_t rawType, int64_t us) -> ModuleLanes * {
        const uint8_t type = typeCodeOf(rawType);
        const ModuleKind *kind = moduleKind(type);
        if (!kind || !ModuleAddresses.contains(addr))
            return nullptr;
        ModuleLanes &m = modules[addr];
        if (m.type == type)
            return &m;
        m = ModuleLanes{};
        m.type = type;
        // The lanes and their names as the timeline has them; names carry
        // the module too, since some viewers drop the scopes.
        const QString scope = QStringLiteral("m%1").arg(addr);
        const auto name = [&](TimelineSignal signal, int channel) {
            return scope + QLatin1Char('_') + timelineSignalKey(signal, channel);
        };
        for (const TimelineLane &lane : timelineModuleLanes(type)) {
            switch (lane.signal) {
            case TimelineSignal::Failed: m.failed = {scope, name(lane.signal, 0), 1, {}}; break;
            case TimelineSignal::Input: m.inputs.push_back({scope, name(lane.signal, lane.channel), 1, {}}); break;
            case TimelineSignal::Output: m.outputs.push_back({scope, name(lane.signal, lane.channel), 1, {}}); break;
            case TimelineSignal::Pot:
            case TimelineSignal::Regulator:
                m.channels.push_back({scope, name(lane.signal, lane.channel), 4, {}});
                m.directions.push_back({scope, name(lane.signal, lane.channel) + QStringLiteral("_dir"), 1, {}});
                break;
            case TimelineSignal::Overload: m.overloads.push_back({scope, name(lane.signal, lane.channel), 1, {}}); break;
            default: break;
            }
        }
        m.failed.change(us, 0);
        return &m;
    };
    // Looks up without creating: modules[addr] would add an entry without a type, which the loop
    // at the end would then treat as a module.
    const auto known = [&](int addr) -> ModuleLanes * {
        auto it = modules.find(addr);
        return it == modules.end() ? nullptr : &it->second;
    };

    for (const RecordedMessage &msg : rec.messages) {
        const uint8_t *b = rec.data(msg);
        const int64_t us = msg.us;
        if (msg.dir == RecordDir::Adapter) {
            // The size is tested first, so that the fixed byte positions read below exist.
            if (msg.size != uint32_t(PacketSize) || b[PacketSize - 1] != PacketEnd)
                continue;
            switch (b[0] & KindMask) {
            case PacketFound: lanesOf(b[1], b[2], us); break;
            case PacketError:
                if (ModuleLanes *m = known(b[1])) {
                    if (b[2] == ZksErrModuleLost)
                        m->failed.change(us, 1);
                    else if (b[2] == ZksErrModuleBack)
                        m->failed.change(us, 0);
                }
                break;
            case PacketReply:
                // The rate comes high byte first, unlike the input and output words: 01 2C is 300.
                if (b[2] == ReplyCmdRate)
                    cmdRate.change(us, uint32_t(b[3]) << 8 | b[4]);
                break;
            case PacketData: {
                ModuleLanes *m = known(b[1]);
                const int k = dataLength(b[0]);
                if (!m || k < 4 || k > 7)
                    break;
                if (!m->inputs.empty()) {
                    // Low byte first, with bit i for input i: 05 01 gives 0x0105, so inputs 0, 2
                    // and 8 are on.
                    const unsigned word = unsigned(b[2]) | unsigned(b[3]) << 8;
                    for (size_t i = 0; i < m->inputs.size(); ++i)
                        m->inputs[i].change(us, word >> i & 1);
                } else if (m->type == TypePot && k >= 6) {
                    for (size_t c = 0; c < m->channels.size(); ++c) {
                        m->channels[c].change(us, potPosition(b, int(c)));
                        m->directions[c].change(us, potDirection(b, int(c)));
                    }
                } else if (m->type == TypeReg) {
                    for (size_t c = 0; c < m->overloads.size(); ++c)
                        m->overloads[c].change(us, b[2] >> c & 1);
                }
                break;
            }
            default: break;
            }
        } else if (msg.dir == RecordDir::Host && msg.size > 0) {
            if (b[0] == ConfigRecord && msg.size == 8) {
                lanesOf(b[1], b[2], us);
                continue;
            }
            // Only frames the decoder takes as whole and sound.
            if ((b[0] & ClassMask) != FrameBase || msg.size < 4 || decodeHostMessage(b, msg.size).kind != MsgKind::Outputs)
                continue;
            ModuleLanes *m = known(b[1]);
            if (!m)
                continue;
            const uint8_t cmd = b[2] & CommandMask;
            if (cmd == CmdOutputs && msg.size == 6) {
                const unsigned word = unsigned(b[3]) | unsigned(b[4]) << 8;
                for (size_t i = 0; i < m->outputs.size(); ++i)
                    m->outputs[i].change(us, word >> i & 1);
            } else if (cmd == CmdRegulator && msg.size == 6) {
                // The channel is decoded from the message, so it is checked against the lanes this
                // module has before it serves as an index.
                const size_t c = size_t(regulatorChannel(b[3]));
                if (c < m->channels.size()) {
                    m->channels[c].change(us, regulatorSpeed(b[3]));
                    m->directions[c].change(us, regulatorDirection(b[3]));
                }
            }
        }
    }

    trace.variables.push_back(std::move(cmdRate));
    // Modules follow in address order, as the map keeps them. The lane list is the one the vectors
    // were built from, so each index exists, and the lanes are moved out, which leaves modules
    // used up.
    for (auto &[addr, m] : modules) {
        // In the timeline's lane order, a direction after its channel.
        for (const TimelineLane &lane : timelineModuleLanes(m.type)) {
            const size_t i = size_t(lane.channel);
            switch (lane.signal) {
            case TimelineSignal::Failed: trace.variables.push_back(std::move(m.failed)); break;
            case TimelineSignal::Input: trace.variables.push_back(std::move(m.inputs[i])); break;
            case TimelineSignal::Output: trace.variables.push_back(std::move(m.outputs[i])); break;
            case TimelineSignal::Pot:
            case TimelineSignal::Regulator:
                trace.variables.push_back(std::move(m.channels[i]));
                trace.variables.push_back(std::move(m.directions[i]));
                break;
            case TimelineSignal::Overload: trace.variables.push_back(std::move(m.overloads[i])); break;
            default: break;
            }
        }
    }
    return trace;
}

// The window includes toUs. A lane without a series still gets its variable, just with no changes,
// so the set of lanes follows from the module's type and not from its traffic.
VcdTrace vcdFromTimeline(const TimelineModel &model, uint8_t module, int64_t fromUs, int64_t toUs)
{
    VcdTrace trace;
    trace.comment = QStringLiteral("ZKS bus timeline of module %1, times in us since Open").arg(module);
    trace.endUs = toUs;
    const auto add = [&](const QString &scope, const QString &name, int width, const TimelineSeries *s,
                         const std::function<uint32_t(uint16_t)> &valueOf) {
        VcdVariable v{scope, name, width, {}};
        if (s) {
            // The entry before the upper bound holds the value in force when the window opens, and
            // it is entered at fromUs. With entries at 10, 40 and 90 and a window from 50 to 100,
            // the trace gets the value of 40 at time 50, then the change at 90.
            size_t i = s->upperBound(fromUs);
            if (i > 0)
                v.change(fromUs, valueOf(s->at(i - 1).value));
            for (; i < s->size() && s->at(i).us <= toUs; ++i)
                v.change(s->at(i).us, valueOf(s->at(i).value));
        }
        trace.variables.push_back(std::move(v));
    };
    const QString scope = QStringLiteral("m%1").arg(module);
    for (const TimelineLane &lane : timelineModuleLanes(model.moduleType(module))) {
        const TimelineSeries *s = model.series(module, lane.signal, lane.channel);
        const QString name = scope + QLatin1Char('_') + timelineSignalKey(lane.signal, lane.channel);
        if (lane.signal == TimelineSignal::Pot || lane.signal == TimelineSignal::Regulator) {
            // Position or speed in the low byte, direction in the high one.
            add(scope, name, 4, s, [](uint16_t v) { return uint32_t(v & 0xFF); });
            // A stored 0x0105 gives 5 for the variable above and 1 for this one.
            add(scope, name + QStringLiteral("_dir"), 1, s, [](uint16_t v) { return uint32_t(v >> 8 & 1); });
        } else {
            add(scope, name, 1, s, [lane](uint16_t v) { return uint32_t(timelineLaneValue(lane, v)); });
        }
    }
    for (const TimelineLane &lane : timelineBusLanes())
        add(QStringLiteral("bus"), timelineSignalKey(lane.signal, lane.channel), 16,
            model.series(module, lane.signal, lane.channel), [](uint16_t v) { return uint32_t(v); });
    return trace;
}

} // namespace zks
