// Keeps a TimelineModel up to date from a running component: listens on the
// traffic hub, counts the rates, and samples the module table once after
// each burst of traffic, when the tick that carried it has updated the table:
// only the modules whose packets arrived or to which frames went.
#pragma once

#include "session/TimelineModel.h"
#include "session/zkstraffic.h"

#include <QObject>

namespace zks {

class TimelineRecorder : public QObject {
    Q_OBJECT

public:
    TimelineRecorder(REVUvev *component, TrafficHub *hub, QObject *parent = nullptr);
    ~TimelineRecorder() override;

    TimelineModel &model() { return model_; }
    const TimelineModel &model() const { return model_; }

    // Takes the pending sample now (the event loop does it otherwise).
    void flush();

Q_SIGNALS:
    // New history was recorded (or all of it was cleared).
    void sampled();

private:
    void onTraffic(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us);

    REVUvev *component_;
    TrafficHub *hub_;
    int listener_ = 0;
    TimelineModel model_;
    TimelineChanges changes_;
    bool pending_ = false;
    int64_t pendingUs_ = 0;
    int64_t lastSeenUs_ = TimelineModel::kNone;
};

} // namespace zks
