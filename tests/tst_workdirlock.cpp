// The working-folder lock: one holder at a time, the holder named, a lock
// of a dead program taken over, a folder without room for it reported
// with the system's reason.
#include "common/workdirlock.h"
#include "tests/support/found_diskfull.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <memory>

class TestWorkDirLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneHolderAtATime()
    {
        QTemporaryDir dir;
        auto first = std::make_unique<zks::WorkDirLock>(dir.path());
        QVERIFY(first->tryLock());
        QVERIFY(first->tryLock());   // asking again while holding it is fine
        QVERIFY(QFile::exists(QDir(dir.path()).filePath(QLatin1String(zks::WorkDirLock::FileName))));

        zks::WorkDirLock second(dir.path());
        QVERIFY(!second.tryLock());
        const QString holder = second.holder();
        QVERIFY2(holder.startsWith(QLatin1String("tst_workdirlock"))
                     && holder.endsWith(QStringLiteral(" (PID %1 on %2)")
                                            .arg(QCoreApplication::applicationPid())
                                            .arg(QSysInfo::machineHostName())),
                 qPrintable(holder));
        QCOMPARE(second.errorText(), QStringLiteral("working folder %1 is in use by %2")
                                         .arg(QDir::toNativeSeparators(dir.path()), second.holder()));
        // The parts, for a message that puts them in its own words.
        QVERIFY(second.heldByOther());
        QCOMPARE(second.holderProgram(), QStringLiteral("tst_workdirlock"));
        QCOMPARE(second.holderPid(), QCoreApplication::applicationPid());
        QCOMPARE(second.holderHost(), QSysInfo::machineHostName());
        QCOMPARE(second.folder(), QDir::toNativeSeparators(dir.path()));

        first.reset();
        QVERIFY(second.tryLock());
    }

    void lockOfADeadProgramIsTakenOver()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QLatin1String(zks::WorkDirLock::FileName));
        // What a killed program leaves: a lock file naming a process that is gone.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(std::numeric_limits<int>::max() - 7) + "\nzks-test\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        f.close();
        zks::WorkDirLock lock(dir.path());
        QVERIFY(lock.tryLock());
    }

    // No lock file can be made: the folder and the system's reason are told.
    void folderWithoutRoomForTheLock_data()
    {
        QTest::addColumn<QString>("where");   // missing, file, full
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << "missing" << "No such file or directory";
        QTest::newRow("a file, not a folder") << "file" << "Not a directory";
        QTest::newRow("full disk") << "full" << "File too large";
    }
    void folderWithoutRoomForTheLock()
    {
        QFETCH(QString, where);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString folder = dir.path();
        if (where == QLatin1String("missing"))
            folder = dir.filePath(QStringLiteral("not-there"));
        if (where == QLatin1String("file")) {
            folder = dir.filePath(QStringLiteral("a-file"));
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        zks::WorkDirLock lock(folder);
        {
            std::unique_ptr<foundtest::DiskFull> full;
            if (where == QLatin1String("full")) {
                full = std::make_unique<foundtest::DiskFull>(0);
                QVERIFY(full->active());
            }
            QVERIFY(!lock.tryLock());
        }
        QVERIFY(!lock.heldByOther());
        QCOMPARE(lock.reason(), reason);
        QCOMPARE(lock.errorText(), QStringLiteral("working folder %1 cannot be locked: no lock file can be made there: %2")
                                       .arg(QDir::toNativeSeparators(folder), reason));
        // The probe leaves nothing behind.
        if (where == QLatin1String("full"))
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestWorkDirLock)
#include "tst_workdirlock.moc"
