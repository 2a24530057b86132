/*
 * Turns the raw bytes exchanged with the adapter into one-line English descriptions, each with a
 * message kind and a module address, or -1 where no single module is meant. decodeHostMessage
 * checks the length of an outgoing message and picks a reader by its first byte; decodePacket does
 * the same for fixed-size incoming packets after checking their end mark. Malformed input comes
 * back as an Error description. No state is kept between calls: the module types needed to read
 * data packets come from the caller. Error codes are worded separately, in Czech.
 */
#include "driver/zksdecode.h"
#include "driver/zkserrors.h"
#include "driver/zksmodulekinds.h"
#include "driver/zksprotocol.h"

#include <QStringList>

namespace zks {

using namespace proto;

namespace {

QString hex2(unsigned v) { return hexByte(v); }
QString hex4(unsigned v) { return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper(); }

// "0 2 15" for the set bits of a word, "none" when there are none.
QString bitList(unsigned word, int bits)
{
    QString out;
    for (int i = 0; i < bits; ++i) {
        if (word & (1u << i)) {
            if (!out.isEmpty())
                out += QLatin1Char(' ');
            out += QString::number(i);
        }
    }
    return out.isEmpty() ? QStringLiteral("none") : out;
}

QString typeText(uint8_t rawType)
{
    // The name is looked up by the masked code, but the raw byte is printed, so any bits outside
    // TypeMask stay visible.
    const char *name = typeName(rawType & TypeMask);
    return QStringLiteral("type %1 %2").arg(hex2(rawType), name ? QLatin1String(name) : QLatin1String("unknown"));
}

QString statusText(uint8_t s1, uint8_t s2)
{
    return QStringLiteral("status %1 %2 (%3)")
        .arg(hex2(s1), hex2(s2), (s1 & StatusOkMask) == StatusOkValue ? QLatin1String("ok") : QLatin1String("not ok"));
}

QString memAddr(uint8_t hi, uint8_t lo)
{
    // High byte first: 01 and 2C give 300 (0x012C).
    const unsigned a = unsigned(hi) << 8 | lo;
    return QStringLiteral("%1 (0x%2)").arg(a).arg(hex4(a));
}

Decoded make(MsgKind kind, int address, QString text) { return Decoded{kind, address, -1, std::move(text)}; }

// Reads a module frame: address in b[1], command joined with the payload length in b[2], then the
// payload and a checksum byte. The caller must pass at least 4 bytes, a frame without payload.
Decoded decodeFrame(const uint8_t *b, uint32_t count)
{
    const int addr = b[1];
    const QString who = QStringLiteral("module %1: ").arg(addr);
    // The bytes from the address to the checksum must add up to 0 modulo 256; the first byte is
    // left out. After 05 20 10 the checksum is CB, since the sum is then 0x100.
    uint8_t sum = 0;
    for (uint32_t i = 1; i < count; ++i)
        sum = uint8_t(sum + b[i]);
    if (sum != 0) {
        // Taking the excess off the received checksum gives the right one: for 05 20 10 CA the sum
        // is FF, and CA - FF is CB in 8 bits.
        const uint8_t want = uint8_t(b[count - 1] - sum);
        return make(MsgKind::Error, addr,
                    who + QStringLiteral("frame with a bad checksum %1 (should be %2)").arg(hex2(b[count - 1]), hex2(want)));
    }
    const uint8_t cmd = b[2] & CommandMask;
    // Four bytes are not payload: first byte, address, command and checksum. A 6-byte frame thus
    // has p(0) in b[3] and p(1) in b[4].
    const int payload = int(count) - 4;
    const auto p = [&](int i) { return b[3 + i]; };
    if ((b[2] & CountMask) != payload)
        return make(MsgKind::Error, addr,
                    who + QStringLiteral("command %1 says %2 payload bytes, the frame has %3").arg(hex2(b[2])).arg(b[2] & CountMask).arg(payload));
    // Each known command is accepted only with its own payload length; any other length falls
    // through to the raw dump at the end, so p() does not read past the payload.
    if (cmd == CmdRestore && payload == 0)
        return make(MsgKind::Outputs, addr, who + QStringLiteral("restore request"));
    if (cmd == CmdOutputs && payload == 2) {
        // Low byte first: payload 05 80 is word 8005, outputs 0, 2 and 15.
        const unsigned word = unsigned(p(0)) | unsigned(p(1)) << 8;
        return make(MsgKind::Outputs, addr, who + QStringLiteral("outputs %1 (on: %2)").arg(hex4(word), bitList(word, 16)));
    }
    if (cmd == CmdFlicker && payload == 1) {
        const int port = flickerPort(p(0));
        const int fl = flickerMode(p(0));
        const QString mode = fl == 1 ? QStringLiteral("FL 33") : fl == 2 ? QStringLiteral("FL 55") : QStringLiteral("off");
        return make(MsgKind::Outputs, addr, who + QStringLiteral("flicker of output %1: %2").arg(port).arg(mode));
    }
    if (cmd == CmdScom && payload == 2)
        return make(MsgKind::Outputs, addr, who + QStringLiteral("Scom code %1 on output %2").arg(p(1)).arg(p(0)));
    if (cmd == CmdRegulator && payload == 2)
        return make(MsgKind::Outputs, addr,
                    who + QStringLiteral("regulator channel %1: speed %2, direction %3, parameter %4")
                              .arg(regulatorChannel(p(0))).arg(regulatorSpeed(p(0))).arg(regulatorDirection(p(0))).arg(p(1)));
    QString text = who + QStringLiteral("command %1").arg(hex2(b[2]));
    if (payload > 0)
        text += QStringLiteral(", payload ") + hexBytes(b + 3, payload);
    return make(MsgKind::Outputs, addr, text + QStringLiteral(" (unknown)"));
}

Decoded decodeRequest(uint8_t code)
{
    switch (code) {
    case RequestFirmware: return make(MsgKind::Adapter, -1, QStringLiteral("firmware version request"));
    case RequestSpeed38400:
    case RequestSpeed57600:
    case RequestSpeed115200: return make(MsgKind::Config, -1, QStringLiteral("bus speed %1 bit/s").arg(speedOfRequest(code)));
    case RequestFeedback: return make(MsgKind::Adapter, -1, QStringLiteral("resend all feedback data"));
    case RequestCmdRate: return make(MsgKind::CmdRate, -1, QStringLiteral("command rate request"));
    default: return make(MsgKind::Adapter, -1, QStringLiteral("adapter request %1 (unknown)").arg(hex2(code)));
    }
}

// The length k taken from b[0] places everything: status in b[k-1] and b[k], module data in b[2]
// to b[k-2], which is k-3 bytes. With k = 5 the data is b[2] and b[3] and the status b[4] and
// b[5].
Decoded decodeData(const uint8_t *b, const uint8_t *typeCodes)
{
    const int addr = b[1];
    const int k = dataLength(b[0]);
    const QString who = QStringLiteral("module %1: ").arg(addr);
    // Below 3 the status would overlap the address in b[1]; the upper limit keeps b[k] at index 7
    // or lower.
    if (k < 3 || k > 7)
        return make(MsgKind::Status, addr, who + QStringLiteral("data packet of %1 bytes, too short or too long to read").arg(k));
    const QString status = statusText(b[k - 1], b[k]);
    // k = 3 leaves no room for data, so the kind is Status instead of Data.
    if (k == 3)
        return make(MsgKind::Status, addr, who + status);
    // The packet does not name the module's type, so the caller's table supplies it. The table is
    // indexed by the address byte and must have an entry for each address that can arrive; without
    // a table the type is 0.
    const uint8_t type = typeCodes ? typeCodes[addr] : 0;
    QString data;
    if (hasInputs(type)) {
        const unsigned word = unsigned(b[2]) | unsigned(b[3]) << 8;
        data = QStringLiteral("inputs %1 (on: %2)").arg(hex4(word), bitList(word, 16));
    } else if (type == TypePot && k >= 6) {
        // A pot packet with k below 6 skips this and is dumped as raw bytes. An entry such as
        // 0:12+ means channel 0, position 12, direction flag set.
        QStringList ch;
        for (int c = 0; c < KindPot.channels; ++c) {
            ch << QStringLiteral("%1:%2%3").arg(c).arg(potPosition(b, c)).arg(potDirection(b, c) ? QLatin1Char('+') : QLatin1Char('-'));
        }
        data = QStringLiteral("positions ") + ch.join(QLatin1Char(' '));
    } else if (type == TypeReg) {
        data = QStringLiteral("overloads %1 (on: %2)").arg(hex2(b[2]), bitList(b[2], 8));
    } else {
        data = QStringLiteral("data ") + hexBytes(b + 2, k - 3);
    }
    return make(MsgKind::Data, addr, who + data + QStringLiteral(", ") + status);
}

// The reply code is in b[2] and its values start at b[3]. Replies come from the adapter itself, so
// no module address is given.
Decoded decodeReply(const uint8_t *b)
{
    switch (b[2]) {
    case ReplyFirmware: return make(MsgKind::Adapter, -1, QStringLiteral("firmware version %1.%2.%3").arg(b[3]).arg(b[4]).arg(b[5]));
    case ReplyMemory: return make(MsgKind::Adapter, -1, QStringLiteral("memory %1 = 0x%2").arg(memAddr(b[3], b[4]), hex2(b[5])));
    // High byte first, unlike the output and input words: 01 2C is 300 commands per second.
    case ReplyCmdRate: return make(MsgKind::CmdRate, -1, QStringLiteral("command rate %1/s").arg(unsigned(b[3]) << 8 | b[4]));
    default: return make(MsgKind::Adapter, -1, QStringLiteral("adapter reply %1 (unknown)").arg(hex2(b[2])));
    }
}

} // namespace

const char *kindWord(MsgKind kind)
{
    // No default, so that a compiler can warn when a new MsgKind lacks a word; the return below
    // covers values outside the enum.
    switch (kind) {
    case MsgKind::Data: return "data";
    case MsgKind::Status: return "status";
    case MsgKind::CmdRate: return "cmdrate";
    case MsgKind::Scan: return "scan";
    case MsgKind::Config: return "config";
    case MsgKind::Outputs: return "outputs";
    case MsgKind::Error: return "error";
    case MsgKind::Adapter: return "adapter";
    }
    return "error";
}

Decoded decodeHostMessage(const uint8_t *b, uint32_t count)
{
    if (!b || count == 0)
        return make(MsgKind::Error, -1, QStringLiteral("empty message"));
    // The first byte carries how many bytes follow. If it says 3 and the message has 3 bytes in
    // all, the text reports 3 expected and 2 present.
    const uint32_t follow = b[0] & CountMask;
    if (follow + 1 != count)
        return make(MsgKind::Error, -1,
                    QStringLiteral("malformed message: %1 bytes should follow the first, %2 did").arg(follow).arg(count - 1));
    // These cases match the whole first byte, length bits included. Together with the check above
    // this fixes the message size for each case, so a new case must not read beyond the length its
    // constant encodes.
    switch (b[0]) {
    case AdapterRequest: return decodeRequest(b[1]);
    case AdapterSetting:
        if (b[1] == SettingFbCycles)
            return make(MsgKind::Config, -1, QStringLiteral("feedback refresh every %1 cycles").arg(b[2]));
        return make(MsgKind::Config, -1, QStringLiteral("adapter setting %1 (unknown)").arg(hex2(b[1])));
    case MemoryRead:
        // A wrong tag leaves the switch and ends as an unknown message, although the first byte
        // matched.
        if (b[1] == MemoryReadTag)
            return make(MsgKind::Adapter, -1, QStringLiteral("memory read %1").arg(memAddr(b[2], b[3])));
        break;
    case MemoryWrite:
        if (b[1] == MemoryWriteTag)
            return make(MsgKind::Adapter, -1, QStringLiteral("memory write %1 := 0x%2").arg(memAddr(b[2], b[3]), hex2(b[4])));
        break;
    case ConfigBegin: return make(MsgKind::Config, -1, QStringLiteral("configuration begins"));
    case ConfigRecord:
        return make(MsgKind::Config, b[1],
                    QStringLiteral("module %1: configuration, %2, %3, cfg %4")
                        .arg(b[1]).arg(typeText(b[2]), b[3] & 1 ? QLatin1String("on") : QLatin1String("off"), hexBytes(b + 4, 4)));
    case CloseNotice: return make(MsgKind::Adapter, -1, QStringLiteral("close"));
    case StartScan: return make(MsgKind::Scan, -1, QStringLiteral("bus scan"));
    case StopBus: return make(MsgKind::Adapter, -1, QStringLiteral("stop bus"));
    case StartBus: return make(MsgKind::Adapter, -1, QStringLiteral("start bus"));
    default:
        // Frames vary in length, so only the class bits are compared here. decodeFrame needs 4
        // bytes; a shorter frame still gets its address reported if a second byte exists.
        if ((b[0] & ClassMask) == FrameBase)
            return count >= 4 ? decodeFrame(b, count) : make(MsgKind::Error, count > 1 ? b[1] : -1, QStringLiteral("module frame too short"));
        break;
    }
    return make(MsgKind::Error, -1, QStringLiteral("unknown message"));
}

Decoded decodePacket(const uint8_t *b, uint32_t count, const uint8_t *typeCodes)
{
    if (!b || count != uint32_t(PacketSize))
        return make(MsgKind::Error, -1, QStringLiteral("incomplete packet of %1 bytes").arg(count));
    if (b[PacketSize - 1] != PacketEnd)
        return make(MsgKind::Error, -1,
                    QStringLiteral("bad packet: end mark %1 instead of %2").arg(hex2(b[PacketSize - 1]), hex2(PacketEnd)));
    switch (b[0] & KindMask) {
    case PacketData: return decodeData(b, typeCodes);
    case PacketFound:
        return make(MsgKind::Scan, b[1],
                    QStringLiteral("module %1: found, %2, firmware %3, ").arg(b[1]).arg(typeText(b[2]), hex2(b[3]))
                        + statusText(b[4], b[5]));
    case PacketScanEnd: return make(MsgKind::Scan, -1, QStringLiteral("scan finished: %1 modules").arg(b[1]));
    case PacketError: {
        // The number is kept in errorCode as well as in the text, so that callers need not parse
        // it.
        Decoded d = make(MsgKind::Error, b[1], QStringLiteral("module %1: error %2 - %3").arg(b[1]).arg(b[2]).arg(errorText(b[2])));
        d.errorCode = b[2];
        return d;
    }
    case PacketReply: return decodeReply(b);
    default: return make(MsgKind::Error, -1, QStringLiteral("packet of unknown kind %1").arg(hex2(b[0] & KindMask)));
    }
}

Decoded decodeDiscarded(uint32_t count)
{
    return make(MsgKind::Error, -1, QStringLiteral("%1 bytes discarded after a bad packet").arg(count));
}

// Marked for translation so that the GUI can show them in its language; this
// function always gives the Czech text.
QString errorText(uint16_t code)
{
    // QT_TRANSLATE_NOOP only marks a literal and yields it unchanged. Context and text together
    // are the key of a translation, so changing either loses the translated entry until the
    // catalogue is updated.
    const char *text = nullptr;
    // Verbatim, uneven as they are ("poslední"/"posledni", ", "/" - "): saved
    // error logs and the translations match these texts.
    switch (code) {
    case ZksErrOpen: text = QT_TRANSLATE_NOOP("REVUvev", "Zařízení ZKS-USB nelze otevřít"); break;
    case ZksErrNotConnected: text = QT_TRANSLATE_NOOP("REVUvev", "Zařízení ZKS-USB nelze otevřít, není připojeno"); break;
    // Verbatim, the trailing blank included: saved error logs carry this text.
    case ZksErrFirmwareUse: text = QT_TRANSLATE_NOOP("REVUvev", "Zařízení ZKS-USB nelze použít - verze FW je menší 0.9.20 "); break;
    case ZksErrDisconnected: text = QT_TRANSLATE_NOOP("REVUvev", "Zařízení ZKS-USB bylo odpojeno"); break;
    case ZksErrClose: text = QT_TRANSLATE_NOOP("REVUvev", "Zařízení ZKS-USB nelze uzavřít"); break;
    case ZksErrStart: text = QT_TRANSLATE_NOOP("REVUvev", "Nelze spustit komunikaci ZKS"); break;
    case ZksErrNoModules: text = QT_TRANSLATE_NOOP("REVUvev", "Nelze spustit komunikaci - nenalezeny žádné moduly"); break;
    case ZksErrFirmwareOld: text = QT_TRANSLATE_NOOP("REVUvev", "Nelze spustit komunikaci ZKS - verze FW je menší 0.9.20"); break;
    case ZksErrStop: text = QT_TRANSLATE_NOOP("REVUvev", "Nelze ukončit komunikaci ZKS (není spuštěn)"); break;
    case ZksErrCmdNoReply: text = QT_TRANSLATE_NOOP("REVUvev", "Modul neodpověděl na příkaz - CMD"); break;
    case ZksErrCmdNoReplyLast: text = QT_TRANSLATE_NOOP("REVUvev", "Modul neodpověděl na příkaz - CMD, poslední pokus"); break;
    // The SUM texts name the data that failed its checksum: přijatých is received, odeslaných is
    // sent. Codes with Last in their name add poslední pokus, the last attempt.
    case ZksErrCmdRxSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM přijatých dat - CMD"); break;
    case ZksErrCmdRxSumLast: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM přijatých dat - CMD, poslední pokus"); break;
    case ZksErrCmdTxSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM odeslaných dat - CMD"); break;
    case ZksErrCmdTxSumLast: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM odeslaných dat - CMD, poslední pokus"); break;
    case ZksErrFbNoReply: text = QT_TRANSLATE_NOOP("REVUvev", "Modul neodpověděl na příkaz - FB"); break;
    case ZksErrFbNoReplyLast: text = QT_TRANSLATE_NOOP("REVUvev", "Modul neodpověděl na příkaz - FB, poslední pokus"); break;
    case ZksErrFbSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM - FB"); break;
    case ZksErrFbRxSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM přijatých dat - FB"); break;
    case ZksErrFbRxSumLast: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM přijatých dat - FB, poslední pokus"); break;
    case ZksErrFbTxSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM odeslaných dat - FB"); break;
    case ZksErrFbTxSumLast: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM odeslaných dat - FB, poslední pokus"); break;
    case ZksErrPowerOnNoReply: text = QT_TRANSLATE_NOOP("REVUvev", "Modul neodpovídá - PWR_ON"); break;
    case ZksErrPowerOnRxSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM přijatých dat - POWER ON - konfigurace"); break;
    case ZksErrPowerOnRxSumLast: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM přijatých dat - POWER ON - konfigurace, posledni pokus"); break;
    case ZksErrPowerOnTxSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM odeslaných dat - POWER ON - konfigurace"); break;
    case ZksErrPowerOnTxSumLast: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM odeslaných dat - POWER ON - konfigurace, posledni pokus"); break;
    case ZksErrModuleLost: text = QT_TRANSLATE_NOOP("REVUvev", "Modul nekomunikuje"); break;
    // Not a fault: this text says that the module communicates, the counterpart of the one above.
    case ZksErrModuleBack: text = QT_TRANSLATE_NOOP("REVUvev", "Modul komunikuje"); break;
    case ZksErrModuleGotBadSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM - Modul obdržel chybná data"); break;
    case ZksErrNoScan: text = QT_TRANSLATE_NOOP("REVUvev", "Nelze spustit komunikaci - neproběhl scan sběrnice"); break;
    case ZksErrReviveRxSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM přijatých dat - oživení modulu"); break;
    case ZksErrReviveTxSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM odeslaných dat - oživení modulu"); break;
    case ZksErrScanRxSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM přijatých dat - SCAN sběrnice"); break;
    case ZksErrScanRxSumLast: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM přijatých dat - SCAN sběrnice - posledni pokus"); break;
    case ZksErrScanTxSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM odeslaných dat - SCAN sběrnice"); break;
    case ZksErrScanTxSumLast: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM odeslaných dat - SCAN sběrnice - posledni pokus"); break;
    case ZksErrScRxSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM přijatých dat - SC konfigurace"); break;
    case ZksErrScRxSumLast: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM přijatých dat - SC konfigurace - posledni pokus"); break;
    case ZksErrScTxSum: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM odeslaných dat - SC konfigurace"); break;
    case ZksErrScTxSumLast: text = QT_TRANSLATE_NOOP("REVUvev", "Chybný SUM odeslaných dat - SC konfigurace - posledni pokus"); break;
    case ZksErrOther: text = QT_TRANSLATE_NOOP("REVUvev", "Jiná chyba"); break;
    case ZksErrBadPacketRunning: text = QT_TRANSLATE_NOOP("REVUvev", "Chyba přijatého rámce - chybný paket (provoz)"); break;
    case ZksErrBadPacketScan: text = QT_TRANSLATE_NOOP("REVUvev", "Chyba přijatého rámce - chybný paket (scan)"); break;
    // Codes without a case still give a text, so an error line is not left blank.
    default: text = QT_TRANSLATE_NOOP("REVUvev", "Neznámá chyba"); break;
    }
    // The literals hold Czech letters, so this file must stay saved as UTF-8.
    return QString::fromUtf8(text);
}

} // namespace zks
