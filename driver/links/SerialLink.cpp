#include "driver/links/SerialLink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace zks {

bool requestLowLatency(int fd)
{
#ifdef Q_OS_LINUX
    if (fd < 0)
        return false;
    serial_struct s{};
    if (::ioctl(fd, TIOCGSERIAL, &s) != 0)
        return false; // not a serial driver's port (a pseudo-terminal)
    if (s.flags & ASYNC_LOW_LATENCY)
        return true;
    s.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &s) == 0;
#else
    (void)fd;
    return false;
#endif
}

bool isDevicePath(const QString &text)
{
    if (text.startsWith(QLatin1Char('/')))
        return true;
#ifdef Q_OS_WIN
    if (text.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) || text.startsWith(QLatin1String("\\\\.\\")))
        return true;
#endif
    return false;
}

namespace {

PortOpenResult openPort(QSerialPort &port, const QString &location)
{
    PortOpenResult r;
    r.ok = port.open(QIODevice::ReadWrite);
    if (r.ok)
        return r;
    r.reason = port.errorString();
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError:
        r.why = PortRefusal::Missing;
        break;
    case QSerialPort::PermissionError:
        // Qt reports a port held by another program (its lock, or an
        // exclusive open) as a permission error too; the file's own rights tell them apart.
        r.why = PortRefusal::Permission;
#ifdef Q_OS_UNIX
        if (::access(QFile::encodeName(location).constData(), R_OK | W_OK) == 0)
            r.why = PortRefusal::Busy;
#endif
        break;
    default:
        r.why = PortRefusal::Other;
        break;
    }
    return r;
}

PortOpener g_opener;

// The link's status codes for what a port reports, decided here only. A
// refused open: a port that is not there is not found, any other refusal did
// not open. An open port: only a lost resource (the adapter unplugged) ends
// the link; its other errors belong to one call, whose own result reports them.
uint32_t linkStatus(PortRefusal why) { return why == PortRefusal::Missing ? LinkDeviceNotFound : LinkDeviceNotOpened; }

uint32_t linkStatus(QSerialPort::SerialPortError error) { return error == QSerialPort::ResourceError ? LinkIoError : LinkOk; }

} // namespace

void setPortOpener(PortOpener opener) { g_opener = std::move(opener); }

namespace {
qint32 g_baudRate = DefaultBaudRate;
} // namespace

void setSerialBaudRate(qint32 rate) { g_baudRate = rate > 0 ? rate : DefaultBaudRate; }
qint32 serialBaudRate() { return g_baudRate; }

TrText portOpenFailureText(const QString &path, PortRefusal why, const QString &systemReason)
{
    const char *source = nullptr;
    switch (why) {
    case PortRefusal::Permission:
        source = QT_TRANSLATE_NOOP("zks", "Port %1 nelze otevřít: %2 - chybí právo k portu: přidej uživatele do "
                                          "skupiny dialout (sudo usermod -aG dialout $USER, pak se znovu přihlas), "
                                          "nebo nainstaluj pravidlo udev 70-zks-usb.rules");
        break;
    case PortRefusal::Busy:
        source = QT_TRANSLATE_NOOP("zks", "Port %1 nelze otevřít: %2 - port drží jiný program (terminál, "
                                          "ModemManager, brltty, jiný zks-test či zks-cli): ukonči ho");
        break;
    case PortRefusal::Missing:
    case PortRefusal::Other:
        source = QT_TRANSLATE_NOOP("zks", "Port %1 nelze otevřít: %2");
        break;
    }
    return {source, {path, systemReason}};
}

SerialLink::SerialLink(std::unique_ptr<QSerialPort> port, const QString &location)
    : port_(std::move(port)), location_(location)
{
    // Unbounded, a device that sends faster than the ticks read grows it without end.
    port_->setReadBufferSize(LinkReceiveLimit);
}

SerialLink::~SerialLink()
{
    if (port_)
        port_->close();
}

uint32_t SerialLink::health() const
{
    if (closed_)
        return LinkInvalidHandle;
    if (!port_->isOpen())
        return LinkIoError;
    if (gone_)
        return LinkIoError;
    return linkStatus(port_->error());
}

