// One program run's record of the bus: made before any window, living as
// long as the program. Windows and zks-cli are views and users of it, so
// what it holds exists whether or not a window was ever opened.
#pragma once

#include "driver/ZKSusb.h"

#include <QObject>
#include <memory>

namespace zks {

class Recorder;
class TimelineRecorder;
class TrafficHub;

class Session : public QObject {
    Q_OBJECT

public:
    // Makes the program's component (throws EZksError when its folders
    // cannot be created).
    explicit Session(QObject *parent = nullptr);
    // Serves a component made elsewhere, which must outlive the session.
    explicit Session(REVUvev &component, QObject *parent = nullptr);
    ~Session() override;

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    REVUvev &component() const { return *component_; }
    // The component's one traffic hub: every listener of the tap is added here.
    TrafficHub &hub() const { return *hub_; }
    // The timeline's history, recorded from the start.
    TimelineRecorder &timeline() const { return *timeline_; }
    // The recording of sessions to files (armed by the front end).
    Recorder &recorder() const { return *recorder_; }

private:
    void build();

    std::unique_ptr<REVUvev> owned_;
    REVUvev *component_ = nullptr;
    std::unique_ptr<TrafficHub> hub_;
    std::unique_ptr<TimelineRecorder> timeline_;
    std::unique_ptr<Recorder> recorder_;
};

} // namespace zks
