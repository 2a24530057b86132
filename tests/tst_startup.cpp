// The start-up of zks-test and zks-cli: each program's own command line, then
// the one start-up both share, then what the component opens. The same
// arguments must open the same adapter in both.
#include "app/AppCommandLine.h"
#include "app/AppLanguage.h"
#include "app/Unit1.h"
#include "common/zksstartup.h"
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"
#include "tests/support/AppFixture.h"
#include "tests/support/Pty.h"
#include "tests/support/SignalReady.h"
#include "tests/support/found_diskfull.h"
#include "tools/zks-cli/CliOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <csignal>

namespace {

// A session of an adapter with firmware 0.9.21 and one module: only this
// recording answers so.
QByteArray recordingText(const QString &serial)
{
    return "ZKSREC 1\nprogram 0.12.0.1\ndriver 0.11.0.0\nserial " + serial.toUtf8()
        + "\nspeed 2\ninterval 100\nfb 0\ndata\n"
          "21 > C9 01\n70 > E8\n94801 < F0 00 01 00 09 15 00 0B\n94991 < A1 03 40 1A 41 00 00 0B\n"
          "95100 < B0 01 00 00 00 00 00 0B\n95200 = firmware 0.9.21\n95300 > D8\nend 95400 closed\n";
}

// The shared options as the tool's own parser leaves them; the exit code when it is done.
std::optional<int> parse(const QString &tool, const QStringList &args, zks::cmdline::Shared &shared, QString &cliDevice)
{
    if (tool == QLatin1String("zks-test")) {
        AppOptions o;
        const std::optional<int> done = ParseAppOptions(args, o);
        shared = o.shared;
        return done;
    }
    zkscli::Options o;
    const std::optional<int> done = zkscli::parseOptions(args, o);
    shared = o.shared;
    cliDevice = o.device;
    return done;
}

// What a folder is made to hold before a program starts there.
void prepareFolder(const QString &dir, const QString &what)
{
    QDir().mkpath(dir);
    if (what == QLatin1String("app.ini") || what == QLatin1String("data file")) {
        QFile f(QDir(dir).filePath(what == QLatin1String("app.ini") ? QStringLiteral("app.ini") : QStringLiteral("data")));
        if (f.open(QIODevice::WriteOnly))
            f.write("[Main_app]\n");
    } else if (!what.isEmpty()) {
        QDir(dir).mkpath(what);
    }
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameAdapterInBothPrograms_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");      // @rec: the recording, @layout: a layout file
        QTest::addColumn<QString>("recordedSerial"); // @pty: the path of a port that exists
        QTest::addColumn<int>("exitCode");           // -1: the program goes on
        QTest::addColumn<QString>("opened");         // serial the component opens
        QTest::addColumn<QString>("firmware");       // what answered
        QTest::addColumn<int>("timer");              // the bus timer's interval at a scan interval of 100 ms
        for (const char *tool : {"zks-test", "zks-cli"}) {
            auto row = [&](const char *name) { return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(tool, name))); };
            *row("replay") << tool << QStringList{"--replay", "@rec"} << "ZKS07777" << -1 << "ZKS07777" << "0.9.21" << 100;
            // The line rate is a real port's: the recording is still the adapter.
            *row("replay with baud") << tool << QStringList{"--replay", "@rec", "--baud", "57600"} << "ZKS07777" << -1
                                    << "ZKS07777" << "0.9.21" << 100;
            *row("baud before replay") << tool << QStringList{"--baud=38400", "--replay=@rec"} << "ZKS07777" << -1
                                      << "ZKS07777" << "0.9.21" << 100;
            // A recorded serial naming a port that exists opens the recording, not the port.
            *row("serial names a port") << tool << QStringList{"--replay", "@rec", "--baud", "57600"} << "@pty" << -1
                                       << "@pty" << "0.9.21" << 100;
            *row("replay with device") << tool << QStringList{"--replay", "@rec", "--device", "ZKS07777"} << "ZKS07777"
                                      << 2 << "" << "" << 0;
            *row("device before replay") << tool << QStringList{"--device=/dev/ttyUSB0", "--replay", "@rec"}
                                        << "ZKS07777" << 2 << "" << "" << 0;
            // The host polls as much faster as the replay plays: it answers each poll at the recorded distance.
            *row("replay four times as fast") << tool << QStringList{"--replay", "@rec", "--speed", "4"} << "ZKS07777" << -1
                                             << "ZKS07777" << "0.9.21" << 25;
            *row("replay at half speed") << tool << QStringList{"--speed=0.5", "--replay", "@rec"} << "ZKS07777" << -1
                                        << "ZKS07777" << "0.9.21" << 200;
            // The virtual adapter of a layout is the one opened, under its own serial.
            *row("layout") << tool << QStringList{"--layout", "@layout"} << "" << -1 << "ZKS05555" << "0.9.20" << 100;
            *row("layout and device") << tool << QStringList{"--simulate=@layout", "--device", "ZKS05555", "--baud", "57600"}
                                     << "" << -1 << "ZKS05555" << "0.9.20" << 100;
        }
    }

    void sameAdapterInBothPrograms()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        QFETCH(QString, recordedSerial);
        QFETCH(int, exitCode);
        QFETCH(QString, opened);
        QFETCH(QString, firmware);
        QFETCH(int, timer);

        AppFixture f(QString(), false);
        QVERIFY2(f.valid, qPrintable(f.error));
        Pty pty;
        QVERIFY(pty.ok());
        if (recordedSerial == QLatin1String("@pty"))
            recordedSerial = pty.slavePath();
        if (opened == QLatin1String("@pty"))
            opened = pty.slavePath();
        f.writeFile(QStringLiteral("r.zksrec"), recordingText(recordedSerial));
        f.writeFile(QStringLiteral("l.ini"), "[adapter]\nserial = ZKS05555\n[module 3]\nkind = UNI\n");
        args.replaceInStrings(QStringLiteral("@rec"), f.path(QStringLiteral("r.zksrec")));
        args.replaceInStrings(QStringLiteral("@layout"), f.path(QStringLiteral("l.ini")));

        zks::cmdline::Shared shared;
        QString cliDevice;
        const std::optional<int> done = parse(tool, args, shared, cliDevice);
        QCOMPARE(done.value_or(-1), exitCode);
        if (done)
            return;

        auto startup = std::make_unique<zks::Startup>(tool);
        QVERIFY(startup->prepareAdapter(shared));
        QVERIFY(startup->lockWorkdir());
        if (shared.baud)
            QCOMPARE(zks::serialBaudRate(), *shared.baud);
        zks::setSerialBaudRate(zks::DefaultBaudRate);

        // Each program's component, with the program's own default first.
        std::unique_ptr<REVUvev> cli;
        REVUvev *component = nullptr;
        if (tool == QLatin1String("zks-test")) {
            f.createForm();
            component = f.form->ZKSusb1;
        } else {
            cli = std::make_unique<REVUvev>(nullptr);
            cli->UsbSerial = cliDevice;
            component = cli.get();
        }
        if (f.form)
            AttachForm(*startup, *f.form);   // as zks-test's main does
        else
            startup->attach(component);
        QCOMPARE(component->UsbSerial, opened);
        component->SetScanInterval(100);
        QCOMPARE(component->BusTimer->interval(), timer);
        component->SetScanInterval(200);
        QCOMPARE(component->BusTimer->interval(), 2 * timer);
        QCOMPARE(component->ScanInterval, uint8_t(200));   // logged and recorded as set
        component->SetScanInterval(100);
        // The window says whether it plays a recording.
        if (f.form)
            QCOMPARE(f.form->windowTitle().startsWith(QStringLiteral("Přehrávání: r.zksrec – ")), startup->replaying());
        if (f.form) {
            QVERIFY(f.openDevice());
        } else {
            component->Open(component->UsbSerial);
            QVERIFY(QTest::qWaitFor([&] { return component->Opened && component->ScanDone; }, 10000));
        }
        QCOMPARE(component->UsbFwVersion, firmware);
        QVERIFY(component->ModuleCount >= 1);
        // Nothing reached the port the recording names.
        if (recordedSerial == pty.slavePath()) {
            QVERIFY(pty.receive(1).isEmpty());
        }
        component->Close();
        startup->detach();
        f.form.reset();
        cli.reset();
        startup.reset();
    }

    // Without --workdir zks-test stays in a folder that already is a working
    // folder and otherwise goes to the per-user one; what is given wins.
    void workingFolderChoice_data()
    {
        QTest::addColumn<QString>("holds");      // what the current folder holds
        QTest::addColumn<QString>("given");      // --workdir / --user-workdir: "" none, "other", "user"
        QTest::addColumn<QString>("chosen");     // "current", "other" or "user"
        QTest::newRow("fresh start") << "" << "" << "user";
        QTest::newRow("app.ini") << "app.ini" << "" << "current";
        QTest::newRow("data/") << "data" << "" << "current";
        QTest::newRow("zkslog/") << "zkslog" << "" << "current";
        QTest::newRow("a file named data") << "data file" << "" << "user";
        QTest::newRow("--workdir, fresh") << "" << "other" << "other";
        QTest::newRow("--workdir over a working folder") << "app.ini" << "other" << "other";
        QTest::newRow("--user-workdir over a working folder") << "zkslog" << "user" << "user";
    }
    void workingFolderChoice()
    {
        QFETCH(QString, holds);
        QFETCH(QString, given);
        QFETCH(QString, chosen);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString current = tmp.filePath(QStringLiteral("here"));
        prepareFolder(current, holds);
        const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", tmp.filePath(QStringLiteral("xdg")).toLocal8Bit());
        QStringList args;
        if (given == QLatin1String("other"))
            args << QStringLiteral("--workdir") << tmp.filePath(QStringLiteral("other"));
        else if (given == QLatin1String("user"))
            args << QStringLiteral("--user-workdir");
        AppOptions options;
        QCOMPARE(ParseAppOptions(args, options), std::optional<int>());
        const QString folder = ChooseWorkdir(options.shared.workdir, current);
        if (oldXdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldXdg);
        const QString expected = chosen == QLatin1String("current") ? current
                                 : chosen == QLatin1String("other") ? tmp.filePath(QStringLiteral("other"))
                                                                    : tmp.filePath(QStringLiteral("xdg/zks-usb-test"));
        QCOMPARE(folder, expected);
    }

    // The programs as started from a terminal: zks-test in a fresh folder
    // works in the per-user folder and leaves the current one alone, in a
    // working folder it stays, with --workdir it goes there; zks-cli keeps
    // the current folder (scripts expect it).
    void programsChooseTheirFolder_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("holds");
        QTest::addColumn<bool>("workdirOption");
        QTest::addColumn<QString>("chosen");     // relative to the temporary folder
        QTest::newRow("zks-test, fresh start") << "zks-test" << "" << false << "xdg/zks-usb-test";
        QTest::newRow("zks-test, existing working folder") << "zks-test" << "zkslog" << false << "here";
        QTest::newRow("zks-test, --workdir") << "zks-test" << "" << true << "other";
        QTest::newRow("zks-cli, fresh start") << "zks-cli" << "" << false << "here";
    }
    void programsChooseTheirFolder()
    {
#if !defined(ZKS_TEST_PATH) || !defined(ZKS_CLI_PATH)
        QSKIP("the programs are not built");
#else
        QFETCH(QString, tool);
        QFETCH(QString, holds);
        QFETCH(bool, workdirOption);
        QFETCH(QString, chosen);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString here = tmp.filePath(QStringLiteral("here"));
        prepareFolder(here, holds);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), tmp.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("xdg")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(here);
        QStringList args{QStringLiteral("--simulate")};
        if (workdirOption)
            args << QStringLiteral("--workdir") << tmp.filePath(QStringLiteral("other"));
        const QString folder = tmp.filePath(chosen);
        if (tool == QLatin1String("zks-cli")) {
            p.start(QStringLiteral(ZKS_CLI_PATH), args);
            QVERIFY(p.waitForStarted());
            p.write("open\nwait open\nclose\n");
            p.closeWriteChannel();
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            // The day's log of the opening is there.
            QVERIFY2(QFileInfo(QDir(folder).filePath(QStringLiteral("zkslog"))).isDir(), p.readAllStandardError().constData());
        } else {
            p.start(QStringLiteral(ZKS_TEST_PATH), args);
            QVERIFY(p.waitForStarted());
            // Up once it takes SIGTERM, which ends it storing app.ini.
            QTRY_VERIFY_WITH_TIMEOUT(zkstest::catchesSignal(p.processId(), SIGTERM) || p.state() == QProcess::NotRunning,
                                     60000);
            QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
            QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("zks.lock"))));
            p.terminate();
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
            QVERIFY(QFileInfo(QDir(folder).filePath(QStringLiteral("app.ini"))).isFile());
        }
        // Nothing went anywhere else.
        for (const QString &other : {QStringLiteral("here"), QStringLiteral("xdg/zks-usb-test"), QStringLiteral("other")}) {
            if (other == chosen)
                continue;
            const QDir d(tmp.filePath(other));
            const QStringList left = d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            QVERIFY2(left == (other == QLatin1String("here") && !holds.isEmpty() ? QStringList{holds} : QStringList{}),
                     qPrintable(other + QLatin1String(": ") + left.join(QLatin1Char(' '))));
        }
