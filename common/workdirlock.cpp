#include "common/workdirlock.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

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
    heldByOther_ = lock_.error() == QLockFile::LockFailedError;
    program_.clear();
    host_.clear();
    pid_ = 0;
    reason_.clear();
    if (heldByOther_ && lock_.getLockInfo(&pid_, &host_, &program_)) {
        holder_ = QStringLiteral("%1 (PID %2 on %3)")
                      .arg(program_.isEmpty() ? QStringLiteral("a program") : program_)
                      .arg(pid_)
                      .arg(host_);
    } else if (heldByOther_) {
        holder_ = QStringLiteral("another program");
    } else {
        reason_ = systemReason();
        holder_ = QStringLiteral("no lock file can be made there: ") + reason_;
    }
    return false;
}

// QLockFile does not keep the system's error: a file made and written the
// same way beside it meets the same one (a missing or read-only folder, a
// full disk).
QString WorkDirLock::systemReason() const
{
    const QString dir = QDir::fromNativeSeparators(dir_);
    if (!QFileInfo(dir).isDir())
        return QFileInfo::exists(dir) ? QStringLiteral("Not a directory") : QStringLiteral("No such file or directory");
    QTemporaryFile probe(QDir(dir).filePath(QLatin1String(FileName) + QLatin1String(".XXXXXX")));
    if (!probe.open())
        return probe.errorString();
    // As much as the lock file holds: PID, program, host and more.
    const QByteArray line(256, 'x');
    if (probe.write(line) != line.size() || !probe.flush())
        return probe.errorString();
    return QStringLiteral("the lock file could not be written");
}

QString WorkDirLock::errorText() const
{
    if (heldByOther_)
        return QStringLiteral("working folder %1 is in use by %2").arg(dir_, holder_);
    return QStringLiteral("working folder %1 cannot be locked: %2").arg(dir_, holder_);
}

} // namespace zks
