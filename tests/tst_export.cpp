// Exports other tools open: a recording as VCD (waveform viewers) and as
// pcapng (Wireshark), read back here by small readers of each format written
// from the formats' descriptions, not from our writers.
#include "driver/zksdecode.h"
#include "driver/zksrecording.h"
#include "exports/zkspcapng.h"
#include "exports/zksvcd.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// A short session: a UNI at 3, a REG at 130 and a POT at 160 found, then
// an input pulse, a potentiometer turned, an output set, a discarded piece,
// an overload, a regulator set, a drop-out and return and a command rate.
const char kSession[] =
    "ZKSREC 1\nprogram 0.12.0.1\ndriver 0.11.0.0\nserial ZKS03001\nopened 2026-12-23T19:40:00.123\n"
    "speed 2\ninterval 100\nfb 0\ndata\n"
    "0 > C9 01\n"
    "1000 > E8\n"
    "20000 < F0 00 01 00 09 14 00 0B\n"
    "30000 < A1 03 40 1A 41 00 00 0B\n"
    "31000 < A1 82 30 20 41 00 00 0B\n"
    "32000 < A1 A0 10 10 41 00 00 0B\n"
    "40000 < B0 03 00 00 00 00 00 0B\n"
    "50000 > F8\n"
    "100000 < 75 03 08 00 41 00 00 0B\n"
    "150000 < 76 A0 0F 00 01 41 00 0B\n"
    "200000 < 75 03 00 00 41 00 00 0B\n"
    "210000 > E5 03 9A 08 00 5B\n"
    "220000 ! 0A 0B\n"
    "230000 < 74 82 02 41 00 00 00 0B\n"
    "240000 > E5 82 92 35 00 B7\n"
    "250000 < C0 03 8D 00 00 00 00 0B\n"
    "300000 < C0 03 8E 00 00 00 00 0B\n"
    "310000 < F0 00 15 00 BF 00 00 0B\n"
    "end 400000 closed\n";

// QVERIFY returns without a value and so cannot be used in a function that returns a Recording. A
// parse error is printed as a warning instead, and the caller's own comparisons then fail.
zks::Recording session()
{
    zks::Recording r;
    QString error;
    if (!zks::Recording::parse(kSession, QStringLiteral("s.zksrec"), r, &error))
        qWarning("fixture does not parse: %s", qPrintable(error));
    return r;
}

// --- a reader of value change dumps --------------------------------------

struct Vcd {
    // The words between $timescale and $end joined without blanks, so "1 us" and "1us" read the
    // same.
    QString timescale;
    QMap<QString, int> widths;                              // "m3.m3_in3" -> 1, a real -> 0
    QMap<QString, QList<QPair<qint64, QString>>> changes;   // full name -> (time, value)
    // Every # stamp in file order, including stamps with no change after them.
    QList<qint64> times;
    // Empty when the whole text was read; otherwise the reason, with the fields holding what was
    // read up to then.
    QString error;
};

