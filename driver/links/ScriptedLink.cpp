/*
 * Simulates an adapter in memory: the provider hands out links that hold just a pointer to a
 * device, which must outlive them. Queued input, recorded writes, counters and pending failures
 * live in the device, so they can still be inspected after a link is closed. Link calls consult
 * failure() before their own state, so a scripted status wins even on a closed link or a detached
 * device, and uses up one of its times.
 */
#include "driver/links/ScriptedLink.h"

#include "driver/zkshex.h"

#include <algorithm>
#include <cstring>

namespace zks {

QString toHex(const QByteArray &bytes) { return hexBytes(bytes); }

QByteArray fromHex(const char *hex) { return QByteArray::fromHex(QByteArray(hex).replace(' ', "")); }

void ScriptedDevice::feedHex(const char *hex) { feed(fromHex(hex)); }

QByteArray ScriptedDevice::written() const
{
    QByteArray all;
    for (const QByteArray &w : writes)
        all += w;
    return all;
}

QStringList ScriptedDevice::writtenHex() const
{
    QStringList out;
    for (const QByteArray &w : writes)
        out << toHex(w);
    return out;
}

// Replaces what was pending for this call, so times = 0 cancels it.
void ScriptedDevice::failNext(Call call, uint32_t status, int times) { failures_[call] = {status, times}; }

uint32_t ScriptedDevice::failure(Call call)
{
    // A positive count runs down to 0 and a negative one stays as it is: with times = 2 two calls
    // fail and the third goes through.
    Failure &f = failures_[call];
    if (f.times == 0)
        return LinkOk;
    if (f.times > 0)
        --f.times;
    return f.status;
}

uint32_t ScriptedLink::close()
{
    // A scripted failure returns before closed_ is set, so the link stays open and close() can be
    // tried again.
    if (const uint32_t st = dev_->failure(ScriptedDevice::Close))
        return st;
    if (closed_)
        return LinkInvalidHandle;
    closed_ = true;
    dev_->isOpen = false;
    return LinkOk;
}

uint32_t ScriptedLink::purgeTx()
{
    if (const uint32_t st = dev_->failure(ScriptedDevice::Purge))
        return st;
    if (closed_ || !dev_->attached)
        return closed_ ? LinkInvalidHandle : LinkIoError;
    ++dev_->purges;
    return LinkOk;
}

uint32_t ScriptedLink::setTimeouts(uint32_t readMs, uint32_t writeMs)
{
    if (const uint32_t st = dev_->failure(ScriptedDevice::Timeouts))
        return st;
    if (closed_ || !dev_->attached)
        return closed_ ? LinkInvalidHandle : LinkIoError;
    dev_->readTimeoutMs = readMs;
    dev_->writeTimeoutMs = writeMs;
    return LinkOk;
}

uint32_t ScriptedLink::queueStatus(uint32_t &bytes)
{
    if (const uint32_t st = dev_->failure(ScriptedDevice::Queue))
        return st;
    if (closed_ || !dev_->attached)
        return closed_ ? LinkInvalidHandle : LinkIoError;
    bytes = uint32_t(dev_->rx.size());
    return LinkOk;
}

uint32_t ScriptedLink::write(const uint8_t *data, uint32_t count, uint32_t &written)
{
    written = 0;
    if (const uint32_t st = dev_->failure(ScriptedDevice::Write))
        return st;
    if (closed_ || !dev_->attached)
        return closed_ ? LinkInvalidHandle : LinkIoError;
    // One entry per call, copied from the caller's buffer, so a test can see how the bytes were
    // split into writes.
    dev_->writes << QByteArray(reinterpret_cast<const char *>(data), int(count));
    written = count;
    return LinkOk;
}

uint32_t ScriptedLink::read(uint8_t *data, uint32_t count, uint32_t &got)
{
    got = 0;
    if (const uint32_t st = dev_->failure(ScriptedDevice::Read))
        return st;
    if (closed_ || !dev_->attached)
        return closed_ ? LinkInvalidHandle : LinkIoError;
    // Never waits, whatever the read timeout: with 6 bytes queued, a request for 10 gets 6 and
    // LinkOk, and an empty queue gives 0 and LinkOk.
    got = std::min<uint32_t>(count, uint32_t(dev_->rx.size()));
    std::memcpy(data, dev_->rx.constData(), got);
    dev_->rx.remove(0, int(got));
    return LinkOk;
}

uint32_t ScriptedProvider::listSerials(QStringList &serials)
{
    for (ScriptedDevice *d : devices) {
        // Asked of detached devices too; serials added before the failing device stay in the list.
        if (const uint32_t st = d->failure(ScriptedDevice::List))
            return st;
        if (d->attached)
            serials << d->serial;
    }
    return LinkOk;
}

uint32_t ScriptedProvider::open(const QString &serial, std::unique_ptr<Link> &link)
{
    for (ScriptedDevice *d : devices) {
        // Skipped devices keep their scripted Open failure for a later attempt.
        if (!d->attached || d->serial != serial)
            continue;
        if (const uint32_t st = d->failure(ScriptedDevice::Open))
            return st;
        d->isOpen = true;
        link = std::make_unique<ScriptedLink>(d);
        return LinkOk;
    }
    return LinkDeviceNotFound;
}

} // namespace zks
