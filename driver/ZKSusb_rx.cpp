// The receive engine: one timer tick checks the adapter, reads what it sent,
// applies it to the module table, sends pending changes and fires events.
#include "driver/ZKSusb.h"
#include "driver/usbdevice.h"
#include "driver/zksprotocol.h"

#include <algorithm>
#include <cstring>

namespace {

namespace proto = zks::proto;

constexpr uint32_t PacketSize = proto::PacketSize;
constexpr uint32_t EndMarkAt = PacketSize - 1;
constexpr uint32_t MaxPacketsPerTick = 255;

} // namespace

void REVUvev::TimerTick()
{
    ErrorReportEnabled = false;
    if (GetDeviceQueueStatus() != 0) {
        // The adapter is gone; a link that knows why says it before the close.
        LinkFailure = zks::linkFailureText();
        if (!LinkFailure.isEmpty())
            WriteLog(LinkFailure.text());
        if (Running)
            Stop();
        const bool closeReleases = !Running && Opened;
        Close();
        // The fault variant of Close keeps the device open; a dead port left
        // open (and its lock) would refuse the adapter plugged in again.
        if (!closeReleases)
            CloseDevice();
        FireError(ZksErrDisconnected, 255);
        return;
    }
    ErrorReportEnabled = true;
    const bool arrived = RxQueueBytes >= PacketSize;
    if (RxQueueBytes >= zks::LinkReceiveLimit && !RxFullTold) {
        // More than a tick takes, for long: the link has stopped reading.
        RxFullTold = true;
        WriteLog(QStringLiteral("Adaptér posílá víc dat, než sběrnice unese: přijímá se jen tolik, kolik program stačí zpracovat"));
    }

    TickChanged = false;
    TickStatusPacket = false;
    if (Scanning)
        ScanPhase();
    if (Running)
        RunningPhase();

    WatchSilence(arrived);

    // A handler of OnScan may start or stop the component; the verdict of
    // this tick is kept from before.
    const bool changed = TickChanged;
    TickChanged = false;
    Fire(OnScan);
    if (changed)
        Fire(OnChange);
}

void REVUvev::RunningPhase()
{
    PacketError = false;
    CmdRateNew = false;
    if (InputsChangedLast) {
        for (TInputEdge &e : InputEdges)
            e = TInputEdge{};
    }
    if (OverloadsChangedLast) {
        for (TRegOverload &o : RegOverloads)
            o.Rose = 0;
    }
    InputsChangedLast = false;
    OverloadsChangedLast = false;
    TickStatusPacket = false;

    if (GetDeviceQueueStatus() == 0 && RxCarryLen + RxQueueBytes >= PacketSize) {
        const uint32_t whole = std::min((RxCarryLen + RxQueueBytes) / PacketSize, MaxPacketsPerTick) * PacketSize;
        const uint32_t wanted = whole - RxCarryLen;
        const uint32_t got = wanted ? std::min(ReadDevice(wanted), wanted) : 0;
        // Handlers fired below may reach the device again; work on a copy.
        uint8_t stream[MaxPacketsPerTick * PacketSize];
        std::memcpy(stream, RxCarry, RxCarryLen);
        std::memcpy(stream + RxCarryLen, InBuffer, got);
        const uint32_t n = RxCarryLen + got;

        // Cut the stream into packets before anything is handled, so that the
        // tap sees every byte once and in order, also what a handler below
        // may leave unhandled.
        enum PieceKind : uint8_t { Good, Bad, Cut };
        struct Piece {
            uint16_t at;
            uint8_t len;   // Cut: the bytes dropped to realign
            PieceKind kind;
        };
        Piece pieces[MaxPacketsPerTick * PacketSize];   // a cut piece may be one byte
        uint32_t count = 0;
        uint32_t pos = 0;
        while (pos + PacketSize <= n) {
            if (stream[pos + EndMarkAt] == proto::PacketEnd) {
                pieces[count++] = {uint16_t(pos), uint8_t(PacketSize), Good};
                pos += PacketSize;
                continue;
            }
            const uint32_t step = RealignStep(stream, pos, n);
            pieces[count++] = {uint16_t(pos), uint8_t(step), step < PacketSize ? Cut : Bad};
            pos += step;
        }
        // The start of a packet whose rest is still on its way.
        RxCarryLen = n - pos;
        std::memcpy(RxCarry, stream + pos, RxCarryLen);

        if (OnTraffic) {
            // Everything of this read reached the host at one moment.
            const int64_t us = TrafficTimeUs();
            for (uint32_t i = 0; i < count; ++i)
                Tap(pieces[i].kind == Cut ? TTrafficDir::InDiscarded : TTrafficDir::In, stream + pieces[i].at,
                    pieces[i].len, us);
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t *b = stream + pieces[i].at;
            if (pieces[i].kind != Good) {
                // The eight bytes as they came, also when only the first of
                // them are dropped to realign.
                PacketError = true;
                WriteLog(QStringLiteral("Chyba přijmutého paketu: ") + ZksHex(b, PacketSize));
            } else {
                if (LogDataInWriting && (b[0] & proto::KindMask) != proto::PacketReply && b[2] != proto::ReplyCmdRate)
                    WriteLog(QStringLiteral("Data in: ") + ZksHex(b, PacketSize));
                HandleRunningPacket(b);
            }
            // A handler stopped or closed the component: the rest of this
            // read belongs to a run that has ended.
            if (!Running)
                return;
        }
    }

    ServiceOutputs();
    if (!Running)
        return;

    bool changed = false;
    for (int a = proto::FirstModule; a <= proto::LastModule; ++a) {
        TModule &m = Modules[a];
        if (!IsModuleActive(uint8_t(a)) || !m.Inputs.Changed)
            continue;
        changed = true;
        if (proto::hasInputs(m.TypeCode))
            InputsChangedLast = true;
        else if (m.TypeCode == ZksTypeReg)
            OverloadsChangedLast = true;
        m.Inputs.Changed = false;
    }
    if (CmdRateNew)
        changed = true;
    if (PacketError) {
        if (GetDeviceQueueStatus() == 0)
            DiscardWholePackets();
        RequestFbData();
        FireError(ZksErrBadPacketRunning, 255);
    }
    if (TickStatusPacket)
        changed = true;
    TickChanged = changed;
}

