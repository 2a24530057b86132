/*
 * Walks one bus module through queued steps and gives a verdict to each item it tests. start()
 * checks the setup, lists the items and steps and saves what must be put back. From then on each
 * tick() first records input changes and overloads, then advances the current step, and that order
 * matters because the steps judge by the counters just updated. nextStep() takes the next step off
 * the queue, and finish() ends the test when the queue is empty, the test is cancelled or the
 * component stops running. Durations are counted in bus ticks, not read from a clock.
 */
#include "moduletest/ModuleTest.h"

#include "session/zkstraffic.h"

#include <QTimer>
#include <algorithm>

namespace zks {

namespace proto = zks::proto;

namespace {

// A regulator channel is driven up and down in steps of three, one way, then the other.
constexpr int kRegSpeeds[] = {0, 3, 6, 9, 12, 15, 12, 9, 6, 3, 0};
// Eleven entries, so the two directions take phases 0 to 21. The table begins and ends with 0, so
// the direction changes at speed 0.
constexpr int kRegSteps = int(std::size(kRegSpeeds));
// The blinking output of a test without loopback changes this often.
constexpr int kBlinkMs = 250;

} // namespace

// Returns string literals, so the caller must not free them. Without a default case a compiler can
// warn of an unhandled verdict; the last return covers a value outside the enum.
const char *verdictWord(Verdict v)
{
    switch (v) {
    case Verdict::Untested: return "untested";
    case Verdict::Ok: return "ok";
    case Verdict::None: return "none";
    case Verdict::Crossed: return "crossed";
    case Verdict::Stuck0: return "stuck 0";
    case Verdict::Stuck1: return "stuck 1";
    case Verdict::Chatter: return "chatter";
    case Verdict::Overload: return "overload";
    }
    return "untested";
}

// Keeps a reference to the component, which must outlive the test: even the destructor may write
// to it.
ModuleTest::ModuleTest(REVUvev &zks, const ModuleTestSetup &setup, QObject *parent)
    : QObject(parent), zks_(zks), setup_(setup)
{
}

ModuleTest::~ModuleTest()
{
    // A test destroyed while it runs still puts the module back; after finish() this has been done
    // already.
    if (step_ != Step::NotStarted && step_ != Step::Done)
        restore();
    // The listener captured this, so it has to go before the object does, and the hub must outlive
    // the test.
    if (hub_)
        hub_->remove(hubListener_);
}

// Rounds up and gives at least 1, so callers can divide by the result: 250 ms at 100 ms a tick is
// (250 + 99) / 100 = 3 ticks, 0 ms is 1.
int ModuleTest::ticks(int ms) const { return std::max(1, (ms + tickMs_ - 1) / tickMs_); }

// Null when the test has no such item, for example when an input moves that is not being judged.
// The pointer goes into items_, which is filled in start() and not resized later.
TestItem *ModuleTest::item(TestItem::Kind kind, int index)
{
    for (TestItem &it : items_)
        if (it.kind == kind && it.index == index)
            return &it;
    return nullptr;
}

// The checks and the lists come first and write nothing to the component; the state is saved next,
// before nextStep() may switch outputs off. A refused setup sets problem_ and leaves step_ at
// NotStarted, while a call on a test already begun returns false and changes nothing.
bool ModuleTest::start()
{
    if (step_ != Step::NotStarted)
        return false;
    const int m = setup_.module;
    if (!zks_.Running) {
        problem_ = Problem::NotRunning;
        return false;
    }
    // The last condition also sets kind_, and is reached only for an active module in range; a
    // type without a known kind gives null and is refused.
    if (m < proto::FirstModule || m > proto::LastModule || !zks_.IsModuleActive(uint8_t(m))
        || !(kind_ = proto::moduleKind(zks_.GetModuleType(uint8_t(m))))) {
        problem_ = Problem::NoModule;
        return false;
    }
    const int lm = setup_.loopModule;
    // The offset is bounded here because judgeOutput() adds 16 just once when it maps an input
    // back to its output; a larger offset could leave that result negative.
    if (lm != 0
        && (kind_->outputs == 0 || lm < proto::FirstModule || lm > proto::LastModule || !zks_.IsModuleActive(uint8_t(lm))
            || !proto::hasInputs(zks_.GetModuleType(uint8_t(lm))) || setup_.loopOffset < 0
            || setup_.loopOffset >= proto::PortsPerModule)) {
        problem_ = Problem::NoLoopModule;
        return false;
    }
    const bool watch = setup_.inputsMs > 0;
    if (kind_->outputs > 0 && (lm != 0 || !setup_.automaticOnly)) {
        steps_ << Step::Outputs;
        for (int i = 0; i < kind_->outputs; ++i)
            items_.append({TestItem::Output, i});
    }
    // A loopback onto the module's own inputs moves them both ways.
    if (kind_->inputs > 0 && (watch || !setup_.automaticOnly || lm == m)) {
        // With automaticOnly, no watch time and a loopback onto itself, the inputs get items but
        // no step: they are judged by the edges the Outputs step causes.
        if (watch || !setup_.automaticOnly)
            steps_ << Step::Inputs;
        for (int i = 0; i < kind_->inputs; ++i)
            items_.append({TestItem::Input, i});
    }
    if (kind_->typeCode == proto::TypePot && (watch || !setup_.automaticOnly)) {
        steps_ << Step::Pots;
        for (int c = 0; c < kind_->channels; ++c)
            items_.append({TestItem::Pot, c});
    }
    if (kind_->typeCode == proto::TypeReg && !setup_.automaticOnly) {
        steps_ << Step::Regs;
        for (int c = 0; c < kind_->channels; ++c)
            items_.append({TestItem::Reg, c});
    }
    if (items_.isEmpty()) {
        problem_ = Problem::NothingToTest;
        return false;
    }

    const TModule &mod = zks_.Modules[m];
    rawType_ = mod.RawType;
    typeName_ = zks_.GetModuleTypeName(uint8_t(m));
    moduleFw_ = mod.FwVersion;
    adapterSerial_ = zks_.UsbSerial;
    adapterFw_ = zks_.UsbFwVersion;
    startedAt_ = zks_.Clock();
    // At least 1, as ticks() and the chatter limit divide by it. That limit comes to 10 changes at
    // 100 ms a tick, 5 at 200 ms and 4 at 300 ms.
    tickMs_ = std::max<int>(1, zks_.ScanInterval);
    // Many changes a second: as many as there are ticks, within reason.
    chatterChanges_ = std::clamp(1000 / tickMs_, 4, 10);
    savedOutputs_ = mod.Outputs.Bits;
    if (kind_->outputs > 0)
        for (int i = 0; i < 16; ++i)
            savedFlicker_[size_t(i)] = zks_.GetFlick(port(i));
    if (kind_->typeCode == proto::TypeReg)
        for (int c = 0; c < kind_->channels; ++c)
            zks_.GetRegulator(uint8_t(REVUvev::GetRegIndex(uint8_t(m), uint8_t(c))), savedRegs_[size_t(c)].Speed,
                              savedRegs_[size_t(c)].Direction, savedRegs_[size_t(c)].Third);
    // Start from the present levels; otherwise an input already high would count as a change on
    // the first tick.
    own_.last = mod.Inputs.Bits;
    if (lm != 0 && lm != m)
        loop_.last = zks_.Modules[lm].Inputs.Bits;
    nextStep();
    return true;
}

void ModuleTest::followBusTimer()
{
    // The component's own connection is older, so this runs after its tick.
    connect(zks_.BusTimer, &QTimer::timeout, this, &ModuleTest::tick);
}

void ModuleTest::listenTo(TrafficHub &hub)
{
    // One hub per test: a second call is ignored, so errors are not noted twice.
    if (hub_)
        return;
    hub_ = &hub;
    hubListener_ = hub.add([this](TTrafficDir dir, const uint8_t *b, uint32_t n, int64_t) {
        if (dir != TTrafficDir::In)
            return;
        // Goes through the buffer in whole packets and leaves a shorter tail unread. Byte 1 is the
        // address and byte 2 the code; the end byte must match as well before the packet counts.
        for (uint32_t at = 0; at + proto::PacketSize <= n; at += proto::PacketSize)
            if ((b[at] & proto::KindMask) == proto::PacketError && b[at + proto::PacketSize - 1] == proto::PacketEnd)
                noteError(b[at + 2], b[at + 1]);
    });
}

void ModuleTest::noteError(uint16_t code, uint8_t addr)
{
    // Errors count while the test runs and for codes 100 to 199; a single one kept here makes
    // passed() false.
    if (step_ == Step::NotStarted || step_ == Step::Done || code < 100 || code > 199)
        return;
    // Without a loopback loopModule is 0, so it is tested first to keep an error with address 0
    // from matching it.
    if (addr != setup_.module && (setup_.loopModule == 0 || addr != setup_.loopModule))
        return;
    errors_.append({code, addr, zks_.Clock()});
    Q_EMIT changed();
}

void ModuleTest::tick()
{
    if (step_ == Step::NotStarted || step_ == Step::Done)
        return;
    ++tickCount_;
    // Checked before anything is read, so levels from a stopped component are not judged.
    if (!zks_.Running) {
        finish(Problem::StoppedRunning);
        return;
    }
    if (kind_->inputs > 0)
        watchInputs(setup_.module, own_);
    // A loopback onto the module itself shares own_, which was updated above; the output steps
    // choose between the two watches by the same comparison.
    if (setup_.loopModule != 0 && setup_.loopModule != setup_.module)
        watchInputs(setup_.loopModule, loop_);
    if (kind_->typeCode == proto::TypeReg) {
        for (TestItem &it : items_) {
            const TRegOverload &o = zks_.RegOverloads[REVUvev::GetRegIndex(uint8_t(setup_.module), uint8_t(it.index))];
            // Latched, because the overload may be over by the time the user answers; answer()
            // lets it override a yes.
            if (it.kind == TestItem::Reg && (o.Overload || o.Rose))
                it.overload = true;
        }
    }
    switch (step_) {
    case Step::Outputs:
        tickOutputs();
        break;
    case Step::Inputs:
    case Step::Pots:
        tickWatch();
        break;
    case Step::Regs:
        tickRegs();
        break;
    case Step::NotStarted:
    case Step::Done:
        break;
    }
    Q_EMIT changed();
}

// Turns the levels and edge flags of one tick into change counts for 16 inputs. The counts serve
// two readers: phaseChanges the output judgement, changes the chatter limit.
void ModuleTest::watchInputs(int addr, InputWatch &w)
{
    const uint16_t now = zks_.Modules[addr].Inputs.Bits;
    const int64_t t = nowMs();
    for (int i = 0; i < 16; ++i) {
        const TInputEdge &e = zks_.InputEdges[addr * 16 + i];
        // The level shows one change a tick; an edge flag on an unchanged
        // level means it went there and back.
        const int n = ((now ^ w.last) >> i & 1) ? 1 : (e.Rose || e.Fell) ? 2 : 0;
        if (n == 0)
            continue;
        w.phaseChanges[size_t(i)] += n;
        auto &times = w.changes[size_t(i)];
        for (int k = 0; k < n; ++k)
            times.push_back(t);
        // Keeps the times of the last 1000 ms; a change exactly 1000 ms old drops out. An input
        // changing on every 100 ms tick holds 10 times by t = 1000 (100 to 1000) and is marked as
        // chattering.
        while (!times.empty() && times.front() <= t - 1000)
            times.pop_front();
        if (int(times.size()) >= chatterChanges_)
            w.chatter[size_t(i)] = true;
        // A separate loopback module has no items of its own; its watch only feeds the output
        // verdicts.
        if (addr == setup_.module) {
            if (TestItem *it = item(TestItem::Input, i)) {
                const bool high = now >> i & 1;
                // Two changes in a tick mean both edges were seen, whatever the level is now.
                it->rose = it->rose || n == 2 || high;
                it->fell = it->fell || n == 2 || !high;
                if (it->verdict == Verdict::Untested && it->rose && it->fell && !w.chatter[size_t(i)])
                    it->verdict = Verdict::Ok;
                // Chatter replaces even an Ok given earlier, and nothing clears the mark during
                // the test.
                if (w.chatter[size_t(i)])
                    it->verdict = Verdict::Chatter;
            }
        }
    }
    w.last = now;
}

// Clears the state shared by the steps before the next one begins, so a step can rely on phase_ 0,
// no current item and no pending answer. An empty queue is the normal end of the test.
void ModuleTest::nextStep()
{
    stepTicks_ = 0;
    phase_ = 0;
    current_ = -1;
    waitingAnswer_ = false;
    if (steps_.isEmpty()) {
        finish(Problem::NoProblem);
        return;
    }
    step_ = steps_.takeFirst();
    if (step_ == Step::Outputs)
        beginOutputs();
    if (step_ == Step::Regs)
        current_ = 0;
    if (step_ == Step::Pots) {
        // Only positions reached by turning count, not where the knob stood.
        for (TestItem &it : items_)
            if (it.kind == TestItem::Pot)
                it.atZero = it.atFifteen = it.turnedUp = it.turnedDown = false;
        // The comparison starts at the present position, so a knob resting at 0 has to leave and
        // come back before that end counts.
        for (int c = 0; c < kind_->channels; ++c)
            potLast_[size_t(c)] = zks_.Pots[REVUvev::GetPotIndex(uint8_t(setup_.module), uint8_t(c))].Position;
    }
    Q_EMIT changed();
}

void ModuleTest::beginOutputs()
{
    // All off first, so that a loopback input that rises answers its own output.
    for (int i = 0; i < kind_->outputs; ++i) {
        zks_.SetOutput(port(i), false);
        if (savedFlicker_[size_t(i)])
            zks_.SetFlick(port(i), 0);
    }
}

// Without a loopback it blinks one output until answer() moves on. With one it acts once per
// phaseMs: phase 0 lets the inputs settle, phase 1 holds the output on, phase 2 holds it off, then
// the output is judged. At 300 ms and 100 ms a tick that is 3 ticks a phase, 6 an output.
void ModuleTest::tickOutputs()
{
    ++stepTicks_;
    const int n = kind_->outputs;
    if (setup_.loopModule == 0) {
        // The user watches the output blink and answers.
        if (phase_ == 0) {
            phase_ = 1;
            current_ = 0;
            waitingAnswer_ = true;
            stepTicks_ = 0;
        }
        // At 100 ms a tick kBlinkMs is 3 ticks: stepTicks_ 0 to 2 is on, 3 to 5 off.
        const bool on = (stepTicks_ / ticks(kBlinkMs)) % 2 == 0;
        zks_.SetOutput(port(current_), on);
        return;
    }
    InputWatch &w = setup_.loopModule == setup_.module ? own_ : loop_;
    const uint16_t levels = zks_.Modules[setup_.loopModule].Inputs.Bits;
    if (stepTicks_ < ticks(setup_.phaseMs))
        return;
    stepTicks_ = 0;
    if (phase_ == 1) {
        // Levels and counts of the on phase are set aside before the output goes off, since the
        // counters start again for the off phase.
        onLevels_ = levels;
        onChanges_ = w.phaseChanges;
        w.phaseChanges.fill(0);
        zks_.SetOutput(port(current_), false);
        phase_ = 2;
        return;
    }
    if (phase_ == 2) {
        // Must run before phaseStart_ and phaseChanges are overwritten below for the next output.
        judgeOutput();
        if (++current_ >= n) {
            nextStep();
            return;
        }
    } else {
        current_ = 0;
    }
    phaseStart_ = levels;
    w.phaseChanges.fill(0);
    zks_.SetOutput(port(current_), true);
    phase_ = 1;
}

void ModuleTest::judgeOutput()
{
    const InputWatch &w = setup_.loopModule == setup_.module ? own_ : loop_;
    const uint16_t off = zks_.Modules[setup_.loopModule].Inputs.Bits;
    const int k = current_;
    // Wraps past the last input: output 14 with offset 3 belongs to input 17 % 16 = 1.
    const int in = (k + setup_.loopOffset) % 16;
    // An input followed the output if it was low before, high at the end of the on phase and low
    // at the end of the off phase, with exactly one change in each. The counts rule out an input
    // that bounced or moved by itself yet ended on the right levels.
    const auto followed = [&](int j) {
        return !w.chatter[size_t(j)] && !(phaseStart_ >> j & 1) && (onLevels_ >> j & 1) && !(off >> j & 1)
               && onChanges_[size_t(j)] == 1 && w.phaseChanges[size_t(j)] == 1;
    };
    TestItem *it = item(TestItem::Output, k);
    if (!it)
        return;
    if (followed(in)) {
        it->verdict = Verdict::Ok;
        return;
    }
    // Searched only when the expected input did not follow; the lowest one that did is taken.
    for (int j = 0; j < 16; ++j) {
        if (j != in && followed(j)) {
            it->verdict = Verdict::Crossed;
            // The mapping backwards: input 1 with offset 3 is (1 - 3 + 16) % 16 = output 14.
            it->crossedWith = (j - setup_.loopOffset + 16) % 16;
            return;
        }
    }
    // The level after switching off decides first: still high is Stuck1, moved or not. Low again
    // after some movement is Stuck0, and no change in either phase is None.
    if (off >> in & 1)
        it->verdict = Verdict::Stuck1;
    else if (onChanges_[size_t(in)] + w.phaseChanges[size_t(in)] > 0)
        it->verdict = Verdict::Stuck0;
    else
        it->verdict = Verdict::None;
}

// Ends the step as soon as its items need no more watching, or when inputsMs is over: 60000 ms at
// 100 ms a tick is 600 ticks. Input verdicts were already set by watchInputs() in this tick.
void ModuleTest::tickWatch()
{
    ++stepTicks_;
    bool all = true;
    if (step_ == Step::Pots) {
        for (TestItem &it : items_) {
            if (it.kind != TestItem::Pot)
                continue;
            const TPot &p = zks_.Pots[REVUvev::GetPotIndex(uint8_t(setup_.module), uint8_t(it.index))];
            uint8_t &last = potLast_[size_t(it.index)];
            // Ends and directions are taken from a real change of position. Ok needs both ends and
            // both directions, in whatever order they come.
            if (p.Position != last) {
                it.atZero = it.atZero || p.Position == 0;
                it.atFifteen = it.atFifteen || p.Position == 15;
                it.turnedUp = it.turnedUp || p.Direction == 1;
                it.turnedDown = it.turnedDown || p.Direction == 0;
                last = p.Position;
            }
            if (it.atZero && it.atFifteen && it.turnedUp && it.turnedDown)
                it.verdict = Verdict::Ok;
            all = all && it.verdict == Verdict::Ok;
        }
    } else {
        // A chattering input is judged already; waiting changes nothing.
        for (const TestItem &it : items_)
            if (it.kind == TestItem::Input)
                all = all && (it.verdict == Verdict::Ok || it.verdict == Verdict::Chatter);
    }
    if (all || stepTicks_ >= ticks(setup_.inputsMs))
        finishStep();
}

// Sends one speed per regStepMs, 22 in all for a channel, then stops it and waits for the user.
void ModuleTest::tickRegs()
{
    if (waitingAnswer_)
        return;
    const uint8_t idx = uint8_t(REVUvev::GetRegIndex(uint8_t(setup_.module), uint8_t(current_)));
    // The counter is tested before it is raised, so the first speed goes out on the step's first
    // tick; 200 ms at 100 ms a tick then sends on ticks 0, 2, 4 and so on.
    if (stepTicks_++ % ticks(setup_.regStepMs) != 0)
        return;
    if (phase_ >= 2 * kRegSteps) {
        zks_.SetRegulator(idx, 0, 0, 0);
        regSpeed_ = 0;
        waitingAnswer_ = true;
        return;
    }
    // Phase 13 gives 13 / 11 = direction 1 and 13 % 11 = entry 2, speed 6.
    regDirection_ = phase_ / kRegSteps;
    regSpeed_ = kRegSpeeds[phase_ % kRegSteps];
    zks_.SetRegulator(idx, uint8_t(regSpeed_), uint8_t(regDirection_), 0);
    ++phase_;
}

// Ignored unless a question is open, so a late or repeated click cannot judge the next regulator
// channel before it has been driven.
void ModuleTest::answer(bool ok)
{
    if (!waitingAnswer_ || step_ == Step::Done)
        return;
    if (step_ == Step::Outputs) {
        if (TestItem *it = item(TestItem::Output, current_))
            it->verdict = ok ? Verdict::Ok : Verdict::None;
        zks_.SetOutput(port(current_), false);
        // waitingAnswer_ and phase_ stay as they are, so the next output starts blinking on the
        // coming tick without settling again.
        stepTicks_ = 0;
        if (++current_ >= kind_->outputs)
            nextStep();
    } else if (step_ == Step::Regs) {
        if (TestItem *it = item(TestItem::Reg, current_))
            it->verdict = it->overload ? Verdict::Overload : ok ? Verdict::Ok : Verdict::None;
        waitingAnswer_ = false;
        // The next channel runs the whole speed table again from its first entry.
        phase_ = 0;
        stepTicks_ = 0;
        if (++current_ >= kind_->channels)
            nextStep();
    }
    Q_EMIT changed();
}

// Called when the watch time is over and also by the user. Outputs and regulators are left alone
// here, as they move on by their phases or by answers.
void ModuleTest::finishStep()
{
    if (step_ == Step::Inputs)
        judgeInputs();
    else if (step_ == Step::Pots)
        judgePots();
    else
        return;
    nextStep();
}

void ModuleTest::cancel()
{
    if (step_ != Step::NotStarted && step_ != Step::Done)
        finish(Problem::Cancelled);
}

// Runs after the Inputs step and again in finish(), so edges and chatter seen in later steps still
// count. Chatter comes before the edges, since a chattering input has usually shown both.
void ModuleTest::judgeInputs()
{
    for (TestItem &it : items_) {
        if (it.kind != TestItem::Input)
            continue;
        if (own_.chatter[size_t(it.index)])
            it.verdict = Verdict::Chatter;
        else if (it.rose && it.fell)
            it.verdict = Verdict::Ok;
        else if (it.rose)
            it.verdict = Verdict::Stuck1;
        else if (it.fell)
            it.verdict = Verdict::Stuck0;
        else
            it.verdict = Verdict::None;
    }
}

void ModuleTest::judgePots()
{
    for (TestItem &it : items_)
        if (it.kind == TestItem::Pot && it.verdict != Verdict::Ok)
            it.verdict = Verdict::None;
}

// Derived from the rounded tick count, so it can start slightly above inputsMs: 250 ms at 100 ms a
// tick starts at 300.
int ModuleTest::remainingMs() const
{
    if (step_ != Step::Inputs && step_ != Step::Pots)
        return 0;
    return std::max(0, (ticks(setup_.inputsMs) - stepTicks_) * tickMs_);
}

void ModuleTest::finish(Problem why)
{
    // Inputs judged by what the test saw, a loopback included; chatter seen
    // late still marks the port.
    // A test cut short leaves what it did not reach untested.
    if (why == Problem::NoProblem)
        judgeInputs();
    // Also done when the test is cut short, but an output not yet judged stays untested.
    const InputWatch &w = setup_.loopModule == setup_.module ? own_ : loop_;
    if (setup_.loopModule != 0)
        for (TestItem &it : items_)
            if (it.kind == TestItem::Output && it.verdict != Verdict::Untested && w.chatter[size_t((it.index + setup_.loopOffset) % 16)])
                it.verdict = Verdict::Chatter;
    restore();
    // Set before the signals go out, so a slot that asks done() or passed() gets the final answer.
    step_ = Step::Done;
    problem_ = why;
    current_ = -1;
    waitingAnswer_ = false;
    endedAt_ = zks_.Clock();
    Q_EMIT changed();
    Q_EMIT finished();
}

void ModuleTest::restore()
{
    // kind_ is null until start() has found the module, and then nothing was saved. The flag keeps
    // a second call from overwriting outputs set after the test.
    if (restored_ || !kind_)
        return;
    if (kind_->outputs > 0) {
        for (int i = 0; i < kind_->outputs; ++i) {
            zks_.SetOutput(port(i), savedOutputs_ >> i & 1);
            if (savedFlicker_[size_t(i)])
                zks_.SetFlick(port(i), savedFlicker_[size_t(i)]);
        }
    }
    if (kind_->typeCode == proto::TypeReg)
        for (int c = 0; c < kind_->channels; ++c)
            zks_.SetRegulator(uint8_t(REVUvev::GetRegIndex(uint8_t(setup_.module), uint8_t(c))), savedRegs_[size_t(c)].Speed,
                              savedRegs_[size_t(c)].Direction, 0);
    restored_ = true;
}

// Polls the component's Changed flags, which do not tell who made a change: a later write to these
// outputs can also give true.
bool ModuleTest::restorePending() const
{
    if (!kind_ || kind_->outputs == 0)
        return false;
    if (zks_.Modules[setup_.module].Outputs.Changed)
        return true;
    for (int i = 0; i < kind_->outputs; ++i)
        if (zks_.Flickers[port(i)].Changed)
            return true;
    return false;
}

// Merges the items by index, so 8 outputs and 8 inputs give 8 lines, not 16. start() lists outputs
// first, so an entry holds the output's verdict before the input's is compared with it.
QList<PortVerdict> ModuleTest::portVerdicts() const
{
    QList<PortVerdict> out;
    for (const TestItem &it : items_) {
        auto at = std::find_if(out.begin(), out.end(), [&](const PortVerdict &p) { return p.index == it.index; });
        if (at == out.end()) {
            out.append({it.index, it.verdict, it.crossedWith});
            continue;
        }
        // One line a port (its output, then its input): chatter first, then
        // the first fault, then what is untested, else ok.
        const auto rank = [](Verdict v) { return v == Verdict::Chatter ? 3 : v == Verdict::Ok ? 0 : v == Verdict::Untested ? 1 : 2; };
        // Strictly greater, so on a tie the output's verdict stays. Output 3 ok (0) with input 3
        // none (2) becomes none; crossedWith moves along so it fits the verdict shown.
        if (rank(it.verdict) > rank(at->verdict)) {
            at->verdict = it.verdict;
            at->crossedWith = it.crossedWith;
        }
    }
    std::sort(out.begin(), out.end(), [](const PortVerdict &a, const PortVerdict &b) { return a.index < b.index; });
    return out;
}

int ModuleTest::okCount() const
{
    const QList<PortVerdict> v = portVerdicts();
    return int(std::count_if(v.cbegin(), v.cend(), [](const PortVerdict &p) { return p.verdict == Verdict::Ok; }));
}

int ModuleTest::allCount() const { return int(portVerdicts().size()); }

// The count must be above 0, or an empty list would pass as 0 == 0.
bool ModuleTest::passed() const
{
    return done() && problem_ == Problem::NoProblem && errors_.isEmpty() && allCount() > 0 && okCount() == allCount();
}

} // namespace zks
