#include "session/zksrecorder.h"

#include "driver/zksprotocol.h"
#include "session/zkstraffic.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace zks {

namespace {

// Room kept below the size limit for the end line.
constexpr qint64 kEndReserve = 64;
// A tick that collects more than this writes at once.
constexpr qsizetype kFlushAt = 256 * 1024;

RecordDir recordDir(TTrafficDir d)
{
    switch (d) {
    case TTrafficDir::Out: return RecordDir::Host;
    case TTrafficDir::In: return RecordDir::Adapter;
    case TTrafficDir::InDiscarded: return RecordDir::Discarded;
    }
    return RecordDir::Adapter;
}

} // namespace

Recorder::Recorder(REVUvev *component, TrafficHub *hub, QObject *parent)
    : QObject(parent), component_(component), hub_(hub)
{
}

Recorder::~Recorder()
{
    end();
}

QString Recorder::defaultFileName(const QDateTime &opened)
{
    return opened.toString(QStringLiteral("yyyy_MM_dd_HHmmss")) + QStringLiteral(".zksrec");
}

void Recorder::begin(const QString &path)
{
    end();
    armed_ = true;
    stopped_ = false;
    explicitPath_ = !path.isEmpty();
    opened_ = component_->Clock();
    path_ = explicitPath_ ? path : QDir(component_->LogDir).filePath(defaultFileName(opened_));
    written_ = 0;
    pending_.clear();
    pending_.reserve(kFlushAt + 64 * 1024);
    lastOutWasClose_ = false;
    lastUs_ = 0;
    fwNoted_ = false;
    fw_.clear();
    speed_ = component_->SpeedCode;
    interval_ = component_->ScanInterval;
    fb_ = component_->FbRefresh;
    if (!listener_)
        listener_ = hub_->add([this](TTrafficDir d, const uint8_t *b, uint32_t n, int64_t us) { onTraffic(d, b, n, us); });
}

void Recorder::end()
{
    if (listener_) {
        hub_->remove(listener_);
        listener_ = 0;
    }
    if (!armed_)
        return;
    if (!stopped_ && (file_.isOpen() || !pending_.isEmpty())) {
        // Stamped now: a lost adapter is noticed a tick after its last packet.
        const int64_t now = std::max(lastUs_, component_->TrafficTimeUs());
        noteChanges(now);
        appendRecordingEnd(pending_, now, lastOutWasClose_ ? "closed" : "lost");
        flush();
    }
    file_.close();
    armed_ = false;
    writeStopLog();
}

QByteArray Recorder::headerText() const
{
    QByteArray h = recordingMagicLine();
    h += "# ZKS bus recording: after \"data\" one message per line: microseconds since Open, "
         "> host message, < adapter packet, ! adapter bytes thrown away, = setting, then hex bytes\n";
    h += "program " + recordingValue(Program) + '\n';
    h += "driver " + recordingValue(component_->DriverVersion) + '\n';
    h += "serial " + recordingValue(component_->UsbSerial) + '\n';
    h += "opened " + opened_.toString(Qt::ISODateWithMs).toLatin1() + '\n';
    h += "speed " + QByteArray::number(speed_) + '\n';
    h += "interval " + QByteArray::number(interval_) + '\n';
    h += "fb " + QByteArray::number(fb_) + '\n';
    h += "data\n";
    return h;
}

void Recorder::onTraffic(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us)
{
    if (!armed_ || stopped_)
        return;
    if (!file_.isOpen() && pending_.isEmpty())
        pending_ = headerText();
    noteChanges(us);
    const qsizetype before = pending_.size();
    appendRecordedMessage(pending_, us, recordDir(dir), bytes, count);
    lastUs_ = us;
    // A session whose last host message is the closing notice was closed, not lost.
    if (dir == TTrafficDir::Out)
        lastOutWasClose_ = count == 1 && bytes[0] == proto::CloseNotice;

    if (written_ + pending_.size() > MaxBytes - kEndReserve) {
        pending_.truncate(before);
        appendRecordingEnd(pending_, us, "cap");
        flush();
        stop(QStringLiteral("record: stopped, %1 reached the size limit of %2 bytes")
                 .arg(QDir::toNativeSeparators(path_))
                 .arg(MaxBytes));
        return;
    }
    if (pending_.size() >= kFlushAt)
        flush();
    else
        scheduleFlush();
}

