// The recording format and the recorder: what a session file holds, how it is
// written (per tick, capped, on a failing disk) and which files are refused.
#include "tests/support/SimFixture.h"

#include "session/zksrecorder.h"
#include "session/zkstraffic.h"
#include "tests/support/found_diskfull.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace simtest;

namespace {

const char kHeader[] = "ZKSREC 1\nprogram 1.2.3.4\nserial ZKS03001\ndata\n";

// Gives an empty array when the file cannot be opened, the same as for an empty file; callers
// therefore check the size or contents as well.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A recorder on the fixture's component, stamped by the adapter's clock.
struct Recorded {
    // The hub is declared before the recorder that points to it, so it is built first and
    // destroyed last. The counting lambda holds this, so a Recorded must stay where it was built,
    // and the fixture must outlive it.
    explicit Recorded(E2eFixture &f) : hub(f.zks.get()), rec(f.zks.get(), &hub)
    {
        zkssim::ManualClock &clock = f.adapter().useManualClock();
        f.zks->MonoClockUs = [&clock] { return clock.nowUs(); };
        rec.Program = QStringLiteral("9.8.7.6");
        hub.add([this](TTrafficDir, const uint8_t *, uint32_t, int64_t) { ++messages; });
    }
    zks::TrafficHub hub;
    zks::Recorder rec;
    int messages = 0;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot named like another plus _data supplies its
// rows. A new test has to be declared here to run at all.
class TestRecording : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseGood();
    void parseRefused_data();
    void parseRefused();
    void cutLastLineIsLeftOut_data();
    void cutLastLineIsLeftOut();
    void impossibleFileIsRefusedUnread_data();
    void impossibleFileIsRefusedUnread();
    void sessionFile();
    void writtenPerTick();
    void sizeCapStopsWithOneLine();
    void failingDiskStopsWithOneLine_data();
    void failingDiskStopsWithOneLine();
    void diskFullCutsBackToTheLastWholeLine();
};

void TestRecording::parseGood()
{
    // The added lines bring the header to eight. They cover a comment, an unknown key, which is
    // skipped, and the optional fields; the messages below add a CRLF line end, two lines with the
    // same time, and a lower-case hex digit.
    const QByteArray text = QByteArray(kHeader).replace("data\n", "# a comment\nfuture-key whatever\nopened 2026-12-23T19:40:00.123\ninterval 50\ndata\n")
        + "0 > C9 01\r\n"
          "100012 < 01 00 09 14 00 00 00 0B\n"
          "100012 = firmware 0.9.20\n"
          "300040 ! 0a 0B\n"
          "end 900000 closed\n";
    zks::Recording r;
    QString error;
    QVERIFY2(zks::Recording::parse(text, QStringLiteral("a.zksrec"), r, &error), qPrintable(error));
    QCOMPARE(r.header.program, QStringLiteral("1.2.3.4"));
    QCOMPARE(r.header.serial, QStringLiteral("ZKS03001"));
    QCOMPARE(r.header.interval, 50);
    QCOMPARE(r.header.opened, QDateTime(QDate(2026, 12, 23), QTime(19, 40, 0, 123)));
    QCOMPARE(int(r.messages.size()), 3);
    QCOMPARE(r.hex(r.messages[0]), QStringLiteral("C9 01"));
    QCOMPARE(r.messages[1].dir, zks::RecordDir::Adapter);
    QCOMPARE(r.messages[1].us, int64_t(100012));
    QCOMPARE(r.hex(r.messages[2]), QStringLiteral("0A 0B"));
    QCOMPARE(r.messages[2].dir, zks::RecordDir::Discarded);
    // Line numbers count every line of the file, notes included: eight header lines, two messages,
    // the note on 11, then this message on 12.
    QCOMPARE(r.messages[2].line, 12);
    QCOMPARE(int(r.notes.size()), 1);
    QCOMPARE(r.notes[0].value, QStringLiteral("0.9.20"));
    // A note keeps its place as the number of messages ahead of it. The firmware line follows two
    // messages, so it stands before messages[2].
    QCOMPARE(int(r.notes[0].before), 2);
    QCOMPARE(r.endReason, QStringLiteral("closed"));

    // Without its end line (a crash) it is still a recording.
    QVERIFY(zks::Recording::parse(QByteArray(kHeader) + "0 > C9 01\n", QStringLiteral("b"), r, &error));
    // r still held "closed" from the first parse, so this also shows that parse() clears what an
    // earlier recording left.
    QVERIFY(r.endReason.isEmpty());

    // The longest serial number and a long device path are what they are.
    for (const QByteArray &serial : {QByteArray(49, 'Z'), "/dev/serial/by-id/" + QByteArray(4095 - 18, 'x'),
                                     "rfc2217://" + QByteArray(60, 'h') + ".example.org:20001"}) {
        // The first two sit exactly on their limits: 49 characters for a serial number, and 18 +
        // 4077 = 4095 for a path. One more character in either is refused in parseRefused_data().
        QVERIFY2(zks::Recording::parse("ZKSREC 1\nserial " + serial + "\ndata\n", QStringLiteral("c"), r, &error), qPrintable(error));
        QCOMPARE(r.header.serial, QString::fromLatin1(serial));
    }
}

void TestRecording::parseRefused_data()
{
    // Each message starts with the name given to parse(), here "r", and the line number counted
    // from 1. The texts are compared in full, so a change of wording in the parser has to be made
    // here too.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    const QByteArray h = kHeader;   // four lines
    QTest::newRow("empty") << QByteArray() << "r:1: empty file, not a ZKS recording";
    QTest::newRow("other file") << QByteArray("[adapter]\nserial = X\n") << "r:1: not a ZKS recording (it must begin with \"ZKSREC 1\")";
    QTest::newRow("future version") << QByteArray("ZKSREC 2\ndata\n") << "r:1: format version 2 is newer than this program reads (1)";
    QTest::newRow("bad version") << QByteArray("ZKSREC one\n") << "r:1: bad format version \"one\"";
    QTest::newRow("header cut") << QByteArray("ZKSREC 1\nserial ZKS03001\n") << "r:3: truncated: the header has no \"data\" line";
    QTest::newRow("header line cut") << QByteArray("ZKSREC 1\nserial ZKS0") << "r:2: truncated: the last line has no line end";
    // The last line has no line end, but it is not excused as a cut one: after an end line any
    // text is an error.
    QTest::newRow("cut after the end") << h + "0 > C9 01\nend 10 closed\n20 > E" << "r:7: text after the end line";
    QTest::newRow("bad time") << h + "0 > C9 01\nx1 > E8\n" << "r:6: bad time \"x1\"";
    // Times may repeat but not decrease; parseGood() has two lines at 100012.
    QTest::newRow("time back") << h + "500 > C9 01\n499 > E8\n" << "r:6: time goes back (499 after 500)";
    QTest::newRow("direction") << h + "0 ? C9 01\n" << "r:5: bad direction \"?\" (>, <, ! or =)";
    QTest::newRow("no bytes") << h + "0 >\n" << "r:5: no direction and bytes after the time";
    // Columns count from 1 at the start of the line, time and direction included: in "0 > C9 0G"
    // the bad byte begins at 8.
    QTest::newRow("garbled byte") << h + "0 > C9 0G\n" << "r:5: bad byte \"0G\" at column 8";
    QTest::newRow("odd digits") << h + "0 > C9 011\n" << "r:5: bad bytes \"C9 011\"";
    QTest::newRow("bad header value") << QByteArray("ZKSREC 1\ninterval fast\ndata\n") << "r:2: bad interval \"fast\"";
    // A serial the driver could never open is refused where it stands.
    QTest::newRow("absurd serial") << "ZKSREC 1\nprogram 0.12\nserial " + QByteArray(100000, 'Z') + "\ndata\n"
                                   << "r:3: serial \"" + QString(40, QLatin1Char('Z')) + "...\" is 100000 characters long: "
                                      "a serial number has at most 49, a device path or network address at most 4095";
    QTest::newRow("serial beyond its buffer") << "ZKSREC 1\nserial " + QByteArray(50, 'A') + "\ndata\n"
                                              << "r:2: serial \"" + QString(40, QLatin1Char('A')) + "...\" is 50 characters long: "
                                                 "a serial number has at most 49, a device path or network address at most 4095";
    QTest::newRow("path beyond any path") << "ZKSREC 1\nserial /" + QByteArray(4095, 'd') + "\ndata\n"
                                          << "r:2: serial \"/" + QString(39, QLatin1Char('d')) + "...\" is 4096 characters long: "
                                             "a serial number has at most 49, a device path or network address at most 4095";
    // The reason is checked against known words; "closed" and "cap" are two that the recorder
    // writes.
    QTest::newRow("end reason") << h + "0 > C9 01\nend 10 gone\n" << "r:6: bad end line \"end 10 gone\"";
    QTest::newRow("after end") << h + "0 > C9 01\nend 10 closed\n20 > E8\n" << "r:7: text after the end line";
}

void TestRecording::parseRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    zks::Recording r;
    QString got;
    QVERIFY(!zks::Recording::parse(text, QStringLiteral("r"), r, &got));
    QCOMPARE(got, error);
    // Some rows have a good message before the bad line. It must not be handed out: a refused text
    // leaves no messages.
    QVERIFY(r.messages.empty());
}

