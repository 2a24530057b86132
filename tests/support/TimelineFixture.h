// The timeline's recorder on a scripted adapter and a manual clock: each
// step moves the clock, feeds the packets "the adapter sends" and runs one
// tick, then takes the sample the event loop would take.
#pragma once

#include "session/Session.h"
#include "session/TimelineRecorder.h"
#include "session/zkstraffic.h"
#include "tests/support/EngineFixture.h"

#include <QList>
#include <memory>

namespace zkstest {

class TimelineFixture {
public:
    // Modules 3 (UNI), 5 (UNI), 20 (UNI out), 130 (REG), 160 (POT), running.
    TimelineFixture();
    ~TimelineFixture();

    bool valid() const { return engine.valid() && recorder != nullptr; }
    REVUvev &zks() { return *engine.zks; }
    const zks::TimelineModel &model() const { return recorder->model(); }

    // The clock to us, the packets fed, one tick, the sample.
    void tickAt(int64_t us, const QList<QByteArray> &packets = {});
    // A module data packet: input word (or pot bytes, overload bits) and status.
    static QByteArray data(uint8_t addr, uint16_t word, uint8_t b4 = 0, uint8_t status = 0x41);
    static QByteArray error(uint8_t addr, uint8_t code);

    // "us:value" of every change of one lane (a bit lane's own changes only).
    QString changes(uint8_t module, zks::TimelineSignal signal, int channel = 0) const;

    EngineFixture engine;
    int64_t now = 0;
    std::unique_ptr<zks::Session> session;
    zks::TrafficHub *hub = nullptr;               // the session's
    zks::TimelineRecorder *recorder = nullptr;    // the session's
};

} // namespace zkstest
