// Creation, destruction and the small shared helpers of the component.
#include "driver/ZKSusb.h"
#include "driver/usbdevice.h"
#include "driver/zksdecode.h"
#include "driver/zksprotocol.h"
#include "driver/zksversion.h"

#include <QDir>

#include <chrono>

namespace proto = zks::proto;

namespace {

// A folder that already exists is accepted as it is. A plain file of the same name is not:
// exists() is false for it, mkdir then fails and the exception goes out.
void ensureFolder(const QString &path)
{
    QDir dir(path);
    if (dir.exists())
        return;
    // One level only: the parent must exist.
    if (!QDir().mkdir(path))
        throw EZksError(QStringLiteral("Cannot create ") + QDir::toNativeSeparators(path));
}

} // namespace

int64_t REVUvev::DefaultMonoClockUs()
{
    using namespace std::chrono;
    // The steady clock has no meaningful zero and never jumps with the system time, so only
    // differences between two readings can be used, as TrafficTimeUs does with OpenedAtUs.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

QString REVUvev::GetDriverVersion() { return QString::fromLatin1(zks::DriverVersion); }

REVUvev::REVUvev(QObject *owner)
    : QObject(owner)
{
    DriverVersion = GetDriverVersion();
    UsbSerial = QStringLiteral("ZKS03001");
    SpeedCode = proto::RequestSpeed38400;
    ScanInterval = 100;
    LogWriting = true;
    LogDataInWriting = false;
    LogDataOutWriting = false;
    Opened = false;
    Running = false;
    ModuleCount = 0;
    TicksPerSecond = 10;
    FbRefresh = 0;

    BusTimer = new QTimer(this);
    BusTimer->setObjectName(QStringLiteral("BusTimer"));
    BusTimer->stop();
    BusTimer->setInterval(ScanInterval);
    connect(BusTimer, &QTimer::timeout, this, [this] { TimerTick(); });

    // The working folder is read once; changing it later does not move the data or log folder.
    AppDir = QDir::currentPath();
    DataDir = QDir(AppDir).filePath(QStringLiteral("data"));
    LogDir = QDir(AppDir).filePath(QStringLiteral("zkslog"));
    // Both folders must exist before LoadConfig, which writes a new configuration file into
    // DataDir when there is none.
    ensureFolder(DataDir);
    ensureFolder(LogDir);

    LoadConfig();
}

REVUvev::~REVUvev()
{
    // No events while going away, the tap included.
    OnTraffic = nullptr;
    // The stop command has to go out while the device is still open, so it comes before
    // CloseDevice.
    if (Running && Opened) {
        OutBuffer[0] = proto::StopBus;
        WriteMessage(1);
    }
    if (Opened)
        CloseDevice();
    // BusTimer is a child and goes with the QObject.
}

void REVUvev::Fire(const TNotifyEvent &event)
{
    // Calling an empty std::function would throw, so an event without a handler is skipped.
    if (event)
        event(this);
}

void REVUvev::FireError(uint16_t code, uint8_t addr)
{
    if (OnError)
        OnError(this, code, addr);
}

QString ZksHex(const uint8_t *bytes, int count) { return zks::hexBytes(bytes, count); }
