// Makes file writes fail for a while, as on a full disk, also for root (who
// ignores folder permissions): files cannot grow beyond a few bytes.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace foundtest {

class DiskFull {
public:
    explicit DiskFull(rlim_t maxFileBytes = 64)
    {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN); // EFBIG instead of the signal
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lim = old_;
        lim.rlim_cur = maxFileBytes;
        active_ = setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
    ~DiskFull()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    DiskFull(const DiskFull &) = delete;
    DiskFull &operator=(const DiskFull &) = delete;
    bool active() const { return active_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool active_ = false;
};

} // namespace foundtest
