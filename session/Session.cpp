#include "session/Session.h"

#include "session/TimelineRecorder.h"
#include "session/zksrecorder.h"
#include "session/zkstraffic.h"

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
    hub_ = std::make_unique<TrafficHub>(component_);
    timeline_ = std::make_unique<TimelineRecorder>(component_, hub_.get());
    recorder_ = std::make_unique<Recorder>(component_, hub_.get());
}

Session::~Session()
{
    // Listeners before the hub, the hub before the component.
    recorder_.reset();
    timeline_.reset();
    hub_.reset();
    owned_.reset();
}

} // namespace zks
