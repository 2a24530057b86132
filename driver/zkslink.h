// Link layer between the device access layer and an adapter.
// Header only: the virtual adapter implements it without linking the driver.
#pragma once

#include "driver/zkstrtext.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace zks {

// Status codes of every link call; the values are the ones the rest of the
// driver and its error boxes know (0 ok, 1..6 failures).
enum LinkStatus : uint32_t {
    LinkOk = 0,
    LinkInvalidHandle = 1,
    LinkDeviceNotFound = 2,
    LinkDeviceNotOpened = 3,
    LinkIoError = 4,
    LinkInsufficientResources = 5,
    LinkInvalidParameter = 6,
};

// The most a link keeps of what the adapter sent and the host has not read
// yet, about what an adapter's USB driver holds. Once full, a link stops
// reading from the device until the host has read (nothing is dropped there,
// least of all half a packet); queueStatus() never reports more.
constexpr uint32_t LinkReceiveLimit = 64 * 1024;

// One open adapter.
class Link {
public:
    virtual ~Link() = default;
    virtual uint32_t close() = 0;
    virtual uint32_t purgeTx() = 0;
    virtual uint32_t setTimeouts(uint32_t readMs, uint32_t writeMs) = 0;
    // Bytes received and waiting to be read.
    virtual uint32_t queueStatus(uint32_t &bytes) = 0;
    virtual uint32_t write(const uint8_t *data, uint32_t count, uint32_t &written) = 0;
    virtual uint32_t read(uint8_t *data, uint32_t count, uint32_t &got) = 0;
    // Why the link stopped working, one line for the log (the system's reason
    // and what fixes it); empty while it works or when there is nothing to add.
    virtual TrText failure() const { return {}; }
};

// What the system says about an attached device, for a person choosing one.
struct DeviceInfo {
    QString path;          // device node; empty for an in-process adapter
    QString manufacturer;  // USB texts, as reported
    QString product;
    uint16_t vid = 0, pid = 0;
    bool hasIds = false;
    bool isVirtual = false;
    bool isNetwork = false;   // path is a tcp:// or rfc2217:// address
};

// A kind of device: lists the adapters it can reach and opens one of them.
class LinkProvider {
public:
    virtual ~LinkProvider() = default;
    // Serial numbers of the adapters attached now, in a stable order.
    virtual uint32_t listSerials(QStringList &serials) = 0;
    // Opens the adapter with this serial number (or device path, where the
    // provider understands paths). LinkDeviceNotFound when it is not ours.
    virtual uint32_t open(const QString &serial, std::unique_ptr<Link> &link) = 0;
    // Why the last open() failed, one line for the log (the device path, the
    // system's reason, a hint); empty when the provider has nothing to add.
    virtual TrText openFailure() const { return {}; }
    // Fills info for a serial number or device path this provider knows.
    virtual bool describe(const QString &serial, DeviceInfo &info)
    {
        (void)serial;
        (void)info;
        return false;
    }
};

} // namespace zks
