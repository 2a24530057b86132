// REVUvev: the ZKS-USB v3 bus driver component.
//
// One adapter, its byte protocol, the timer-driven bus cycle, the module
// table, the log and the module configuration file. Everything runs on the
// thread that owns the component; events are plain callbacks fired from
// inside the operation or timer tick that raises them.
#pragma once

#include "driver/zkserrors.h"
#include "driver/zksmodulekinds.h"
#include "driver/zksprotocol.h"
#include "driver/zkstrtext.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>
#include <stdexcept>

class REVUvev;

using TNotifyEvent = std::function<void(REVUvev *sender)>;
using TNotifyEventError = std::function<void(REVUvev *sender, uint16_t errValue, uint8_t errAddr)>;
using TNotifyEventLog = std::function<void(REVUvev *sender, const QString &logValue)>;

// Which way a message of the traffic tap went. InDiscarded: bytes the
// component read only to throw them away (stale bytes at Open, resynchronising
// after a bad packet).
enum class TTrafficDir : uint8_t { Out = 0, In = 1, InDiscarded = 2 };
// One message on the wire: the bytes stay valid only during the call; us is
// microseconds since Open on a monotonic clock. A handler must not call back
// into the component.
using TNotifyEventTraffic =
    std::function<void(REVUvev *sender, TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us)>;

// Failures that propagate out of the component: a folder that cannot be
// created at construction, a configuration file that cannot be written.
class EZksError : public std::runtime_error {
public:
    explicit EZksError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString Message() const { return message_; }

private:
    QString message_;
};

namespace zks {
// The intervals of the bus timer the component offers, in ms (SetScanInterval).
inline constexpr uint8_t ScanIntervalsMs[] = {50, 100, 200, 250};
} // namespace zks

// Module type codes (ZksType*) and what each kind has are in
// zksmodulekinds.h. Error codes (ZksErr*) are in zkserrors.h.

struct TPort {
    uint16_t Bits = 0;
    bool Changed = false;
};

struct TScom {
    uint8_t Code[8] = {};
    bool Enabled[8] = {};
    bool Changed[8] = {};
};

struct TModule {
    QString Description;
    TPort Inputs;
    TPort Outputs;
    uint8_t Status = 0;
    uint8_t Status2 = 0;
    TScom Scom;
    uint8_t Cfg1 = 0, Cfg2 = 0, Cfg3 = 0, Cfg4 = 0;
    uint8_t CfgNum = 0;
    uint8_t RawType = 0;
    uint8_t TypeCode = 0;
    QString FwVersion;
    uint8_t Setting = 0;
    bool Found = false;
    bool Failed = false;
    bool Restored = false;
};

struct TInputEdge {
    bool Rose = false;
    bool Fell = false;
};

struct TFlicker {
    uint8_t Mode = 0;
    bool Changed = false;
};

struct TPot {
    uint8_t Position = 0;
    uint8_t Direction = 0;
};

struct TRegOverload {
    uint8_t Overload = 0;
    uint8_t Rose = 0;
};

struct TRegulator {
    uint8_t Speed = 0;
    uint8_t Direction = 0;
    uint8_t Third = 0; // nothing sets it
};

struct TModulConfigGet {
    uint8_t Cfg1 = 0, Cfg2 = 0, Cfg3 = 0, Cfg4 = 0;
    uint8_t CfgNum = 0;
    QString Description;
    QString FwVersion;
};

struct TModulConfigSet {
    uint8_t Cfg1 = 0, Cfg2 = 0, Cfg3 = 0, Cfg4 = 0;
    QString Description;
};

// A value of the configuration file that is not a number: the default is
// used in its place, and the next save writes the default into the file.
struct TConfigNotNumber {
    QString File;      // native separators
    QString Section, Key, Value;
    int Used = 0;
};

class REVUvev : public QObject {
    Q_OBJECT

public:
    // Create: folders "data" and "zkslog" below the current working folder,
    // configuration loaded from data/zkscfg.ini. Throws EZksError
    // ("Cannot create " + path) when a folder cannot be created.
    explicit REVUvev(QObject *owner = nullptr);
    // Destroy: F0 when running, the device closed when open; no events.
    ~REVUvev() override;

    REVUvev(const REVUvev &) = delete;
    REVUvev &operator=(const REVUvev &) = delete;

    // ---- fields, in declaration order ----
    QTimer *BusTimer = nullptr;
    uint8_t SpeedCode = zks::proto::RequestSpeed38400;
    uint8_t ScanInterval = 100;
    double TickScale_ = 1.0;   // SetTickScale
    QString AppDir;
    QString DataDir;
    QString LogDir;
    QString LogFileName;
    bool Opened = false;
    bool Running = false;
    QString UsbSerial = QStringLiteral("ZKS03001");