uint32_t REVUvev::RealignStep(const uint8_t *stream, uint32_t at, uint32_t n)
{
    // A damaged end mark (step 8) or a cut packet (its first 1..7 bytes
    // arrived): the step after which the most of the following packets end
    // in their end mark wins; a tie, and too few bytes to tell, keep the
    // packet whole.
    constexpr uint32_t steps[PacketSize] = {PacketSize, 1, 2, 3, 4, 5, 6, 7};
    constexpr int Enough = 4;
    uint32_t best = PacketSize;
    int bestRun = -1;
    for (const uint32_t step : steps) {
        int run = 0;
        for (uint32_t q = at + step; q + PacketSize <= n && run < Enough && stream[q + EndMarkAt] == proto::PacketEnd; q += PacketSize)
            ++run;
        if (run > bestRun) {
            best = step;
            bestRun = run;
        }
    }
    return best;
}

void REVUvev::DiscardWholePackets()
{
    // Whole packets only: a packet cut here would shift every later one.
    const uint32_t total = RxCarryLen + RxQueueBytes;
    const uint32_t drop = std::min(total, UsbBufferSize) / PacketSize * PacketSize;
    const uint32_t fromCarry = std::min(drop, RxCarryLen);
    Tap(TTrafficDir::InDiscarded, RxCarry, fromCarry, TrafficTimeUs());
    RxCarryLen -= fromCarry;
    std::memmove(RxCarry, RxCarry + fromCarry, RxCarryLen);
    if (drop > fromCarry)
        ReadTapped(drop - fromCarry, TTrafficDir::InDiscarded);
}

