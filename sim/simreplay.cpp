/*
 * Plays back the adapter's half of a recorded session against a live host. Adapter bytes are
 * released at their recorded distance from the last matched host message, and playback stops at a
 * host message until the host sends it. hostMessage() moves the cursor and time anchor,
 * nextDueUs() tells how long to wait, and run() hands over what is due. The VirtualAdapter methods
 * at the end feed those bytes into the link and unplug it when the recording ends in a loss.
 */
#include "sim/simreplay.h"
#include "driver/zkshex.h"

#include <algorithm>
#include <cstring>

namespace zkssim {

using zks::RecordDir;

// A speed of 0 or below becomes 1.0, as dueUs() divides by it.
Replay::Replay(zks::Recording recording, double speed) : rec_(std::move(recording)), speed_(speed > 0 ? speed : 1.0)
{
    restart(0);
}

// Recording time 0 is tied to nowUs, so adapter bytes ahead of the first host message are timed
// from the restart. early_ needs one flag per message because it shares their indexes. The
// recording's warning waits for a restart with onReport set and is then given only once, as
// warned_ is not reset.
void Replay::restart(int64_t nowUs)
{
    cursor_ = 0;
    anchorRecUs_ = 0;
    anchorNowUs_ = nowUs;
    endReported_ = false;
    lostReported_ = false;
    pendingNow_.clear();
    early_.assign(rec_.messages.size(), false);
    if (onReport && !warned_ && !rec_.warning.isEmpty()) {
        warned_ = true;
        report(rec_.warning, nullptr, {});
    }
}

// Passes over adapter messages and host messages that already arrived early; returns the message
// count when none is left.
size_t Replay::nextHostMessage(size_t from) const
{
    while (from < rec_.messages.size() && (rec_.messages[from].dir != RecordDir::Host || early_[from]))
        ++from;
    return from;
}

// At speed 2, a message recorded 10000 us after the anchor is due 5000 us after it, less LeadUs.
// The clamp keeps it from falling before the anchor.
int64_t Replay::dueUs(int64_t recordedUs) const
{
    const int64_t since = int64_t(double(recordedUs - anchorRecUs_) / speed_);
    return anchorNowUs_ + std::max<int64_t>(0, since - LeadUs);
}

bool Replay::sameAs(const zks::RecordedMessage &m, const QByteArray &msg) const
{
    // The sizes are compared first, so memcmp() never reads beyond the shorter message.
    return m.dir == RecordDir::Host && m.size == uint32_t(msg.size())
        && std::memcmp(rec_.data(m), msg.constData(), m.size) == 0;
}

void Replay::report(const QString &text, const char *notice, const QStringList &args)
{
    if (onReport)
        onReport(QStringLiteral("replay: ") + text);
    if (onNotice && notice)
        onNotice(zks::TrText{notice, args});
}

void Replay::hostMessage(const QByteArray &msg, int64_t nowUs)
{
    const QString sent = zks::hexBytes(msg);
    const size_t expected = nextHostMessage(cursor_);
    if (expected >= rec_.messages.size()) {
        if (!endReported_)
            report(QStringLiteral("host sent %1 after the end of the recording").arg(sent),
                   QT_TRANSLATE_NOOP("zks", "program poslal %1 po konci nahrávky"), {sent});
        endReported_ = true;
        return;
    }
    const zks::RecordedMessage &e = rec_.messages[expected];
    size_t match = expected;
    if (!sameAs(e, msg)) {
        const size_t last = std::min(rec_.messages.size(), expected + SearchWindow);
        for (match = expected + 1; match < last && (early_[match] || !sameAs(rec_.messages[match], msg)); ++match) {
        }
        // A message slightly ahead of its turn is only flagged. Cursor and anchor stay put, so
        // playback still waits for the expected message and later skips this one.
        if (match < last && rec_.messages[match].us - e.us <= ReorderUs) {
            early_[match] = true;
            return;
        }
        // Nothing in the window matches: the message is reported and dropped, and the playback
        // position does not change.
        if (match >= last) {
            report(QStringLiteral("host sent %1, recording line %2 expects %3").arg(sent).arg(e.line).arg(rec_.hex(e)),
                   QT_TRANSLATE_NOOP("zks", "program poslal %1, nahrávka na řádku %2 čeká %3"),
                   {sent, QString::number(e.line), rec_.hex(e)});
            return;
        }
        report(QStringLiteral("host sent %1, recording line %2 expects %3; going on at line %4")
                   .arg(sent)
                   .arg(e.line)
                   .arg(rec_.hex(e))
                   .arg(rec_.messages[match].line),
               QT_TRANSLATE_NOOP("zks", "program poslal %1, nahrávka na řádku %2 čeká %3; pokračuje na řádku %4"),
               {sent, QString::number(e.line), rec_.hex(e), QString::number(rec_.messages[match].line)});
        // What the recording has between the two belonged to messages this host never sent.
        cursor_ = match;
    }
    // Adapter bytes recorded before this message come first, now.
    for (; cursor_ < match; ++cursor_)
        if (rec_.messages[cursor_].dir != RecordDir::Host)
            pendingNow_.push_back(cursor_);
    cursor_ = match + 1;
    // Timing restarts from the moment the host really sent this message, so a slower host delays
    // the following replies instead of making them all overdue.
    anchorRecUs_ = rec_.messages[match].us;
    anchorNowUs_ = nowUs;
}

// Returns a wait from now, not a point in time: 0 when bytes are queued or overdue, -1 when only a
// host message can move things on or nothing is left.
int64_t Replay::nextDueUs(int64_t nowUs) const
{
    if (!pendingNow_.empty())
        return 0;
    size_t i = cursor_;
    while (i < rec_.messages.size() && rec_.messages[i].dir == RecordDir::Host && early_[i])
        ++i;
    int64_t due = -1;
    if (i < rec_.messages.size()) {
        if (rec_.messages[i].dir == RecordDir::Host)
            return -1;
        due = dueUs(rec_.messages[i].us);
    } else if (rec_.endReason == QLatin1String("lost") && !lostReported_) {
        due = dueUs(rec_.endUs);
    } else {
        return -1;
    }
    return std::max<int64_t>(0, due - nowUs);
}

bool Replay::run(int64_t nowUs, const std::function<void(const char *, int)> &send)
{
    auto hand = [&](const zks::RecordedMessage &m) { send(reinterpret_cast<const char *>(rec_.data(m)), int(m.size)); };
    // Queued bytes were recorded before the message that moved the cursor, so they must go out
    // before anything behind it.
    for (size_t i : pendingNow_)
        hand(rec_.messages[i]);
    pendingNow_.clear();
    while (cursor_ < rec_.messages.size()) {
        const zks::RecordedMessage &m = rec_.messages[cursor_];
        if (m.dir == RecordDir::Host && early_[cursor_]) {
            ++cursor_;
            continue;
        }
        // A host message that has not arrived blocks everything after it, however much time
        // passes.
        if (m.dir == RecordDir::Host || dueUs(m.us) > nowUs)
            return false;
        hand(m);
        ++cursor_;
    }
    // Reached only with the cursor at the end. Once the loss is due each call returns true, but
    // the report is made once per restart.
    if (rec_.endReason == QLatin1String("lost") && dueUs(rec_.endUs) <= nowUs) {
        if (!lostReported_)
            report(QStringLiteral("end of the recording: the adapter went away"),
                   QT_TRANSLATE_NOOP("zks", "konec nahrávky: adaptér byl odpojen"), {});
        lostReported_ = true;
        return true;
    }
    return false;
}

} // namespace zkssim

// The adapter's side of replay mode; kept here, beside the player.
#include "sim/virtualadapter.h"

namespace zkssim {

// Playback starts at the current simulated time; a null pointer removes the replay.
void VirtualAdapter::setReplay(std::unique_ptr<Replay> replay)
{
    replay_ = std::move(replay);
    if (replay_)
        replay_->restart(simUs_);
}

// Needs replay_ to be set. While the link is closed the playback position does not move.
void VirtualAdapter::runReplay()
{
    if (!linkOpen_)
        return;
    const bool lost = replay_->run(simUs_, [this](const char *bytes, int count) {
        visible_.append(bytes, count);
        const auto *b = reinterpret_cast<const uint8_t *>(bytes);
        traceWire(true, b, count);
        if (onWire)
            onWire(true, b, count);
    });
    // The nested call gets true from run() again, so without the flag it would call unplug() a
    // second time.
    if (lost && !replayUnplugging_) {
        replayUnplugging_ = true;   // unplug() catches up first, which comes back here
        unplug();
        replayUnplugging_ = false;
    }
}

} // namespace zkssim
