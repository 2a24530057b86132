// What a user installs: `cmake --install` into a temporary prefix lays out
// the tools, the desktop entry, the icons, the man pages and the udev rule,
// and the desktop entry validates. The .deb is checked by
// scripts/check-package.sh (packing takes longer than the suite may).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out, err;
};

Run run(const QString &program, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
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
    "share/applications/zks-test.desktop",
    "share/icons/hicolor/128x128/apps/zks-test.png",
    "share/icons/hicolor/16x16/apps/zks-test.png",
    "share/icons/hicolor/22x22/apps/zks-test.png",
    "share/icons/hicolor/24x24/apps/zks-test.png",
    "share/icons/hicolor/256x256/apps/zks-test.png",
    "share/icons/hicolor/32x32/apps/zks-test.png",
    "share/icons/hicolor/48x48/apps/zks-test.png",
    "share/icons/hicolor/64x64/apps/zks-test.png",
    "share/icons/hicolor/scalable/apps/zks-test.svg",
    "share/man/man1/zks-cli.1",
    "share/man/man1/zks-sim.1",
    "share/man/man1/zks-test.1",
};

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

    void desktopEntry()
    {
        const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validate.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        const QString entry = prefix.filePath("share/applications/zks-test.desktop");
        const Run r = run(validate, {entry});
        QVERIFY2(r.exitCode == 0 && r.out.isEmpty(), qPrintable(r.out + r.err));
        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Started from a launcher, the working folder is the per-user one.
        QVERIFY(text.contains("\nExec=zks-test --user-workdir\n"));
        QVERIFY(text.contains("\nIcon=zks-test\n"));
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
        QFile f(prefix.filePath("share/man/man1/" + tool + ".1"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(f.readAll());
        // help2man's page: the name line and the options of --help.
        QVERIFY2(page.contains(".TH " + tool.toUpper()), qPrintable(page.left(300)));
        QVERIFY2(page.contains("\\-\\-version"), qPrintable(page.left(300)));
        QVERIFY(!page.contains("Usage: ./"));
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
                                 "SYMLINK+=\"zks-usb-$attr{serial}\"", "ENV{ID_MM_DEVICE_IGNORE}=\"1\""})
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