// Reads word by word in two phases: declarations up to $enddefinitions, which build the names,
// then time stamps and value changes, which are filed under those names.
Vcd readVcd(const QByteArray &text)
{
    Vcd v;
    QMap<QString, QStringList> byId;   // one identifier may name several variables
    QStringList scope;
    // Line breaks and indentation carry no meaning in the format, so all white space is reduced to
    // single blanks first.
    const QList<QByteArray> words = text.simplified().split(' ');
    // Stays -1 until the first # stamp, which lets a value change without a time be reported as an
    // error.
    qint64 now = -1;
    bool definitions = true;
    for (int i = 0; i < words.size(); ++i) {
        const QString w = QString::fromUtf8(words[i]);
        // Moves the outer loop's index: it collects words up to the end word and leaves i on it,
        // so the loop's own ++i goes past it. If the end word is missing, it runs to the end of
        // the text.
        const auto until = [&](const char *end) {
            QStringList out;
            while (++i < words.size() && words[i] != end)
                out << QString::fromUtf8(words[i]);
            return out;
        };
        if (definitions) {
            if (w == "$timescale") {
                v.timescale = until("$end").join(QString());
            } else if (w == "$scope") {
                const QStringList s = until("$end");
                // "$scope module m3 $end" gives the words module and m3; the second is the name
                // pushed here and taken off again at $upscope.
                scope << s.value(1);
            } else if (w == "$upscope") {
                until("$end");
                scope.removeLast();
            } else if (w == "$var") {
                const QStringList s = until("$end");   // type width id name
                if (s.size() < 4) {
                    v.error = QStringLiteral("short $var");
                    return v;
                }
                // With scope m3 open, "$var wire 1 ! m3_in3 $end" becomes "m3.m3_in3", filed under
                // the identifier "!".
                const QString name = (scope + QStringList{s[3]}).join('.');
                byId[s[2]] << name;
                // Reals get width 0, whatever the file declares, so that tests can tell them from
                // one-bit lanes.
                v.widths[name] = s[0] == "real" ? 0 : s[1].toInt();
            } else if (w == "$enddefinitions") {
                until("$end");
                definitions = false;
            } else if (w.startsWith('$')) {
                // Other declaration sections, such as $date or $comment, are passed over whole, so
                // that their free text is not taken for keywords.
                until("$end");
            }
            continue;
        }
        // The dump's brackets are dropped, and the values between them are read as ordinary
        // changes at the current time.
        if (w == "$dumpvars" || w == "$end")
            continue;
        if (w.startsWith('#')) {
            const qint64 t = w.mid(1).toLongLong();
            // Equal stamps pass here; vcdHeaderAndTimes adds the stricter rule that each must be
            // later than the one before.
            if (t < now) {
                v.error = QStringLiteral("time goes back at %1").arg(w);
                return v;
            }
            now = t;
            v.times << t;
            continue;
        }
        QString id, value;
        // Vectors and reals put the identifier in a word of its own ("r15 !"), while a one-bit
        // change is a single word ("1!"). Hence the extra step of i in this branch.
        if (w.startsWith('b') || w.startsWith('r')) {
            value = w.mid(1);
            id = QString::fromUtf8(words.value(++i));
        } else {
            value = w.left(1);
            id = w.mid(1);
        }
        if (!byId.contains(id) || now < 0) {
            v.error = QStringLiteral("change of unknown variable %1").arg(id);
            return v;
        }
        // Variables that share an identifier share its changes, so each of the names gets a copy.
        for (const QString &name : byId[id])
            v.changes[name].append({now, value});
    }
    if (definitions)
        v.error = QStringLiteral("no $enddefinitions");
    return v;
}

// The times at which a variable took the value, after its first dump.
QList<QPair<qint64, QString>> valuesOf(const Vcd &v, const QString &name) { return v.changes.value(name); }

// --- a reader of pcapng captures ----------------------------------------

struct Block {
    quint32 type = 0;
    // Without the 8 bytes of type and length in front and the repeated length behind.
    QByteArray body;   // between the length fields
};

struct Capture {
    quint16 linkType = 0;
    // Remains -1 when the file has no interface block.
    int tsResolution = -1;
    struct Packet {
        // In units of the interface's time resolution, counted from 1970.
        quint64 ts = 0;
        QByteArray data;
        QString comment;
        quint32 flags = 0;
    };
    QList<Packet> packets;
    QString error;
};

// Walks a list of options, each a 2-byte code, a 2-byte length and a value padded to 4 bytes.
// Comments may repeat, but the map keeps just the last value per code, so they are also gathered
// in order in the list when one is given.
QMap<int, QByteArray> readOptions(const QByteArray &opts, QList<QByteArray> *comments)
{
    QMap<int, QByteArray> out;
    int at = 0;
    while (at + 4 <= opts.size()) {
        const quint16 code = qFromLittleEndian<quint16>(opts.constData() + at);
        const quint16 len = qFromLittleEndian<quint16>(opts.constData() + at + 2);
        // Code 0 marks the end of the options.
        if (code == 0)
            break;
        const QByteArray value = opts.mid(at + 4, len);
        if (code == 1 && comments)
            comments->append(value);
        out[code] = value;
        // The stored length leaves out the padding: a value of 5 bytes takes 8, so with its 4-byte
        // head the next option starts 12 bytes further on.
        at += 4 + (len + 3) / 4 * 4;
    }
    return out;
}

