/*
 * Turns a loaded recording into one pcapng section: a section header block, one interface block,
 * then an enhanced packet block for each message in recording order. Block collects the fields in
 * memory and finish() closes it, so fields must be appended in the order the format lays them out,
 * with endOptions() after the last option. Finished blocks gather in a buffer that goes to the
 * device whenever it passes 1 MiB and once more at the end.
 */
#include "exports/zkspcapng.h"
#include "driver/zksrecording.h"
#include "session/zksstats.h"

#include <QIODevice>
#include <QtEndian>

namespace zks {

namespace {

// Block and option codes of the pcapng format.
constexpr uint32_t SectionHeader = 0x0A0D0D0A;
constexpr uint32_t InterfaceDescription = 0x00000001;
constexpr uint32_t EnhancedPacket = 0x00000006;
constexpr uint32_t ByteOrderMagic = 0x1A2B3C4D;
constexpr uint16_t OptEnd = 0, OptComment = 1;
constexpr uint16_t ShbUserAppl = 4;
constexpr uint16_t IfName = 2, IfDescription = 3, IfTsResol = 9;
constexpr uint16_t EpbFlags = 2;
constexpr uint32_t FlagInbound = 1, FlagOutbound = 2;

// Little-endian; a reader learns the order from the byte-order magic.
class Block {
public:
    // The length is not known yet, so a zero holds its place at offset 4 until finish() fills it
    // in.
    explicit Block(uint32_t type) { u32(type); u32(0); }
    void u16(uint16_t v) { char b[2]; qToLittleEndian(v, b); body_.append(b, 2); }
    void u32(uint32_t v) { char b[4]; qToLittleEndian(v, b); body_.append(b, 4); }
    void u64(uint64_t v) { u32(uint32_t(v)); u32(uint32_t(v >> 32)); }
    void bytes(const char *p, int n) { body_.append(p, n); pad(); }
    // The length field counts the value without its padding: a 5 byte value is stored with length
    // 5 and followed by three zero bytes. A value must fit in 16 bits, or the length would wrap
    // and a reader would lose its place.
    void option(uint16_t code, const QByteArray &value)
    {
        u16(code);
        u16(uint16_t(value.size()));
        bytes(value.constData(), int(value.size()));
    }
    void endOptions() { u16(OptEnd); u16(0); }
    QByteArray finish()
    {
        // The total covers the whole block, including the second copy of the length about to be
        // appended: 20 bytes so far give 24, written at offset 4 and again at the end.
        const uint32_t total = uint32_t(body_.size() + 4);
        qToLittleEndian(total, body_.data() + 4);
        u32(total);
        return body_;
    }

private:
    void pad() { while (body_.size() % 4) body_.append('\0'); }
    QByteArray body_;
};

// Options hold at most 65535 bytes.
QByteArray optionText(const QString &s) { return s.toUtf8().left(65535); }

} // namespace

bool writePcapng(QIODevice &out, const Recording &rec, QString *error)
{
    QByteArray data;
    {
        Block shb(SectionHeader);
        shb.u32(ByteOrderMagic);
        shb.u16(1);
        shb.u16(0);
        shb.u64(~uint64_t(0));   // section length not given
        QString about = QStringLiteral("ZKS bus session, adapter %1").arg(rec.header.serial);
        if (rec.header.opened.isValid())
            about += QStringLiteral(", opened %1").arg(rec.header.opened.toString(Qt::ISODateWithMs));
        if (!rec.header.firmware.isEmpty())
            about += QStringLiteral(", firmware %1").arg(rec.header.firmware);
        if (!rec.endReason.isEmpty())
            about += QStringLiteral(", ended: %1").arg(rec.endReason);
        shb.option(OptComment, optionText(about));
        shb.option(ShbUserAppl, optionText(QStringLiteral("zks-usb-test, recording program %1").arg(rec.header.program)));
        shb.endOptions();
        data += shb.finish();
    }
    {
        Block idb(InterfaceDescription);
        idb.u16(PcapngLinkType);
        idb.u16(0);
        idb.u32(0);   // no snapshot limit
        idb.option(IfName, optionText(QStringLiteral("zks-usb %1").arg(rec.header.serial)));
        idb.option(IfDescription, "ZKS-USB v3 adapter: host messages (outbound) and adapter packets (inbound)");
        idb.option(IfTsResol, QByteArray(1, char(6)));   // microseconds
        idb.endOptions();
        data += idb.finish();
    }

    // Time stamps are µs since the epoch: the recording's Open plus its offsets.
    const int64_t base = rec.header.opened.isValid() ? rec.header.opened.toMSecsSinceEpoch() * 1000 : 0;
    // Learns the module kinds from the scan, as the monitor does.
    TrafficDecoder decoder;
    constexpr int chunk = 1 << 20;
    bool ok = true;
    for (const RecordedMessage &m : rec.messages) {
        const uint8_t *b = rec.data(m);
        const TTrafficDir dir = m.dir == RecordDir::Host      ? TTrafficDir::Out
                                : m.dir == RecordDir::Adapter ? TTrafficDir::In
                                                              : TTrafficDir::InDiscarded;
        const Decoded d = decoder.decode(dir, b, m.size);
        // Discarded bytes came from the adapter too, so they count as inbound; the word in the
        // packet's comment tells them apart.
        const uint32_t flags = dir == TTrafficDir::Out ? FlagOutbound : FlagInbound;
        // Without a valid opening time the base is 0, so an offset of 1500000 is stamped 1.5 s
        // after the start of 1970.
        const uint64_t ts = uint64_t(base + m.us);
        Block epb(EnhancedPacket);
        epb.u32(0);
        // The format stores the high half first even in a little-endian file, so u64() would not
        // do here.
        epb.u32(uint32_t(ts >> 32));
        epb.u32(uint32_t(ts));
        epb.u32(m.size);
        epb.u32(m.size);
        epb.bytes(reinterpret_cast<const char *>(b), int(m.size));
        const char *word = m.dir == RecordDir::Host ? "host" : m.dir == RecordDir::Adapter ? "adapter" : "discarded";
        epb.option(OptComment, optionText(QStringLiteral("%1 %2: %3").arg(QLatin1String(word), QLatin1String(kindWord(d.kind)), d.text)));
        QByteArray f(4, '\0');
        qToLittleEndian(flags, f.data());
        epb.option(EpbFlags, f);
        epb.endOptions();
        data += epb.finish();
        if (data.size() > chunk) {
            // A short write counts as a failure; ok then also keeps the final write below from
            // running.
            ok = out.write(data) == data.size();
            data.clear();
            if (!ok)
                break;
        }
    }
    if (!ok || out.write(data) != data.size()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace zks
