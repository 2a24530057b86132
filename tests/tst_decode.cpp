// The protocol decoder: every host message and every adapter packet, with the
// exact text, kind and module it is filed under.
#include "driver/links/ScriptedLink.h"
#include "driver/zksdecode.h"

#include <QTest>

using zks::MsgKind;

// Feeds hex-written messages to the decoder and compares the text, kind and module address it
// returns. Each table function supplies rows to the test of the same name, which converts nothing
// further and makes one decoder call per row. Host messages are decoded from their bytes alone,
// whereas packets are also given a table of module types that decides how their data bytes read.
// The last test covers calls without that table, the error code, discarded bytes and empty input.
// Declaring MsgKind as a metatype lets it serve as a column of the test tables.
Q_DECLARE_METATYPE(zks::MsgKind)

class TestDecode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hostMessages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<MsgKind>("kind");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("text");
        // The values must be streamed in the order of the columns above. An address of -1 marks a
        // message that is filed under no module.
        const auto row = [](const char *name, const char *hex, MsgKind kind, int addr, const char *text) {
            QTest::newRow(name) << zks::fromHex(hex) << kind << addr << QString::fromUtf8(text);
        };
        row("firmware request", "C9 01", MsgKind::Adapter, -1, "firmware version request");
        row("speed 38400", "C9 02", MsgKind::Config, -1, "bus speed 38400 bit/s");
        row("speed 57600", "C9 03", MsgKind::Config, -1, "bus speed 57600 bit/s");
        row("speed 115200", "C9 04", MsgKind::Config, -1, "bus speed 115200 bit/s");
        row("feedback again", "C9 05", MsgKind::Adapter, -1, "resend all feedback data");
        row("cmd rate request", "C9 15", MsgKind::CmdRate, -1, "command rate request");
        row("unknown request", "C9 33", MsgKind::Adapter, -1, "adapter request 33 (unknown)");
        // The low three bits of the first byte give the number of bytes that follow: 0xCA ends in
        // 010, so two follow, and 0x32 is the 50 cycles.
        row("feedback refresh", "CA 1F 32", MsgKind::Config, -1, "feedback refresh every 50 cycles");
        row("unknown setting", "CA 11 32", MsgKind::Config, -1, "adapter setting 11 (unknown)");
        // Memory addresses travel high byte first: 12 34 is 0x1234, or 4660. Output words below go
        // the other way round.
        row("memory read", "CB 0B 12 34", MsgKind::Adapter, -1, "memory read 4660 (0x1234)");
        row("memory write", "CC 0A 00 10 AB", MsgKind::Adapter, -1, "memory write 16 (0x0010) := 0xAB");
        // Has the right length for 0xCB, so only the second byte, 0C in place of 0B, makes it
        // unknown.
        row("memory read, bad tag", "CB 0C 12 34", MsgKind::Error, -1, "unknown message");
        row("configuration begins", "D1 00", MsgKind::Config, -1, "configuration begins");
        // Seven bytes follow 0xD7: address 3, type 41, the on flag, then four configuration bytes.
        row("configuration on", "D7 03 41 01 01 02 03 04", MsgKind::Config, 3,
            "module 3: configuration, type 41 ZKS-UNI, on, cfg 01 02 03 04");
        row("configuration off, odd type", "D7 09 92 00 00 00 00 00", MsgKind::Config, 9,
            "module 9: configuration, type 92 unknown, off, cfg 00 00 00 00");
        row("close", "D8", MsgKind::Adapter, -1, "close");
        row("scan", "E8", MsgKind::Scan, -1, "bus scan");
        row("stop", "F0", MsgKind::Adapter, -1, "stop bus");
        row("start", "F8", MsgKind::Adapter, -1, "start bus");
        // The frame's last byte brings the sum of all bytes after the first to zero modulo 256: 05
        // + 9A + 0F + 00 = AE, and AE + 52 = 100. The low three bits of command 9A give its two
        // payload bytes.
        row("outputs", "E5 05 9A 0F 00 52", MsgKind::Outputs, 5, "module 5: outputs 000F (on: 0 1 2 3)");
        row("outputs all off", "E5 14 9A 00 00 52", MsgKind::Outputs, 20, "module 20: outputs 0000 (on: none)");
        // The low byte comes first, so 08 80 reads as 8008, with bits 3 and 15 set.
        row("outputs high port", "E5 14 9A 08 80 CA", MsgKind::Outputs, 20, "module 20: outputs 8008 (on: 3 15)");
        row("restore", "E3 05 40 BB", MsgKind::Outputs, 5, "module 5: restore request");
        // Bit 4 adds 8 to the output number in the low three bits, and the bits above it select
        // the pattern: 0x31 is 0x20 + 0x10 + 1, so output 9 with FL 33.
        row("flicker FL 33", "E4 03 A1 31 2B", MsgKind::Outputs, 3, "module 3: flicker of output 9: FL 33");
        row("flicker FL 55", "E4 14 A1 40 0B", MsgKind::Outputs, 20, "module 20: flicker of output 0: FL 55");
        // 0x17 is 0x10 + 7, output 15, and no pattern bit is set, hence off.
        row("flicker off", "E4 14 A1 17 34", MsgKind::Outputs, 20, "module 20: flicker of output 15: off");
        row("scom", "E5 03 AA 02 05 4C", MsgKind::Outputs, 3, "module 3: Scom code 5 on output 2");
        row("regulator", "E5 82 92 3F 00 AD", MsgKind::Outputs, 130,
            "module 130: regulator channel 1: speed 15, direction 1, parameter 0");
        row("unknown command", "E7 07 AC 01 02 03 04 43", MsgKind::Outputs, 7,
            "module 7: command AC, payload 01 02 03 04 (unknown)");
        // The same frame as the first outputs row with its checksum one too high. The address is
        // still reported, so the error is filed under module 5.
        row("bad checksum", "E5 05 9A 0F 00 53", MsgKind::Error, 5, "module 5: frame with a bad checksum 53 (should be 52)");
        // The checksum is valid here (05 + 99 + 0F + 00 + 53 = 100), so the only fault is the
        // count in the command: 99 ends in 001 but two payload bytes are present.
        row("count disagrees", "E5 05 99 0F 00 53", MsgKind::Error, 5, "module 5: command 99 says 1 payload bytes, the frame has 2");
        // 05 + FB is 100, so the checksum holds; what is lacking is a command byte.
        row("frame too short", "E2 05 FB", MsgKind::Error, 5, "module frame too short");
        // 0xC9 promises one byte and none arrives; the next row is the opposite case, as 0xF8
        // promises none.
        row("count too big", "C9", MsgKind::Error, -1, "malformed message: 1 bytes should follow the first, 0 did");
        row("count too small", "F8 00", MsgKind::Error, -1, "malformed message: 0 bytes should follow the first, 1 did");
        // 0x12 promises two bytes and gets two, so it passes the length check and fails only for
        // its unknown first byte.
        row("unknown", "12 34 56", MsgKind::Error, -1, "unknown message");
    }
    void hostMessages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(MsgKind, kind);
        QFETCH(int, address);
        QFETCH(QString, text);
        // The cast is needed because QByteArray holds char, while the decoder reads unsigned
        // bytes.
        const zks::Decoded d = zks::decodeHostMessage(reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size()));
        // The text is compared first because a failed check ends the row, and the text tells most
        // about what went wrong.
        QCOMPARE(d.text, text);
        QCOMPARE(d.kind, kind);
        QCOMPARE(d.address, address);
    }

    void packets_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<MsgKind>("kind");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("text");
        // The expected texts go through fromUtf8 because some error messages contain accented
        // letters.
        const auto row = [](const char *name, const char *hex, MsgKind kind, int addr, const char *text) {
            QTest::newRow(name) << zks::fromHex(hex) << kind << addr << QString::fromUtf8(text);
        };
        // The fixture's modules: 3 UNI, 12 TTL, 20 UNI out, 130 REG, 160 POT; 9 unknown.
        row("inputs", "75 03 05 80 41 00 00 0B", MsgKind::Data, 3, "module 3: inputs 8005 (on: 0 2 15), status 41 00 (ok)");
        row("ttl inputs, none", "75 0C 00 00 40 00 00 0B", MsgKind::Data, 12, "module 12: inputs 0000 (on: none), status 40 00 (ok)");
        // Each byte holds two positions, low nibble first: 75 gives 5 and 7, 0F gives 15 and 0.
        // The third byte carries the signs, one bit each: 05 sets bits 0 and 2, so those two show
        // a plus.
        row("pots", "76 A0 75 0F 05 40 00 0B", MsgKind::Data, 160,
            "module 160: positions 0:5+ 1:7- 2:15+ 3:0-, status 40 00 (ok)");
        // For this module type only the first data byte is shown, as a bit list.
        row("overloads", "75 82 05 00 41 00 00 0B", MsgKind::Data, 130, "module 130: overloads 05 (on: 0 2), status 41 00 (ok)");
        row("output module", "75 14 00 00 41 00 00 0B", MsgKind::Data, 20, "module 20: data 00 00, status 41 00 (ok)");
        row("unknown module", "75 09 12 34 41 00 00 0B", MsgKind::Data, 9, "module 9: data 12 34, status 41 00 (ok)");
        // With three bytes after the first there is room for the address and status only, so the
        // kind is Status rather than Data. The second status byte, 02, does not spoil the ok.
        row("status only", "73 03 41 02 00 00 00 0B", MsgKind::Status, 3, "module 3: status 41 02 (ok)");
        row("status bad", "73 03 C0 00 00 00 00 0B", MsgKind::Status, 3, "module 3: status C0 00 (not ok)");
        row("short status", "72 03 41 00 00 00 00 0B", MsgKind::Status, 3,
            "module 3: data packet of 2 bytes, too short or too long to read");
        // The type is read from the packet itself; module 5 has no entry in the type table.
        row("found", "A1 05 40 1A 41 00 00 0B", MsgKind::Scan, 5, "module 5: found, type 40 ZKS-UNI, firmware 1A, status 41 00 (ok)");
        row("found odd type", "A1 06 E0 01 00 00 00 0B", MsgKind::Scan, 6,
            "module 6: found, type E0 unknown, firmware 01, status 00 00 (not ok)");
        // The second byte is the number of modules found, not an address, so the address is -1.
        row("scan finished", "B0 06 00 00 00 00 00 0B", MsgKind::Scan, -1, "scan finished: 6 modules");
        // The code is the byte after the address: 8D is 141.
        row("error", "C0 05 8D 00 00 00 00 0B", MsgKind::Error, 5, "module 5: error 141 - Modul nekomunikuje");
        row("error unknown code", "C0 07 05 00 00 00 00 0B", MsgKind::Error, 7, "module 7: error 5 - Neznámá chyba");
        // The third byte repeats the tag of the request being answered, 01 as in C9 01; the
        // version follows, and 14 is 20.
        row("firmware", "F0 00 01 00 09 14 00 0B", MsgKind::Adapter, -1, "firmware version 0.9.20");
        row("memory", "F0 00 0B 12 34 AB 00 0B", MsgKind::Adapter, -1, "memory 4660 (0x1234) = 0xAB");
        // The rate is sent high byte first: 01 2C is 300.
        row("cmd rate", "F0 00 15 01 2C 00 00 0B", MsgKind::CmdRate, -1, "command rate 300/s");
        row("unknown reply", "F0 00 44 00 00 00 00 0B", MsgKind::Adapter, -1, "adapter reply 44 (unknown)");
        // Apart from the end mark this is a readable data packet, yet module 3 is not reported.
        row("bad end mark", "75 03 05 00 41 00 00 0A", MsgKind::Error, -1, "bad packet: end mark 0A instead of 0B");
        row("unknown kind", "30 03 05 00 41 00 00 0B", MsgKind::Error, -1, "packet of unknown kind 30");
        row("incomplete", "75 03", MsgKind::Error, -1, "incomplete packet of 2 bytes");
    }
    void packets()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(MsgKind, kind);
        QFETCH(int, address);
        QFETCH(QString, text);
        // Indexed by module address, one entry for each value a byte can take. Zero marks a module
        // of unknown type, as for module 9.
        uint8_t types[256] = {};
        types[3] = 0x40;
        types[12] = 0x60;
        types[20] = 0x50;
        types[130] = 0x30;
        types[160] = 0x10;
        const zks::Decoded d = zks::decodePacket(reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size()), types);
        QCOMPARE(d.text, text);
        QCOMPARE(d.kind, kind);
        QCOMPARE(d.address, address);
    }

    // Without the module table a data packet still shows its bytes; an error
    // packet carries its code for the statistics; discarded bytes are counted.
    void withoutContext()
    {
        const QByteArray in = zks::fromHex("75 03 05 80 41 00 00 0B");
        const zks::Decoded d = zks::decodePacket(reinterpret_cast<const uint8_t *>(in.constData()), 8);
        // The bytes appear in packet order, 05 80, not as the input word 8005 that the same packet
        // gives when the type is known.
        QCOMPARE(d.text, QStringLiteral("module 3: data 05 80, status 41 00 (ok)"));
        const QByteArray err = zks::fromHex("C0 05 8E 00 00 00 00 0B");
        QCOMPARE(zks::decodePacket(reinterpret_cast<const uint8_t *>(err.constData()), 8).errorCode, 142);
        const zks::Decoded gone = zks::decodeDiscarded(40);
        QCOMPARE(gone.kind, MsgKind::Error);
        QCOMPARE(gone.text, QStringLiteral("40 bytes discarded after a bad packet"));
        // A null pointer is valid input as long as the length is zero.
        QCOMPARE(zks::decodeHostMessage(nullptr, 0).text, QStringLiteral("empty message"));
    }
};

QTEST_GUILESS_MAIN(TestDecode)
#include "tst_decode.moc"
