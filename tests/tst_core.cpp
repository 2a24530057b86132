// The component's creation and destruction: defaults, the data and log
// folders, and what Destroy sends to an open or running adapter.
#include "driver/ZKSusb.h"
#include "driver/usbdevice.h"
#include "tests/support/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <memory>

using namespace zks;

// Checks what constructing and destroying a REVUvev leaves behind: field values, folders,
// exceptions, bytes written to the fixture's device, and log lines. A fresh EngineFixture
// surrounds each test function and each data row, and the test then builds the component itself.
// Paths come from cwd(), while some checks use bare relative names, so the two must mean the same
// folder. The destruction test sets the state flags by hand, resets the component and then reads
// the device and the captured callbacks.
class TestCore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void defaultsOfANewComponent();
    void creationMakesBothFolders();
    void existingFoldersAreKept();
    void folderThatCannotBeCreated_data();
    void folderThatCannotBeCreated();
    void readOnlyWorkingFolder();
    void destroy_data();
    void destroy();

private:
    QString cwd() const { return f_->path(); }
    std::unique_ptr<zkstest::EngineFixture> f_;
};

void TestCore::init()
{
    // The fixture is asked for no component of its own, because construction is the step under
    // test and some tests must prepare the folder before it happens.
    f_ = std::make_unique<zkstest::EngineFixture>(zkstest::EngineFixture::Component::None);
    QVERIFY(f_->valid());
}

void TestCore::cleanup()
{
    // Creation and destruction report through events, never through boxes.
    QCOMPARE(f_->errorBoxes, QStringList());
    f_.reset();
}

void TestCore::defaultsOfANewComponent()
{
    REVUvev z;
    QVERIFY(!z.Opened);
    QVERIFY(!z.Running);
    QVERIFY(!z.Scanning);
    QVERIFY(!z.ScanDone);
    QCOMPARE(z.ModuleCount, uint8_t(0));
    QCOMPARE(z.SpeedCode, uint8_t(2));
    // GetSpeed must agree with the code checked above it: code 2 stands for 38400 bit/s.
    QCOMPARE(z.GetSpeed(), 38400u);
    QCOMPARE(z.ScanInterval, uint8_t(100));
    QCOMPARE(z.TicksPerSecond, int16_t(10));
    QCOMPARE(z.FbRefresh, uint8_t(0));
    QCOMPARE(z.DriverVersion, QStringLiteral("0.11.0.0"));
    QCOMPARE(REVUvev::GetDriverVersion(), QStringLiteral("0.11.0.0"));
    QCOMPARE(z.UsbSerial, QStringLiteral("ZKS03001"));
    QVERIFY(z.LogWriting);
    QVERIFY(!z.LogDataInWriting);
    QVERIFY(!z.LogDataOutWriting);
    QVERIFY(z.LogFileName.isEmpty());
    QVERIFY(z.UsbFwVersion.isEmpty());
    QCOMPARE(z.CmdRate, uint16_t(0));
    QVERIFY(!z.CmdRateNew);
    QVERIFY(z.BusTimer);
    // The component being the timer's QObject parent means the timer is deleted with it; destroy()
    // checks that outcome.
    QCOMPARE(z.BusTimer->parent(), &z);
    QVERIFY(!z.BusTimer->isActive());
    QCOMPARE(z.BusTimer->interval(), 100);
    QCOMPARE(z.AppDir, cwd());
    QCOMPARE(z.DataDir, QDir(cwd()).filePath(QStringLiteral("data")));
    QCOMPARE(z.LogDir, QDir(cwd()).filePath(QStringLiteral("zkslog")));
    // Creation neither opens the adapter nor writes a log line.
    QVERIFY(!f_->device.isOpen);
    QVERIFY(QDir(z.LogDir).isEmpty());
}

void TestCore::creationMakesBothFolders()
{
    // Confirms the starting point is empty, so the folders found below can only come from the
    // constructor.
    QVERIFY(!QFileInfo::exists(QStringLiteral("data")));
    REVUvev z;
    QVERIFY(QFileInfo(QDir(cwd()).filePath(QStringLiteral("data"))).isDir());
    QVERIFY(QFileInfo(QDir(cwd()).filePath(QStringLiteral("zkslog"))).isDir());
    QVERIFY(QFileInfo::exists(z.ConfigFileName()));
}

