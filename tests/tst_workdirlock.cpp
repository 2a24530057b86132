// The working-folder lock: one holder at a time, the holder named, a lock
// of a dead program taken over, a folder without room for it reported.
#include "common/workdirlock.h"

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

    void folderWithoutRoomForTheLock()
    {
        zks::WorkDirLock lock(QStringLiteral("/nonexistent-folder-of-the-test"));
        QVERIFY(!lock.tryLock());
        QVERIFY2(lock.errorText().contains(QLatin1String("cannot be locked")), qPrintable(lock.errorText()));
    }
};

QTEST_GUILESS_MAIN(TestWorkDirLock)
#include "tst_workdirlock.moc"
