// One program per working folder: each rewrites the settings files from what
// it holds in memory, so a second one would silently undo the first one's
// changes. The lock is a file in the folder; a lock left by a program that
// died is taken over.
#pragma once

#include <QLockFile>
#include <QString>

namespace zks {

class WorkDirLock {
public:
    // The lock file of the folder dir (not taken yet).
    explicit WorkDirLock(const QString &dir);
    // True when this program holds the folder now.
    bool tryLock();
    // Who holds it, after a failed tryLock: "zks-cli (PID 1234 on host)", or
    // why the lock file could not be made.
    QString holder() const { return holder_; }
    // "working folder DIR is in use by ..." for a message.
    QString errorText() const;

    // After a failed tryLock: true when another program holds the folder,
    // false when no lock file could be made there.
    bool heldByOther() const { return heldByOther_; }
    // The holder's parts (heldByOther): program name (empty when it did not
    // say), PID and host name (empty when unknown).
    QString holderProgram() const { return program_; }
    qint64 holderPid() const { return pid_; }
    QString holderHost() const { return host_; }
    // Why no lock file could be made (!heldByOther): the system's reason.
    QString reason() const { return reason_; }
    // The folder, as shown to the user.
    QString folder() const { return dir_; }

    static constexpr const char *FileName = "zks.lock";

private:
    QString systemReason() const;

    QString dir_;
    QLockFile lock_;
    QString holder_;
    bool heldByOther_ = false;
    QString program_;
    qint64 pid_ = 0;
    QString host_;
    QString reason_;
};

} // namespace zks
