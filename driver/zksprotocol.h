// Names of the adapter's byte protocol, shared by the driver, its decoder and
// the virtual adapter (which includes this header without linking the driver).
// Tests keep their literal hex, so that a wrong value here cannot hide.
#pragma once

#include <array>
#include <cstdint>

namespace zks::proto {

// Host messages: the low three bits of the first byte count the bytes that follow,
// the high five bits select the message class.
constexpr uint8_t CountMask = 0x07;
constexpr uint8_t ClassMask = 0xF8;
constexpr uint8_t AdapterRequest = 0xC9;   // + one request code
constexpr uint8_t AdapterSetting = 0xCA;   // + SettingFbCycles, cycles
constexpr uint8_t MemoryRead = 0xCB;       // + MemoryReadTag, address high, low
constexpr uint8_t MemoryWrite = 0xCC;      // + MemoryWriteTag, address high, low, value
constexpr uint8_t ConfigBegin = 0xD1;      // + 0x00
constexpr uint8_t ConfigRecord = 0xD7;     // + address, type, setting, cfg1..cfg4
constexpr uint8_t CloseNotice = 0xD8;
constexpr uint8_t FrameBase = 0xE0;        // module frame: FrameBase + bytes that follow
constexpr uint8_t StartScan = 0xE8;
constexpr uint8_t StopBus = 0xF0;
constexpr uint8_t StartBus = 0xF8;

// Codes of AdapterRequest.
constexpr uint8_t RequestFirmware = 0x01;
constexpr uint8_t RequestSpeed38400 = 0x02;
constexpr uint8_t RequestSpeed57600 = 0x03;
constexpr uint8_t RequestSpeed115200 = 0x04;
constexpr uint8_t RequestFeedback = 0x05;
constexpr uint8_t RequestCmdRate = 0x15;

constexpr uint8_t SettingFbCycles = 0x1F;
constexpr uint8_t MemoryReadTag = 0x0B;
constexpr uint8_t MemoryWriteTag = 0x0A;

// Module commands: the high five bits of a frame's command byte; the low
// three carry the number of payload bytes.
constexpr uint8_t CommandMask = 0xF8;
constexpr uint8_t CmdRestore = 0x40;     // no payload
constexpr uint8_t CmdRegulator = 0x90;   // channel/direction/speed, parameter
constexpr uint8_t CmdOutputs = 0x98;     // outputs 0..7, 8..15
constexpr uint8_t CmdFlicker = 0xA0;     // port and mode bits
constexpr uint8_t CmdScom = 0xA8;        // port, code
constexpr uint8_t FlickerMode1 = 0x20;   // "FL 33"
constexpr uint8_t FlickerMode2 = 0x40;   // "FL 55"

// The payload byte of CmdFlicker: port index bits 2..0 in bits 2..0, bit 3 in bit 4, then the mode.
constexpr uint8_t flickerByte(int port, int mode)
{
    return uint8_t((port & 7) | ((port & 8) << 1) | (mode == 1 ? FlickerMode1 : mode == 2 ? FlickerMode2 : 0));
}
constexpr int flickerPort(uint8_t payload) { return (payload & 0x07) | ((payload & 0x10) >> 1); }
constexpr int flickerMode(uint8_t payload) { return payload & FlickerMode1 ? 1 : payload & FlickerMode2 ? 2 : 0; }

// The first payload byte of CmdRegulator: channel in bits 7..5, direction in bit 4, speed in bits 3..0.
constexpr uint8_t regulatorByte(int channel, int direction, int speed) { return uint8_t(channel * 32 + direction * 16 + speed); }
constexpr int regulatorChannel(uint8_t b) { return b >> 5; }
constexpr int regulatorDirection(uint8_t b) { return (b >> 4) & 1; }
constexpr int regulatorSpeed(uint8_t b) { return b & 0x0F; }

// A potentiometer module's data packet: the position (0..15) of channel c is a nibble of b2
// (channels 0, 1) or b3 (channels 2, 3), the even channel's the low one; its direction is bit c of b4.
constexpr int PotPositionsAt = 2;
constexpr int PotDirectionsAt = 4;
constexpr uint8_t potPosition(const uint8_t *packet, int channel)
{
    return uint8_t((packet[PotPositionsAt + channel / 2] >> (4 * (channel % 2))) & 0x0F);
}
constexpr uint8_t potDirection(const uint8_t *packet, int channel) { return uint8_t((packet[PotDirectionsAt] >> channel) & 1); }
constexpr void setPot(uint8_t *packet, int channel, uint8_t position, uint8_t direction)
{
    uint8_t &positions = packet[PotPositionsAt + channel / 2];
    const int shift = 4 * (channel % 2);
    positions = uint8_t((positions & ~(0x0F << shift)) | (position & 0x0F) << shift);
    packet[PotDirectionsAt] = uint8_t((packet[PotDirectionsAt] & ~(1 << channel)) | (direction & 1) << channel);
}

// Adapter packets: PacketSize bytes, the last one PacketEnd; the kind is the high nibble of b0.
constexpr int PacketSize = 8;
constexpr uint8_t PacketEnd = 0x0B;
constexpr uint8_t KindMask = 0xF0;
constexpr uint8_t PacketData = 0x70;        // low nibble: meaningful bytes after b0
constexpr uint8_t PacketFound = 0xA0;
constexpr uint8_t PacketScanEnd = 0xB0;
constexpr uint8_t PacketError = 0xC0;
constexpr uint8_t PacketReply = 0xF0;
using Packet = std::array<uint8_t, PacketSize>;

// Meaningful bytes after b0 of a PacketData packet.
constexpr int dataLength(uint8_t b0) { return b0 & 0x0F; }

// Reply codes (b2 of PacketReply).
constexpr uint8_t ReplyFirmware = 0x01;
constexpr uint8_t ReplyMemory = 0x0B;
constexpr uint8_t ReplyCmdRate = 0x15;

// A module's first status byte when it is healthy: bit 6 set, bits 7, 5, 4, 3, 1 clear.
constexpr uint8_t StatusOkMask = 0xFA;
constexpr uint8_t StatusOkValue = 0x40;

// Bus bit rate of a speed request code and back; 0 for anything else.
constexpr int speedOfRequest(uint8_t code)
{
    return code == RequestSpeed38400 ? 38400 : code == RequestSpeed57600 ? 57600 : code == RequestSpeed115200 ? 115200 : 0;
}
constexpr uint8_t requestOfSpeed(int64_t baud)
{
    return baud == 38400 ? RequestSpeed38400 : baud == 57600 ? RequestSpeed57600 : baud == 115200 ? RequestSpeed115200 : 0;
}

} // namespace zks::proto
