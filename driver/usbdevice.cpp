/*
 * Gives the program one open adapter at a time through free functions over global state. Listing
 * and opening walk g_providers in order; a successful open hands the link to g_link and points
 * DeviceHandle at it. Later calls go through withLink, which turns a missing handle into an error
 * status and passes failures to ReportDeviceError. Callers fill OutBuffer before WriteDevice and
 * find received bytes in InBuffer after ReadDevice. Nothing here takes a lock, so calls must not
 * overlap.
 */
#include "driver/usbdevice.h"
#include "driver/ini/cp1250.h"
#include "driver/links/NetworkLink.h"
#include "driver/links/SerialLink.h"

#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstring>

zks::Link *DeviceHandle = nullptr;
bool ErrorReportEnabled = true;
uint32_t DeviceStatus = 0;
uint32_t RxQueueBytes = 0;
uint8_t InBuffer[UsbBufferSize];
uint8_t OutBuffer[UsbBufferSize];
int32_t DeviceCount = 0;
char SerialBuffer[50];
QString SerialText;

namespace {

zks::ErrorBoxHandler g_errorBox;
std::vector<zks::LinkProvider *> g_providers{zks::serialLinkProvider(), zks::networkLinkProvider()};
// Owns the link DeviceHandle points at. A closed link stays here (the handle
// is never cleared), so a call after CloseDevice reaches a closed link that
// answers with its own failure status.
std::unique_ptr<zks::Link> g_link;
zks::TrText g_openFailure;

} // namespace

namespace zks {

void setErrorBoxHandler(ErrorBoxHandler handler) { g_errorBox = std::move(handler); }

// Each pointer must be non-null and stay alive while listed, since the loops below call through it
// directly.
void setLinkProviders(const std::vector<LinkProvider *> &providers) { g_providers = providers; }

void addLinkProvider(LinkProvider *provider)
{
    if (std::find(g_providers.begin(), g_providers.end(), provider) == g_providers.end())
        g_providers.push_back(provider);
}

void removeLinkProvider(LinkProvider *provider)
{
    g_providers.erase(std::remove(g_providers.begin(), g_providers.end(), provider), g_providers.end());
}

std::vector<LinkProvider *> linkProviders() { return g_providers; }

QString lastOpenFailure() { return g_openFailure.text(); }

TrText lastOpenFailureText() { return g_openFailure; }

TrText linkFailureText() { return g_link ? g_link->failure() : TrText{}; }

bool describeDevice(const QString &serial, DeviceInfo &info)
{
    for (LinkProvider *p : g_providers) {
        if (p->describe(serial, info))
            return true;
    }
    return false;
}

void resetDeviceLayer()
{
    // Cleared before the link is destroyed, so the handle does not point at freed memory.
    // Providers, error handler and the two data buffers keep their contents.
    DeviceHandle = nullptr;
    g_link.reset();
    ErrorReportEnabled = true;
    DeviceStatus = 0;
    RxQueueBytes = 0;
    DeviceCount = 0;
    std::memset(SerialBuffer, 0, sizeof SerialBuffer);
    SerialText.clear();
    g_openFailure = {};
}

} // namespace zks

QString DeviceErrorText(const QString &label, uint32_t status)
{
    const char *suffix = nullptr;
    // Verbatim, uneven dots and all: users and their saved logs know these texts.
    switch (status) {
    case zks::LinkInvalidHandle: suffix = " - Invalid Handle..."; break;
    case zks::LinkDeviceNotFound: suffix = " - Device Not Found...."; break;
    case zks::LinkDeviceNotOpened: suffix = " - Device Not Opened..."; break;
    case zks::LinkIoError: suffix = " - General IO Error..."; break;
    case zks::LinkInsufficientResources: suffix = " - Insufficient Resources..."; break;
    case zks::LinkInvalidParameter: suffix = " - Invalid Parameter ..."; break;
    default: return QString();
    }
    return label + QLatin1String(suffix);
}

