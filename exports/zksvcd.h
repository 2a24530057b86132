// Value change dump (IEEE 1364 VCD) for waveform viewers: one variable per
// timeline lane, times in microseconds since Open. Qt Core only.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class QIODevice;

namespace zks {

class Recording;
class TimelineModel;

struct VcdVariable {
    QString scope;   // "bus", "m12" ...; variables of one scope are written together
    QString name;    // "in3", "pot1_pos" ...
    int width = 1;   // bits: 1 is a wire, a wider value is written as a number
    // (µs, value), times not decreasing; a value repeated is left out.
    std::vector<std::pair<int64_t, uint32_t>> changes;

    void change(int64_t us, uint32_t value)
    {
        if (changes.empty() || changes.back().second != value)
            changes.emplace_back(us, value);
    }
};

struct VcdTrace {
    QDateTime date;
    QString comment;
    std::vector<VcdVariable> variables;
    int64_t endUs = -1;   // a last time stamp, so a viewer shows the quiet end too
};

// Writes the trace; false and the device's reason in *error when it cannot.
bool writeVcd(QIODevice &out, const VcdTrace &trace, QString *error = nullptr);

// The inputs, outputs, drop-outs, potentiometer and regulator channels,
// overloads and the adapter's command rate of a recorded session, read from
// its messages as the component read them on the bus.
VcdTrace vcdFromRecording(const Recording &recording);

// A module's lanes of the timeline and the bus rates over [fromUs, toUs]:
// each lane's value at fromUs, then its changes.
VcdTrace vcdFromTimeline(const TimelineModel &model, uint8_t module, int64_t fromUs, int64_t toUs);

// Short identifier of the n-th variable: printable ASCII, '!' first.
QByteArray vcdIdentifier(size_t n);

} // namespace zks
