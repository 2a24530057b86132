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
    QString timescale;
    QMap<QString, int> widths;                              // "m3.in3" -> 1
    QMap<QString, QList<QPair<qint64, QString>>> changes;   // full name -> (time, value)
    QList<qint64> times;
    QString error;
};

Vcd readVcd(const QByteArray &text)
{
    Vcd v;
    QMap<QString, QStringList> byId;   // one identifier may name several variables
    QStringList scope;
    const QList<QByteArray> words = text.simplified().split(' ');
    qint64 now = -1;
    bool definitions = true;
    for (int i = 0; i < words.size(); ++i) {
        const QString w = QString::fromUtf8(words[i]);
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
                const QString name = (scope + QStringList{s[3]}).join('.');
                byId[s[2]] << name;
                v.widths[name] = s[1].toInt();
            } else if (w == "$enddefinitions") {
                until("$end");
                definitions = false;
            } else if (w.startsWith('$')) {
                until("$end");
            }
            continue;
        }
        if (w == "$dumpvars" || w == "$end")
            continue;
        if (w.startsWith('#')) {
            const qint64 t = w.mid(1).toLongLong();
            if (t < now) {
                v.error = QStringLiteral("time goes back at %1").arg(w);
                return v;
            }
            now = t;
            v.times << t;
            continue;
        }
        QString id, value;
        if (w.startsWith('b')) {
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
    QByteArray body;   // between the length fields
};

struct Capture {
    quint16 linkType = 0;
    int tsResolution = -1;
    struct Packet {
        quint64 ts = 0;
        QByteArray data;
        QString comment;
        quint32 flags = 0;
    };
    QList<Packet> packets;
    QString error;
};

QMap<int, QByteArray> readOptions(const QByteArray &opts, QList<QByteArray> *comments)
{
    QMap<int, QByteArray> out;
    int at = 0;
    while (at + 4 <= opts.size()) {
        const quint16 code = qFromLittleEndian<quint16>(opts.constData() + at);
        const quint16 len = qFromLittleEndian<quint16>(opts.constData() + at + 2);
        if (code == 0)
            break;
        const QByteArray value = opts.mid(at + 4, len);
        if (code == 1 && comments)
            comments->append(value);
        out[code] = value;
        at += 4 + (len + 3) / 4 * 4;
    }
    return out;
}

Capture readPcapng(const QByteArray &file)
{
    Capture c;
    int at = 0;
    bool first = true;
    while (at < file.size()) {
        if (at + 12 > file.size()) {
            c.error = QStringLiteral("truncated block at %1").arg(at);
            return c;
        }
        const quint32 type = qFromLittleEndian<quint32>(file.constData() + at);
        const quint32 len = qFromLittleEndian<quint32>(file.constData() + at + 4);
        if (len < 12 || len % 4 || at + qint64(len) > file.size()
            || qFromLittleEndian<quint32>(file.constData() + at + len - 4) != len) {
            c.error = QStringLiteral("bad block length at %1").arg(at);
            return c;
        }
        const QByteArray body = file.mid(at + 8, len - 12);
        if (first && (type != 0x0A0D0D0A || qFromLittleEndian<quint32>(body.constData()) != 0x1A2B3C4D)) {
            c.error = QStringLiteral("no section header first");
            return c;
        }
        first = false;
        if (type == 1) {
            c.linkType = qFromLittleEndian<quint16>(body.constData());
            const QMap<int, QByteArray> o = readOptions(body.mid(8), nullptr);
            c.tsResolution = o.contains(9) ? int(uint8_t(o[9].at(0))) : 6;
        } else if (type == 6) {
            Capture::Packet p;
            p.ts = quint64(qFromLittleEndian<quint32>(body.constData() + 4)) << 32 | qFromLittleEndian<quint32>(body.constData() + 8);
            const quint32 caplen = qFromLittleEndian<quint32>(body.constData() + 12);
            p.data = body.mid(20, caplen);
            QList<QByteArray> comments;
            const QMap<int, QByteArray> o = readOptions(body.mid(20 + (caplen + 3) / 4 * 4), &comments);
            p.comment = QString::fromUtf8(comments.value(0));
            if (o.contains(2))
                p.flags = qFromLittleEndian<quint32>(o[2].constData());
            c.packets << p;
        }
        at += int(len);
    }
    return c;
}

QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

} // namespace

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

void TestExport::vcdOfARecording_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");   // "time:value ..." after the dump
    QTest::newRow("input pulse") << "m3.in3" << "30000:x 100000:1 200000:0";
    QTest::newRow("quiet input") << "m3.in2" << "30000:x 100000:0";
    QTest::newRow("output set") << "m3.out3" << "30000:x 210000:1";
    QTest::newRow("drop-out and return") << "m3.failed" << "30000:0 250000:1 300000:0";
    QTest::newRow("potentiometer position") << "m160.pot0" << "30000:x 150000:1111";
    QTest::newRow("potentiometer direction") << "m160.pot0_dir" << "30000:x 150000:1";
    QTest::newRow("overload") << "m130.overload1" << "30000:x 230000:1";
    QTest::newRow("regulator speed") << "m130.reg1" << "30000:x 240000:101";
    QTest::newRow("regulator direction") << "m130.reg1_dir" << "30000:x 240000:1";
    QTest::newRow("command rate") << "bus.cmd_per_s" << "30000:x 310000:10111111";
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
    QVERIFY(buf.data().startsWith("$date\n   2026-12-23T19:40:00"));
    // Lanes by kind: 16 inputs and outputs for the UNI, none for the others.
    QCOMPARE(v.widths.value("m3.in15"), 1);
    QCOMPARE(v.widths.value("m3.out15"), 1);
    QVERIFY(!v.widths.contains("m160.in0") && !v.widths.contains("m130.out0"));
    QCOMPARE(v.widths.value("m160.pot3"), 4);
    QCOMPARE(v.widths.value("m130.overload7"), 1);
    // Time stamps strictly rising, the last one at the end of the session.
    for (int i = 1; i < v.times.size(); ++i)
        QVERIFY(v.times[i] > v.times[i - 1]);
    QCOMPARE(v.times.last(), qint64(400000));
}

void TestExport::vcdIdentifiersAreDistinct()
{
    QSet<QByteArray> seen;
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
    QCOMPARE(c.linkType, quint16(147));
    QCOMPARE(c.tsResolution, 6);
    QCOMPARE(c.packets.size(), int(rec.messages.size()));
    const quint64 opened = quint64(QDateTime::fromString("2026-12-23T19:40:00.123", Qt::ISODateWithMs).toMSecsSinceEpoch()) * 1000;
    for (int i = 0; i < c.packets.size(); ++i) {
        const zks::RecordedMessage &m = rec.messages[size_t(i)];
        const Capture::Packet &p = c.packets[i];
        QCOMPARE(p.ts, opened + quint64(m.us));
        QCOMPARE(hex(p.data), rec.hex(m));
        QCOMPARE(p.flags & 3, m.dir == zks::RecordDir::Host ? 2u : 1u);
        QVERIFY2(!p.comment.isEmpty(), qPrintable(hex(p.data)));
    }
    // The comments carry the decoder's meaning, data read by the module's kind.
    QCOMPARE(c.packets[0].comment, QStringLiteral("host adapter: firmware version request"));
    QCOMPARE(c.packets[8].comment, QStringLiteral("adapter data: module 3: inputs 0008 (on: 3), status 41 00 (ok)"));
    QCOMPARE(c.packets[9].comment, QStringLiteral("adapter data: module 160: positions 0:15+ 1:0- 2:0- 3:0-, status 41 00 (ok)"));
    QCOMPARE(c.packets[11].comment, QStringLiteral("host outputs: module 3: outputs 0008 (on: 3)"));
    QCOMPARE(c.packets[12].comment, QStringLiteral("discarded error: 2 bytes discarded after a bad packet"));
    QCOMPARE(c.packets[15].comment, QStringLiteral("adapter error: module 3: error 141 - Modul nekomunikuje"));
}

void TestExport::writeFailureGivesTheReason()
{
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("no /dev/full here");
    QString error;
    QVERIFY(!zks::writePcapng(full, session(), &error));
    QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
    error.clear();
    QVERIFY(!zks::writeVcd(full, zks::vcdFromRecording(session()), &error));
    QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
}

void TestExport::cliExportsARecordedSession()
{
    QSKIP("zks-cli export follows");
}

void TestExport::readersInDebianTakeTheFiles()
{
    QSKIP("follows");
}

QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