void TestRecording::cutLastLineIsLeftOut_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("messages");
    QTest::newRow("in the bytes") << QByteArray("100 < 01 00 0") << 1;
    QTest::newRow("in the time") << QByteArray("10") << 1;
    // Without its line end nobody can tell whether more bytes were to follow, so even a line that
    // would parse is dropped.
    QTest::newRow("a whole message without its line end") << QByteArray("100 > E8") << 1;
    // A cut end line counts as none: the recording loads and endReason stays empty.
    QTest::newRow("end line") << QByteArray("end 900 clo") << 1;
}

// A recording cut by a full disk: its last line, without a line end, is left
// out and said; every whole line before it is played.
void TestRecording::cutLastLineIsLeftOut()
{
    QFETCH(QByteArray, tail);
    QFETCH(int, messages);
    QTemporaryDir keep;
    const QString path = keep.filePath(QStringLiteral("cut.zksrec"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(kHeader) + "0 > C9 01\n" + tail);
    file.close();
    // Four header lines and one message come first, so the cut line is number 6. load() names the
    // file with native separators.
    const QString warning = QDir::toNativeSeparators(path)
        + QStringLiteral(":6: the last line has no line end (the recording was cut off); left out");
    zks::Recording r;
    QString error;
    QVERIFY2(zks::Recording::load(path, r, &error), qPrintable(error));
    QCOMPARE(int(r.messages.size()), messages);
    QCOMPARE(r.hex(r.messages.back()), QStringLiteral("C9 01"));
    QVERIFY(r.endReason.isEmpty());
    QCOMPARE(r.warning, warning);
    // The same from a text in memory.
    QVERIFY2(zks::Recording::parse(QByteArray(kHeader) + "0 > C9 01\n" + tail, QDir::toNativeSeparators(path), r, &error),
             qPrintable(error));
    QCOMPARE(int(r.messages.size()), messages);
    QCOMPARE(r.warning, warning);
    // A whole file says nothing.
    QVERIFY(zks::Recording::parse(QByteArray(kHeader) + "0 > C9 01\n", QStringLiteral("w"), r, &error));
    // r carried the warning of the cut text until here; a good parse has to clear it.
    QVERIFY(r.warning.isEmpty());
}

void TestRecording::impossibleFileIsRefusedUnread_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("longLine");
    QTest::addColumn<QString>("error");
    // The limit is 256 MiB, and one byte more is refused. This error has no line number because it
    // concerns the size of the file, not a line in it.
    QTest::newRow("beyond the writer's cap") << zks::RecordingMaxBytes + 1 << 0
                                            << ": 268435457 bytes, more than a recording can hold (268435456 bytes)";
    // The row also grows the file to 4 MiB, well below the size cap, so it is the line length that
    // stops it. The long line follows the four header lines and is number 5.
    QTest::newRow("line beyond 1 MiB") << qint64(4 << 20) << (1 << 20) + 100 << ":5: line longer than 1 MiB";
    QTest::newRow("line of 1 MiB") << qint64(0) << (1 << 20) - 16 << "";
}