#endif
    }

    // The page "Info" says which folder the program works in.
    void infoPageNamesTheFolder_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::newRow("cs") << "cs" << "Pracovní složka: %1";
        QTest::newRow("en") << "en" << "Working folder: %1";
    }
    void infoPageNamesTheFolder()
    {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        AppFixture f;
        QVERIFY2(f.valid, qPrintable(f.error));
        f.form->SetLanguage(*AppLanguage::fromCode(lang));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        const QString folder = QDir::toNativeSeparators(f.dir.path());
        const QLabel *label = f.form->lblWorkdir;
        const QString shown = label->text();
        f.form->SetLanguage(AppLanguage::Lang::Czech);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCOMPARE(label->toolTip(), folder);
        // Whole when it fits, shortened in the middle otherwise.
        const QString whole = text.arg(folder);
        if (label->fontMetrics().horizontalAdvance(whole) <= label->width())
            QCOMPARE(shown, whole);
        else
            QVERIFY2(shown.startsWith(text.left(8)) && shown.contains(QChar(0x2026)), qPrintable(shown));
    }

    // While replaying, the title and the status bar say so, and a host message
    // the recording does not expect reaches the status bar and the error list
    // in the GUI's language; the Log page keeps the component's words.
    void replayIsSaidToBeAReplay_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("notice");
        QTest::newRow("cs") << "cs" << "Přehrávání: r.zksrec – " << "Přehrávání: r.zksrec"
                            << "program poslal CC 0A 00 05 07, nahrávka na řádku 15 čeká D8";
        QTest::newRow("en") << "en" << "Replay: r.zksrec – " << "Replay: r.zksrec"
                            << "host sent CC 0A 00 05 07, recording line 15 expects D8";
    }
    void replayIsSaidToBeAReplay()
    {
        QFETCH(QString, lang);
        QFETCH(QString, title);
        QFETCH(QString, panel);
        QFETCH(QString, notice);
        AppFixture f(QString(), false);
        QVERIFY2(f.valid, qPrintable(f.error));
        f.writeFile(QStringLiteral("r.zksrec"), recordingText(QStringLiteral("ZKS07777")));
        AppOptions options;
        QVERIFY(!ParseAppOptions({QStringLiteral("--replay"), f.path(QStringLiteral("r.zksrec"))}, options));
        auto startup = std::make_unique<zks::Startup>(QStringLiteral("zks-test"));
        QVERIFY(startup->prepareAdapter(options.shared));
        AppLanguage::apply(*AppLanguage::fromCode(lang));
        f.createForm();
        AttachForm(*startup, *f.form);
        TForm1 &form = *f.form;
        QVERIFY2(form.windowTitle().startsWith(title), qPrintable(form.windowTitle()));
        QVERIFY(form.ReplayPanel && !form.ReplayPanel->isHidden());
        QCOMPARE(form.ReplayPanel->text(), panel);

        QVERIFY(f.openDevice());
        form.ZKSusb1->XRamWrite(5, 7);   // not what the recording holds next (the close)
        QTRY_VERIFY_WITH_TIMEOUT(form.lvErrMesage1->topLevelItemCount() == 1, 10000);
        const QTreeWidgetItem *row = form.lvErrMesage1->topLevelItem(0);
        QCOMPARE(row->text(0), QString());
        QCOMPARE(row->text(1), panel.section(QLatin1Char(':'), 0, 0) + QStringLiteral(": ") + notice);
        QCOMPARE(form.ReplayPanel->text(), panel + QStringLiteral(" – ") + notice);
        QTRY_VERIFY_WITH_TIMEOUT(form.Memo1->toPlainText().contains(
                                     QLatin1String("replay: host sent CC 0A 00 05 07, recording line 15 expects D8")), 10000);
        // Files carry the program's Czech words in every language.
        QCOMPARE(form.ErrLogRows().value(1).section(QLatin1Char('\t'), 1, 1),
                 QStringLiteral("Přehrávání: program poslal CC 0A 00 05 07, nahrávka na řádku 15 čeká D8"));

        // Another language: the same row, title and panel in its words.
        const bool czech = lang == QLatin1String("cs");
        form.SetLanguage(czech ? AppLanguage::Lang::English : AppLanguage::Lang::Czech);
        const QString otherNotice = czech ? QStringLiteral("host sent CC 0A 00 05 07, recording line 15 expects D8")
                                          : QStringLiteral("program poslal CC 0A 00 05 07, nahrávka na řádku 15 čeká D8");
        const QString otherPrefix = czech ? QStringLiteral("Replay: ") : QStringLiteral("Přehrávání: ");
        QTRY_COMPARE_WITH_TIMEOUT(row->text(1), otherPrefix + otherNotice, 10000);   // at the language change event
        QCOMPARE(form.ReplayPanel->text(), otherPrefix + QStringLiteral("r.zksrec – ") + otherNotice);
        QVERIFY2(form.windowTitle().startsWith(otherPrefix + QStringLiteral("r.zksrec – ")), qPrintable(form.windowTitle()));
        AppLanguage::apply(AppLanguage::Lang::Czech);
        QCoreApplication::processEvents();

        form.ZKSusb1->Close();
        startup->detach();
        f.form.reset();
        startup.reset();
    }

    // The box names the folder and puts the holder's computer in the
    // sentence, or gives the system's reason, in the language of the windows.
    void lockMessage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("text");   // %1 folder, %2 PID, %3 host
        QTest::newRow("cs, held") << "cs" << true
                                  << "Pracovní složku %1 již používá program tst_startup (PID %2) na počítači %3.\nProgram končí.";
        QTest::newRow("en, held") << "en" << true
                                  << "The working folder %1 is already used by the program tst_startup (PID %2) on the "
                                     "computer %3.\nThe program ends.";
        QTest::newRow("cs, full disk") << "cs" << false << "Pracovní složku %1 nelze zamknout: File too large.\nProgram končí.";
        QTest::newRow("en, full disk") << "en" << false
                                       << "The working folder %1 cannot be locked: File too large.\nThe program ends.";
    }
    void lockMessage()
    {
        QFETCH(QString, lang);
        QFETCH(bool, held);
        QFETCH(QString, text);
        AppFixture f(QString(), false);
        QVERIFY2(f.valid, qPrintable(f.error));
        AppLanguage::apply(*AppLanguage::fromCode(lang));
        // What a save killed half-way left: it stays while another program may be saving.
        QVERIFY(QDir().mkpath(f.path(QStringLiteral("data"))));
        const QStringList stale{"app.ini.Q1w2E3", "data/zkscfg.ini.Z9y8X7"};
        for (const QString &name : stale + QStringList{"data/zkscfg.ini"})
            f.writeFile(name, "[a]\nb=1\n");

        auto other = std::make_unique<zks::WorkDirLock>(f.dir.path());
        zks::Startup startup(QStringLiteral("zks-test"));
        if (held) {
            QVERIFY(other->tryLock());
            QVERIFY(!startup.lockWorkdir());
        } else {
            foundtest::DiskFull full(0);
            QVERIFY(full.active());
            QVERIFY(!startup.lockWorkdir());
        }
        const QString message = LockMessage(*startup.lock());
        AppLanguage::apply(AppLanguage::Lang::Czech);
        QCOMPARE(message, text.arg(QDir::toNativeSeparators(f.dir.path()))
                              .arg(QCoreApplication::applicationPid())
                              .arg(QSysInfo::machineHostName()));
        for (const QString &name : stale)
            QVERIFY2(QFileInfo::exists(f.path(name)), qPrintable(name));

        // Once the folder is this program's, they go; the settings stay.
        other.reset();
        QVERIFY(startup.lockWorkdir());
        for (const QString &name : stale)
            QVERIFY2(!QFileInfo::exists(f.path(name)), qPrintable(name));
        QVERIFY(QFileInfo::exists(f.path(QStringLiteral("data/zkscfg.ini"))));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
