// The developers' own tools behave as their help says: the include checker
// tells why it cannot run instead of crashing, and the load harness ends a
// run at the length it was given, also between two samples.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestDevTools : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void includeStyleWithoutGit_data()
    {
        QTest::addColumn<QString>("where");    // source: the tree itself; copy: the script outside any checkout
        QTest::addColumn<bool>("withGit");
        QTest::addColumn<QString>("message");
        QTest::newRow("no git installed") << "source" << false << "include-style.py: git is not installed";
        QTest::newRow("not a git checkout") << "copy" << true << "include-style.py: git cannot list the sources of ";
    }
    void includeStyleWithoutGit()
    {
        QFETCH(QString, where);
        QFETCH(bool, withGit);
        QFETCH(QString, message);
        // The interpreter itself: a wrapper on PATH (pyenv) would need what the PATH below lacks.
        QString python;
        {
            QProcess ask;
            ask.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import sys; print(sys.executable)")});
            if (ask.waitForFinished(30000) && ask.exitCode() == 0)
                python = QString::fromUtf8(ask.readAllStandardOutput()).trimmed();
        }
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
        if (withGit && git.isEmpty())
            QSKIP("git is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString script = QStringLiteral(ZKS_SOURCE_DIR "/scripts/include-style.py");
        if (where == QLatin1String("copy")) {
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("tree/scripts"))));
            const QString copy = dir.filePath(QStringLiteral("tree/scripts/include-style.py"));
            QVERIFY(QFile::copy(script, copy));
            script = copy;
        }
        // A PATH with git alone, or with nothing at all.
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        if (withGit)
            QVERIFY(QFile::link(git, bin + QStringLiteral("/git")));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), bin);
        env.insert(QStringLiteral("GIT_CEILING_DIRECTORIES"), dir.path());
        p.setProcessEnvironment(env);
        p.start(python, {script, QStringLiteral("--check")});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 2, qPrintable(QStringLiteral("exit %1: %2").arg(p.exitCode()).arg(err)));
        QVERIFY2(err.startsWith(message), qPrintable(err));
        QVERIFY2(!err.contains(QLatin1String("Traceback")), qPrintable(err));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

    // Samples every 60 s, a run of 2 s: the run ends after 2 s, not at the
    // first sample after them.
    void loadHarnessEndsAtItsLength()
    {
#ifndef LOAD_FULLBUS_PATH
        QSKIP("the benchmarks are not built");
#else
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(LOAD_FULLBUS_PATH),
                {QStringLiteral("--layout"), QStringLiteral(ZKS_SOURCE_DIR "/sim/layouts/full.ini"), QStringLiteral("--seconds"),
                 QStringLiteral("2"), QStringLiteral("--every"), QStringLiteral("60"), QStringLiteral("--no-monitor")});
        QVERIFY(p.waitForStarted());
        // Far below the 60 s of the first sample, far above what the run needs.
        QVERIFY2(p.waitForFinished(45000), "still running after 45 s");
        const QString out = QString::fromUtf8(p.readAll());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^whole run: (\\d+) s,"), QRegularExpression::MultilineOption).match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        QVERIFY2(m.captured(1).toInt() >= 2 && m.captured(1).toInt() < 60, qPrintable(out));
        // The end is a sample of its own.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\s+2\\s+\\S+\\s+\\S+\\s+\\d+$"), QRegularExpression::MultilineOption).match(out).hasMatch(),
                 qPrintable(out));
#endif
    }
};

QTEST_GUILESS_MAIN(TestDevTools)
#include "tst_devtools.moc"