// What the writer can never have written is refused before it is read (a
// file of zeros as big as a disk would take that much memory).
void TestRecording::impossibleFileIsRefusedUnread()
{
    QFETCH(qint64, size);
    QFETCH(int, longLine);
    QFETCH(QString, error);
    QTemporaryDir keep;
    const QString path = keep.filePath(QStringLiteral("big.zksrec"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kHeader);
    int lineBytes = 0;
    if (longLine) {
        QByteArray line = "0 > C9";
        // Starts with the one byte C9 and adds three characters per byte while the line stays
        // shorter than longLine. For 1048560 it ends at 1048557 characters, which hold 349518
        // bytes; lineBytes keeps that number for the check below.
        for (lineBytes = 1; line.size() + 3 < longLine; ++lineBytes)
            line += " 00";
        file.write(line + "\n");
    }
    if (size)
        QVERIFY(file.resize(size));   // the rest reads as zeros
    file.close();
    zks::Recording r;
    QString got;
    const bool loaded = zks::Recording::load(path, r, &got);
    // A row without an error text is the one that must load, with the whole long line as a single
    // message.
    if (error.isEmpty()) {
        QVERIFY2(loaded, qPrintable(got));
        QCOMPARE(int(r.messages.size()), 1);
        QCOMPARE(int(r.messages[0].size), lineBytes);
        return;
    }
    QVERIFY(!loaded);
    QCOMPARE(got, QDir::toNativeSeparators(path) + error);
    QVERIFY(r.messages.empty());
}

void TestRecording::sessionFile()
{
    E2eFixture f;
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    // A fixed clock makes the file name predictable, and it is also what gives the second session
    // below the same second.
    f.zks->Clock = [] { return QDateTime(QDate(2026, 12, 23), QTime(19, 40, 5, 250)); };
    Recorded r(f);

    // A refused open leaves no file behind.
    r.rec.begin();
    f.zks->Open(QStringLiteral("NOSUCH"));
    r.rec.end();
    QVERIFY(QDir(f.zks->LogDir).entryList({QStringLiteral("*.zksrec")}).isEmpty());

    r.rec.begin();
    QVERIFY(f.openAndStart());
    f.tick(10);
    f.zks->Stop();
    f.zks->Close();
    r.rec.end();
    const QString path = QDir(f.zks->LogDir).filePath(QStringLiteral("2026_12_23_194005.zksrec"));
    QCOMPARE(r.rec.fileName(), path);

    zks::Recording rec;
    QString error;
    QVERIFY2(zks::Recording::load(path, rec, &error), qPrintable(error));
    QCOMPARE(rec.header.program, QStringLiteral("9.8.7.6"));
    QCOMPARE(rec.header.driver, REVUvev::GetDriverVersion());
    QCOMPARE(rec.header.serial, QStringLiteral("ZKS03001"));
    QCOMPARE(rec.header.opened, f.zks->Clock());
    QCOMPARE(rec.header.speedCode, 2);
    QCOMPARE(rec.header.interval, 100);
    // The counter hangs on the same hub as the recorder, so equal numbers mean that no message was
    // lost or written twice.
    QCOMPARE(int(rec.messages.size()), r.messages);
    // C9 01 is sent while opening and D8 while closing, so these two show that the recording spans
    // the whole session.
    QCOMPARE(rec.hex(rec.messages.front()), QStringLiteral("C9 01"));
    QCOMPARE(rec.hex(rec.messages.back()), QStringLiteral("D8"));
    QCOMPARE(rec.endReason, QStringLiteral("closed"));
    // The firmware is known once the scan is over; it is noted there.
    QCOMPARE(rec.notes.front().key, QStringLiteral("firmware"));
    QCOMPARE(rec.notes.front().value, QStringLiteral("0.9.20"));

    // A second session within the same second keeps the first file.
    r.rec.begin();
    QVERIFY(f.open());
    f.zks->Close();
    r.rec.end();
    // The clock has not moved, so the plain name is taken and the recorder adds _2 instead of
    // overwriting.
    QCOMPARE(r.rec.fileName(), QDir(f.zks->LogDir).filePath(QStringLiteral("2026_12_23_194005_2.zksrec")));
    QVERIFY(zks::Recording::load(path, rec, &error));
}

void TestRecording::writtenPerTick()
{
    E2eFixture f;
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    Recorded r(f);
    const QString path = f.dir.filePath(QStringLiteral("live.zksrec"));
    r.rec.begin(path);
    QVERIFY(f.openAndStart());
    for (int i = 0; i < 10; ++i) {
        f.tick();
        QCoreApplication::processEvents();   // the tick is over
        // What a crash would leave: every message so far, readable.
        zks::Recording rec;
        QString error;
        // Loaded while the recorder still has the file open, without end(). Each tick must
        // therefore leave whole lines on the disk, not in a buffer.
        QVERIFY2(zks::Recording::load(path, rec, &error), qPrintable(error));
        QCOMPARE(int(rec.messages.size()), r.messages);
    }
}

void TestRecording::sizeCapStopsWithOneLine()
{
    E2eFixture f;
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    Recorded r(f);
    const QString path = f.dir.filePath(QStringLiteral("cap.zksrec"));
    // Set before begin(), and small enough to be reached within the 30 ticks below.
    r.rec.MaxBytes = 1500;
    r.rec.begin(path);
    QVERIFY(f.openAndStart());
    for (int i = 0; i < 30; ++i) {
        f.tick();
        QCoreApplication::processEvents();
    }
    QVERIFY(f.zks->Running);
    QVERIFY(f.errors.isEmpty());
    QCOMPARE(f.logs.filter(QStringLiteral("record: ")),
             QStringList{QStringLiteral("record: stopped, %1 reached the size limit of 1500 bytes").arg(QDir::toNativeSeparators(path))});
    const QByteArray bytes = readAll(path);
    // The end line has to fit under the cap too, so the recorder must stop early enough to leave
    // room for it. The lower bound catches one that gives up too soon.
    QVERIFY(bytes.size() <= 1500 && bytes.size() > 1300);
    zks::Recording rec;
    QString error;
    QVERIFY2(zks::Recording::parse(bytes, path, rec, &error), qPrintable(error));
    QCOMPARE(rec.endReason, QStringLiteral("cap"));
    f.zks->Stop();
    f.zks->Close();
    r.rec.end();
    QCOMPARE(f.logs.filter(QStringLiteral("record: ")).size(), 1);
    // Closing the session must not touch a recording that has already stopped: no second log line,
    // and no "closed" after the "cap" end line.
    QCOMPARE(readAll(path), bytes);
}

void TestRecording::failingDiskStopsWithOneLine_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("line");
    // On Linux /dev/full can be opened, but writes to it fail for lack of space. Just the start of
    // the line is compared, because the system's reason follows.
    QTest::newRow("full disk") << "/dev/full" << "record: stopped, cannot write /dev/full: ";
    QTest::newRow("removed folder") << "" << "record: stopped, cannot create ";
}