void Recorder::noteChanges(int64_t us)
{
    if (component_->Opened && (!fwNoted_ || component_->UsbFwVersion != fw_)) {
        fwNoted_ = true;
        fw_ = component_->UsbFwVersion;
        appendNote(us, "firmware", fw_);
    }
    if (component_->SpeedCode != speed_) {
        speed_ = component_->SpeedCode;
        appendNote(us, "speed", QString::number(speed_));
    }
    if (component_->ScanInterval != interval_) {
        interval_ = component_->ScanInterval;
        appendNote(us, "interval", QString::number(interval_));
    }
    if (component_->FbRefresh != fb_) {
        fb_ = component_->FbRefresh;
        appendNote(us, "fb", QString::number(fb_));
    }
}

void Recorder::appendNote(int64_t us, const char *key, const QString &value)
{
    if (!file_.isOpen() && pending_.isEmpty())
        return;   // the header says it
    appendRecordedNote(pending_, us, key, value);
}

void Recorder::scheduleFlush()
{
    if (flushPosted_)
        return;
    flushPosted_ = true;
    // Runs when the tick that collected the lines has returned to the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            flushPosted_ = false;
            flush();
        },
        Qt::QueuedConnection);
}

bool Recorder::openFile()
{
    if (explicitPath_) {
        file_.setFileName(path_);
        return file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    }
    // Two sessions opened within one second keep both files.
    const QString base = path_.left(path_.size() - int(qstrlen(".zksrec")));
    for (int n = 1; n < 100; ++n) {
        const QString candidate = n == 1 ? path_ : QStringLiteral("%1_%2.zksrec").arg(base).arg(n);
        file_.setFileName(candidate);
        if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            path_ = candidate;
            return true;
        }
        if (!QFileInfo::exists(candidate))
            return false;
    }
    return false;
}

void Recorder::flush()
{
    writeStopLog();
    if (!armed_ || stopped_ || pending_.isEmpty())
        return;
    if (!file_.isOpen() && !openFile()) {
        stop(QStringLiteral("record: stopped, cannot create %1: %2")
                 .arg(QDir::toNativeSeparators(path_), file_.errorString()));
        return;
    }
    qint64 done = 0;
    while (done < pending_.size()) {
        // A write cut short (a full disk) says no reason; the next one fails with it.
        const qint64 n = file_.write(pending_.constData() + done, pending_.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done != pending_.size()) {
        const QString reason = file_.errorString();
        // The file ends with the last whole line, so that it can still be played.
        const qsizetype lastEnd = pending_.lastIndexOf('\n', done - 1);
        file_.resize(written_ + (lastEnd < 0 ? 0 : lastEnd + 1));
        stop(QStringLiteral("record: stopped, cannot write %1: %2").arg(QDir::toNativeSeparators(path_), reason));
        return;
    }
    written_ += done;
    pending_.clear();
}

void Recorder::stop(const QString &logLine)
{
    stopped_ = true;
    pending_.clear();
    file_.close();
    // Not from inside the tap: the log line goes out once the tick is over.
    stopLog_ = logLine;
    QMetaObject::invokeMethod(this, [this] { writeStopLog(); }, Qt::QueuedConnection);
}

void Recorder::writeStopLog()
{
    if (stopLog_.isEmpty())
        return;
    // The log may sit on the same failing disk: its own writer copes with that.
    const QString line = std::exchange(stopLog_, QString());
    component_->WriteLog(line);
}

} // namespace zks