void TestCore::existingFoldersAreKept()
{
    QVERIFY(QDir().mkdir(QStringLiteral("zkslog")));
    QFile old(QStringLiteral("zkslog/2007_03_21.log"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old\r\n");
    old.close();
    REVUvev z;
    // An exact list checks two things at once: the old log survived, and creation added no log
    // file beside it.
    QCOMPARE(QDir(z.LogDir).entryList(QDir::Files), QStringList{QStringLiteral("2007_03_21.log")});
}

void TestCore::folderThatCannotBeCreated_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("dataMade");
    // The two rows pin the order of creation: data comes first, so blocking it leaves no data
    // folder, while blocking zkslog leaves data already made.
    QTest::newRow("a file named data") << "data" << "data" << false;
    QTest::newRow("a file named zkslog") << "zkslog" << "zkslog" << true;
}

void TestCore::folderThatCannotBeCreated()
{
    QFETCH(QString, blocker);
    QFETCH(QString, failing);
    QFETCH(bool, dataMade);
    // A plain file that already holds the name makes creating a folder of that name fail, without
    // any change of permissions.
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QString message;
    try {
        REVUvev z;
        QFAIL("creation did not fail");
    } catch (const EZksError &e) {
        // The text is copied out because the exception object ends with the handler, and the
        // checks follow it.
        message = e.Message();
    }
    QCOMPARE(message, QStringLiteral("Cannot create ") + QDir::toNativeSeparators(QDir(cwd()).filePath(failing)));
    QCOMPARE(QFileInfo(QStringLiteral("data")).isDir(), dataMade);
    // Nothing after the failing step ran: no configuration file.
    QVERIFY(!QFileInfo::exists(QStringLiteral("data/zkscfg.ini")));
    // Holds for both rows: either creation stopped before reaching zkslog, or zkslog is still the
    // blocking file.
    QVERIFY(!QFileInfo(QStringLiteral("zkslog")).isDir());
}

void TestCore::readOnlyWorkingFolder()
{
    // Read and execute without write lets the folder be entered and listed, but nothing new can be
    // created in it.
    QFile::setPermissions(cwd(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The guard also runs when QSKIP, QFAIL or a failed check returns early, so the folder never
    // stays read-only after this test.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(cwd(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    if (QDir().mkdir(QStringLiteral("probe")))
        QSKIP("running with rights that ignore folder permissions (root)");
    QString message;
    try {
        REVUvev z;
        QFAIL("creation did not fail");
    } catch (const EZksError &e) {
        message = e.Message();
    }
    QCOMPARE(message, QStringLiteral("Cannot create ") + QDir::toNativeSeparators(QDir(cwd()).filePath(QStringLiteral("data"))));
}

void TestCore::destroy_data()
{
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("dataOutLog");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("logTexts");
    QTest::addColumn<bool>("closed");
    QTest::newRow("running: F0, then closed") << true << true << false << QStringList{"F0"} << QStringList() << true;
    QTest::newRow("running, traffic logged") << true << true << true << QStringList{"F0"}
                                             << QStringList{"Data out: F0"} << true;
    // Logging is on here and in the next row, so an empty log shows that nothing was sent, not
    // that logging was off.
    QTest::newRow("open: closed, nothing sent") << true << false << true << QStringList() << QStringList() << true;
    QTest::newRow("closed: nothing at all") << false << false << true << QStringList() << QStringList() << false;
}

void TestCore::destroy()
{
    QFETCH(bool, opened);
    QFETCH(bool, running);
    QFETCH(bool, dataOutLog);
    QFETCH(QStringList, writes);
    QFETCH(QStringList, logTexts);
    QFETCH(bool, closed);

    auto z = std::make_unique<REVUvev>();
    // Opens the device directly, not through the component, in every row. In the last row Opened
    // is then false while the device is open, which shows that destruction goes by the flag.
    QCOMPARE(Open_USB_Device_By_Serial_Number(QStringLiteral("ZKS03001")), 0u);
    z->Opened = opened;
    z->Running = running;
    z->LogDataOutWriting = dataOutLog;
    // The callbacks hold references to these lists, which are declared after z and would die
    // before it; the explicit reset below ends the component while they still exist.
    QStringList events, logs;
    z->BeforeClose = [&](REVUvev *) { events << QStringLiteral("BeforeClose"); };
    z->AfterClose = [&](REVUvev *) { events << QStringLiteral("AfterClose"); };
    z->OnError = [&](REVUvev *, uint16_t code, uint8_t) { events << QStringLiteral("OnError %1").arg(code); };
    // Drops the 13 characters ahead of the message, so the expected texts need no varying prefix.
    z->OnLog = [&](REVUvev *, const QString &line) { logs << line.mid(13); };
    // QPointer turns null when its object is deleted, so it can be tested safely after the
    // component is gone.
    QPointer<QTimer> timer = z->BusTimer;
    z.reset();

    QCOMPARE(f_->device.writtenHex(), writes);
    QCOMPARE(logs, logTexts);
    QCOMPARE(f_->device.isOpen, !closed);
    // BeforeClose and AfterClose stay silent even in the rows where destruction closes the device.
    QVERIFY(events.isEmpty());
    QVERIFY(timer.isNull());
}

QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
