// Why a port did not open: error 2 stays as it is, and one log line (OnLog
// and the file) names the device, the system's reason and the fix. CI runs
// as root, which no file permission stops: the permission case is played
// through the serial link's opener seam; a port held by another is real.
#include "driver/ini/cp1250.h"
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/Pty.h"

#include <QFile>
#include <QSerialPort>
#include <QtTest>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace zks;

namespace {

// The log is stored in cp1250, so it is decoded before the Czech text can be searched. An
// unreadable file gives an empty string, which then fails the contains() check.
QString logFileText(const REVUvev &z)
{
    QFile f(z.LogFileName);
    return f.open(QIODevice::ReadOnly) ? cp1250::decode(f.readAll()) : QString();
}

// Fragments of the hints, searched for with contains(), so the words around them may change
// without touching the tests.
const char kPermissionHint[] = "přidej uživatele do skupiny dialout";
const char kUdevHint[] = "pravidlo udev 70-zks-usb.rules";
const char kBusyHint[] = "port drží jiný program";

} // namespace

// init() and cleanup() run around every test and every data row, so each has a fresh engine with
// empty records; the pseudo terminal is shared by all of them.
class TestOpenFailure : public QObject {
    Q_OBJECT

    std::unique_ptr<zkstest::EngineFixture> f;
    Pty pty;

    // Opens `device` with the serial link as the only provider; returns the line logged.
    QString failOpen(const QString &device)
    {
        f->zks->Open(device);
        // Expects exactly one error, {2, 255}, and one log line since the fixture was made, so it
        // fits only the first failed opening in a test. Otherwise the text returned matches no
        // expected line and shows in the failure message what was recorded.
        if (f->errors != QList<QPair<int, int>>{{2, 255}} || f->logs.size() != 1)
            return QStringLiteral("<errors %1, logs: %2>").arg(f->errors.size()).arg(f->logs.join(QLatin1Char('|')));
        return f->logs.first();
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<zkstest::EngineFixture>();
        QVERIFY(f->valid());
        QVERIFY(!pty.slavePath().isEmpty());
        setLinkProviders({serialLinkProvider()});
    }
    void cleanup()
    {
        // The opener is global and the tests' lambdas refer to their own locals, so it must not
        // stay in place after the test. cleanup() runs after a failed test too.
        setPortOpener({});
        f.reset();
    }

    void refusedPortIsExplained_data()
    {
        // The refusal travels as an int and is cast back in the test, which spares registering the
        // enum as a meta type.
        QTest::addColumn<int>("why");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("hints");
        QTest::addColumn<QStringList>("notHints");
        QTest::newRow("permission") << int(PortRefusal::Permission) << "Permission denied"
                                    << QStringList{kPermissionHint, kUdevHint} << QStringList{kBusyHint};
        QTest::newRow("busy") << int(PortRefusal::Busy) << "Device or resource busy" << QStringList{kBusyHint}
                              << QStringList{kPermissionHint};
        // An unknown reason gets neither hint: wrong advice would be worse than none.
        QTest::newRow("other") << int(PortRefusal::Other) << "Input/output error" << QStringList{}
                               << QStringList{kPermissionHint, kBusyHint};
    }
    void refusedPortIsExplained()
    {
        QFETCH(int, why);
        QFETCH(QString, reason);
        QFETCH(QStringList, hints);
        QFETCH(QStringList, notHints);
        QString openedAt;
        // Plays the refusal without touching the port, and notes the location to show that the
        // path reaches the opener unchanged.
        setPortOpener([&](QSerialPort &, const QString &location) {
            openedAt = location;
            return PortOpenResult{false, PortRefusal(why), reason};
        });
        const QString line = failOpen(pty.slavePath());
        QCOMPARE(openedAt, pty.slavePath());
        QVERIFY2(line.startsWith(QStringLiteral("Port %1 nelze otevřít: %2").arg(pty.slavePath(), reason)), qPrintable(line));
        for (const QString &h : hints)
            QVERIFY2(line.contains(h), qPrintable(line));
        for (const QString &h : notHints)
            QVERIFY2(!line.contains(h), qPrintable(line));
        // The same line has to be in three places: the log callback, OpenFailureText and the log
        // file.
        QCOMPARE(f->zks->OpenFailureText, line);
        QVERIFY2(logFileText(*f->zks).contains(line), qPrintable(logFileText(*f->zks)));
        // The error box of the device layer and error 2 are what they were.
        QCOMPARE(f->errorBoxes, QStringList{});
        QVERIFY(!f->zks->Opened);
    }

    void portHeldByAnotherIsBusy()
    {
        // A real conflict without the opener seam: the holder stays open until the function ends.
        // The system's own wording is left out of the compare, and only the hint is checked.
        QSerialPort holder;
        holder.setPortName(pty.slavePath());
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
        const QString line = failOpen(pty.slavePath());
        QVERIFY2(line.startsWith(QStringLiteral("Port %1 nelze otevřít: ").arg(pty.slavePath())), qPrintable(line));
        QVERIFY2(line.contains(kBusyHint), qPrintable(line));
        QVERIFY2(!line.contains(kPermissionHint), qPrintable(line));
    }

    // A path is reported as a port with the system's reason, a serial number as an adapter that no
    // connected port reports.
    void missingDeviceIsNamed_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("line");
        QTest::newRow("path") << "/dev/zks-no-such-port" << "Port /dev/zks-no-such-port nelze otevřít: No such file or directory";
        QTest::newRow("serial") << "ZKS09999"
                                << "Adaptér ZKS09999 nenalezen: žádný připojený port nehlásí toto sériové číslo";
    }
    void missingDeviceIsNamed()
    {
        QFETCH(QString, device);
        QFETCH(QString, line);
        QCOMPARE(failOpen(device), line);
    }

    void lineRateIsSetOnThePort_data()
    {
        QTest::addColumn<int>("rate");   // 0: not set
        QTest::addColumn<int>("onPort");
        QTest::newRow("default") << 0 << 115200;
        QTest::newRow("a UART-kind chip") << 38400 << 38400;
    }
    void lineRateIsSetOnThePort()
    {
        QFETCH(int, rate);
        QFETCH(int, onPort);
        if (rate)
            setSerialBaudRate(rate);
        qint32 seen = 0;
        // The rate is read inside the opener, which proves it is set before the port is opened.
        // The refusal then ends the attempt, so no real port is needed.
        setPortOpener([&](QSerialPort &port, const QString &) {
            seen = port.baudRate();
            return PortOpenResult{false, PortRefusal::Other, "stop here"};
        });
        failOpen(pty.slavePath());
        // The rate is global and cleanup() does not reset it. It is put back before the compare,
        // because a failing QCOMPARE leaves the function at once.
        setSerialBaudRate(DefaultBaudRate);
        QCOMPARE(seen, onPort);
    }

    void successClearsTheReason()
    {
        // A failure first, so that there is a reason to clear; then the real opener takes over and
        // opens the pseudo terminal.
        setPortOpener([](QSerialPort &, const QString &) { return PortOpenResult{false, PortRefusal::Busy, "busy"}; });
        failOpen(pty.slavePath());
        QVERIFY(!f->zks->OpenFailureText.isEmpty());
        setPortOpener({});
        f->zks->Open(pty.slavePath());
        QVERIFY(f->zks->OpenFailureText.isEmpty());
        // The link layer keeps its own copy of the reason, and that has to be cleared as well.
        QVERIFY(lastOpenFailure().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOpenFailure)
#include "tst_openfailure.moc"