// Steps from block to block by their length fields and stops with an error at the first one that
// does not fit. Block types it does not know are stepped over, as the format intends.
Capture readPcapng(const QByteArray &file)
{
    Capture c;
    int at = 0;
    bool first = true;
    while (at < file.size()) {
        // 12 bytes is the smallest block: type, length and the repeated length, with no body.
        if (at + 12 > file.size()) {
            c.error = QStringLiteral("truncated block at %1").arg(at);
            return c;
        }
        const quint32 type = qFromLittleEndian<quint32>(file.constData() + at);
        const quint32 len = qFromLittleEndian<quint32>(file.constData() + at + 4);
        // The lower bound keeps the body size from going negative and ensures that the loop moves
        // on. The sum is made in 64 bits so that a huge length cannot wrap round and pass. The
        // copy of the length at the block's end must agree.
        if (len < 12 || len % 4 || at + qint64(len) > file.size()
            || qFromLittleEndian<quint32>(file.constData() + at + len - 4) != len) {
            c.error = QStringLiteral("bad block length at %1").arg(at);
            return c;
        }
        const QByteArray body = file.mid(at + 8, len - 12);
        // The byte-order mark is read as little-endian, so a capture written in big-endian order
        // is refused here too.
        if (first && (type != 0x0A0D0D0A || qFromLittleEndian<quint32>(body.constData()) != 0x1A2B3C4D)) {
            c.error = QStringLiteral("no section header first");
            return c;
        }
        first = false;
        if (type == 1) {
            c.linkType = qFromLittleEndian<quint16>(body.constData());
            // The options follow the link type, two reserved bytes and the 4-byte capture limit,
            // thus at offset 8.
            const QMap<int, QByteArray> o = readOptions(body.mid(8), nullptr);
            // Option 9 is the time resolution as a power of ten; when it is absent the format's
            // default is 6, microseconds.
            c.tsResolution = o.contains(9) ? int(uint8_t(o[9].at(0))) : 6;
        } else if (type == 6) {
            Capture::Packet p;
            // The time is stored as two 32-bit halves with the upper one first, after the 4-byte
            // interface number.
            p.ts = quint64(qFromLittleEndian<quint32>(body.constData() + 4)) << 32 | qFromLittleEndian<quint32>(body.constData() + 8);
            const quint32 caplen = qFromLittleEndian<quint32>(body.constData() + 12);
            p.data = body.mid(20, caplen);
            QList<QByteArray> comments;
            // The data starts at 20 and is padded to 4 bytes: a 2-byte message puts the options at
            // 24, an 8-byte one at 28.
            const QMap<int, QByteArray> o = readOptions(body.mid(20 + (caplen + 3) / 4 * 4), &comments);
            p.comment = QString::fromUtf8(comments.value(0));
            // Option 2 holds the packet's flags, whose lowest two bits give the direction: 1
            // inbound, 2 outbound.
            if (o.contains(2))
                p.flags = qFromLittleEndian<quint32>(o[2].constData());
            c.packets << p;
        }
        at += int(len);
    }
    return c;
}

// Upper-case bytes with blanks between, "A1 03 40", the form that the recording's own hex() and
// the trace lines use.
QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

} // namespace

// The first tests work on the fixed session in memory; the last two run zks-cli as a process and
// compare its export with its own trace, or with what outside tools make of it.
class TestExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void vcdOfARecording_data();
    void vcdOfARecording();
    void vcdHeaderAndTimes();
    void vcdIdentifiersAreDistinct();
    void pcapngHoldsEveryMessage();
    void writeFailureGivesTheReason();
    void cliExportsARecordedSession();
    void readersInDebianTakeTheFiles();
};