void REVUvev::HandleRunningPacket(const uint8_t *b)
{
    switch (b[0] & proto::KindMask) {
    case proto::PacketData: {
        const uint8_t k = uint8_t(proto::dataLength(b[0]));
        TModule &m = Modules[b[1]];
        if (k >= 1 && k <= 7) {
            m.Status = b[k - 1];
            m.Status2 = b[k];
        }
        if (k > 3) {
            const uint8_t a = b[1];
            switch (m.TypeCode) {
            case ZksTypeUni:
            case ZksTypeTtl: {
                const uint16_t now = uint16_t(b[2] | (b[3] << 8));
                const uint16_t diff = uint16_t(now ^ m.Inputs.Bits);
                if (diff == 0)
                    break;
                m.Inputs.Changed = true;
                for (int i = 0; i < 16; ++i) {
                    if (!(diff & (1u << i)))
                        continue;
                    TInputEdge &e = InputEdges[a * 16 + i];
                    const bool up = now & (1u << i);
                    e.Rose = up;
                    e.Fell = !up;
                }
                m.Inputs.Bits = now;
                break;
            }
            case ZksTypePot: {
                if (!proto::KindPot.block.contains(a))
                    break;
                for (int c = 0; c < proto::KindPot.channels; ++c) {
                    TPot &pot = Pots[GetPotIndex(a, uint8_t(c))];
                    const uint8_t position = proto::potPosition(b, c);
                    const uint8_t direction = proto::potDirection(b, c);
                    if (pot.Position != position || pot.Direction != direction) {
                        pot.Position = position;
                        pot.Direction = direction;
                        m.Inputs.Changed = true;
                    }
                }
                break;
            }
            case ZksTypeReg: {
                if (!proto::KindReg.block.contains(a))
                    break;
                const uint16_t now = uint16_t(b[2] | (b[3] << 8));
                if (now == m.Inputs.Bits)
                    break;
                m.Inputs.Changed = true;
                const uint16_t diff = uint16_t(now ^ m.Inputs.Bits);
                for (int i = 0; i < proto::KindReg.channels; ++i) {
                    if (!(diff & (1u << i)))
                        continue;
                    const uint8_t bit = (now >> i) & 1;
                    RegOverloads[GetRegIndex(a, uint8_t(i))] = TRegOverload{bit, bit};
                }
                m.Inputs.Bits = now;
                break;
            }
            default:
                break;
            }
        } else if (k == 3) {
            TickStatusPacket = true;
        } else {
            WriteLog(QStringLiteral("Status <3B addr: ") + QString::number(b[1]) + QStringLiteral("  status: ")
                     + QString::number(m.Status));
        }
        break;
    }
    case proto::PacketError: {
        LastErrAddr = b[1];
        const uint8_t raw = b[2];
        WriteLog(QStringLiteral("Chyba ") + QString::number(raw) + QStringLiteral(" addr: ") + QString::number(b[1])
                 + QStringLiteral(" - ") + ZksHex(b + 1, 7));
        if (raw == ZksErrModuleLost) {
            DropModuleData(b[1]);
        } else if (raw == ZksErrModuleBack) {
            Modules[b[1]].Restored = true;
        }
        uint16_t code = raw;
        if (UsbFwNumber == 905) {
            // That firmware numbers its errors differently; 103 has no text.
            switch (raw) {
            case 1: code = ZksErrCmdNoReplyLast; break;
            case 2: code = 103; break;
            case 11: code = ZksErrCmdNoReply; break;
            default: code = ZksErrOther; break;
            }
        }
        FireError(code, b[1]);
        break;
    }
    case proto::PacketReply:
        switch (b[2]) {
        case proto::ReplyFirmware:
            FwMajor = b[3];
            FwMinor = b[4];
            FwRelease = b[5];
            UsbFwVersion = QString::number(b[3]) + QLatin1Char('.') + QString::number(b[4]) + QLatin1Char('.')
                           + QString::number(b[5]);
            WriteLog(QStringLiteral("Verze FW: ") + UsbFwVersion);
            WriteLog(QStringLiteral("_USB_CFGQ:  - ") + ZksHex(b, PacketSize));
            break;
        case proto::ReplyCmdRate:
            CmdRate = uint16_t(b[3] * 256 + b[4]);
            CmdRateNew = true;
            break;
        default:
            WriteLog(QStringLiteral("_USB_CFGQ ?:  - ") + ZksHex(b, PacketSize));
            break;
        }
        break;
    default:
        break;
    }
}

void REVUvev::DropModuleData(uint8_t addr)
{
    TModule &m = Modules[addr];
    m.Restored = false;
    m.Failed = true;
    m.Status = 0;
    switch (m.TypeCode) {
    case ZksTypeUni:
    case ZksTypeTtl:
        if (m.Inputs.Bits != 0) {
            for (int i = 0; i < 16; ++i) {
                if (m.Inputs.Bits & (1u << i)) {
                    InputEdges[addr * 16 + i] = TInputEdge{false, true};
                }
            }
            m.Inputs.Bits = 0;
            m.Inputs.Changed = true;
        }
        break;
    case ZksTypePot:
        if (!proto::KindPot.block.contains(addr))
            break;
        for (int c = 0; c < proto::KindPot.channels; ++c) {
            TPot &pot = Pots[GetPotIndex(addr, uint8_t(c))];
            if (pot.Position != 0 || pot.Direction != 0) {
                pot = TPot{};
                m.Inputs.Changed = true;
            }
        }
        break;
    case ZksTypeReg:
        if (!proto::KindReg.block.contains(addr))
            break;
        if (m.Inputs.Bits != 0) {
            for (int i = 0; i < proto::KindReg.channels; ++i) {
                if (m.Inputs.Bits & (1u << i))
                    RegOverloads[GetRegIndex(addr, uint8_t(i))] = TRegOverload{0, 0};
            }
            m.Inputs.Bits = 0;
            m.Inputs.Changed = true;
        }
        break;
    default:
        break;
    }
}