    TModule Modules[zks::proto::ModuleSlots];
    TInputEdge InputEdges[zks::proto::PortSlots];
    TFlicker Flickers[zks::proto::PortSlots];
    TPot Pots[zks::proto::KindPot.channelSlots()];
    TRegOverload RegOverloads[zks::proto::KindReg.channelSlots()];
    TRegulator Regulators[zks::proto::KindReg.channelSlots()];

    bool OverloadsChangedLast = false;
    bool InputsChangedLast = false;
    bool LogWriting = true;
    bool LogDataInWriting = false;
    bool LogDataOutWriting = false;
    uint8_t ModuleCount = 0;
    // The count the adapter gave at the end of the last scan; when it
    // disagrees with the modules reported, ModuleCount goes to 0 after AfterOpen.
    uint8_t ScanReportedCount = 0;
    bool Scanning = false;
    bool ScanDone = false;
    bool PacketError = false;
    QString UsbFwVersion;
    uint8_t FwMajor = 0, FwMinor = 0, FwRelease = 0;
    int32_t UsbFwNumber = 0;
    QString DriverVersion;
    // Why the last Open failed (error 2): the device, the system's reason and
    // a hint, as logged; empty after a successful Open.
    QString OpenFailureText;
    // The same with its source and values, for a GUI in another language.
    zks::TrText OpenFailure;
    // Why the link was lost (error 4), as logged; empty when the link had
    // nothing to say or after the next Open.
    zks::TrText LinkFailure;
    uint16_t CmdRate = 0;
    uint16_t CmdRateCountdown = 0;
    bool CmdRateNew = false;
    int16_t TicksPerSecond = 10;
    uint8_t FbRefresh = 0;
    uint16_t XRamAddr = 0;
    uint8_t XRamValue = 0;
    uint8_t LastErrAddr = 0;

    TNotifyEvent BeforeOpen;
    TNotifyEvent AfterOpen;
    TNotifyEvent BeforeClose;
    TNotifyEvent AfterClose;
    TNotifyEventError OnError;
    TNotifyEventLog OnLog;
    TNotifyEvent OnScan;
    TNotifyEvent OnChange;
    // Traffic tap: every message written and every packet read, whatever
    // the log settings say.
    TNotifyEventTraffic OnTraffic;
    // A log line that could not be appended to LogFileName (it still reaches
    // OnLog); fired for every such line.
    TNotifyEvent OnLogFileError;
    // AdapterSilent changed: no packet for SilenceLimitUs while scanning or
    // running (true), or one came again or the watch ended (false).
    TNotifyEvent OnSilence;
    bool AdapterSilent = false;
    static constexpr int64_t SilenceLimitUs = 3'000'000;

    TModulConfigSet ConfigSet;
    TModulConfigGet ConfigGet;

    // Time source of log stamps and of the log file's date; tests replace it.
    std::function<QDateTime()> Clock = DefaultClock;
    static QDateTime DefaultClock();
    // Clock's time of day; the default clock's is read without a local
    // QDateTime, which would look at the time zone file at every call.
    QTime TimeOfDay() const;
    // Monotonic microseconds of the traffic tap's stamps; tests replace it.
    std::function<int64_t()> MonoClockUs = DefaultMonoClockUs;
    static int64_t DefaultMonoClockUs();
    // Stamp of the traffic tap now: microseconds since the last Open.
    int64_t TrafficTimeUs() const { return MonoClockUs() - OpenedAtUs; }

    // ---- core, log, errors ----
    static QString GetDriverVersion();
    void WriteLog(const QString &text);
    static QString GetErrMsg(uint16_t code);

    // ---- enumeration, open, close ----
    int32_t GetDeviceCount();
    QString GetDeviceSerial(int32_t index);
    void Open(const QString &serial);
    void Close();
    // Gives up a scan the adapter does not answer: the port is closed as on
    // an unplug, without a fault; BeforeClose and AfterClose fire. Nothing
    // is done outside a scan.
    void AbandonScan();

    // ---- start, stop and their settings ----
    uint32_t GetSpeed() const;
    void SetScanInterval(uint8_t ms);
    // The bus timer runs scale times as often as the scan interval says (a
    // replay at --speed N; 1 otherwise). ScanInterval, and all it is logged
    // and recorded as, stays.
    void SetTickScale(double scale);
    double TickScale() const { return TickScale_; }
    // The bus timer's interval in ms: the scan interval divided by the scale.
    int TimerInterval() const;
    void SetFbRefresh(uint8_t value);
    void Start();
    void Stop();

    // ---- frames and commands ----
    bool SendFrame(const uint8_t *message, uint8_t n);
    void RequestFbData();
    void RequestCmdRate();
    void SendFbCycles();
    void XRamRead(uint16_t addr);
    void XRamWrite(uint16_t addr, uint8_t value);

    // ---- receive engine: the handler of BusTimer ----
    void TimerTick();

