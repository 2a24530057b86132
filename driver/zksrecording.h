// Recordings of bus sessions (.zksrec): the format, its reader (used by the
// replay and the tests) and the line writing the recorder uses. Qt Core only.
//
// Format, version 1 (text, UTF-8, one item per line, LF; CR LF is read too):
//
//   ZKSREC 1                      magic and format version
//   # ...                         comment lines, header only
//   program 0.12.0.1              KEY VALUE lines: program, driver, serial,
//   driver 0.11.0.0               firmware, opened (ISO date and time), speed
//   serial ZKS03001               (bus speed code), interval (ms), fb (feedback
//   opened 2026-12-23T19:40:00.123  refresh); unknown keys are skipped
//   speed 2
//   interval 100
//   fb 0
//   data                          end of the header
//   0 > C9 01                     µs since Open, direction, hex bytes:
//   100012 < 01 00 09 14 00 00 00 0B   > host message, < adapter packet,
//   300040 ! 0A 0B                ! adapter bytes the host read and threw away
//   100012 = firmware 0.9.20      a setting learned or changed during the session
//   end 9000000 closed            last line: closed (the host closed the
//                                 adapter), lost (the adapter went away), cap
//                                 (the size limit was reached)
//
// A recording without its end line (a crash) is still read, and so is one whose last
// line was cut off (a full disk): that line is left out. Times never go back.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

namespace zks {

constexpr int RecordingVersion = 1;
// The writer stops before a recording grows beyond this; the reader refuses a larger file unread.
constexpr qint64 RecordingMaxBytes = qint64(256) * 1024 * 1024;

// Which way a recorded message went: the line's direction character.
enum class RecordDir : char { Host = '>', Adapter = '<', Discarded = '!' };

struct RecordingHeader {
    int version = RecordingVersion;
    QString program, driver, serial, firmware;
    QDateTime opened;
    int speedCode = -1, interval = -1, fbRefresh = -1;
};

struct RecordedMessage {
    int64_t us = 0;
    RecordDir dir = RecordDir::Host;
    uint32_t offset = 0;   // into Recording::bytes
    uint32_t size = 0;
    int line = 0;
};

// A setting that changed during the session; it holds from message `before` on.
struct RecordedNote {
    int64_t us = 0;
    size_t before = 0;
    QString key, value;
    int line = 0;
};

class Recording {
public:
    // False and "FILE:LINE: what is wrong" in *error when the file is not a
    // recording this program can play.
    static bool load(const QString &path, Recording &out, QString *error);
    static bool parse(const QByteArray &text, const QString &name, Recording &out, QString *error);

    const uint8_t *data(const RecordedMessage &m) const
    {
        return reinterpret_cast<const uint8_t *>(bytes.constData()) + m.offset;
    }
    QString hex(const RecordedMessage &m) const;

    RecordingHeader header;
    std::vector<RecordedMessage> messages;
    std::vector<RecordedNote> notes;
    QByteArray bytes;
    QString endReason;   // empty: the recording has no end line
    int64_t endUs = 0;
    // "FILE:LINE: ..." when a last line cut off (a full disk) was left out; else empty.
    QString warning;
};

// The writer's pieces, so that the format is written in one place.
QByteArray recordingMagicLine();
void appendRecordedMessage(QByteArray &out, int64_t us, RecordDir dir, const uint8_t *bytes, uint32_t count);
void appendRecordedNote(QByteArray &out, int64_t us, const char *key, const QString &value);
void appendRecordingEnd(QByteArray &out, int64_t us, const char *reason);
// A header or note value on one line, whatever the text holds.
QByteArray recordingValue(const QString &s);

} // namespace zks
