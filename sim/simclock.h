// Time sources of the virtual adapter. The adapter reads the clock lazily on
// every link call, so it needs no thread and no event loop of its own.
#pragma once

#include <QElapsedTimer>
#include <cstdint>

namespace zkssim {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t nowUs() const = 0;
};

// Real elapsed time (monotonic).
class RealClock : public Clock {
public:
    RealClock() { timer_.start(); }
    int64_t nowUs() const override { return timer_.nsecsElapsed() / 1000; }

private:
    QElapsedTimer timer_;
};

// Time that moves only when told to (tests).
class ManualClock : public Clock {
public:
    int64_t nowUs() const override { return us_; }
    void advance(int64_t ms) { us_ += ms * 1000; }
    void advanceUs(int64_t us) { us_ += us; }

private:
    int64_t us_ = 0;
};

} // namespace zkssim
