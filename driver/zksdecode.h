// The one decoder of the adapter's byte protocol: names any host message and
// any adapter packet. Used by the monitor, the statistics and the tools'
// traces; depends on Qt Core only, so the virtual adapter's tool can link it.
#pragma once

#include "driver/zkshex.h"

#include <QString>
#include <cstdint>

namespace zks {

enum class MsgKind : uint8_t {
    Data,      // module data packets
    Status,    // status-only module packets
    CmdRate,   // command rate request and reply
    Scan,      // bus scan, modules found, scan finished
    Config,    // configuration records, bus speed, feedback refresh
    Outputs,   // module frames: outputs, flicker, Scom, regulators, restore
    Error,     // error packets, bad or incomplete packets, discarded bytes, malformed messages
    Adapter,   // firmware, memory, start, stop, close, feedback resend
};
constexpr int MsgKindCount = 8;

// Lower-case English word of a kind ("data", "status", ...), as the tools print it.
const char *kindWord(MsgKind kind);

struct Decoded {
    MsgKind kind = MsgKind::Error;
    int address = -1;   // module 0..255 the message concerns, -1 for none
    int errorCode = -1; // adapter error code of an error packet
    QString text;
};

// typeCodes, when given, holds 256 module type codes by address; data packets
// are then read as inputs, potentiometers or overloads.
Decoded decodeHostMessage(const uint8_t *bytes, uint32_t count);
Decoded decodePacket(const uint8_t *bytes, uint32_t count, const uint8_t *typeCodes = nullptr);
Decoded decodeDiscarded(uint32_t count);

// The error message of an error code; "Neznámá chyba" for codes without one.
QString errorText(uint16_t code);


} // namespace zks