// The times are those of the messages in kSession. A module's lanes begin when the scan has found
// it, at 30000 for the modules here, and one-bit lanes read x until something reports or sets
// them.
void TestExport::vcdOfARecording_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");   // "time:value ..." after the dump
    // The input message at 100000 carries 08 00, low byte first: 0x0008 is bit 3, hence in3. The
    // one at 200000 clears it.
    QTest::newRow("input pulse") << "m3.m3_in3" << "30000:x 100000:1 200000:0";
    QTest::newRow("quiet input") << "m3.m3_in2" << "30000:x 100000:0";
    QTest::newRow("output set") << "m3.m3_out3" << "30000:x 210000:1";
    // The bytes 8D and 8E in the two messages are 141 and 142, the codes for a module that stops
    // communicating and one that does so again.
    QTest::newRow("drop-out and return") << "m3.m3_failed" << "30000:0 250000:1 300000:0";
    // A real has no unknown state, so this lane has no x and starts with its first value, 0F = 15.
    QTest::newRow("potentiometer position") << "m160.m160_pot0" << "150000:15";
    QTest::newRow("potentiometer direction") << "m160.m160_pot0_dir" << "30000:x 150000:1";
    QTest::newRow("overload") << "m130.m130_overload1" << "30000:x 230000:1";
    QTest::newRow("regulator speed") << "m130.m130_reg1" << "240000:5";
    QTest::newRow("regulator direction") << "m130.m130_reg1_dir" << "30000:x 240000:1";
    // The low byte BF of the rate message is 191.
    QTest::newRow("command rate") << "bus.cmd_per_s" << "310000:191";
}

void TestExport::vcdOfARecording()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    QVERIFY(zks::writeVcd(buf, zks::vcdFromRecording(session())));
    const Vcd v = readVcd(buf.data());
    QVERIFY2(v.error.isEmpty(), qPrintable(v.error));
    // A missing lane would otherwise look like one without changes; on failure the names that do
    // exist are printed.
    QVERIFY2(v.widths.contains(name), qPrintable(QStringList(v.widths.keys()).join(' ')));
    QStringList got;
    for (const auto &[t, value] : valuesOf(v, name))
        got << QStringLiteral("%1:%2").arg(t).arg(value);
    QCOMPARE(got.join(' '), expected);
}

void TestExport::vcdHeaderAndTimes()
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    QVERIFY(zks::writeVcd(buf, zks::vcdFromRecording(session())));
    const Vcd v = readVcd(buf.data());
    QVERIFY2(v.error.isEmpty(), qPrintable(v.error));
    QCOMPARE(v.timescale, QStringLiteral("1us"));
    // Checked in the raw text, because readVcd skips the date section. The milliseconds are left
    // out of the comparison.
    QVERIFY(buf.data().startsWith("$date\n   2026-12-23T19:40:00"));
    // Lanes by kind: 16 inputs and outputs for the UNI, none for the others.
    QCOMPARE(v.widths.value("m3.m3_in15"), 1);
    // value() gives 0 for a name it does not know, so a width of 1 also proves that the lane
    // exists.
    QCOMPARE(v.widths.value("m3.m3_out15"), 1);
    QVERIFY(!v.widths.contains("m160.m160_in0") && !v.widths.contains("m130.m130_out0"));
    // Reals have width 0, the same as the map's default, so -1 is given as the fallback to tell a
    // missing lane from a real one.
    QCOMPARE(v.widths.value("m160.m160_pot3", -1), 0);
    QCOMPARE(v.widths.value("m130.m130_overload7"), 1);
    // Time stamps strictly rising, the last one at the end of the session.
    for (int i = 1; i < v.times.size(); ++i)
        QVERIFY(v.times[i] > v.times[i - 1]);
    // The last message is at 310000; 400000 comes from the session's end line, so viewers show the
    // quiet tail as well.
    QCOMPARE(v.times.last(), qint64(400000));
}

