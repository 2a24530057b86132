// Starting and stopping bus communication, and the settings that shape a run.
#include "driver/ZKSusb.h"
#include "driver/platform.h"
#include "driver/usbdevice.h"
#include "driver/zksprotocol.h"

#include <algorithm>
#include <iterator>

namespace proto = zks::proto;

// Turns the module table left by a scan into a running bus, stops it again, and holds the settings
// for both. Start sends the configuration, the speed and the start command in that order, then
// sets Running, which makes TimerTick enter RunningPhase. The timer itself is not started or
// stopped here: interval and scale only change its period, at once.
uint32_t REVUvev::GetSpeed() const { return uint32_t(proto::speedOfRequest(SpeedCode)); }

// ServiceOutputs counts TicksPerSecond ticks between command rate requests, so it follows the
// nominal interval, without the tick scale.
void REVUvev::SetScanInterval(uint8_t ms)
{
    ScanInterval = ms;
    // Another value keeps the ticks per second it had.
    if (std::find(std::begin(zks::ScanIntervalsMs), std::end(zks::ScanIntervalsMs), ms) != std::end(zks::ScanIntervalsMs))
        TicksPerSecond = 1000 / ms;
    BusTimer->setInterval(TimerInterval()); // an active timer stays active
}

int REVUvev::TimerInterval() const
{
    if (ScanInterval == 0)
        return 0;
    // Rounds to the nearest: 25 at scale 2 gives 13. At scale 50 an interval of 10 would round to
    // 0, so the lower bound lifts it to 1.
    return std::max(1, int(double(ScanInterval) / TickScale_ + 0.5));
}

void REVUvev::SetTickScale(double scale)
{
    // TimerInterval divides by the scale, so zero and negative values fall back to 1.
    TickScale_ = scale > 0 ? scale : 1.0;
    BusTimer->setInterval(TimerInterval());
}

void REVUvev::SetFbRefresh(uint8_t value) { FbRefresh = value <= 25 ? value : 25; }

void REVUvev::Start()
{
    if (UsbFwNumber < 920) {
        FireError(ZksErrFirmwareOld, 255);
        WriteLog(QStringLiteral("Nelze spustit komunikaci ZKS - verze FW je menší 0.9.20"));
        return;
    }
    // Also reached when the scan's reports did not match the announced count, which zeroes
    // ModuleCount.
    if (ModuleCount == 0) {
        FireError(ZksErrNoModules, 255);
        WriteLog(QStringLiteral("Nelze spustit komunikaci - nalezeno 0 modulů"));
        return;
    }
    if (!(Opened && !Running && ScanDone)) {
        FireError(ZksErrStart, 255);
        return;
    }
    PurgeDeviceTx();

    for (int a = proto::FirstModule; a <= proto::LastModule; ++a) {
        TModule &m = Modules[a];
        m.Restored = false;
        m.Failed = false;
        m.Inputs = TPort{};
        // Outputs set before Start are lost here; what the scan found and the Cfg values stay.
        m.Outputs = TPort{};
        m.Scom = TScom{};
        for (int n = 0; n < 4; ++n) {
            // Each of the low four bits enables a pair of ports: Cfg1 = 5 has bits 0 and 2 set and
            // enables ports 0, 1, 4 and 5.
            if (m.Cfg1 & (1u << n)) {
                m.Scom.Enabled[2 * n] = true;
                m.Scom.Enabled[2 * n + 1] = true;
            }
        }
    }
    for (TInputEdge &e : InputEdges)
        e = TInputEdge{};
    for (TPot &p : Pots)
        p = TPot{};

    zks::setProcessPriority(zks::ProcessPriority::High);

    OutBuffer[0] = proto::ConfigBegin;
    OutBuffer[1] = 0x00;
    WriteMessage(2);
    for (int a = proto::FirstModule; a <= proto::LastModule; ++a) {
        const TModule &m = Modules[a];
        if (!m.Found)
            continue;
        OutBuffer[0] = proto::ConfigRecord;
        OutBuffer[1] = uint8_t(a);
        OutBuffer[2] = m.RawType;
        OutBuffer[3] = m.Setting;
        OutBuffer[4] = m.Cfg1;
        OutBuffer[5] = m.Cfg2;
        OutBuffer[6] = m.Cfg3;
        OutBuffer[7] = m.Cfg4;
        WriteMessage(8);
    }
    SendFbCycles();
    OutBuffer[0] = proto::AdapterRequest;
    OutBuffer[1] = SpeedCode;
    WriteMessage(2);
    OutBuffer[0] = proto::StartBus;
    WriteMessage(1);

    Running = true;
    WriteLog(QStringLiteral("----- Spuštění komunikace -----"));
    WriteLog(QStringLiteral("Speed: ") + QString::number(GetSpeed()) + QStringLiteral("bd     ScanInterval: ")
             + QString::number(ScanInterval));
    RequestCmdRate();
}

void REVUvev::Stop()
{
    if (Running && Opened) {
        OutBuffer[0] = proto::StopBus;
        WriteMessage(1);
        // When a handler calls Stop in the middle of a tick, RunningPhase and ServiceOutputs see
        // this flag and leave the rest undone.
        Running = false;
        WriteLog(QStringLiteral("----- Zastavení komunikace -----"));
        zks::setProcessPriority(zks::ProcessPriority::Normal);
        // Opened, ScanDone and the found modules stay, so Start can follow without a new scan.
        for (int a = proto::FirstModule; a <= proto::LastModule; ++a)
            Modules[a].Status = 0;
    } else if (!Running) {
        FireError(ZksErrStop, 255);
    }
    // Running without Opened is what a faulty Close during a run leaves
    // behind: nothing to do.
}
