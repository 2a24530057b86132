// Output service: the sending half of a running tick. Every change the
// application marked since the last tick leaves as one frame.
#include "driver/ZKSusb.h"
#include "driver/zksprotocol.h"

#include <cstring>

namespace proto = zks::proto;

void REVUvev::ServiceOutputs()
{
    // Each write may log, and an OnLog handler may stop the component:
    // then nothing more of this tick goes out.

    // Modules that came back get their outputs again once their status is good.
    for (int a = proto::FirstModule; a <= proto::LastModule && Running; ++a) {
        TModule &m = Modules[a];
        if (!IsModuleActive(uint8_t(a)) || !m.Restored)
            continue;
        if (IsModuleStatusOk(uint8_t(a))) {
            if (!proto::hasOutputs(m.TypeCode))
                continue; // nothing to give back; both flags stay
            WriteLog(QStringLiteral("obnovit data na vystup adr:") + QString::number(a));
            m.Restored = false;
            m.Failed = false;
            m.Outputs.Changed = true;
            for (int i = 0; i < proto::PortsPerModule; ++i) {
                TFlicker &f = Flickers[a * proto::PortsPerModule + i];
                if (f.Mode == 1 || f.Mode == 2)
                    f.Changed = true;
            }
            for (int k = 0; k < proto::ScomPorts; ++k) {
                if (m.Scom.Enabled[k])
                    m.Scom.Changed[k] = true;
            }
        } else {
            const uint8_t message[2] = {uint8_t(a), proto::CmdRestore};
            SendFrame(message, 2);
        }
    }

    for (int a = proto::FirstModule; a <= proto::LastModule && Running; ++a) {
        TModule &m = Modules[a];
        if (!IsModuleActive(uint8_t(a)) || !m.Outputs.Changed || !proto::hasOutputs(m.RawType & proto::TypeMask))
            continue;
        const uint8_t message[4] = {uint8_t(a), proto::CmdOutputs, uint8_t(m.Outputs.Bits & 0xFF), uint8_t(m.Outputs.Bits >> 8)};
        SendFrame(message, 4);
        m.Outputs.Changed = false;
    }
    if (!Running)
        return;

    if (CmdRateCountdown > 1) {
        --CmdRateCountdown;
    } else {
        CmdRateCountdown = uint16_t(TicksPerSecond);
        RequestCmdRate();
    }

    // Most ticks have no flicker change: look at four entries per load and
    // stop only where a Changed flag is set.
    static_assert(sizeof(TFlicker) == 2, "four entries per 64-bit word");
    static const uint64_t changedMask = [] {
        const TFlicker pattern[4] = {{0, true}, {0, true}, {0, true}, {0, true}};
        uint64_t m;
        std::memcpy(&m, pattern, sizeof m);
        return m;
    }();
    const auto *raw = reinterpret_cast<const unsigned char *>(Flickers);
    for (int p = 0; p < proto::PortSlots && Running; ++p) {
        if ((p & 3) == 0) {
            uint64_t word;
            std::memcpy(&word, raw + p * sizeof(TFlicker), sizeof word);
            if ((word & changedMask) == 0) {
                p += 3;
                continue;
            }
        }
        TFlicker &f = Flickers[p];
        if (!f.Changed || !proto::hasOutputs(Modules[p >> 4].TypeCode))
            continue;
        const uint8_t message[3] = {uint8_t(p >> 4), proto::CmdFlicker, proto::flickerByte(p & 15, f.Mode)};
        SendFrame(message, 3);
        f.Changed = false;
    }

    for (int a = proto::FirstModule; a <= proto::LastModule && Running; ++a) {
        TModule &m = Modules[a];
        if (!IsModuleActive(uint8_t(a)) || !proto::hasOutputs(m.TypeCode))
            continue;
        for (int k = 0; k < proto::ScomPorts && Running; ++k) {
            if (!m.Scom.Enabled[k] || !m.Scom.Changed[k])
                continue;
            const uint8_t message[4] = {uint8_t(a), proto::CmdScom, uint8_t(k), m.Scom.Code[k]};
            SendFrame(message, 4);
            m.Scom.Changed[k] = false;
        }
    }
}