void TestExport::vcdIdentifiersAreDistinct()
{
    QSet<QByteArray> seen;
    // There are 94 printable characters from ! to ~, so 93 and 94 lie on either side of the point
    // where one character no longer suffices. One and two characters together give 94 + 94 * 94 =
    // 94 * 95 = 8930 identifiers, so index 8930 is the first to need a third.
    for (size_t n : {size_t(0), size_t(1), size_t(93), size_t(94), size_t(95), size_t(94 * 95), size_t(94 * 95 + 1), size_t(100000)}) {
        const QByteArray id = zks::vcdIdentifier(n);
        for (char c : id)
            QVERIFY(c >= '!' && c <= '~');
        QVERIFY2(!seen.contains(id), id.constData());
        seen.insert(id);
    }
    // Every identifier of a full bus's lanes is different.
    QSet<QByteArray> all;
    for (size_t n = 0; n < 20000; ++n)
        all.insert(zks::vcdIdentifier(n));
    // A duplicate would leave the set smaller than the number of calls.
    QCOMPARE(all.size(), 20000);
}

void TestExport::pcapngHoldsEveryMessage()
{
    const zks::Recording rec = session();
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    QVERIFY(zks::writePcapng(buf, rec));
    const Capture c = readPcapng(buf.data());
    QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
    // 147 is the first of the link types that libpcap reserves for private use.
    QCOMPARE(c.linkType, quint16(147));
    QCOMPARE(c.tsResolution, 6);
    QCOMPARE(c.packets.size(), int(rec.messages.size()));
    // The session's start has no time zone and is read as local time. Milliseconds times 1000 give
    // microseconds, so the message at 1000 must be stamped exactly one millisecond after the
    // start.
    const quint64 opened = quint64(QDateTime::fromString("2026-12-23T19:40:00.123", Qt::ISODateWithMs).toMSecsSinceEpoch()) * 1000;
    for (int i = 0; i < c.packets.size(); ++i) {
        const zks::RecordedMessage &m = rec.messages[size_t(i)];
        const Capture::Packet &p = c.packets[i];
        QCOMPARE(p.ts, opened + quint64(m.us));
        QCOMPARE(hex(p.data), rec.hex(m));
        // Only the host's messages count as outbound; a discarded piece, marked ! in the
        // recording, is inbound like the adapter's data.
        QCOMPARE(p.flags & 3, m.dir == zks::RecordDir::Host ? 2u : 1u);
        QVERIFY2(!p.comment.isEmpty(), qPrintable(hex(p.data)));
    }
    // The comments carry the decoder's meaning, data read by the module's kind.
    QCOMPARE(c.packets[0].comment, QStringLiteral("host adapter: firmware version request"));
    // Packet n is the n-th message of kSession, counted from 0: number 8 is the input message at
    // 100000.
    QCOMPARE(c.packets[8].comment, QStringLiteral("adapter data: module 3: inputs 0008 (on: 3), status 41 00 (ok)"));
    // The data can be read as potentiometer positions because the scan answer at 32000 has told
    // the decoder the kind of module 160.
    QCOMPARE(c.packets[9].comment, QStringLiteral("adapter data: module 160: positions 0:15+ 1:0- 2:0- 3:0-, status 41 00 (ok)"));
    QCOMPARE(c.packets[11].comment, QStringLiteral("host outputs: module 3: outputs 0008 (on: 3)"));
    QCOMPARE(c.packets[12].comment, QStringLiteral("discarded error: 2 bytes discarded after a bad packet"));
    // The text after the code is the same one that GetErrMsg gives for 141.
    QCOMPARE(c.packets[15].comment, QStringLiteral("adapter error: module 3: error 141 - Modul nekomunikuje"));
}

