// One program run's record of the bus: made before any window, living as
// long as the program. Windows and zks-cli are views and users of it, so
// what it holds exists whether or not a window was ever opened.
#pragma once

#include "driver/ZKSusb.h"
#include "session/TrafficStore.h"
#include "session/zksstats.h"

#include <QObject>
#include <functional>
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

    // Every message on the wire, decoded once: the module types the decoder
    // learnt, the statistics and the monitor's rows, from the start.
    const TrafficDecoder &decoder() const { return decoder_; }
    BusStats &stats() { return stats_; }
    const BusStats &stats() const { return stats_; }
    TrafficStore &traffic() { return store_; }
    const TrafficStore &traffic() const { return store_; }
    // The monitor's rows are kept (a front end without one turns it off).
    bool KeepRows = true;
    // The wall clock (ms since the epoch) rows are stamped with.
    std::function<int64_t()> wallClockMs;
    // Told of every message once it is counted and kept (zks-cli --trace).
    std::function<void(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us, const Decoded &d)> OnMessage;

    // One message of the tap (the hub listener calls it).
    void capture(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us);
    // The session's clock, µs since Open; between sessions it stands at the
    // last message.
    int64_t nowUs() const;

private:
    void build();

    std::unique_ptr<REVUvev> owned_;
    REVUvev *component_ = nullptr;
    std::unique_ptr<TrafficHub> hub_;
    int listener_ = 0;
    TrafficDecoder decoder_;
    BusStats stats_;
    TrafficStore store_;
    int64_t lastUs_ = 0;
    std::unique_ptr<TimelineRecorder> timeline_;
    std::unique_ptr<Recorder> recorder_;
};

} // namespace zks
