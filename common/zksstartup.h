// The start-up zks-test and zks-cli share: the virtual adapter of
// --simulate / --layout / --replay, the adapter this run opens, the serial
// line rate, the working folder and its lock, where a replay's reports go.
// Decided here once, with the same messages, so the two cannot drift apart.
#pragma once

#include "common/workdirlock.h"
#include "common/zkscmdline.h"
#include "driver/zkstrtext.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class REVUvev;
namespace zkssim {
class Simulation;
}

namespace zks {

class Startup {
public:
    // tool: the program's name, first on every message ("zks-cli: ...").
    explicit Startup(const QString &tool);
    // Takes the virtual adapter out of the device layer again.
    ~Startup();
    Startup(const Startup &) = delete;
    Startup &operator=(const Startup &) = delete;

    // Before the working folder changes (paths are named from where the
    // program was started): the virtual adapter of --simulate, --layout or
    // --replay put into the device layer, and the line rate of --baud. A
    // replay's device layer knows the recording alone, so nothing else is
    // opened, whatever its serial line names. False: a bad layout or
    // recording, told on stderr; exit with ExitUsage.
    bool prepareAdapter(const cmdline::Shared &options);
    // Enters the working folder (made when missing; none: stay). False:
    // told on stderr; exit with ExitFailed.
    bool enterWorkdir(const std::optional<QString> &workdir);
    // Locks the current folder for this program, then removes what saves
    // cut short by a killed program left there. False: told on stderr, lock()
    // says who holds it or why none can be made; exit with ExitFailed.
    bool lockWorkdir();

    // The adapter this run opens: --device, else the recording's serial,
    // else the virtual adapter's; nothing: the program's own choice.
    std::optional<QString> device() const { return device_; }
    bool replaying() const { return !replayFile_.isEmpty(); }
    QString replayFile() const { return replayFile_; }
    zkssim::Simulation *simulation() const { return sim_.get(); }

    // The component of this run: it opens device() when the start-up names
    // one (else it keeps its own choice), a replay's reports ("replay: host
    // sent ...") reach its log once the call in which they arise is over, and
    // its bus timer runs as much faster as the replay (--speed). detach()
    // before the component goes.
    void attach(REVUvev *component);
    void detach();
    // A replay's reports also as texts to show in a GUI's language: show runs
    // in receiver's thread once the call in which they arise is over, until
    // detach() or receiver goes.
    void showNotices(QObject *receiver, std::function<void(const TrText &notice)> show);

    // The last failure's message, without the tool's name.
    QString error() const { return error_; }
    const WorkDirLock *lock() const { return lock_.get(); }

    static constexpr int ExitFailed = 1;

private:
    bool fail(const QString &message);

    QString tool_;
    std::unique_ptr<zkssim::Simulation> sim_;
    std::unique_ptr<WorkDirLock> lock_;
    std::optional<QString> device_;
    QString replayFile_;
    double speed_ = 1.0;
    QString error_;
    bool providersSet_ = false;
};

} // namespace zks