void TestExport::writeFailureGivesTheReason()
{
    QFile full(QStringLiteral("/dev/full"));
    // /dev/full can be opened but refuses each write for lack of space. Unbuffered, the refusal
    // comes back from the write itself and not from a later flush.
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("no /dev/full here");
    QString error;
    QVERIFY(!zks::writePcapng(full, session(), &error));
    QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
    // Emptied so that the second check cannot pass on the first writer's message.
    error.clear();
    QVERIFY(!zks::writeVcd(full, zks::vcdFromRecording(session()), &error));
    QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
}

namespace {

struct Run {
    int code = -1;
    QStringList out;
    QString err;
};

Run run(const QString &program, const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(120000))
        p.kill();
    // -1 marks a program that crashed or was killed after the two minutes, so it cannot be
    // mistaken for an exit code of its own.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // The newline at the end of the output adds no empty line to the list.
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A session of the built-in virtual adapter recorded and traced by zks-cli.
struct Recorded {
    QTemporaryDir dir;
    Run session;
    // zks-cli writes this file during record(); before that the path names nothing.
    QString recording() const { return dir.filePath("r.zksrec"); }
};

// Runs one scripted session and leaves both views of it in r: the printed trace in r.session and
// the recording on disk. An empty layout selects the built-in bus.
void record(Recorded &r, const QByteArray &layout = QByteArray())
{
    QFile script(r.dir.filePath("s.zks"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Output 3 of module 20 goes on and off with a 300 pause after each step, so that both states
    // reach the bus and show as separate edges.
    script.write("open\nwait open\nstart 57600 50\nwait 2500\noutput 20:3 1\nwait 300\noutput 20:3 0\nwait 300\nstop\nclose\n");
    script.close();
    QString simulate = QStringLiteral("--simulate");
    if (!layout.isEmpty()) {
        QFile f(r.dir.filePath("layout.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(layout);
        // The layout travels as --simulate=file, while the bare option runs the built-in bus.
        simulate += "=" + f.fileName();
    }
    r.session = run(QStringLiteral(ZKS_CLI_PATH),
                    {simulate, "--workdir", r.dir.filePath("w"), "--trace", "--record", r.recording(), script.fileName()},
                    r.dir.path());
    QCOMPARE(r.session.code, 0);
}

// The values a lane took, "1 0 1", unknown left out; with `fromFirst` only
// the changes after the first known value, as edges are counted.
QString transitions(const QList<QPair<qint64, QString>> &values, bool fromFirst = true)
{
    QStringList out;
    QString last;
    for (const auto &[t, v] : values) {
        // Repeated values are no edges: x 0 1 1 0 gives "1 0", or "0 1 0" when the first known
        // value is wanted too.
        if (v == "x" || v == last)
            continue;
        if (!last.isEmpty() || !fromFirst)
            out << v;
        last = v;
    }
    return out.join(' ');
}

// The changes of a lane from a low start, unknown read as low, as sigrok reads it.
QString fromLow(QList<QPair<qint64, QString>> values)
{
    // The list was passed by value, so rewriting x here leaves the caller's dump untouched.
    for (auto &[t, v] : values)
        if (v == "x")
            v = "0";
    // A low value in front makes a first high count as an edge: x 1 0 becomes 0 0 1 0 and gives "1
    // 0". A lane that stays low gives an empty string.
    values.prepend({0, "0"});
    return transitions(values);
}

} // namespace

void TestExport::cliExportsARecordedSession()
{
    Recorded r;
    record(r);
    const QString vcd = r.dir.filePath("r.vcd"), pcap = r.dir.filePath("r.pcapng");
    const Run e = run(QStringLiteral(ZKS_CLI_PATH), {"export", r.recording(), "--vcd", vcd, "--pcapng", pcap}, r.dir.path());
    QCOMPARE(e.code, 0);
    QCOMPARE(e.out, QStringList({"export vcd " + vcd, "export pcapng " + pcap}));

    // Every input edge zks-cli saw on the bus is in the dump, in order, per port.
    QFile vf(vcd);
    QVERIFY(vf.open(QIODevice::ReadOnly));
    const Vcd v = readVcd(vf.readAll());
    QVERIFY2(v.error.isEmpty(), qPrintable(v.error));
    QMap<QString, QStringList> edges;   // "m3.m3_in15" -> "1 0 ..."
    for (const QString &line : r.session.out) {
        const QStringList w = line.split(' ');
        // An edge line has four words and ends in module:input, so "3:15" is filed under
        // m3.m3_in15.
        if (w.size() == 4 && w[0] == "edge") {
            const QStringList port = w[3].split(':');
            edges[QStringLiteral("m%1.m%1_in%2").arg(port[0], port[1])] << (w[1] == "inUp" ? "1" : "0");
        }
    }
    // Without enough ports with edges, the loop below would pass with next to nothing compared.
    QVERIFY(edges.size() >= 3);
    // The component may count a high first report as a rise from its low
    // start; the lane begins at that level instead.
    for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
        QStringList expected = it.value();
        // The lane's first known level, the one value that the default form of transitions leaves
        // out.
        const QString first = transitions(valuesOf(v, it.key()), false).section(' ', 0, 0);
        // Edges 1 0 1 on a lane that starts at 1 are cut to 0 1, which is what transitions returns
        // for it. On a lane that starts at 0 the first rise is a real edge and stays.
        if (expected.value(0) == first)
            expected.removeFirst();
        const QString seen = transitions(valuesOf(v, it.key()));
        QVERIFY2(seen == expected.join(' '), qPrintable(it.key() + ": " + seen + " / " + it.value().join(' ')));
    }
    // Asked for with the first value included: the lane is unknown until the script sets it, so
    // the initial 1 would otherwise be lost.
    QCOMPARE(transitions(valuesOf(v, "m20.m20_out3"), false), QStringLiteral("1 0"));

    // The capture holds every traced message in order, with the trace's meaning.
    QFile pf(pcap);
    QVERIFY(pf.open(QIODevice::ReadOnly));
    const Capture c = readPcapng(pf.readAll());
    QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
    QStringList traced, captured;
    for (const QString &line : r.session.out) {
        if (!line.startsWith("traffic "))
            continue;
        const int bar = line.indexOf(" | ");
        const QStringList head = line.left(bar).split(' ');   // traffic ms dir bytes...
        // Skips the word traffic, the time and the direction, and keeps the bytes with their
        // meaning.
        traced << head.mid(3).join(' ') + " | " + line.mid(bar + 3);
    }
    // A comment starts with direction and kind, as in "host adapter: "; cutting after the first
    // colon leaves the meaning that the trace prints.
    for (const Capture::Packet &p : c.packets)
        captured << hex(p.data) + " | " + p.comment.mid(p.comment.indexOf(": ") + 2);
    // Guards against two empty lists comparing equal.
    QVERIFY(traced.size() > 50);
    QCOMPARE(captured, traced);

    // What cannot be done is said, and nothing half-written stays.
    const Run bad = run(QStringLiteral(ZKS_CLI_PATH), {"export", r.dir.filePath("missing.zksrec"), "--vcd", vcd}, r.dir.path());
    // Code 2 stands for a request that cannot be carried out as given, be it an unreadable
    // recording or no format named; 1 is for output that cannot be written.
    QCOMPARE(bad.code, 2);
    QVERIFY2(bad.err.contains("bad recording"), qPrintable(bad.err));
    const Run nowhere = run(QStringLiteral(ZKS_CLI_PATH), {"export", r.recording(), "--vcd", r.dir.filePath("no/such/dir/x.vcd")}, r.dir.path());
    QCOMPARE(nowhere.code, 1);
    QVERIFY2(nowhere.err.contains("cannot write"), qPrintable(nowhere.err));
    const Run noFormat = run(QStringLiteral(ZKS_CLI_PATH), {"export", r.recording()}, r.dir.path());
    QCOMPARE(noFormat.code, 2);
}

void TestExport::readersInDebianTakeTheFiles()
{
    const QString tshark = QStandardPaths::findExecutable("tshark");
    const QString sigrok = QStandardPaths::findExecutable("sigrok-cli");
    // One tool is enough to go on; each half below runs only if its own tool was found.
    if (tshark.isEmpty() && sigrok.isEmpty())
        QSKIP("neither tshark nor sigrok-cli is installed (scripts/setup.sh installs both)");
    Recorded r;
    record(r);
    const QString vcd = r.dir.filePath("r.vcd"), pcap = r.dir.filePath("r.pcapng");
    QCOMPARE(run(QStringLiteral(ZKS_CLI_PATH), {"export", r.recording(), "--vcd", vcd, "--pcapng", pcap}, r.dir.path()).code, 0);
    zks::Recording rec;
    QString error;
    // The recording is loaded to know how many messages there are and how long each one is.
    QVERIFY2(zks::Recording::load(r.recording(), rec, &error), qPrintable(error));

    if (!tshark.isEmpty()) {
        // Wireshark's reader: one frame per message, its bytes and its comment.
        const Run t = run(tshark, {"-r", pcap, "-T", "fields", "-E", "separator=|", "-e", "frame.len", "-e", "frame.comment"}, r.dir.path());
        QCOMPARE(t.code, 0);
        QCOMPARE(t.out.size(), int(rec.messages.size()));
        for (int i = 0; i < t.out.size(); ++i) {
            const zks::RecordedMessage &m = rec.messages[size_t(i)];
            QVERIFY2(t.out[i].startsWith(QString::number(m.size) + "|"), qPrintable(t.out[i]));
            // Takes everything after the first separator, so a comment that itself contains |
            // stays whole.
            QVERIFY2(!t.out[i].section('|', 1).isEmpty(), qPrintable(t.out[i]));
        }
    }
    if (!sigrok.isEmpty()) {
        // sigrok's VCD reader takes the dump, and its own dump of it shows the
        // same edges (its writer takes at most 94 one-bit channels, so a
        // smaller bus than the built-in one).
        Recorded small;
        record(small, "[module 3]\nkind = UNI\ninput0 = toggle 300\ninput7 = pulse 900 200\n"
                      "[module 20]\nkind = UNI out\n");
        const QString mine = small.dir.filePath("r.vcd"), again = small.dir.filePath("again.vcd");
        QCOMPARE(run(QStringLiteral(ZKS_CLI_PATH), {"export", small.recording(), "--vcd", mine}, small.dir.path()).code, 0);
        const Run s = run(sigrok, {"-I", "vcd", "-i", mine, "-O", "vcd", "-o", again}, small.dir.path());
        QVERIFY2(s.code == 0, qPrintable(s.err));
        QFile a(again), o(mine);
        QVERIFY(a.open(QIODevice::ReadOnly) && o.open(QIODevice::ReadOnly));
        const Vcd theirs = readVcd(a.readAll()), ours = readVcd(o.readAll());
        QVERIFY2(theirs.error.isEmpty(), qPrintable(theirs.error));
        QMap<QString, QString> byName;   // sigrok keeps the names, not the scopes
        for (auto it = theirs.changes.cbegin(); it != theirs.changes.cend(); ++it)
            byName[it.key().section('.', -1)] = fromLow(it.value());
        int compared = 0;
        for (auto it = ours.widths.cbegin(); it != ours.widths.cend(); ++it) {
            // Leaves out the reals, which have width 0, and anything wider than one bit.
            if (it.value() != 1)
                continue;
            const QString name = it.key().section('.', -1);
            // A lane without changes is missing from byName but must still be declared in sigrok's
            // file, under its own scope. Its value is then an empty string, and ours has to be
            // empty as well.
            QVERIFY2(byName.contains(name) || theirs.widths.contains("libsigrok." + name), qPrintable(name));
            QCOMPARE(byName.value(name), fromLow(ours.changes.value(it.key())));
            // Counts just the lanes with at least one edge, as two empty strings also compare
            // equal and prove little.
            compared += byName.value(name).isEmpty() ? 0 : 1;
        }
        QVERIFY(compared >= 3);   // m3_in0, m3_in7, m20_out3 at least
    }
}

QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