void ReportDeviceError(const QString &label, uint32_t status)
{
    if (!ErrorReportEnabled || status == 0)
        return;
    const QString text = DeviceErrorText(label, status);
    if (g_errorBox) {
        g_errorBox(text);
    } else {
        QTextStream(stderr) << text << Qt::endl;
    }
}

namespace {

// All adapters of all providers, in provider order.
uint32_t listAll(QStringList &all)
{
    // One working provider is enough: if the first fails with LinkIoError and the second lists two
    // adapters, the result is LinkOk with two entries. An empty provider list counts as success
    // with no adapters.
    uint32_t firstFailure = zks::LinkOk;
    bool anyOk = g_providers.empty();
    for (zks::LinkProvider *p : g_providers) {
        QStringList part;
        const uint32_t st = p->listSerials(part);
        if (st == zks::LinkOk) {
            anyOk = true;
            all += part;
        } else if (firstFailure == zks::LinkOk) {
            firstFailure = st;
        }
    }
    return anyOk ? uint32_t(zks::LinkOk) : firstFailure;
}

uint32_t withLink(const char *label, const std::function<uint32_t(zks::Link &)> &call)
{
    // Without a handle the call is not made, and LinkInvalidHandle is reported under the same
    // label.
    const uint32_t st = DeviceHandle ? call(*DeviceHandle) : uint32_t(zks::LinkInvalidHandle);
    if (st != zks::LinkOk)
        ReportDeviceError(QLatin1String(label), st);
    return st;
}

} // namespace

uint32_t GetFTDeviceCount()
{
    QStringList all;
    // On failure DeviceCount keeps its earlier value, so callers must check the status first.
    const uint32_t st = listAll(all);
    if (st == zks::LinkOk)
        DeviceCount = int32_t(all.size());
    else
        ReportDeviceError(QStringLiteral("GetFTDeviceCount"), st);
    return st;
}

uint32_t GetFTDeviceSerialNo(uint32_t index)
{
    QStringList all;
    // The index counts across all providers' adapters, and the list is fetched afresh here;
    // plugging or unplugging after GetFTDeviceCount can shift it.
    uint32_t st = listAll(all);
    if (st == zks::LinkOk && index >= uint32_t(all.size()))
        st = zks::LinkDeviceNotFound;
    if (st != zks::LinkOk) {
        ReportDeviceError(QStringLiteral("GetFTDeviceSerialNo"), st);
        return st;
    }
    const QByteArray bytes = zks::cp1250::encode(all.at(int(index)));
    std::memset(SerialBuffer, 0, sizeof SerialBuffer);
    // At most 49 bytes are copied so that the 50th can end the string: a 60-byte serial loses its
    // last 11. SerialText is decoded back from the buffer and is therefore cut the same way.
    std::memcpy(SerialBuffer, bytes.constData(), std::min<size_t>(size_t(bytes.size()), 49));
    SerialBuffer[49] = 0;
    SerialText = zks::cp1250::decode(QByteArrayView(SerialBuffer, qsizetype(std::strlen(SerialBuffer))));
    return st;
}

