#include "session/TimelineRecorder.h"

#include <QMetaObject>

namespace zks {

TimelineRecorder::TimelineRecorder(REVUvev *component, TrafficHub *hub, QObject *parent)
    : QObject(parent), component_(component), hub_(hub)
{
    listener_ = hub_->add([this](TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us) { onTraffic(dir, bytes, count, us); });
}

TimelineRecorder::~TimelineRecorder()
{
    hub_->remove(listener_);
}

void TimelineRecorder::onTraffic(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us)
{
    // Each Open starts the clock again: a new session, a new history.
    if (lastSeenUs_ != TimelineModel::kNone && us < lastSeenUs_) {
        pending_ = false;
        changes_.clear();
        model_.clear();
        Q_EMIT sampled();
    }
    lastSeenUs_ = us;
    model_.countMessage(dir, us);
    changes_.note(dir, bytes, count);
    if (pending_)
        return;
    // The tap fires before the tick applies what it read; sample after it.
    pending_ = true;
    pendingUs_ = us;
    QMetaObject::invokeMethod(this, &TimelineRecorder::flush, Qt::QueuedConnection);
}

void TimelineRecorder::flush()
{
    if (!pending_)
        return;
    pending_ = false;
    // Only the modules this burst of traffic concerned are compared.
    model_.sample(*component_, pendingUs_, changes_);
    changes_.clear();
    Q_EMIT sampled();
}

} // namespace zks