void TestRecording::failingDiskStopsWithOneLine()
{
    QFETCH(QString, where);
    QFETCH(QString, line);
    // Systems without this device skip the row; the removed folder needs nothing special and runs
    // everywhere.
    if (!where.isEmpty() && !QFile::exists(where))
        QSKIP("no /dev/full here");
    E2eFixture f;
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    Recorded r(f);
    if (where.isEmpty())
        QVERIFY(QDir(f.zks->LogDir).removeRecursively());   // zkslog gone after start-up
    r.rec.begin(where);
    QVERIFY(f.openAndStart());
    for (int i = 0; i < 10; ++i) {
        f.tick();
        QCoreApplication::processEvents();
    }
    // The bus goes on as if nothing happened.
    QVERIFY(f.zks->Running);
    QVERIFY(f.errors.isEmpty());
    QVERIFY(f.changes > 0);
    f.zks->Stop();
    f.zks->Close();
    r.rec.end();
    const QStringList lines = f.logs.filter(QStringLiteral("record: "));
    // Ten ticks and the close all pass after the failure, yet it is logged once: the recorder
    // gives up and does not try again on each tick.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(line), qPrintable(lines[0]));
}

// A write cut short by a full disk: the file ends with the last whole line
// and plays; the log gives the system's reason.
void TestRecording::diskFullCutsBackToTheLastWholeLine()
{
    E2eFixture f;
    QVERIFY2(f.valid(), qPrintable(f.setupError));
    Recorded r(f);
    const QString path = f.dir.filePath(QStringLiteral("full.zksrec"));
    r.rec.begin(path);
    QVERIFY(f.openAndStart());
    f.tick(3);
    // Lets the pending write happen, so that the size measured next is what is really in the file.
    QCoreApplication::processEvents();
    const qint64 before = QFileInfo(path).size();
    QVERIFY(before > 100);
    {
        // The disk fills up in the middle of a line of the next write.
        foundtest::DiskFull full(rlim_t(before + 45));
        if (!full.active())
            QSKIP("cannot limit file sizes here");
        for (int i = 0; i < 10; ++i) {
            f.tick();
            QCoreApplication::processEvents();
        }
    }
    QVERIFY(f.zks->Running);
    const QStringList lines = f.logs.filter(QStringLiteral("record: "));
    // The limit works on the file size, so the system's reason is EFBIG here and not the one for a
    // full disk.
    QCOMPARE(lines, QStringList{QStringLiteral("record: stopped, cannot write %1: %2")
                                    .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(EFBIG)))});
    const QByteArray bytes = readAll(path);
    // The file grew, so the whole lines of the failed write were kept; just the broken one was cut
    // off.
    QVERIFY(bytes.size() > before && bytes.size() <= before + 45);
    QVERIFY(bytes.endsWith('\n'));
    zks::Recording rec;
    QString error;
    QVERIFY2(zks::Recording::load(path, rec, &error), qPrintable(error));
    QVERIFY(rec.warning.isEmpty());
    // Unlike at the size cap, no end line is written, so the file looks like one left by a crash,
    // but without a warning about a cut line.
    QVERIFY(rec.endReason.isEmpty());
    // The hub kept counting after the recorder stopped, so the file must hold fewer messages than
    // passed.
    QVERIFY(int(rec.messages.size()) < r.messages);
    f.zks->Stop();
    f.zks->Close();
    r.rec.end();
    QCOMPARE(readAll(path), bytes);
}

// The guiless main creates a QCoreApplication, which the processEvents() calls above need. The moc
// file has to be included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRecording)
#include "tst_recording.moc"
