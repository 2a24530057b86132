// Link to real adapters through the operating system's serial driver: the
// adapter's USB serial chip shows up as a serial port (/dev/ttyUSBn, COMn),
// found by the USB serial number the system reports for it, or opened
// directly by its device path.
#pragma once

#include "driver/zkslink.h"

#include <QSerialPort>
#include <functional>

namespace zks {

// "/dev/ttyUSB0", "/dev/pts/3" (and "COM3", "\\.\COM12" on Windows): a text
// that names a port itself rather than an adapter's serial number.
bool isDevicePath(const QString &text);

// Asks the port's driver to pass received bytes on at once instead of
// holding them for its latency timer (the FTDI driver's 16 ms become 1 ms).
// False where the driver has no such flag or refuses it (a pseudo-terminal,
// no right to set it); the port works as before then.
bool requestLowLatency(int fd);

// Why a port did not open.
enum class PortRefusal { Missing, Permission, Busy, Other };

// Every serial port's path, and the stable /dev/serial/by-id names, sorted:
// what a person may type where a device path is asked for.
QStringList serialPortPaths();

// The log line for a port that did not open: its path, the system's reason
// and, for the two common cases, what fixes it.
TrText portOpenFailureText(const QString &path, PortRefusal why, const QString &systemReason);

struct PortOpenResult {
    bool ok = false;
    PortRefusal why = PortRefusal::Other;
    QString reason;   // the system's words
};
// Opens a port set up for the adapter. Replaceable, so that tests play the
// refusals a root account (as CI runs) never meets; empty: the real one.
using PortOpener = std::function<PortOpenResult(QSerialPort &port, const QString &location)>;
void setPortOpener(PortOpener opener);

// The line rate set on every real port opened from now on (default 115200).
constexpr qint32 DefaultBaudRate = 115200;
void setSerialBaudRate(qint32 rate);
qint32 serialBaudRate();

class SerialLink : public Link {
public:
    // Takes a port that is already open.
    SerialLink(std::unique_ptr<QSerialPort> port, const QString &location);
    ~SerialLink() override;
    uint32_t close() override;
    uint32_t purgeTx() override;
    uint32_t setTimeouts(uint32_t readMs, uint32_t writeMs) override;
    uint32_t queueStatus(uint32_t &bytes) override;
    uint32_t write(const uint8_t *data, uint32_t count, uint32_t &written) override;
    uint32_t read(uint8_t *data, uint32_t count, uint32_t &got) override;

private:
    // LinkOk, or why the port can no longer be used.
    uint32_t health() const;
    // Marks the link gone if the port reports a hang-up or an error.
    void noticeHangUp();

    std::unique_ptr<QSerialPort> port_;
    QString location_;
    bool closed_ = false;
    bool gone_ = false;
    // Until the caller sets its own: short enough never to hang the GUI.
    uint32_t readMs_ = 100;
    uint32_t writeMs_ = 1000;
};

class SerialLinkProvider : public LinkProvider {
public:
    // Ports with a USB serial number, ordered by their device path; ports
    // without one are not listed (they can still be opened by path).
    uint32_t listSerials(QStringList &serials) override;
    uint32_t open(const QString &serial, std::unique_ptr<Link> &link) override;
    TrText openFailure() const override { return failure_; }
    bool describe(const QString &serial, DeviceInfo &info) override;

private:
    TrText failure_;
};

// The one provider of real adapters that the device layer lists by default.
LinkProvider *serialLinkProvider();

} // namespace zks
