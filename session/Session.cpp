/*
 * Sets up the record around one component and feeds it the messages the hub passes on. build()
 * puts capture() on the hub before it makes the timeline and the recorder. capture() decodes a
 * message once and shares the result between the statistics, the row store and OnMessage. The
 * destructor takes all this down in the opposite order.
 */
#include "session/Session.h"

#include "session/TimelineRecorder.h"
#include "session/zksrecorder.h"
#include "session/zkstraffic.h"

#include <QDateTime>
#include <algorithm>

namespace zks {

Session::Session(QObject *parent) : QObject(parent), owned_(std::make_unique<REVUvev>(nullptr)), component_(owned_.get())
{
    build();
}

Session::Session(REVUvev &component, QObject *parent) : QObject(parent), component_(&component)
{
    build();
}

void Session::build()
{
    wallClockMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    hub_ = std::make_unique<TrafficHub>(component_);
    // First on the hub: whoever listens after it finds the message counted.
    listener_ = hub_->add([this](TTrafficDir d, const uint8_t *b, uint32_t n, int64_t us) { capture(d, b, n, us); });
    timeline_ = std::make_unique<TimelineRecorder>(component_, hub_.get());
    recorder_ = std::make_unique<Recorder>(component_, hub_.get());
}

Session::~Session()
{
    // Listeners before the hub, the hub before the component.
    recorder_.reset();
    timeline_.reset();
    hub_->remove(listener_);
    hub_.reset();
    owned_.reset();
}

void Session::capture(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us)
{
    const Decoded d = decoder_.decode(dir, bytes, count);
    // A negative address means that no module is named, and type 0 is passed on.
    const uint8_t type = d.address >= 0 ? decoder_.typeOf(d.address) : 0;
    stats_.add(dir, bytes, count, us, d, type);
    if (KeepRows) {
        const RowDir rd = dir == TTrafficDir::Out ? RowDir::Out : dir == TTrafficDir::In ? RowDir::In : RowDir::Discarded;
        store_.append(rd, bytes, count, us, wallClockMs(), d, type);
    }
    lastUs_ = us;
    if (OnMessage)
        OnMessage(dir, bytes, count, us, d);
}

int64_t Session::nowUs() const
{
    // The larger value wins, so the clock never falls behind a message already captured.
    return component_->Opened ? std::max(lastUs_, component_->TrafficTimeUs()) : lastUs_;
}

} // namespace zks