uint32_t Open_USB_Device_By_Serial_Number(const QString &serial)
{
    // Only the first byte is cleared: bytes of a longer earlier serial may remain after the new
    // terminator, so the buffer must be read as a C string.
    SerialBuffer[0] = 0;
    if (!serial.isEmpty()) {
        const QByteArray bytes = zks::cp1250::encode(serial);
        const size_t n = std::min<size_t>(size_t(bytes.size()), 49);
        std::memcpy(SerialBuffer, bytes.constData(), n);
        SerialBuffer[n] = 0;
    }
    // A serial number is cut to what the buffer holds; a device path
    // (/dev/serial/by-id/... is often longer) or a network address is passed
    // whole, since cut it would name another file or none.
    const QString wanted = zks::isDevicePath(serial) || zks::isNetworkAddress(serial)
        ? serial
        : zks::cp1250::decode(QByteArrayView(SerialBuffer, qsizetype(std::strlen(SerialBuffer))));
    uint32_t st = zks::LinkDeviceNotFound;
    g_openFailure = {};
    for (zks::LinkProvider *p : g_providers) {
        std::unique_ptr<zks::Link> link;
        st = p->open(wanted, link);
        if (st == zks::LinkOk && link) {
            // Replaces and destroys any earlier link, so the handle must be updated right after
            // it. A failed open does not get here and leaves the earlier link and handle in place.
            g_link = std::move(link);
            DeviceHandle = g_link.get();
            return st;
        }
        if (st == zks::LinkOk)
            st = zks::LinkDeviceNotFound;
        // The first provider with something to say is the one that knew the device.
        if (g_openFailure.isEmpty())
            g_openFailure = p->openFailure();
        if (st != zks::LinkDeviceNotFound)
            break; // found but could not be opened
    }
    // Used when no provider explained the failure. For LinkIoError the empty label leaves just " -
    // General IO Error...", which the message puts directly after the device name.
    if (g_openFailure.isEmpty()) {
        if (st != zks::LinkDeviceNotFound) {
            // The status suffix is the device layer's own English text.
            const QString status = DeviceErrorText(QString(), st);
            if (!status.isEmpty())
                g_openFailure = {QT_TRANSLATE_NOOP("zks", "Zařízení %1 nelze otevřít%2"), {wanted, status}};
        } else if (zks::isDevicePath(wanted)) {
            g_openFailure = {QT_TRANSLATE_NOOP("zks", "Port %1 nelze otevřít: nenalezen"), {wanted}};
        } else {
            g_openFailure = {QT_TRANSLATE_NOOP("zks", "Adaptér %1 nenalezen: žádný připojený port nehlásí toto "
                                                      "sériové číslo"),
                             {wanted}};
        }
    }
    ReportDeviceError(QStringLiteral("Open_USB_Device_By_Serial_Number"), st);
    return st;
}

uint32_t CloseDevice()
{
    return withLink("FT_Close", [](zks::Link &l) { return l.close(); });
}

uint32_t PurgeDeviceTx()
{
    return withLink("FT_Purge TX", [](zks::Link &l) { return l.purgeTx(); });
}

uint32_t SetDeviceTimeouts(uint32_t readMs, uint32_t writeMs)
{
    return withLink("FT_SetTimeouts", [=](zks::Link &l) { return l.setTimeouts(readMs, writeMs); });
}

uint32_t GetDeviceQueueStatus()
{
    return withLink("FT_GetQueueStatus", [](zks::Link &l) {
        // A local count keeps RxQueueBytes at its last good value when the query fails.
        uint32_t bytes = 0;
        const uint32_t st = l.queueStatus(bytes);
        if (st == zks::LinkOk)
            RxQueueBytes = bytes;
        return st;
    });
}

// A count beyond the buffer would read or write past its end: refused as an
// invalid parameter instead.
uint32_t WriteDevice(uint32_t count)
{
    uint32_t written = 0;
    // The size check runs inside the call, so a missing handle is reported first. A count of 32768
    // passes; 32769 is refused before the link is touched, and 0 is returned.
    DeviceStatus = withLink("FT_Write", [&](zks::Link &l) {
        return count > UsbBufferSize ? uint32_t(zks::LinkInvalidParameter) : l.write(OutBuffer, count, written);
    });
    return written;
}

uint32_t ReadDevice(uint32_t count)
{
    uint32_t got = 0;
    // Each read starts at the beginning of InBuffer, so earlier data must be used before the next
    // call. A return of 0 alone does not show a failure; DeviceStatus does.
    DeviceStatus = withLink("FT_Read", [&](zks::Link &l) {
        return count > UsbBufferSize ? uint32_t(zks::LinkInvalidParameter) : l.read(InBuffer, count, got);
    });
    return got;
}
