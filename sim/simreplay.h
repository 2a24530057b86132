// Replay mode of the virtual adapter: it plays the adapter's side of a
// recording. Host messages are matched in order; what the adapter sent after
// a host message comes at the recorded distance from it (divided by the
// speed), so a host that acts later than the recorded one is waited for.
#pragma once

#include "driver/zksrecording.h"
#include "driver/zkstrtext.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace zkssim {

class Replay {
public:
    Replay(zks::Recording recording, double speed = 1.0);

    const zks::Recording &recording() const { return rec_; }
    double speed() const { return speed_; }

    // A host took the adapter: the recording starts over. The first time, a
    // warning of the reader (a last line cut off) is reported.
    void restart(int64_t nowUs);
    // One whole host message.
    void hostMessage(const QByteArray &msg, int64_t nowUs);
    // Hands over the adapter bytes due by nowUs, one recorded message at a
    // time. True once the recording says the adapter went away (a session
    // that ended unplugged).
    bool run(int64_t nowUs, const std::function<void(const char *bytes, int count)> &send);
    bool atEnd() const { return cursor_ >= rec_.messages.size(); }
    // Microseconds from nowUs until run() next has something to hand over;
    // -1 while the recording waits for a host message.
    int64_t nextDueUs(int64_t nowUs) const;

    // "replay: ..." lines: a host message that differs, the end of the recording, a cut recording.
    std::function<void(const QString &)> onReport;
    // The same reports as a source text with its values, for a GUI to show
    // in its own language (context "zks").
    std::function<void(const zks::TrText &)> onNotice;

    // Adapter bytes are handed over this long before their recorded time: the
    // recorded time is when the host read them, at its tick.
    static constexpr int64_t LeadUs = 25000;
    // How far ahead a differing host message is looked for.
    static constexpr size_t SearchWindow = 4096;
    // A host message recorded this little later than the one expected came a
    // tick early (real timers drift): taken in its place, not reported.
    static constexpr int64_t ReorderUs = 300000;

private:
    int64_t dueUs(int64_t recordedUs) const;
    size_t nextHostMessage(size_t from) const;
    bool sameAs(const zks::RecordedMessage &m, const QByteArray &msg) const;
    // text: the log's words; notice: the same for a GUI (nullptr: the log's only).
    void report(const QString &text, const char *notice, const QStringList &args);

    zks::Recording rec_;
    double speed_;
    size_t cursor_ = 0;
    int64_t anchorRecUs_ = 0;
    int64_t anchorNowUs_ = 0;
    bool endReported_ = false;
    bool warned_ = false;
    bool lostReported_ = false;
    std::vector<size_t> pendingNow_;   // messages to hand over at once
    std::vector<bool> early_;          // host messages already taken out of order
};

} // namespace zkssim
