#include "common/workdirlock.h"

#include <QDir>

namespace zks {

WorkDirLock::WorkDirLock(const QString &dir)
    : dir_(QDir::toNativeSeparators(QDir(dir).absolutePath())), lock_(QDir(dir).filePath(QLatin1String(FileName)))
{
    // Held for the whole run, however long: only a dead holder frees it.
    lock_.setStaleLockTime(0);
}

bool WorkDirLock::tryLock()
{
    if (lock_.isLocked() || lock_.tryLock(0))
        return true;
    qint64 pid = 0;
    QString host, app;
    if (lock_.error() == QLockFile::LockFailedError && lock_.getLockInfo(&pid, &host, &app)) {
        holder_ = QStringLiteral("%1 (PID %2 on %3)").arg(app.isEmpty() ? QStringLiteral("a program") : app).arg(pid).arg(host);
    } else if (lock_.error() == QLockFile::LockFailedError) {
        holder_ = QStringLiteral("another program");
    } else {
        holder_ = QStringLiteral("no lock file can be made there");
    }
    return false;
}

QString WorkDirLock::errorText() const
{
    if (lock_.error() == QLockFile::LockFailedError)
        return QStringLiteral("working folder %1 is in use by %2").arg(dir_, holder_);
    return QStringLiteral("working folder %1 cannot be locked: %2").arg(dir_, holder_);
}

} // namespace zks
