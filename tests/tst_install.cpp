// What a user installs: `cmake --install` into a temporary prefix lays out
// the tools, the desktop entries, the MIME type, the AppStream metadata, the
// icons, the man pages, the package documents and the udev rule; the entries
// and the metadata validate, a recording is known by its MIME type and opens
// the way the desktop starts it. The .deb is checked by
// scripts/check-package.sh (packing takes longer than the suite may).
#include "tests/support/SignalReady.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

struct Run {
    int exitCode = -1;
    QString out, err;
};

Run run(const QString &program, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Every file below dir, as paths relative to it.
QStringList filesBelow(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

const QStringList kLaidOut = {
    "bin/zks-cli",
    "bin/zks-sim",
    "bin/zks-test",
    "lib/udev/rules.d/70-zks-usb.rules",
    "share/applications/zks-test-replay.desktop",
    "share/applications/zks-test.desktop",
    "share/doc/zks-usb-test/changelog.gz",
    "share/doc/zks-usb-test/copyright",
    "share/icons/hicolor/128x128/apps/zks-test.png",
    "share/icons/hicolor/16x16/apps/zks-test.png",
    "share/icons/hicolor/22x22/apps/zks-test.png",
    "share/icons/hicolor/24x24/apps/zks-test.png",
    "share/icons/hicolor/256x256/apps/zks-test.png",
    "share/icons/hicolor/32x32/apps/zks-test.png",
    "share/icons/hicolor/48x48/apps/zks-test.png",
    "share/icons/hicolor/64x64/apps/zks-test.png",
    "share/icons/hicolor/scalable/apps/zks-test.svg",
    "share/man/man1/zks-cli.1.gz",
    "share/man/man1/zks-sim.1.gz",
    "share/man/man1/zks-test.1.gz",
    "share/metainfo/zks-usb-test.metainfo.xml",
    "share/mime/packages/zks-usb-test.xml",
};

// A compressed file's text; empty when it is not gzip.
QString gunzip(const QString &path)
{
    const Run r = run(QStringLiteral("gzip"), {"-dc", path});
    return r.exitCode == 0 ? r.out : QString();
}

// The value of key in a desktop entry's text.
QString desktopValue(const QString &text, const QString &key)
{
    const QRegularExpression re(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                QRegularExpression::MultilineOption);
    return re.match(text).captured(1);
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir prefix;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(prefix.isValid());
        const Run r = run(QStringLiteral(ZKS_CMAKE), {"--install", ZKS_BUILD_DIR, "--prefix", prefix.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    }

    void layout()
    {
        QCOMPARE(filesBelow(prefix.path()), kLaidOut);
        for (const char *tool : {"bin/zks-test", "bin/zks-cli", "bin/zks-sim"})
            QVERIFY2(QFileInfo(prefix.filePath(tool)).isExecutable(), tool);
        // The icon at a size is that size.
        QImage png(prefix.filePath("share/icons/hicolor/48x48/apps/zks-test.png"));
        QCOMPARE(png.size(), QSize(48, 48));
    }

    void desktopEntries_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<bool>("shown");
        // Started from a launcher, the working folder is the per-user one.
        QTest::newRow("menu") << "zks-test.desktop" << "zks-test --user-workdir" << "" << true;
        QTest::newRow("recording") << "zks-test-replay.desktop" << "zks-test --user-workdir --replay %f"
                                   << "application/x-zksrec;" << false;
    }
    void desktopEntries()
    {
        QFETCH(QString, file);
        QFETCH(QString, exec);
        QFETCH(QString, mimeType);
        QFETCH(bool, shown);
        const QString entry = prefix.filePath("share/applications/" + file);
        const QString text = readText(entry);
        QCOMPARE(desktopValue(text, "Exec"), exec);
        QCOMPARE(desktopValue(text, "MimeType"), mimeType);
        QCOMPARE(desktopValue(text, "NoDisplay"), shown ? QString() : QStringLiteral("true"));
        QCOMPARE(desktopValue(text, "Icon"), QStringLiteral("zks-test"));
        // With electronics and development tools in the menu.
        QCOMPARE(desktopValue(text, "Categories"), QStringLiteral("Development;Electronics;"));
        const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validate.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        const Run r = run(validate, {entry});
        QVERIFY2(r.exitCode == 0 && r.out.isEmpty(), qPrintable(r.out + r.err));
    }

    // A .zksrec file is a recording by its name and by its first line, with
    // only this package's MIME file to go by (the MIME database is read at its
    // first use, which is here).
    void recordingMimeType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("recording");
        QTest::newRow("by name") << "any name.zksrec" << QByteArray("not one\n") << true;
        QTest::newRow("by first line") << "session.bak" << QByteArray("ZKSREC 1\nprogram zks-test\ndata\n") << true;
        QTest::newRow("neither") << "notes.bak" << QByteArray("ZKSREC1 is not it\n") << false;
    }
    void recordingMimeType()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, recording);
        static QTemporaryDir home;
        QVERIFY(home.isValid());
        qputenv("XDG_DATA_DIRS", prefix.filePath("share").toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        QFile f(home.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const QString type = QMimeDatabase().mimeTypeForFile(f.fileName()).name();
        QVERIFY2((type == QLatin1String("application/x-zksrec")) == recording, qPrintable(type));
    }

    // The file manager opens a recording with the recording entry's Exec line,
    // %f being the file's path: zks-test takes it, works in the per-user
    // folder and plays it; a file that is no recording ends it with 2.
    void opensRecordingAsTheDesktopDoes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("plays");
        QTest::newRow("recording") << QByteArray("ZKSREC 1\nprogram 0.12.0.1\nserial ZKS03001\ndata\n"
                                                 "0 > C9 01\n2000 < F0 00 01 00 09 14 00 0B\nend 5000 closed\n")
                                   << true;
        QTest::newRow("not a recording") << QByteArray("[adapter]\nserial = X\n") << false;
    }
    void opensRecordingAsTheDesktopDoes()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, plays);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString recording = home.filePath("my session 1.zksrec");
        QFile f(recording);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QStringList args = desktopValue(readText(prefix.filePath("share/applications/zks-test-replay.desktop")), "Exec")
                               .split(' ');
        QCOMPARE(args.takeFirst(), QStringLiteral("zks-test"));
        QCOMPARE(args.count(QStringLiteral("%f")), 1);
        args.replace(args.indexOf(QStringLiteral("%f")), recording);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.start(prefix.filePath("bin/zks-test"), args);
        QVERIFY(p.waitForStarted());
        if (!plays) {
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 2);
            QVERIFY(p.readAllStandardError().contains("bad recording"));
            return;
        }
        // The window is up once it takes SIGTERM (which ends it as a logout
        // does, storing its position in the working folder).
        QTRY_VERIFY_WITH_TIMEOUT(zkstest::catchesSignal(p.processId(), SIGTERM) || p.state() == QProcess::NotRunning, 60000);
        QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
        QVERIFY(QFileInfo::exists(home.filePath("data/zks-usb-test/zks.lock")));
        p.terminate();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QFileInfo::exists(home.filePath("data/zks-usb-test/app.ini")));
        QVERIFY(!QFileInfo::exists(home.filePath("app.ini")));
    }

    void appstreamMetadata()
    {
        const QString metainfo = prefix.filePath("share/metainfo/zks-usb-test.metainfo.xml");
        const QString text = readText(metainfo);
        // It names the menu entry, the recordings' type and a screenshot with its caption.
        QVERIFY(text.contains("<launchable type=\"desktop-id\">zks-test.desktop</launchable>"));
        QVERIFY(text.contains("<mediatype>application/x-zksrec</mediatype>"));
        QVERIFY(text.contains(QRegularExpression("<screenshot type=\"default\">\\s*<caption>[^<]+</caption>")));
        const QString appstreamcli = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
        if (appstreamcli.isEmpty())
            QSKIP("appstreamcli is not installed");
        const Run r = run(appstreamcli, {"validate", "--pedantic", "--no-net", metainfo});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    }

    void manPages_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("zks-test") << "zks-test";
        QTest::newRow("zks-cli") << "zks-cli";
        QTest::newRow("zks-sim") << "zks-sim";
    }
    void manPages()
    {
        QFETCH(QString, tool);
        const QString page = gunzip(prefix.filePath("share/man/man1/" + tool + ".1.gz"));
        // help2man's page: the name line and the options of --help.
        QVERIFY2(page.contains(".TH " + tool.toUpper()), qPrintable(page.left(300)));
        QVERIFY2(page.contains("\\-\\-version"), qPrintable(page.left(300)));
        QVERIFY(!page.contains("Usage: ./"));
        for (const char *section : {"\n.SH FILES\n", "\n.SH AUTHOR\n", "\n.SH \"SEE ALSO\"\n"})
            QVERIFY2(page.contains(QLatin1String(section)), section);
        // Every word of --help with a letter beyond ASCII is on the page as it
        // is, not as "?" (help2man in the C locale).
        const Run help = run(prefix.filePath("bin/" + tool), {"--help"});
        QCOMPARE(help.exitCode, 0);
        const QRegularExpression word(QStringLiteral("\\p{L}*[^\\x{0}-\\x{7f}]\\p{L}*"));
        for (auto it = word.globalMatch(help.out); it.hasNext();) {
            const QString w = it.next().captured();
            QVERIFY2(page.contains(w), qPrintable(w));
        }
        QVERIFY(!page.contains("??"));
    }

    void udevRule()
    {
        QFile f(prefix.filePath("lib/udev/rules.d/70-zks-usb.rules"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString rule;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (!line.startsWith('#') && !line.trimmed().isEmpty())
                rule += QString::fromUtf8(line);
        }
        for (const char *part : {"SUBSYSTEM==\"tty\"", "ATTRS{serial}==\"ZKS*\"", "TAG+=\"uaccess\"",
                                 "SYMLINK+=\"zks-usb-$attr{serial}\"", "ENV{ID_MM_DEVICE_IGNORE}=\"1\"",
                                 "SUBSYSTEM==\"usb-serial\"", "ATTR{latency_timer}=\"1\""})
            QVERIFY2(rule.contains(QLatin1String(part)), part);
        const QString udevadm = QStandardPaths::findExecutable(QStringLiteral("udevadm"));
        if (!udevadm.isEmpty()) {
            const Run r = run(udevadm, {"verify", f.fileName()});
            // Older udevadm has no verify; when it has, the rule must pass.
            if (!r.err.contains("Unknown command"))
                QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        }
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
