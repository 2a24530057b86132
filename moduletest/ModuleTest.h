// The module test: one bus module walked through its ports by its kind, with
// a verdict per port. Qt Core only, driven by the component's bus ticks, so
// the window and zks-cli run the same test and tests run it tick by tick.
#pragma once

#include "driver/ZKSusb.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <deque>

namespace zks {

class TrafficHub;

enum class Verdict : uint8_t {
    Untested,
    Ok,
    None,      // no response
    Crossed,   // another input followed (crossedWith says whose)
    Stuck0,    // an input seen falling but never rising, or an output whose input moved but did not hold high
    Stuck1,    // an input that stayed high (seen rising but never falling)
    Chatter,   // an input that changes many times a second
    Overload,  // a regulator channel reported an overload
};

// "ok", "none", "crossed", "stuck 0", "stuck 1", "chatter", "overload", "untested".
const char *verdictWord(Verdict v);

struct TestItem {
    enum Kind : uint8_t { Output, Input, Pot, Reg };
    Kind kind = Output;
    int index = 0;            // port or channel
    Verdict verdict = Verdict::Untested;
    int crossedWith = -1;     // Crossed: the output whose input followed
    bool rose = false, fell = false;              // Input: edges seen
    bool atZero = false, atFifteen = false;       // Pot: ends seen
    bool turnedUp = false, turnedDown = false;    // Pot: both directions seen
    bool overload = false;                        // Reg: overload seen
};

struct TestError {
    uint16_t code = 0;
    uint8_t addr = 0;
    QDateTime at;
};

struct ModuleTestSetup {
    int module = 0;
    // Outputs wired back to inputs: 0 for none; the tested module itself or
    // another module with inputs. Output k drives input (k + loopOffset) mod 16.
    int loopModule = 0;
    int loopOffset = 0;
    // Leave out what needs the user (zks-cli): outputs without a loopback,
    // regulators; inputs and potentiometers only when inputsMs > 0.
    bool automaticOnly = false;
    // How long the inputs or potentiometers are watched at most.
    int inputsMs = 60000;
    // Each output on, then off, this long.
    int phaseMs = 300;
    // Each regulator speed step this long.
    int regStepMs = 200;
};

// One line of the verdict: a port or a channel, its output and input judged together.
struct PortVerdict {
    int index = 0;
    Verdict verdict = Verdict::Untested;
    int crossedWith = -1;
};

class ModuleTest : public QObject {
    Q_OBJECT

public:
    enum class Step { NotStarted, Outputs, Inputs, Pots, Regs, Done };
    // Why start() refused or what ended the test early.
    enum class Problem { NoProblem, NotRunning, NoModule, NoLoopModule, NothingToTest, StoppedRunning, Cancelled };

    ModuleTest(REVUvev &zks, const ModuleTestSetup &setup, QObject *parent = nullptr);
    ~ModuleTest() override;

    // Takes the module's outputs and regulators (they are put back at the end).
    bool start();
    // One bus tick: call after the component's TimerTick.
    void tick();
    // Ticks along with the component's timer from now on.
    void followBusTimer();
    // Module errors from the adapter's error packets, read from the tap.
    void listenTo(TrafficHub &hub);
    void noteError(uint16_t code, uint8_t addr);

    // The user: "Svítí" (true) / "Nesvítí" (false) for the blinking output, or
    // the verdict on the regulator channel just driven.
    void answer(bool ok);
    // Ends the inputs or potentiometer step before its time is up.
    void finishStep();
    // Ends the test now; what was not judged stays untested.
    void cancel();

    const ModuleTestSetup &setup() const { return setup_; }
    Step step() const { return step_; }
    Problem problem() const { return problem_; }
    bool done() const { return step_ == Step::Done; }
    // The item the step works on (output, channel), -1 for none.
    int current() const { return current_; }
    bool waitingForAnswer() const { return waitingAnswer_; }
    // Inputs and potentiometer step: ms until it ends by itself.
    int remainingMs() const;
    // Regulator step: the speed and direction being driven.
    int regSpeed() const { return regSpeed_; }
    int regDirection() const { return regDirection_; }

    const QList<TestItem> &items() const { return items_; }
    const QList<TestError> &errors() const { return errors_; }
    QList<PortVerdict> portVerdicts() const;
    int okCount() const;
    int allCount() const;
    // Every port ok and no module error.
    bool passed() const;
    // The outputs and regulators were put back as they were.
    bool restored() const { return restored_; }
    // What was put back is still to be sent by a bus tick.
    bool restorePending() const;

    // What the protocol names besides the verdicts.
    uint8_t rawType() const { return rawType_; }
    QString typeName() const { return typeName_; }
    QString moduleFirmware() const { return moduleFw_; }
    QString adapterSerial() const { return adapterSerial_; }
    QString adapterFirmware() const { return adapterFw_; }
    QDateTime startedAt() const { return startedAt_; }
    QDateTime endedAt() const { return endedAt_; }

Q_SIGNALS:
    // Anything shown changed (a verdict, the step, the item, an error).
    void changed();
    void finished();

private:
    struct InputWatch {
        uint16_t last = 0;
        std::array<std::deque<int64_t>, 16> changes;   // times of the last second
        std::array<bool, 16> chatter{};
        std::array<int, 16> phaseChanges{};            // since the phase began
    };

    int ticks(int ms) const;
    int64_t nowMs() const { return tickCount_ * tickMs_; }
    TestItem *item(TestItem::Kind kind, int index);
    void watchInputs(int addr, InputWatch &w);
    void nextStep();
    void beginOutputs();
    void tickOutputs();
    void judgeOutput();
    void tickWatch();
    void tickRegs();
    void judgeInputs();
    void judgePots();
    void finish(Problem why);
    void restore();
    uint16_t port(int index) const { return REVUvev::MakePortAddr(uint8_t(setup_.module), uint8_t(index)); }

    REVUvev &zks_;
    ModuleTestSetup setup_;
    const zks::proto::ModuleKind *kind_ = nullptr;
    QList<TestItem> items_;
    QList<TestError> errors_;
    QList<Step> steps_;
    Step step_ = Step::NotStarted;
    Problem problem_ = Problem::NoProblem;
    int current_ = -1;
    bool waitingAnswer_ = false;
    int64_t tickCount_ = 0;
    int tickMs_ = 100;
    int stepTicks_ = 0;    // ticks into the step or its phase
    int phase_ = 0;        // outputs: 0 settle, 1 on, 2 off; regulators: index of the speed step
    uint16_t phaseStart_ = 0, onLevels_ = 0;
    std::array<int, 16> onChanges_{};
    int chatterChanges_ = 10;
    InputWatch own_, loop_;
    int regSpeed_ = 0, regDirection_ = 0;
    std::array<uint8_t, zks::proto::KindPot.channels> potLast_{};   // positions the pots step last saw

    // Before the test, to be put back.
    uint16_t savedOutputs_ = 0;
    std::array<uint8_t, 16> savedFlicker_{};
    std::array<TRegulator, 8> savedRegs_{};
    bool restored_ = false;
    int hubListener_ = 0;
    TrafficHub *hub_ = nullptr;

    uint8_t rawType_ = 0;
    QString typeName_, moduleFw_, adapterSerial_, adapterFw_;
    QDateTime startedAt_, endedAt_;
};

} // namespace zks
