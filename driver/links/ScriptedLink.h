// A link for tests: the test queues the bytes "the adapter sends", reads back
// every write, and can make any call fail with a chosen status.
#pragma once

#include "driver/zkslink.h"

#include <QByteArray>
#include <QList>
#include <QMap>

namespace zks {

class ScriptedDevice {
public:
    enum Call { Close, Purge, Timeouts, Queue, Write, Read, List, Open, CallCount };

    QString serial = QStringLiteral("ZKS03001");
    bool attached = true;   // false: listed nowhere, open fails with 2
    bool isOpen = false;

    QByteArray rx;              // bytes waiting for the host
    QList<QByteArray> writes;   // every write, in order
    int purges = 0;
    uint32_t readTimeoutMs = 0, writeTimeoutMs = 0;
    TrText lostReason;          // what the link says once it stopped working

    // Queue bytes the adapter sends.
    void feed(const QByteArray &bytes) { rx += bytes; }
    void feedHex(const char *hex);
    // Every write joined, and each write as "E5 05 9A 0F 00 52" text.
    QByteArray written() const;
    QStringList writtenHex() const;
    void clearWrites() { writes.clear(); }

    // Make a call fail: once (times = 1) or always (times = -1).
    void failNext(Call call, uint32_t status, int times = 1);
    uint32_t failure(Call call);

private:
    struct Failure { uint32_t status = 0; int times = 0; };
    Failure failures_[CallCount];
};

class ScriptedLink : public Link {
public:
    explicit ScriptedLink(ScriptedDevice *dev) : dev_(dev) {}
    uint32_t close() override;
    uint32_t purgeTx() override;
    uint32_t setTimeouts(uint32_t readMs, uint32_t writeMs) override;
    uint32_t queueStatus(uint32_t &bytes) override;
    uint32_t write(const uint8_t *data, uint32_t count, uint32_t &written) override;
    uint32_t read(uint8_t *data, uint32_t count, uint32_t &got) override;
    TrText failure() const override { return dev_->lostReason; }

private:
    ScriptedDevice *dev_;
    bool closed_ = false;
};

// Lists and opens ScriptedDevices. Install it with zks::setLinkProviders.
class ScriptedProvider : public LinkProvider {
public:
    QList<ScriptedDevice *> devices;
    uint32_t listSerials(QStringList &serials) override;
    uint32_t open(const QString &serial, std::unique_ptr<Link> &link) override;
};

QString toHex(const QByteArray &bytes);
QByteArray fromHex(const char *hex);

} // namespace zks
