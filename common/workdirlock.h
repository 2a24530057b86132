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

    static constexpr const char *FileName = "zks.lock";

private:
    QString dir_;
    QLockFile lock_;
    QString holder_;
};

} // namespace zks
