#include "SerialLink.h"
#include "../usbdevice.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>

namespace zks {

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

SerialLink::SerialLink(std::unique_ptr<QSerialPort> port, const QString &location)
    : port_(std::move(port)), location_(location)
{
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
    if (!port_->isOpen() || port_->error() == QSerialPort::ResourceError)
        return LinkIoError;
#ifndef Q_OS_WIN
    // An unplugged USB adapter takes its device node with it.
    if (!QFileInfo::exists(location_))
        return LinkIoError;
#endif
    return LinkOk;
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
    if (const uint32_t st = health())
        return st;
    port_->clear(QSerialPort::Output);
    return LinkOk;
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
    port_->waitForReadyRead(0);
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
    if (left > 0)
        port_->clear(QSerialPort::Output); // what did not go out in time is not sent later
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
            && port_->bytesAvailable() == 0)
            break;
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
    auto port = std::make_unique<QSerialPort>();
    QString location;
    if (isDevicePath(serial)) {
#ifndef Q_OS_WIN
        if (!QFileInfo::exists(serial))
            return LinkDeviceNotFound;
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
    // Raw bytes, 8N1, no flow control; the adapter ignores the baud rate.
    port->setBaudRate(QSerialPort::Baud115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite))
        return port->error() == QSerialPort::DeviceNotFoundError ? LinkDeviceNotFound : LinkDeviceNotOpened;
    link = std::make_unique<SerialLink>(std::move(port), location);
    return LinkOk;
}

LinkProvider *serialLinkProvider()
{
    static SerialLinkProvider provider;
    return &provider;
}

} // namespace zks
