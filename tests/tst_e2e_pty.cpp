// The same flows through the operating system: zks-sim on a pseudo-terminal,
// the component on the real serial link, opened by path.
#include "driver/ZKSusb.h"
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a simulator process and the REVUvev component side by side on one Qt event loop. PtyFixture
// writes the layout, starts the process with it and turns the component's callbacks into strings
// in one events list, while the process's output gathers in a byte buffer. Each test starts the
// tool, waits for its symlink, opens the component on that path and then polls, because answers
// arrive through the event loop. At teardown the fixture drops the component before it stops the
// tool.
const char kLayout[] = R"(
[adapter]
serial = ZKS03077
[module 3]
kind = UNI
[module 20]
kind = UNI out
[module 130]
kind = REG
)";

// Sixteen ports to a module: port(20, 9) is 20 * 16 + 9 = 329. An index above 15 would land in the
// next module's range.
uint16_t port(int module, int index) { return uint16_t(module * 16 + index); }

class PtyFixture {
public:
    PtyFixture()
    {
        oldCwd_ = QDir::currentPath();
        // The working directory belongs to the whole process, so relative paths land in the
        // temporary directory until the destructor restores the old one.
        QDir::setCurrent(dir.path());
        linkPath = dir.filePath(QStringLiteral("zks-adapter"));
        QFile f(dir.filePath(QStringLiteral("layout.ini")));
        if (f.open(QIODevice::WriteOnly))
            f.write(kLayout);
        f.close();
        // The device layer is set up through free functions, not on an object, so it is reset here
        // and again in the destructor to keep one test's providers out of the next.
        zks::resetDeviceLayer();
        zks::setLinkProviders({zks::serialLinkProvider()});
        zks::setErrorBoxHandler([this](const QString &text) { events << QStringLiteral("box ") + text; });
        zks = std::make_unique<REVUvev>(nullptr);
        zks->AfterOpen = [this](REVUvev *) { events << QStringLiteral("AfterOpen"); };
        zks->OnError = [this](REVUvev *, uint16_t code, uint8_t addr) {
            events << QStringLiteral("OnError %1 %2").arg(code).arg(addr);
        };
        // Adds its text on every change seen while the input is up, so it can repeat; look for it
        // with contains, not by count.
        zks->OnChange = [this](REVUvev *) {
            if (zks->GetInputUp(port(3, 4)))
                events << QStringLiteral("3.4 up");
        };
        QObject::connect(&tool, &QProcess::readyReadStandardOutput, [this] { output += tool.readAllStandardOutput(); });
    }
    ~PtyFixture()
    {
        // The component goes first, while the tool still runs and the members its callbacks write
        // to still exist.
        zks.reset();
        if (tool.state() != QProcess::NotRunning) {
            tool.terminate();
            if (!tool.waitForFinished(3000))
                tool.kill();
            tool.waitForFinished(3000);
        }
        zks::resetDeviceLayer();
        // The handler captured this, so it must be replaced before the fixture's memory goes.
        zks::setErrorBoxHandler({});
        QDir::setCurrent(oldCwd_);
    }

    bool startTool()
    {
#ifdef ZKS_SIM_PATH
        tool.start(QStringLiteral(ZKS_SIM_PATH), {QStringLiteral("--layout"), dir.filePath(QStringLiteral("layout.ini")),
                                                  QStringLiteral("--link"), linkPath});
        return tool.waitForStarted(5000);
#else
        return false;
#endif
    }
    void command(const char *line) { tool.write(QByteArray(line) + '\n'); }
    // Searches backwards, so the newest status wins. The address is padded to three places: 20
    // gives "   20 ", 130 gives "  130 ". Empty when no line matches yet.
    QString moduleLine(int addr) const
    {
        const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
        for (int i = lines.size() - 1; i >= 0; --i)
            if (lines[i].startsWith(QStringLiteral("  %1 ").arg(addr, 3)))
                return lines[i];
        return QString();
    }

    // Declared first and so destroyed last, after the process and the component that use files in
    // it.
    QTemporaryDir dir;
    QString linkPath;
    QProcess tool;
    QByteArray output;
    QStringList events;
    std::unique_ptr<REVUvev> zks;

private:
    QString oldCwd_;
};

} // namespace

class TestE2ePty : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void openScanStartOutputsAndUnplug();
    void closingTheToolIsAnUnplug();
    void messageRightBeforeStartGoesOut();
    void fastReopensAreAnswered();
};

void TestE2ePty::initTestCase()
{
#ifndef ZKS_SIM_PATH
    // A skip in initTestCase skips the whole test class, so no test reaches startTool's false
    // branch.
    QSKIP("zks-sim is not built");
#endif
}