void SerialLink::noticeHangUp()
{
#ifdef Q_OS_UNIX
    // An unplugged adapter (or a closed far end of a pseudo-terminal) hangs
    // the port up; the port says so itself, whatever became of its path.
    pollfd p{int(port_->handle()), 0, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        gone_ = true;
#endif
}

uint32_t SerialLink::close()
{
    if (closed_)
        return LinkInvalidHandle;
    closed_ = true;
    port_->close();
    return LinkOk;
}

uint32_t SerialLink::purgeTx()
{
    // What waits in the system's queue is a message write() handed over in
    // full: it must go out (a pseudo-terminal would drop what its other side
    // has not read yet). What did not go out in time write() dropped itself.
    return health();
}

uint32_t SerialLink::setTimeouts(uint32_t readMs, uint32_t writeMs)
{
    if (const uint32_t st = health())
        return st;
    readMs_ = readMs;
    writeMs_ = writeMs;
    return LinkOk;
}

uint32_t SerialLink::queueStatus(uint32_t &bytes)
{
    if (const uint32_t st = health())
        return st;
    // Polls the port without blocking, so that what arrived is buffered and
    // a port that died reports it now.
    port_->clearError();
    // Only a poll that found nothing asks whether the port is still there.
    if (!port_->waitForReadyRead(0))
        noticeHangUp();
    if (const uint32_t st = health())
        return st;
    bytes = uint32_t(std::min<qint64>(port_->bytesAvailable(), UINT32_MAX));
    return LinkOk;
}

uint32_t SerialLink::write(const uint8_t *data, uint32_t count, uint32_t &written)
{
    written = 0;
    if (const uint32_t st = health())
        return st;
    if (count == 0)
        return LinkOk;
    port_->clearError();
    if (port_->write(reinterpret_cast<const char *>(data), qint64(count)) < 0)
        return LinkIoError;
    const QDeadlineTimer deadline{qint64(writeMs_)};
    while (port_->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!port_->waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
    }
    const qint64 left = port_->bytesToWrite();
    written = count - uint32_t(std::min<qint64>(left, count));
    if (left > 0) {
        port_->clear(QSerialPort::Output); // what did not go out in time is not sent later
        noticeHangUp();
    }
    return health();
}

uint32_t SerialLink::read(uint8_t *data, uint32_t count, uint32_t &got)
{
    got = 0;
    if (const uint32_t st = health())
        return st;
    port_->clearError();
    const QDeadlineTimer deadline{qint64(readMs_)};
    while (true) {
        const qint64 n = port_->read(reinterpret_cast<char *>(data) + got, qint64(count - got));
        if (n < 0)
            return LinkIoError;
        got += uint32_t(n);
        if (got >= count || deadline.hasExpired())
            break;
        if (!port_->waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 0)))
            && port_->bytesAvailable() == 0) {
            noticeHangUp();
            break;
        }
    }
    return health();
}

uint32_t SerialLinkProvider::listSerials(QStringList &serials)
{
    QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    std::sort(ports.begin(), ports.end(), [](const QSerialPortInfo &a, const QSerialPortInfo &b) {
        return a.systemLocation() < b.systemLocation();
    });
    for (const QSerialPortInfo &p : ports) {
        if (!p.serialNumber().isEmpty())
            serials << p.serialNumber();
    }
    return LinkOk;
}

uint32_t SerialLinkProvider::open(const QString &serial, std::unique_ptr<Link> &link)
{
    failure_ = {};
    auto port = std::make_unique<QSerialPort>();
    QString location;
    if (isDevicePath(serial)) {
#ifndef Q_OS_WIN
        if (!QFileInfo::exists(serial)) {
            failure_ = portOpenFailureText(serial, PortRefusal::Missing, QStringLiteral("No such file or directory"));
            return linkStatus(PortRefusal::Missing);
        }
#endif
        location = serial;
        port->setPortName(serial);
    } else {
        if (serial.isEmpty())
            return LinkDeviceNotFound;
        const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
        const auto it = std::find_if(ports.begin(), ports.end(),
                                     [&](const QSerialPortInfo &p) { return p.serialNumber() == serial; });
        if (it == ports.end())
            return LinkDeviceNotFound;
        location = it->systemLocation();
        port->setPort(*it);
    }
    // Raw bytes, 8N1, no flow control; the adapter's USB chip ignores the
    // rate unless it is of the UART kind, hence the override.
    port->setBaudRate(g_baudRate);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    const PortOpenResult opened = g_opener ? g_opener(*port, location) : openPort(*port, location);
    if (!opened.ok) {
        failure_ = portOpenFailureText(location, opened.why, opened.reason);
        return linkStatus(opened.why);
    }
    requestLowLatency(int(port->handle()));
    link = std::make_unique<SerialLink>(std::move(port), location);
    return LinkOk;
}

bool SerialLinkProvider::describe(const QString &serial, DeviceInfo &info)
{
    // A by-id name or another link is the port it points at.
    const QString wanted = isDevicePath(serial) ? QFileInfo(serial).canonicalFilePath() : QString();
    for (const QSerialPortInfo &p : QSerialPortInfo::availablePorts()) {
        const bool match = wanted.isEmpty() ? (!serial.isEmpty() && p.serialNumber() == serial)
                                            : QFileInfo(p.systemLocation()).canonicalFilePath() == wanted;
        if (!match)
            continue;
        info.path = isDevicePath(serial) ? serial : p.systemLocation();
        info.manufacturer = p.manufacturer();
        info.product = p.description();
        info.hasIds = p.hasVendorIdentifier() && p.hasProductIdentifier();
        info.vid = p.vendorIdentifier();
        info.pid = p.productIdentifier();
        return true;
    }
    if (isDevicePath(serial)) {
        info.path = serial;   // a pseudo-terminal, or a port the system does not list
        return true;
    }
    return false;
}

QStringList serialPortPaths()
{
    QStringList paths;
    for (const QSerialPortInfo &p : QSerialPortInfo::availablePorts())
        paths << p.systemLocation();
#ifdef Q_OS_LINUX
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QString &name : byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        paths << byId.filePath(name);
#endif
    paths.sort();
    paths.removeDuplicates();
    return paths;
}

LinkProvider *serialLinkProvider()
{
    static SerialLinkProvider provider;
    return &provider;
}

} // namespace zks
