// A file nobody may read, also for root (as CI runs): mode 000, and while an
// Unreadable lives the process gives up its right to pass over file modes.
#pragma once

#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace testsupport {

class Unreadable {
public:
    explicit Unreadable(const QString &path) : path_(path)
    {
        ok_ = QFile::setPermissions(path_, QFileDevice::Permissions());
#ifdef Q_OS_LINUX
        if (::geteuid() == 0 && ok_) {
            header_.version = _LINUX_CAPABILITY_VERSION_3;
            ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
            __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
            for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
                lowered[cap / 32].effective &= ~(1u << (cap % 32));
            lowered_ = ok_ && ::syscall(SYS_capset, &header_, lowered) == 0;
            ok_ = lowered_;
        }
#endif
        if (ok_) {
            QFile f(path_);
            ok_ = !f.open(QIODevice::ReadOnly);   // it really cannot be read
        }
    }
    ~Unreadable()
    {
#ifdef Q_OS_LINUX
        if (lowered_)
            ::syscall(SYS_capset, &header_, saved_);
#endif
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    Unreadable(const Unreadable &) = delete;
    Unreadable &operator=(const Unreadable &) = delete;
    bool ok() const { return ok_; }

private:
    QString path_;
    bool ok_ = false;
    bool lowered_ = false;
#ifdef Q_OS_LINUX
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
#endif
};

} // namespace testsupport
