// Listing the attached adapters, opening one and closing it again. The open
// completes later, when the adapter reports the end of its bus scan.
#include "driver/ZKSusb.h"
#include "driver/usbdevice.h"
#include "driver/zksprotocol.h"

#include <QDir>
#include <algorithm>

namespace proto = zks::proto;

int32_t REVUvev::GetDeviceCount()
{
    GetFTDeviceCount();
    return DeviceCount;
}

QString REVUvev::GetDeviceSerial(int32_t index)
{
    GetFTDeviceSerialNo(uint32_t(index));
    return SerialText;
}

void REVUvev::Open(const QString &serial)
{
    // Named at every call, also when the call is refused.
    LogFileName = QDir(LogDir).filePath(Clock().date().toString(QStringLiteral("yyyy_MM_dd")) + QStringLiteral(".log"));
    if (Opened || Running) {
        FireError(ZksErrOpen, 255);
        return;
    }
    Fire(BeforeOpen);

    ErrorReportEnabled = false;
    OpenFailureText.clear();
    OpenFailure = {};
    LinkFailure = {};
    if (Open_USB_Device_By_Serial_Number(serial) != 0) {
        // Error 2 says only "not connected"; the log says which port and why.
        OpenFailure = zks::lastOpenFailureText();
        OpenFailureText = OpenFailure.text();
        WriteLog(OpenFailureText);
        FireError(ZksErrNotConnected, 255);
        return;
    }
    OpenedAtUs = MonoClockUs();
    StartSilenceWatch();
    RxFullTold = false;
    ModuleCount = 0;
    for (int a = proto::FirstModule; a <= proto::LastModule; ++a) {
        TModule &m = Modules[a];
        m.CfgNum = 0;
        m.RawType = 0;
        m.TypeCode = 0;
        m.Found = false;
        m.FwVersion.clear();
    }
    ErrorReportEnabled = true;
    BusTimer->start();
    SetDeviceTimeouts(20, 200);
    PurgeDeviceTx();
    DiscardStaleInput();

    OutBuffer[0] = proto::AdapterRequest;
    OutBuffer[1] = proto::RequestFirmware;
    WriteMessage(2);
    Scanning = true;
    PacketError = false;
    OutBuffer[0] = proto::StartScan;
    WriteMessage(1);

    WriteLog(QStringLiteral("Otevření zařízení: ") + UsbSerial);
    WriteLog(QStringLiteral("Driver v") + GetDriverVersion());
}

void REVUvev::DiscardStaleInput()
{
    // Bytes of an earlier session would shift every packet of the scan. The
    // bound keeps an adapter that never stops sending from holding Open.
    Tap(TTrafficDir::InDiscarded, RxCarry, RxCarryLen, TrafficTimeUs());
    RxCarryLen = 0;
    for (int i = 0; i < 16 && GetDeviceQueueStatus() == 0 && RxQueueBytes > 0; ++i) {
        if (ReadTapped(std::min(RxQueueBytes, UsbBufferSize), TTrafficDir::InDiscarded) == 0)
            break;
    }
}

void REVUvev::AbandonScan()
{
    if (!Scanning || Opened || Running)
        return;
    Fire(BeforeClose);
    Scanning = false;
    EndSilenceWatch();
    BusTimer->stop();
    // Nothing is sent: whatever sits on the port has not answered so far.
    CloseDevice();
    WriteLog(QStringLiteral("Hledání modulů přerušeno"));
    WriteLog(QStringLiteral("***** Uzavření zařízení *****"));
    WriteLog(QStringLiteral("-----------------------------"));
    Fire(AfterClose);
}

void REVUvev::Close()
{
    if (!Running && Opened) {
        Fire(BeforeClose);
        EndSilenceWatch();
        OutBuffer[0] = proto::CloseNotice;
        WriteMessage(1);
        CloseDevice();
        BusTimer->stop();
        Opened = false;
        WriteLog(QStringLiteral("***** Uzavření zařízení *****"));
        WriteLog(QStringLiteral("-----------------------------"));
        Fire(AfterClose);
        return;
    }
    // Running, or not open (which includes a scan still under way): the
    // device stays open and nothing is sent.
    BusTimer->stop();
    Opened = false;
    EndSilenceWatch();
    FireError(ZksErrClose, 255);
    WriteLog(QStringLiteral("***** Uzavření zařízení - porucha*****"));
    WriteLog(QStringLiteral("-----------------------------"));
}
