/*
 * Shares the component's single OnTraffic callback among several listeners. add() and remove()
 * change the list and let install() set or clear the callback; dispatch() passes each message on
 * in the order the listeners were added. Removal during a dispatch just empties the entry, and
 * depth_ tells when the list may shrink.
 */
#include "session/zkstraffic.h"

#include <algorithm>

namespace zks {

TrafficHub::TrafficHub(REVUvev *component) : component_(component) {}

TrafficHub::~TrafficHub()
{
    // The installed callback captures this, so it must not outlive the hub.
    if (component_)
        component_->OnTraffic = nullptr;
}

int TrafficHub::add(Listener listener)
{
    const int id = nextId_++;
    entries_.push_back({id, std::move(listener)});
    install();
    return id;
}

void TrafficHub::remove(int id)
{
    for (Entry &e : entries_) {
        if (e.id == id)
            e.fn = nullptr; // compacted when no dispatch is running
    }
    // Erasing during a dispatch would shift the entries under its index, so the outermost
    // dispatch() does it instead.
    if (depth_ == 0)
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry &e) { return !e.fn; }),
                       entries_.end());
    install();
}

bool TrafficHub::empty() const
{
    return std::none_of(entries_.begin(), entries_.end(), [](const Entry &e) { return bool(e.fn); });
}

void TrafficHub::install()
{
    if (!component_)
        return;
    if (empty())
        component_->OnTraffic = nullptr;
    else if (!component_->OnTraffic)
        component_->OnTraffic = [this](REVUvev *, TTrafficDir d, const uint8_t *b, uint32_t n, int64_t us) {
            dispatch(d, b, n, us);
        };
}

void TrafficHub::dispatch(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us)
{
    ++depth_;
    // By index: a listener may add another one, which then sees the next message.
    const size_t n = entries_.size();
    for (size_t i = 0; i < n && i < entries_.size(); ++i) {
        if (entries_[i].fn) {
            Listener fn = entries_[i].fn; // survives its own removal
            fn(dir, bytes, count, us);
        }
    }
    // Nested dispatches leave the emptied entries to the outermost one.
    if (--depth_ == 0)
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry &e) { return !e.fn; }),
                       entries_.end());
}

} // namespace zks
