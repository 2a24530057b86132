// The virtual adapter's faults and stimuli (unplug, bad packets, modules that
// drop out, held inputs ...) and the console that names them.
#include "sim/virtualadapter.h"

#include "common/zksoneline.h"
#include "sim/simcommand.h"

#include <QStringList>
#include <algorithm>

namespace zkssim {

// The trace comes before execute(), so the log shows the cause ahead of its effects. The reply
// text goes no further than this method.
void VirtualAdapter::runFault(const FaultAt &f)
{
    QString reply;
    trace(QStringLiteral("fault (layout line %1): %2").arg(f.line).arg(f.command));
    execute(f.command, &reply);
}

// Puts back the adapter's own working state: bus mode, speed, queues, running exchange and pending
// packet faults. Modules, memory_, the firmware numbers and simUs_ stay as they are.
void VirtualAdapter::resetAdapter()
{
    polling_ = scanning_ = configSession_ = false;
    speedCode_ = zks::proto::RequestSpeed38400;
    fbCycles_ = 0;
    cur_ = Exchange{};
    frames_.clear();
    cmdTimes_.clear();
    hostIn_.clear();
    pending_.clear();
    visible_.clear();
    corruptNext_ = 0;
    cutNext_ = 0;
    // dropPending and dropReported are kept on purpose: a module that dropped before the reset
    // still gets its "back" report later, and a loss already reported is not reported twice.
    // Clearing reported makes the next answered poll send the module's data even if it has not
    // changed.
    for (Track &t : tracks_) {
        t.reported = false;
        t.misses = 0;
    }
}

// update() runs while plugged_ is still true, so whatever was due before this moment happens on a
// plugged adapter.
void VirtualAdapter::unplug()
{
    if (!plugged_)
        return;
    update();
    trace(QStringLiteral("unplugged"));
    plugged_ = false;
    linkOpen_ = false;
    // A new generation ends the handles opened before. SimLink compares the number it took at
    // opening, so an old handle stays dead even after plug().
    ++generation_;
    resetAdapter();
}

void VirtualAdapter::plug()
{
    if (plugged_)
        return;
    // Must be set, together with the new origin, before update() runs. With the clock at 12000000
    // and simUs_ at 5000000 the origin becomes 7000000, so clock minus origin gives 5000000 again
    // and the time spent unplugged does not count.
    plugged_ = true;
    // The bus kept its time while the plug was out.
    originUs_ = clock_->nowUs() - simUs_;
    update();
    trace(QStringLiteral("plugged in"));
}

// Counts add up: calls with 2 and 3 spoil five packets. A negative count changes nothing.
void VirtualAdapter::corruptNextPackets(int count) { corruptNext_ += std::max(0, count); }

// Replaces an earlier cut instead of adding to it. At most 7 of a packet's 8 bytes are kept, and 0
// cancels the cut, because emitPacket() takes 0 as "send it whole".
void VirtualAdapter::cutNextPacket(int keep) { cutNext_ = std::clamp(keep, 0, 7); }

// A second drop returns early; otherwise it would start the count of missed polls again and delay
// the loss report.
void VirtualAdapter::dropModule(int addr)
{
    update();
    const int i = indexOf(addr);
    if (i < 0 || modules_[size_t(i)].health == Module::Dropped)
        return;
    Module &m = modules_[size_t(i)];
    m.health = Module::Dropped;
    // The outputs are lost first, so that outputsChanged() works on the new state.
    m.loseOutputs();
    outputsChanged(m);
    // dropPending makes the first answered poll after the return report the module as back. With
    // misses at 0, the loss itself is reported on the third unanswered poll, or together with the
    // return if that comes sooner.
    tracks_[size_t(i)].dropPending = true;
    tracks_[size_t(i)].misses = 0;
    trace(QStringLiteral("module %1 dropped out").arg(addr));
}

// The module answers on the bus again but is not Healthy yet: applyFrame() makes it so when the
// host's restore command arrives. dropPending stays set, so the next poll still reports the
// return.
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

// Note the order of the arguments: code first here, address first in emitError(). update() lets
// packets that were due earlier go out ahead of the error.
void VirtualAdapter::sendError(uint8_t code, uint8_t addr)
{
    update();
    emitError(addr, code);
}

// An unknown address or a port outside 0 to 15 is ignored without a message; execute() checks the
// module beforehand to give the user a reply.
void VirtualAdapter::setInput(int addr, int port, bool level)
{
    update();
    Module *m = module(addr);
    if (m && port >= 0 && port < 16) {
        // A fresh Wave drops an earlier wire or chatter, so that the level set next is held.
        m->inputs[size_t(port)] = Wave{};
        m->inputs[size_t(port)].level = level;
    }
}

// Position keeps its low four bits and direction its lowest: 0x1F becomes 15, and direction 2
// becomes 0. The fresh PotMotion ends any motion set before.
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

// The source module is not checked here; execute() does that. The output number wraps into 0 to
// 15, so 17 means output 1.
void VirtualAdapter::wireInput(int addr, int port, int fromModule, int fromOutput, int delayMs)
{
    update();
    Module *m = module(addr);
    if (m && port >= 0 && port < 16) {
        Wave w;
        w.mode = Wave::Wire;
        w.wireModule = fromModule;
        w.wireOutput = fromOutput & 15;
        // In Wire mode periodMs carries the delay, held between 0 and MaxWireDelayMs.
        w.periodMs = std::clamp<int64_t>(delayMs, 0, MaxWireDelayMs);
        m->inputs[size_t(port)] = w;
    }
}

// A period of zero or less is refused and leaves the input as it was.
void VirtualAdapter::chatterInput(int addr, int port, int periodMs)
{
    update();
    Module *m = module(addr);
    if (m && port >= 0 && port < 16 && periodMs > 0) {
        Wave w;
        w.mode = Wave::Chatter;
        w.periodMs = periodMs;
        m->inputs[size_t(port)] = w;
    }
}

// Returns true if the command was carried out, false if it could not be parsed or does not fit the
// module it names. The reply may be null; otherwise it receives the answer or the reason for the
// refusal.
bool VirtualAdapter::execute(const QString &text, QString *reply)
{
    Command c;
    QString error;
    if (!parseCommand(text, c, &error)) {
        if (reply)
            *reply = error;
        return false;
    }
    // Returns true so that a case can end with "return say(...)". Refusals write "return say(...),
    // false": the comma operator sets the reply first and then returns false.
    auto say = [&](const QString &s) {
        if (reply)
            *reply = s;
        return true;
    };
    // Each case that follows module(c.a) without a null check must call this first.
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
        if (kindInfo(module(c.a)->kind).inputs == 0)
            return say(QStringLiteral("module %1 has no inputs").arg(c.a)), false;
        setInput(c.a, c.b, c.c);
        return say(QStringLiteral("input %1 of module %2 held at %3").arg(c.b).arg(c.a).arg(c.c));
    case Command::Wire:
    case Command::Chatter: {
        if (!needModule(c.a))
            return false;
        if (kindInfo(module(c.a)->kind).inputs == 0)
            return say(QStringLiteral("module %1 has no inputs").arg(c.a)), false;
        // Chatter has to leave before the source check below: its c.c is a period in milliseconds,
        // while for Wire c.c is the address of the source module.
        if (c.op == Command::Chatter) {
            chatterInput(c.a, c.b, c.c);
            return say(QStringLiteral("input %1 of module %2 chatters every %3 ms").arg(c.b).arg(c.a).arg(c.c));
        }
        const Module *from = module(c.c);
        if (!from || !kindInfo(from->kind).outputs)
            return say(QStringLiteral("no module with outputs at address %1").arg(c.c)), false;
        wireInput(c.a, c.b, c.c, c.d, c.e);
        return say(QStringLiteral("input %1 of module %2 follows output %3:%4 after %5 ms").arg(c.b).arg(c.a).arg(c.c).arg(c.d).arg(c.e));
    }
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

QString VirtualAdapter::statusText()
{
    update();
    QStringList out;
    // Scanning is named before polling because both flags can be set, and startExchange() then
    // serves the scan first.
    out << QStringLiteral("adapter %1, firmware %2, %3%4, bus %5 bit/s, %6 commands/s")
               .arg(zks::oneLine(serial_), firmware(),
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
        // Taken once per module, so the inputs, pots and overloads on its line belong to the same
        // instant.
        const int64_t ms = nowMs();
        if (kindInfo(m.kind).inputs > 0)
            line += QStringLiteral(" in %1").arg(m.inputWord(ms, this), 4, 16, QLatin1Char('0'));
        if (kindInfo(m.kind).outputs) {
            line += QStringLiteral(" out %1").arg(m.outputs, 4, 16, QLatin1Char('0'));
            QString fl, sc;
            // Ports with mode 0 are left out: port 3 in mode 2 alone gives " flicker 3:2". The
            // scom list below works the same way.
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
                // Both are filled in by at(). Position 7 with direction 1 prints as " 7+".
                uint8_t pos, dir;
                m.pots[size_t(c)].at(ms, pos, dir);
                line += QStringLiteral(" %1%2").arg(pos).arg(dir ? QLatin1Char('+') : QLatin1Char('-'));
            }
        }
        if (m.kind == Kind::Reg) {
            for (int c = 0; c < 8; ++c) {
                const RegChannel &r = m.regs[size_t(c)];
                // Speed 5 with direction 1 and an overload prints as " 5>!"; without the overload
                // the mark is missing.
                line += QStringLiteral(" %1%2%3").arg(r.speed).arg(r.direction ? QLatin1Char('>') : QLatin1Char('<'))
                            .arg(m.overloads[size_t(c)].at(ms) ? QStringLiteral("!") : QString());
            }
        }
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace zkssim