void TestE2ePty::openScanStartOutputsAndUnplug()
{
    PtyFixture f;
    QVERIFY(f.startTool());
    // The newline shows that a complete first line has arrived, which the next check reads.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(f.linkPath).isSymLink() && f.output.contains('\n'), 10000);
    QVERIFY(f.output.startsWith("/dev/"));

    f.zks->Open(f.linkPath);
    QTRY_VERIFY_WITH_TIMEOUT(f.zks->Opened, 10000);
    QCOMPARE(f.events, QStringList{"AfterOpen"});
    QCOMPARE(int(f.zks->ModuleCount), 3);
    QCOMPARE(f.zks->GetModuleType(130), uint8_t(0x30));
    QCOMPARE(f.zks->UsbFwVersion, QStringLiteral("0.9.20"));

    f.zks->Start();
    QVERIFY(f.zks->Running);
    f.command("input 3 4 1");
    QTRY_VERIFY_WITH_TIMEOUT(f.events.contains(QStringLiteral("3.4 up")), 10000);
    QVERIFY(f.zks->GetInput(port(3, 4)));

    f.zks->SetOutput(port(20, 5), true);
    f.zks->SetOutput(port(20, 9), true);
    f.zks->SetRegulator(uint8_t(REVUvev::GetRegIndex(130, 2)), 7, 1, 0);
    // Ports 5 and 9 give 0x0020 + 0x0200 = 0220. The comma expression sends a new status request
    // on each poll, then tests the newest line received so far.
    QTRY_VERIFY_WITH_TIMEOUT((f.command("status"), f.moduleLine(20).contains(QLatin1String("out 0220"))), 10000);
    // Regulator index 2 is the third group: speed 7 with direction 1 shows as "7>", the untouched
    // ones as "0<".
    QTRY_VERIFY_WITH_TIMEOUT((f.command("status"), f.moduleLine(130).contains(QLatin1String("0< 0< 7> 0<"))), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.zks->CmdRate > 0, 10000);

    // Unplugged: the terminal goes away, the next tick reports error 4.
    f.command("unplug");
    QTRY_VERIFY_WITH_TIMEOUT(f.events.contains(QStringLiteral("OnError 4 255")), 10000);
    QVERIFY(!f.zks->Running);
    QVERIFY(!f.zks->Opened);
    QVERIFY(f.events.filter(QStringLiteral("box")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(f.linkPath), 5000);

    // Plugged in again: a new terminal behind the same link, and a fresh open works.
    f.command("plug");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(f.linkPath).isSymLink(), 10000);
    // Cleared so that the exact comparison below sees the second open alone.
    f.events.clear();
    f.zks->Open(f.linkPath);
    QTRY_VERIFY_WITH_TIMEOUT(f.zks->Opened, 10000);
    QCOMPARE(f.events, QStringList{"AfterOpen"});
    f.zks->Close();
    QVERIFY(!f.zks->Opened);
}

void TestE2ePty::closingTheToolIsAnUnplug()
{
    PtyFixture f;
    QVERIFY(f.startTool());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(f.linkPath).isSymLink(), 10000);
    f.zks->Open(f.linkPath);
    QTRY_VERIFY_WITH_TIMEOUT(f.zks->Opened, 10000);
    f.zks->Start();
    QVERIFY(f.zks->Running);
    f.tool.terminate();
    QVERIFY(f.tool.waitForFinished(5000));
    // Exit code 0 means the tool handles the terminate request and ends in order.
    QCOMPARE(f.tool.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.events.contains(QStringLiteral("OnError 4 255")), 10000);
    QVERIFY(!f.zks->Running);
    QVERIFY(!QFileInfo::exists(f.linkPath));   // the tool takes its link with it
}

void TestE2ePty::messageRightBeforeStartGoesOut()
{
    PtyFixture f;
    QStringList logs;
    // Drops the first 13 characters of each log line, so the comparisons below start at the
    // message name.
    f.zks->OnLog = [&](REVUvev *, const QString &line) { logs << line.mid(13); };
    QVERIFY(f.startTool());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(f.linkPath).isSymLink() && f.output.contains('\n'), 10000);
    f.zks->Open(f.linkPath);
    QTRY_VERIFY_WITH_TIMEOUT(f.zks->Opened, 10000);
    // Written and at once followed by the start sequence, whose first step
    // purges the transmit side.
    f.zks->XRamWrite(0x1234, 0xAB);
    f.zks->Start();
    QVERIFY(f.zks->Running);
    f.zks->XRamRead(0x1234);
    // The read's answer repeats the address 12 34 and then gives the stored byte; AB there proves
    // that the write got through before the start sequence.
    QTRY_VERIFY_WITH_TIMEOUT(logs.filter(QStringLiteral("_USB_CFGQ ?:  - F0 00 0B 12 34")).size() == 1, 10000);
    QCOMPARE(logs.filter(QStringLiteral("_USB_CFGQ ?:  - F0 00 0B 12 34")).first(),
             QStringLiteral("_USB_CFGQ ?:  - F0 00 0B 12 34 AB 00 0B"));
    QVERIFY2(f.events.filter(QStringLiteral("OnError")).isEmpty(), qPrintable(f.events.join('\n')));
}

void TestE2ePty::fastReopensAreAnswered()
{
    PtyFixture f;
    QVERIFY(f.startTool());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(f.linkPath).isSymLink() && f.output.contains('\n'), 10000);
    // Each close and reopen falls between two of the tool's looks at the terminal.
    for (int i = 0; i < 8; ++i) {
        f.zks->Open(f.linkPath);
        QTRY_VERIFY_WITH_TIMEOUT(f.zks->Opened, 10000);
        f.zks->Close();
        QVERIFY(!f.zks->Opened);
    }
    QVERIFY2(f.events.filter(QStringLiteral("OnError")).isEmpty(), qPrintable(f.events.join('\n')));
}

QTEST_GUILESS_MAIN(TestE2ePty)
#include "tst_e2e_pty.moc"
