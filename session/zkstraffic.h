// Several listeners on the component's one traffic tap: the monitor, the
// statistics, a recording and the timeline each add their own.
#pragma once

#include "driver/ZKSusb.h"

#include <functional>
#include <vector>

namespace zks {

class TrafficHub {
public:
    using Listener = std::function<void(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us)>;

    // Takes over component->OnTraffic while it has listeners; without any,
    // the tap stays unassigned and costs the component nothing.
    explicit TrafficHub(REVUvev *component);
    ~TrafficHub();

    TrafficHub(const TrafficHub &) = delete;
    TrafficHub &operator=(const TrafficHub &) = delete;

    // Returns an id for remove(). Listeners may add or remove listeners
    // (themselves included) while being called.
    int add(Listener listener);
    void remove(int id);
    bool empty() const;

private:
    void dispatch(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us);
    void install();

    REVUvev *component_;
    struct Entry {
        int id;
        Listener fn;
    };
    std::vector<Entry> entries_;
    int nextId_ = 1;
    int depth_ = 0;
};

} // namespace zks
