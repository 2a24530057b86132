// Bus scan handling: the adapter reports every module it finds, then the
// count; the host only listens.
#include "driver/ZKSusb.h"
#include "driver/usbdevice.h"
#include "driver/zksprotocol.h"

#include <cstring>

namespace proto = zks::proto;

// Empties the receive queue one packet per pass while a scan is under way, and HandleScanPacket
// files each packet into the module table or the version fields. A scan-end packet sets Opened and
// ScanDone, both of which Start requires. A packet without its end mark only raises PacketError
// inside the loop, so the packets behind it are still handled. The flag is acted on once the loop
// ends, and it then cancels an Opened set in the same pass.
void REVUvev::ScanPhase()
{
    // The loop runs on the queue count alone. It also ends when the queue
    // cannot be asked or a read comes back short: otherwise a stale count
    // would keep it spinning for ever.
    while (GetDeviceQueueStatus() == 0 && RxQueueBytes >= proto::PacketSize) {
        if (ReadTapped(proto::PacketSize) < proto::PacketSize)
            break;
        uint8_t b[proto::PacketSize];
        // Handlers fired from HandleScanPacket may reach the device and refill InBuffer, so the
        // packet is handled from a copy.
        std::memcpy(b, InBuffer, sizeof b);
        if (b[proto::PacketSize - 1] != proto::PacketEnd) {
            PacketError = true;
            WriteLog(QStringLiteral("Chyba přijmutého paketu: ") + ZksHex(b, proto::PacketSize));
            continue;
        }
        if (LogDataInWriting)
            WriteLog(QStringLiteral("Data in: ") + ZksHex(b, proto::PacketSize));
        HandleScanPacket(b);
    }
    if (PacketError) {
        Scanning = false;
        WriteLog(QStringLiteral("Chyba paketu pri scan modulu"));
        Opened = false;
        PurgeDeviceTx();
        PacketError = false;
    }
}

void REVUvev::HandleScanPacket(const uint8_t *b)
{
    switch (b[0] & proto::KindMask) {
    case proto::PacketFound: {
        const uint8_t a = b[1];
        TModule &m = Modules[a];
        // Counts reports, not distinct addresses: a module reported twice counts twice and makes
        // the check at the scan end fail.
        ++ModuleCount;
        m.RawType = b[2];
        m.FwVersion = ZksHex(b + 3, 1);
        m.Status = b[4];
        m.Status2 = b[5];
        m.Found = true;
        m.TypeCode = proto::typeCodeOf(b[2]);
        m.CfgNum = b[2] & proto::CfgNumMask;
        WriteLog(QStringLiteral("Nalezen modul - adresa: ") + QString::number(a) + QStringLiteral(" - ")
                 + GetModuleTypeName(a) + QStringLiteral(" FW: ") + m.FwVersion);
        break;
    }
    case proto::PacketScanEnd:
        ScanReportedCount = b[1];
        Opened = true;
        Scanning = false;
        Fire(AfterOpen);
        ScanDone = true;
        WriteLog(QStringLiteral("Ukončeno hledání modulů"));
        // With 3 reports against an announced 4 the count drops to 0. The device stays open, but
        // Start then refuses with ZksErrNoModules.
        if (ModuleCount != b[1]) {
            ModuleCount = 0;
            WriteLog(QStringLiteral("nespravný počet nalezených modulů"));
        }
        break;
    case proto::PacketError:
        LastErrAddr = b[1];
        WriteLog(QStringLiteral("Chyba ") + QString::number(b[2]) + QStringLiteral(" addr: ") + QString::number(b[1])
                 + QStringLiteral(" - ") + ZksHex(b + 1, 7));
        FireError(b[2], b[1]);
        break;
    case proto::PacketReply:
        if (b[2] == proto::ReplyFirmware) {
            FwMajor = b[3];
            FwMinor = b[4];
            FwRelease = b[5];
            UsbFwVersion = QString::number(b[3]) + QLatin1Char('.') + QString::number(b[4]) + QLatin1Char('.')
                           + QString::number(b[5]);
            // Two-digit padding keeps versions comparable as numbers: 0.9.20 gives 00920, so 920,
            // and 1.2.3 gives 10203.
            UsbFwNumber = QString::asprintf("%d%.2d%.2d", b[3], b[4], b[5]).toInt();
            WriteLog(QStringLiteral("Verze FW: ") + UsbFwVersion);
        } else if (b[2] == proto::ReplyMemory) {
            // High byte first: 1 and 2 give 258.
            XRamAddr = uint16_t(b[3] * 256 + b[4]);
            XRamValue = b[5];
            WriteLog(QStringLiteral("XRamRD: ") + QString::number(XRamAddr) + QLatin1Char(':')
                     + QString::number(XRamValue));
        }
        break;
    default:
        break;
    }
}
