// The recorder: writes every session of one component to a recording
// (format in zksrecording.h) as it happens, listening to the traffic tap.
#pragma once

#include "driver/ZKSusb.h"
#include "driver/zksrecording.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>
#include <functional>

namespace zks {

class TrafficHub;

constexpr qint64 DefaultRecordingCap = RecordingMaxBytes;

// Writes every session of one component, from Open to Close, as it happens.
// The front end calls begin() before Open and end() after Close; lines are
// collected per message and written once the tick is over, so a crash loses
// at most the last tick. A write that fails or the size limit stops the
// recording with one log line; the bus never notices.
class Recorder : public QObject {
    Q_OBJECT

public:
    Recorder(REVUvev *component, TrafficHub *hub, QObject *parent = nullptr);
    ~Recorder() override;

    QString Program;                       // program version for the header
    qint64 MaxBytes = DefaultRecordingCap;

    // Arms recording of the session about to open, into `path`, or when empty
    // into zkslog/YYYY_MM_DD_HHMMSS.zksrec named by the open's time. The file
    // is made by the session's first message: a refused open leaves none.
    void begin(const QString &path = {});
    // Writes what is left and the end line; closes the file.
    void end();
    // Writes the collected lines now (also done once per tick by itself).
    void flush();

    bool recording() const { return armed_; }
    // The file of the current or last session; empty before the first.
    QString fileName() const { return path_; }

    // "2026_12_23_194000.zksrec"
    static QString defaultFileName(const QDateTime &opened);

private:
    void onTraffic(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us);
    void noteChanges(int64_t us);
    void appendNote(int64_t us, const char *key, const QString &value);
    void scheduleFlush();
    bool openFile();
    void stop(const QString &logLine);
    void writeStopLog();
    QByteArray headerText() const;

    REVUvev *component_;
    TrafficHub *hub_;
    int listener_ = 0;

    bool armed_ = false;      // a session is being recorded
    bool stopped_ = false;    // ... but its file is given up (limit or failure)
    bool explicitPath_ = false;
    QString path_;
    QDateTime opened_;
    QFile file_;
    QByteArray pending_;
    qint64 written_ = 0;
    bool flushPosted_ = false;
    QString stopLog_;
    bool lastOutWasClose_ = false;
    int64_t lastUs_ = 0;

    // What the file already says.
    bool fwNoted_ = false;
    QString fw_;
    int speed_ = -1, interval_ = -1, fb_ = -1;
};

} // namespace zks
