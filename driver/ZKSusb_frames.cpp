// Frames and adapter commands: every message is built at the start of
// OutBuffer and written with one call for exactly its length.
#include "driver/ZKSusb.h"
#include "driver/usbdevice.h"
#include "driver/zksprotocol.h"

#include <algorithm>
#include <cstring>

namespace proto = zks::proto;

void REVUvev::WriteMessage(uint32_t count, const char *logPrefix)
{
    if (LogDataOutWriting) {
        // An OnLog handler may send something itself and so overwrite
        // OutBuffer; keep the message and put it back before writing.
        uint8_t saved[16];
        const uint32_t kept = count <= sizeof saved ? count : 0;
        std::memcpy(saved, OutBuffer, kept);
        WriteLog(QLatin1String(logPrefix) + ZksHex(OutBuffer, int(count)));
        std::memcpy(OutBuffer, saved, kept);
    }
    WriteTapped(count);
}

uint32_t REVUvev::WriteTapped(uint32_t count)
{
    const uint32_t written = WriteDevice(count);
    if (OnTraffic && written) {
        // The handler may write OutBuffer itself; hand it a copy.
        uint8_t sent[64];
        const uint32_t n = std::min<uint32_t>(written, sizeof sent);
        std::memcpy(sent, OutBuffer, n);
        Tap(TTrafficDir::Out, sent, n, TrafficTimeUs());
    }
    return written;
}

uint32_t REVUvev::ReadTapped(uint32_t count, TTrafficDir dir)
{
    const uint32_t got = std::min(ReadDevice(count), count);
    if (OnTraffic && got)
        Tap(dir, InBuffer, got, TrafficTimeUs());
    return got;
}

bool REVUvev::SendFrame(const uint8_t *message, uint8_t n)
{
    // The count lives in the low three bits of the first byte: a longer
    // message would turn into another command (seven bytes make StartScan).
    if (!message || n < 2 || n > 6)
        return false;
    OutBuffer[0] = uint8_t(proto::FrameBase + n + 1);
    OutBuffer[1] = message[0];
    OutBuffer[2] = uint8_t(message[1] | (n - 2));
    for (uint8_t i = 2; i < n; ++i)
        OutBuffer[i + 1] = message[i];
    uint8_t sum = 0;
    for (uint8_t i = 1; i <= n; ++i)
        sum = uint8_t(sum + OutBuffer[i]);
    OutBuffer[n + 1] = uint8_t(-sum);
    WriteMessage(uint32_t(n) + 2);
    return true;
}

void REVUvev::RequestFbData()
{
    if (!Running)
        return;
    OutBuffer[0] = proto::AdapterRequest;
    OutBuffer[1] = proto::RequestFeedback;
    WriteMessage(2);
}

void REVUvev::RequestCmdRate()
{
    if (!Running)
        return;
    OutBuffer[0] = proto::AdapterRequest;
    OutBuffer[1] = proto::RequestCmdRate;
    WriteMessage(2);
}

void REVUvev::SendFbCycles()
{
    if (!Opened)
        return;
    const uint8_t cycles = uint8_t(FbRefresh * 10);
    uint8_t frame[3] = {proto::AdapterSetting, proto::SettingFbCycles, cycles};
    WriteLog(QStringLiteral("Cycles FB Data: (") + QString::number(cycles) + QStringLiteral(") ") + ZksHex(frame, 3));
    std::memcpy(OutBuffer, frame, sizeof frame);
    WriteTapped(3);
}

void REVUvev::XRamRead(uint16_t addr)
{
    if (!Opened)
        return;
    OutBuffer[0] = proto::MemoryRead;
    OutBuffer[1] = proto::MemoryReadTag;
    OutBuffer[2] = uint8_t(addr >> 8);
    OutBuffer[3] = uint8_t(addr & 0xFF);
    WriteMessage(4, "Data out XRAM Rd): ");
}

void REVUvev::XRamWrite(uint16_t addr, uint8_t value)
{
    if (!Opened)
        return;
    OutBuffer[0] = proto::MemoryWrite;
    OutBuffer[1] = proto::MemoryWriteTag;
    OutBuffer[2] = uint8_t(addr >> 8);
    OutBuffer[3] = uint8_t(addr & 0xFF);
    OutBuffer[4] = value;
    // Verbatim: a write logs the read's text too, and log readers match it.
    WriteMessage(5, "Data out XRAM Rd): ");
}