    // ---- module table ----
    static uint8_t GetModuleAddr(uint16_t port);
    static uint8_t GetPortIndex(uint16_t port);
    static uint16_t MakePortAddr(uint8_t module, uint8_t index);
    static uint16_t GetPotIndex(uint8_t module, uint8_t channel);
    static uint16_t GetRegIndex(uint8_t module, uint8_t channel);

    // Inline: every running tick asks it for each module several times.
    bool IsModuleActive(uint8_t addr) const
    {
        return zks::proto::ModuleAddresses.contains(addr) && Modules[addr].TypeCode != 0;
    }
    bool IsModuleStatusOk(uint8_t addr) const;
    bool IsModuleRestored(uint8_t addr) const;
    bool IsModuleFailed(uint8_t addr) const;
    uint8_t GetModuleType(uint8_t addr) const;
    QString GetModuleTypeName(uint8_t addr) const;
    TModule GetModuleInfo(uint8_t addr) const;

    bool GetInput(uint16_t port) const;
    bool GetOutput(uint16_t port) const;
    void SetOutput(uint16_t port, bool state);
    bool GetInputUp(uint16_t port) const;
    bool GetInputDown(uint16_t port) const;

    void SetFlick(uint16_t port, uint8_t mode);
    uint8_t GetFlick(uint16_t port) const;

    bool IsScomPort(uint16_t port) const;
    void SetScomCode(uint16_t port, uint8_t code);
    uint8_t GetScomCode(uint16_t port) const;

    uint16_t GetPotValue(uint8_t index) const;
    uint16_t GetRegState(uint8_t index) const;
    void SetRegulator(uint8_t index, uint8_t speed, uint8_t direction, uint8_t param);
    void GetRegulator(uint8_t index, uint8_t &speed, uint8_t &direction, uint8_t &third) const;

    // ---- configuration store ----
    TModulConfigGet GetModuleConfig(uint8_t addr);
    uint16_t SetModuleConfig(uint8_t addr);
    void SetModuleEnable(uint8_t addr, bool on);
    bool GetModuleEnable(uint8_t addr) const;

    // Path of data/zkscfg.ini.
    QString ConfigFileName() const;
    // What the last load of data/zkscfg.ini found that is not a number, in file order.
    std::vector<TConfigNotNumber> ConfigNotNumbers;

private:
    // core
    void Fire(const TNotifyEvent &event);
    void FireError(uint16_t code, uint8_t addr);

    // frames: write the first count bytes of OutBuffer, with the data-out
    // line when LogDataOutWriting is set.
    void WriteMessage(uint32_t count, const char *logPrefix = "Data out: ");

    // Device writes and reads that pass the traffic tap. WriteTapped writes
    // the first count bytes of OutBuffer; ReadTapped reads into InBuffer and
    // reports what it got as one message of the given direction.
    uint32_t WriteTapped(uint32_t count);
    uint32_t ReadTapped(uint32_t count, TTrafficDir dir = TTrafficDir::In);
    void Tap(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us)
    {
        if (OnTraffic && count)
            OnTraffic(this, dir, bytes, count, us);
    }
    int64_t OpenedAtUs = 0;

    // open: read and drop what waits on the receive side
    void DiscardStaleInput();

    // configuration store
    void LoadConfig();
    void WriteWholeConfig();

    // receive engine
    // Once per tick, after the phases; arrived: a packet's worth was waiting.
    void WatchSilence(bool arrived);
    // At Close: a new watch starts with the next scan or run.
    void EndSilenceWatch();
    // At Open: the scan's watch counts from now.
    void StartSilenceWatch();
    bool SilenceWatched = false;
    // The link's receive buffer was found full in this session: said once.
    bool RxFullTold = false;
    int64_t LastArrivalUs = 0;
    void ScanPhase();
    void RunningPhase();
    void HandleRunningPacket(const uint8_t *b);
    // Where the next packet starts after the bad one at `at` of the n bytes.
    static uint32_t RealignStep(const uint8_t *stream, uint32_t at, uint32_t n);
    // After a bad packet: read and drop what is queued, in whole packets.
    void DiscardWholePackets();
    void HandleScanPacket(const uint8_t *b);
    void DropModuleData(uint8_t addr);
    // output service
    void ServiceOutputs();

    // Received bytes that begin a packet whose rest has not arrived yet
    // (after a cut packet the stream is realigned on its end marks).
    uint8_t RxCarry[8] = {};
    uint32_t RxCarryLen = 0;

    // One running tick's own flags: fire OnChange at its end; a 3-byte
    // status packet was seen.
    bool TickChanged = false;
    bool TickStatusPacket = false;
};

// "E5 05 9A 0F 00 52": two upper-case hex digits per byte, single blanks.
QString ZksHex(const uint8_t *bytes, int count);

namespace zks {
// A log line from where the component must not be called now (a device write
// under way, the replay's report of a host message): logged once that is over.
std::function<void(const QString &line)> logLater(REVUvev *component);
} // namespace zks
