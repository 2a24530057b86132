// The running tick's receiving half: module data by type, error packets,
// adapter replies, bad packets, read sizes and the end-of-tick events.
#include "tests/support/EngineFixture.h"

#include <QTest>

using zkstest::EngineFixture;
using P = QList<QPair<int, int>>;

// Each test queues raw 8-byte packets in the fixture's device, runs ticks, and compares the bus
// state with the recorded calls, log lines and written bytes. In a packet byte 0 is the kind, byte
// 1 the address and byte 7 the end mark 0x0B. For module data (0x7n) the low digit n counts the
// data bytes, which decides where the status is found.
class TestRx : public zkstest::EngineTest {
    Q_OBJECT

    // 5: UNI, 7: TTL, 9: UNI out, 130: REG, 160: POT.
    void run()
    {
        // Each pair is a module address and its type code. Five modules make up the bus, a count
        // that later tests rely on.
        f->runWith({{5, 0x40}, {7, 0x60}, {9, 0x50}, {130, 0x31}, {160, 0x11}});
        f->tick(); // the first tick also asks for the command rate
        // Start-up calls and writes are dropped, so a test can compare whole traces from here on.
        f->clearRecords();
    }
    // The input word travels low byte first: inputs(5, 0x0100) carries 00 01. packet() supplies
    // the remaining bytes and the end mark, so inputs(5, 1) becomes 75 05 01 00 41 00 00 0B.
    static QByteArray inputs(uint8_t addr, uint16_t word, uint8_t status = 0x41)
    {
        return EngineFixture::packet(0x75, addr, uint8_t(word), uint8_t(word >> 8), status, 0x00);
    }

private Q_SLOTS:
    // Point 83 is module 5, bit 3 (5 * 16 + 3), which is the 0x0008 in the first packet. When both
    // edges fall in one tick the later one replaces the earlier, and OnChange still fires once.
    void riseThenFallInOneTick()
    {
        run();
        REVUvev &z = *f->zks;
        f->feed(inputs(5, 0x0008));
        f->feed(inputs(5, 0x0000));
        f->tick();
        QVERIFY(!z.GetInput(83));
        QVERIFY(z.GetInputDown(83));
        QVERIFY(!z.GetInputUp(83));
        QCOMPARE(f->trace, (QStringList{"OnScan", "OnChange"}));
        // 256 addresses of 16 points each make 4096; no other point may show an edge.
        for (int p = 0; p < 4096; ++p) {
            if (p != 83)
                QVERIFY(!z.GetInputUp(uint16_t(p)) && !z.GetInputDown(uint16_t(p)));
        }
    }

    void edgesLiveForOneTick()
    {
        run();
        REVUvev &z = *f->zks;
        bool seenInChange = false;
        // The flag is read inside the handler, because that is where a program would look for the
        // edge: it must already be set when OnChange runs. Point 127 is bit 15 of module 7.
        z.OnChange = [&](REVUvev *) { seenInChange = z.GetInputUp(7 * 16 + 15); };
        f->feed(inputs(7, 0x8000));
        f->tick();
        QVERIFY(seenInChange);
        QVERIFY(z.GetInput(7 * 16 + 15));
        f->tick();
        // The edge is gone one tick later while the level stays, although no new packet arrived.
        QVERIFY(!z.GetInputUp(7 * 16 + 15));
        QVERIFY(z.GetInput(7 * 16 + 15));
    }

    // The edge table is wiped only after a tick in which an input module of
    // the bus changed: edges of a slot beyond the bus (reported by the scan
    // at 200) are no such change and outlive their tick.
    void edgesClearedOnlyAfterAnInputChange()
    {
        f->runWith({{5, 0x40}, {200, 0x40}});
        REVUvev &z = *f->zks;
        f->tick();
        f->clearRecords();
        f->feed(inputs(200, 0x0001));
        f->tick();
        // Point 3200 is bit 0 of address 200 (200 * 16). The edge is recorded although OnChange is
        // not fired for it.
        QVERIFY(z.GetInputUp(3200));
        QCOMPARE(f->changes, 0);
        f->tick();
        QVERIFY(z.GetInputUp(3200));
        f->feed(inputs(5, 0x0002));
        f->tick();
        QVERIFY(z.GetInputUp(3200)); // cleared at the start of this tick only if the last one changed
        // Point 81 is bit 1 of module 5. This change of a bus module is what makes the next tick
        // wipe the table.
        QVERIFY(z.GetInputUp(81));
        QCOMPARE(f->changes, 1);
        f->tick();
        // The wipe covers the whole table, so the old edge of address 200 goes together with the
        // new one of module 5.
        QVERIFY(!z.GetInputUp(3200));
        QVERIFY(!z.GetInputUp(81));
    }

    void equalWordChangesNothing()
    {
        run();
        REVUvev &z = *f->zks;
        // The word is set by hand, so the packet brings nothing new except the status. That is
        // stored without OnChange, and bit 0 being 1 does not count as a rise.
        z.Modules[5].Inputs.Bits = 0x0101;
        f->feed(inputs(5, 0x0101, 0x45));
        f->tick();
        QCOMPARE(f->trace, QStringList{"OnScan"});
        QCOMPARE(int(z.Modules[5].Status), 0x45);
        QVERIFY(!z.GetInputUp(80));
    }

    // The expected values follow the length digit n: Status is byte n - 1 and Status2 is byte n.
    // For 73 these are bytes 2 and 3 (44, 01); for 72 they are bytes 1 and 2, so the address 05
    // lands in Status; for 77 they are bytes 6 and 7, so Status2 gets the end mark 0B.
    void statusPackets_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("status2");
        QTest::addColumn<QStringList>("trace");
        QTest::newRow("3 bytes fires OnChange") << zks::fromHex("73 05 44 01 00 00 00 0B") << 0x44 << 0x01
                                                << QStringList{"OnScan", "OnChange"};
        QTest::newRow("2 bytes") << zks::fromHex("72 05 44 00 00 00 00 0B") << 0x05 << 0x44
                                 << QStringList{"log Status <3B addr: 5  status: 5", "OnScan"};
        // With no data bytes the old status stays and is also what gets logged: 65 is 0x41 in
        // decimal.
        QTest::newRow("0 bytes leaves the status") << zks::fromHex("70 05 44 00 00 00 00 0B") << 0x41 << 0x00
                                                   << QStringList{"log Status <3B addr: 5  status: 65", "OnScan"};
        QTest::newRow("7 bytes") << zks::fromHex("77 05 00 00 00 00 42 0B") << 0x42 << 0x0B
                                 << QStringList{"OnScan"};
        QTest::newRow("8 or more leaves the status") << zks::fromHex("7F 05 00 00 00 00 42 0B") << 0x41 << 0x00
                                                     << QStringList{"OnScan"};
    }
    void statusPackets()
    {
        QFETCH(QByteArray, packet);
        QFETCH(int, status);
        QFETCH(int, status2);
        QFETCH(QStringList, trace);
        run();
        // Known starting values, so that a row which "leaves the status" can be told from one that
        // writes it.
        f->zks->Modules[5].Status = 0x41;
        f->zks->Modules[5].Status2 = 0x00;
        f->feed(packet);
        f->tick();
        QCOMPARE(f->trace, trace);
        QCOMPARE(int(f->zks->Modules[5].Status), status);
        QCOMPARE(int(f->zks->Modules[5].Status2), status2);
    }

    void potentiometers()
    {
        run();
        REVUvev &z = *f->zks;
        // A0 is address 160, whose four channels have indexes 0 to 3. Bytes 21 43 give one hex
        // digit per channel, low digit first: 1, 2, 3, 4. In the next byte, 05, bits 0 and 2 are
        // set, which puts 01 in the high byte of channels 0 and 2, hence 0x0101 and 0x0103.
        f->feed("76 A0 21 43 05 41 00 0B");
        f->tick();
        QCOMPARE(f->trace, (QStringList{"OnScan", "OnChange"}));
        QCOMPARE(z.GetPotValue(0), uint16_t(0x0101));
        QCOMPARE(z.GetPotValue(1), uint16_t(0x0002));
        QCOMPARE(z.GetPotValue(2), uint16_t(0x0103));
        QCOMPARE(z.GetPotValue(3), uint16_t(0x0004));
        QCOMPARE(int(z.Modules[160].Status), 0x41);
        f->clearRecords();
        // The same values again store nothing new, so OnChange stays silent.
        f->feed("76 A0 21 43 05 41 00 0B");
        f->tick();
        QCOMPARE(f->trace, QStringList{"OnScan"});

        // A potentiometer module outside 160..175 is not followed.
        z.Modules[150].RawType = 0x10;
        z.Modules[150].TypeCode = 0x10;
        f->clearRecords();
        // 0x96 is address 150. The type was set by hand to look like a potentiometer, so the
        // address range alone must turn the packet away.
        f->feed("76 96 FF FF 0F 41 00 0B");
        f->tick();
        QCOMPARE(f->trace, QStringList{"OnScan"});
        // 16 addresses of four channels make 64 values; those beyond the first four must still be
        // zero.
        for (int i = 0; i < 64; ++i)
            QVERIFY(i < 4 || z.GetPotValue(uint8_t(i)) == 0);
    }

    void regulators()
    {
        run();
        REVUvev &z = *f->zks;
        const int base = REVUvev::GetRegIndex(130, 0);
        // 0x82 is address 130. The low byte 05 has bits 0 and 2 set, so channels 0 and 2 become
        // 0x0101: overload in the low byte, just risen in the high byte. The second byte, FF,
        // reaches no channel but is kept in Inputs.Bits as 0xFF05.
        f->feed("75 82 05 FF 41 00 00 0B");
        f->tick();
        QCOMPARE(f->trace, (QStringList{"OnScan", "OnChange"}));
        QCOMPARE(z.GetRegState(uint8_t(base + 0)), uint16_t(0x0101));
        QCOMPARE(z.GetRegState(uint8_t(base + 1)), uint16_t(0));
        QCOMPARE(z.GetRegState(uint8_t(base + 2)), uint16_t(0x0101));
        QCOMPARE(z.Modules[130].Inputs.Bits, uint16_t(0xFF05));

        // Next tick: the rose bytes are gone, the overloads stay.
        f->clearRecords();
        f->tick();
        QCOMPARE(z.GetRegState(uint8_t(base + 0)), uint16_t(0x0001));
        QCOMPARE(f->trace, QStringList{"OnScan"});

        // Bit 0 goes out and channel 0 returns to zero. Bit 2 was already set, so channel 2 keeps
        // its overload without a new rise.
        f->feed("75 82 04 FF 41 00 00 0B");
        f->tick();
        QCOMPARE(z.GetRegState(uint8_t(base + 0)), uint16_t(0));
        QCOMPARE(z.GetRegState(uint8_t(base + 2)), uint16_t(0x0001));

        // The high byte alone changes the word but no channel.
        f->clearRecords();
        f->feed("75 82 04 00 41 00 00 0B");
        f->tick();
        QCOMPARE(f->trace, (QStringList{"OnScan", "OnChange"}));
        QCOMPARE(z.GetRegState(uint8_t(base + 2)), uint16_t(0x0001));

        // A regulator module outside 128..159 is not followed.
        z.Modules[100].RawType = 0x31;
        z.Modules[100].TypeCode = 0x30;
        f->clearRecords();
        // 0x64 is address 100. Here not even the raw word is stored, unlike the high byte in the
        // case above.
        f->feed("75 64 FF FF 41 00 00 0B");
        f->tick();
        QCOMPARE(f->trace, QStringList{"OnScan"});
        QCOMPARE(z.Modules[100].Inputs.Bits, uint16_t(0));
    }

    void dataOfOtherKindsIsIgnored()
    {
        run();
        REVUvev &z = *f->zks;
        f->feed("75 09 FF FF 41 00 00 0B"); // output module
        f->feed("75 0B FF FF 41 00 00 0B"); // no module there
        // Three packets in one feed: two scan reports (A1, B0) and one of kind 00. The type 70 in
        // the first must not replace module 5's 0x40, and the module count stays at five.
        f->feed("A1 05 70 1A 41 00 00 0B B0 05 00 00 00 00 00 0B 00 05 FF FF 00 00 00 0B");
        f->tick();
        QCOMPARE(f->trace, QStringList{"OnScan"});
        QCOMPARE(z.Modules[9].Inputs.Bits, uint16_t(0));
        QCOMPARE(int(z.Modules[5].TypeCode), 0x40);
        QCOMPARE(int(z.ModuleCount), 5);
    }

    // 920 stands for firmware 0.9.20 and 905 for 0.9.5. With the older one code 141 is reported to
    // OnError as 200, while the handling of the module stays the same.
    void moduleStopsCommunicating_data()
    {
        QTest::addColumn<int>("fw");
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("reported");
        QTest::newRow("141") << 920 << 141 << 141;
        QTest::newRow("141 from 0.9.5") << 905 << 141 << 200;
    }
    void moduleStopsCommunicating()
    {
        QFETCH(int, fw);
        QFETCH(int, raw);
        QFETCH(int, reported);
        run();
        REVUvev &z = *f->zks;
        // Set after start-up, because the scan fills in this number and would overwrite an earlier
        // value.
        z.UsbFwNumber = fw;
        // 0x0009 raises bits 0 and 3, points 80 and 83, so there is something to fall when the
        // module drops out.
        f->feed(inputs(5, 0x0009));
        f->tick();
        f->clearRecords();
        f->feed(EngineFixture::packet(0xC0, 5, uint8_t(raw)));
        f->tick();
        // The log line keeps the code as received and OnError gets the translated one. OnChange
        // follows because clearing the inputs is itself a change.
        QCOMPARE(f->trace, (QStringList{"log Chyba 141 addr: 5 - 05 8D 00 00 00 00 0B",
                                        QStringLiteral("OnError %1 5").arg(reported), "OnScan", "OnChange"}));
        QVERIFY(z.IsModuleFailed(5));
        QVERIFY(!z.IsModuleRestored(5));
        QCOMPARE(int(z.Modules[5].Status), 0);
        QCOMPARE(z.Modules[5].Inputs.Bits, uint16_t(0));
        // Clearing the word makes falling edges for the points that were set. Point 81 was already
        // low, so it gets none.
        QVERIFY(z.GetInputDown(80) && z.GetInputDown(83));
        QVERIFY(!z.GetInputDown(81));
        QCOMPARE(int(z.LastErrAddr), 5);
    }

    void dropOfPotAndRegulatorData()
    {
        run();
        REVUvev &z = *f->zks;
        f->feed("76 A0 21 43 05 41 00 0B 75 82 05 00 41 00 00 0B");
        f->tick();
        f->clearRecords();
        // 8D is 141, sent for addresses A0 (160) and 82 (130). Both modules are cleared in one
        // tick, with one error each but a single OnChange.
        f->feed("C0 A0 8D 00 00 00 00 0B C0 82 8D 00 00 00 00 0B");
        f->tick();
        QCOMPARE(f->errors, (P{{141, 160}, {141, 130}}));
        QCOMPARE(f->changes, 1);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(z.GetPotValue(uint8_t(i)), uint16_t(0));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(z.GetRegState(uint8_t(REVUvev::GetRegIndex(130, uint8_t(i)))), uint16_t(0));
        QCOMPARE(z.Modules[130].Inputs.Bits, uint16_t(0));
        QVERIFY(z.IsModuleFailed(160) && z.IsModuleFailed(130));

        // Nothing to clear: no OnChange.
        f->clearRecords();
        // Module 9 is an output and holds no input data. It is still marked failed.
        f->feed("C0 09 8D 00 00 00 00 0B");
        f->tick();
        QCOMPARE(f->changes, 0);
        QVERIFY(z.IsModuleFailed(9));
    }

    // The raw code is translated for 905 and passed on unchanged for 920. For 905 the rows cover
    // the three codes that have a counterpart of their own, 1, 2 and 11, and two others that
    // become 200.
    void errorCodes_data()
    {
        QTest::addColumn<int>("fw");
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("reported");
        QTest::newRow("920: 102 as is") << 920 << 102 << 102;
        QTest::newRow("920: 1 as is") << 920 << 1 << 1;
        QTest::newRow("905: 1 -> 102") << 905 << 1 << 102;
        QTest::newRow("905: 2 -> 103") << 905 << 2 << 103;
        QTest::newRow("905: 11 -> 101") << 905 << 11 << 101;
        QTest::newRow("905: 142 -> 200") << 905 << 142 << 200;
        QTest::newRow("905: 0 -> 200") << 905 << 0 << 200;
    }
    void errorCodes()
    {
        QFETCH(int, fw);
        QFETCH(int, raw);
        QFETCH(int, reported);
        run();
        f->zks->UsbFwNumber = fw;
        // CF instead of C0 shows that the low digit of the kind does not matter for an error
        // packet. The four extra bytes are there to appear in the log line.
        f->feed(EngineFixture::packet(0xCF, 7, uint8_t(raw), 1, 2, 3, 4));
        f->tick();
        QCOMPARE(f->errors, (P{{reported, 7}}));
        // Two upper-case digits, padded: 11 becomes 0B and 142 becomes 8E, as in the logged
        // packet.
        const QString hex = QStringLiteral("%1").arg(raw, 2, 16, QLatin1Char('0')).toUpper();
        QCOMPARE(f->logs.value(0), QStringLiteral("Chyba %1 addr: 7 - 07 %2 01 02 03 04 0B").arg(raw).arg(hex));
        // 142 marks the module restored; with a good status its outputs
        // go back in the same tick.
        QCOMPARE(f->logs.contains("obnovit data na vystup adr:7"), raw == 142);
    }

    void badPacketInTheMiddleOfARead()
    {
        run();
        REVUvev &z = *f->zks;
        QByteArray stream;
        // Each packet carries its own number as the input word, so the final value tells which one
        // was handled last. Numbers 1 and 4 get a wrong end mark.
        for (int i = 0; i < 260; ++i) {
            QByteArray p = inputs(5, uint16_t(i));
            if (i == 1 || i == 4)
                p[7] = 0x0A;
            stream += p;
        }
        f->feed(stream);
        f->tick();
        // Two bad packets give two log lines but one error event and one C9 05 for the whole tick.
        QCOMPARE(f->errors, (P{{201, 255}}));
        QCOMPARE(f->logs, (QStringList{"Chyba přijmutého paketu: 75 05 01 00 41 00 00 0A",
                                       "Chyba přijmutého paketu: 75 05 04 00 41 00 00 0A"}));
        QCOMPARE(f->trace.mid(f->trace.size() - 3), (QStringList{"OnError 201 255", "OnScan", "OnChange"}));
        // The good packets were handled; the last of the read was number 254.
        QCOMPARE(z.Modules[5].Inputs.Bits, uint16_t(254));
        QCOMPARE(f->device.writtenHex(), QStringList{"C9 05"});
        // 260 packets were queued and a tick reads at most 255, numbers 0 to 254. The five left
        // over, 40 bytes, are thrown away by the flush that follows a bad packet.
        QVERIFY(f->device.rx.isEmpty());
        // The flag stays readable after the tick that set it and is cleared by the next one.
        QVERIFY(z.PacketError);

        f->clearRecords();
        f->tick();
        QVERIFY(!z.PacketError);
        QVERIFY(f->errors.isEmpty());
    }

    // A packet of which only the first `cut` bytes arrived: the packets after
    // it are found on their end marks, not lost with it.
    void cutPacketIsSteppedOver_data()
    {
        QTest::addColumn<int>("cut");
        for (int cut = 1; cut <= 7; ++cut)
            QTest::addRow("first %d bytes", cut) << cut;
    }
    void cutPacketIsSteppedOver()
    {
        QFETCH(int, cut);
        run();
        REVUvev &z = *f->zks;
        // Comes from module 7 with all bits set, so any part of the cut packet taken as data would
        // show up in that module.
        const QByteArray whole = inputs(7, 0xFFFF);
        // Whole packets' worth in the queue: the tick reads all of it.
        const QByteArray fifth = inputs(5, 5);
        // The pieces add up to 40 bytes for each row: with cut = 3 they are 8 + 3 + 24 + 5. The
        // last packet is thus short by exactly the length of the cut one.
        f->feed(inputs(5, 1) + whole.left(cut) + inputs(5, 2) + inputs(5, 3) + inputs(5, 4) + fifth.left(8 - cut));
        QList<QByteArray> dropped;
        z.OnTraffic = [&](REVUvev *, TTrafficDir d, const uint8_t *b, uint32_t n, int64_t) {
            // Collects the bytes the bus reports as thrown away, to compare them with the cut
            // piece.
            if (d == TTrafficDir::InDiscarded)
                dropped << QByteArray(reinterpret_cast<const char *>(b), qsizetype(n));
        };
        f->tick();
        QCOMPARE(f->errors, (P{{201, 255}}));
        QCOMPARE(f->logs.size(), 1);
        QVERIFY(f->logs.first().startsWith(QStringLiteral("Chyba přijmutého paketu: ")));
        QCOMPARE(z.Modules[5].Inputs.Bits, uint16_t(4));
        QCOMPARE(z.Modules[7].Inputs.Bits, uint16_t(0));
        // What was skipped is the cut piece to the byte, with nothing taken from the good packet
        // behind it.
        QCOMPARE(dropped.value(0), whole.left(cut));
        // The flush took no part of the packet still arriving: its rest completes it.
        f->clearRecords();
        // mid(8 - cut) is the missing end of the fifth packet. Had its beginning been flushed,
        // these bytes would be out of step and raise another error.
        f->feed(fifth.mid(8 - cut) + inputs(5, 6));
        f->tick();
        QVERIFY(f->errors.isEmpty());
        QCOMPARE(z.Modules[5].Inputs.Bits, uint16_t(6));
    }

    // The flush after a bad packet meets the start of a packet whose rest is
    // still on its way: it must not cut it.
    void flushAfterABadPacketKeepsTheStreamAligned_data()
    {
        QTest::addColumn<int>("arrived");
        for (int arrived = 1; arrived <= 7; ++arrived)
            QTest::addRow("%d bytes of the next packet queued", arrived) << arrived;
    }
    void flushAfterABadPacketKeepsTheStreamAligned()
    {
        QFETCH(int, arrived);
        run();
        REVUvev &z = *f->zks;
        QByteArray bad = inputs(5, 1);
        bad[7] = 0x0A;
        const QByteArray next = inputs(5, 7);
        f->feed(inputs(5, 2) + bad);
        f->tick(); // reads the two packets; the flush finds nothing else
        // The first `arrived` bytes of the next packet stand in the queue behind the bad one,
        // which is where the flush meets them.
        f->feed(inputs(5, 3) + bad + next.left(arrived));
        // Also forgets the C9 05 written by the first tick, so the count below is for the second
        // tick alone.
        f->clearRecords();
        f->tick();
        QCOMPARE(f->errors, (P{{201, 255}}));
        QCOMPARE(f->device.writtenHex().count(QStringLiteral("C9 05")), 1);
        f->clearRecords();
        // The rest of the packet and two more follow. If the flush had taken the queued beginning,
        // the stream would be shifted and the bad end marks would show as errors.
        f->feed(next.mid(arrived) + inputs(5, 8) + inputs(5, 9));
        f->tick();
        QVERIFY2(f->errors.isEmpty(), qPrintable(f->logs.join('\n')));
        QVERIFY(f->logs.isEmpty());
        QCOMPARE(z.Modules[5].Inputs.Bits, uint16_t(9));
    }

    void readsAtMost255Packets()
    {
        run();
        REVUvev &z = *f->zks;
        z.LogDataInWriting = true;
        QByteArray stream;
        for (int i = 0; i < 256; ++i)
            stream += inputs(5, uint16_t(0x0001 | (i << 8))); // b2 never reads 0x15
        QCOMPARE(stream.size(), 2048);
        f->feed(stream);
        f->tick();
        QCOMPARE(f->logs.size(), 255);
        // 0xFE01 is packet number 254, the last of the 255 read. The 8 bytes left over are number
        // 255, which the next tick reads as 0xFF01. With no bad packet there is no flush, so it is
        // not lost.
        QCOMPARE(z.Modules[5].Inputs.Bits, uint16_t(0xFE01));
        QCOMPARE(f->device.rx.size(), 8);
        f->clearRecords();
        f->tick();
        QCOMPARE(f->logs, QStringList{"Data in: 75 05 01 FF 41 00 00 0B"});
        QCOMPARE(z.Modules[5].Inputs.Bits, uint16_t(0xFF01));
    }

    // More queued than the link may hold: said once per session in the log, and the
    // bus goes on reading a tick's worth at a time until all is read.
    void floodIsToldOnce()
    {
        run();
        REVUvev &z = *f->zks;
        const QString told = QStringLiteral("Adaptér posílá víc dat, než sběrnice unese: přijímá se jen tolik, kolik program stačí zpracovat");
        QByteArray stream;
        // Goes past the limit by at least 255 packets, as much as one tick reads, so the queue is
        // over the limit either way it is measured. The low byte is kept at 01.
        for (uint32_t i = 0; uint32_t(stream.size()) < zks::LinkReceiveLimit + 8 * 255; ++i)
            stream += inputs(5, uint16_t(0x0001 | ((i & 0x7F) << 8)));
        f->feed(stream);
        f->tick();
        QCOMPARE(f->logs, QStringList{told});
        // The number of ticks is bounded, so a bus that stopped reading would fail the next check
        // instead of hanging the test.
        for (int i = 0; i < 60 && !f->device.rx.isEmpty(); ++i)
            f->tick();
        QVERIFY(f->device.rx.isEmpty());
        QCOMPARE(f->logs.filter(told).size(), 1);
        QVERIFY(z.Running);
        QVERIFY(f->errors.isEmpty());
        // Below the limit nothing is said; a new session tells again.
        f->clearRecords();
        // One packet short of the limit, still in the same session.
        f->feed(stream.left(int(zks::LinkReceiveLimit) - 8));
        f->tick();
        QVERIFY(f->logs.filter(told).isEmpty());
        for (int i = 0; i < 60 && !f->device.rx.isEmpty(); ++i)
            f->tick();
        z.Stop();
        z.Close();
        // openWith opens a session without running the bus, as in tickWhileOpenButNotRunning, so
        // the message does not depend on packets being read.
        f->openWith({{5, 0x40}});
        f->feed(stream);
        f->tick();
        QCOMPARE(f->logs.filter(told).size(), 1);
    }

    void adapterReplies()
    {
        run();
        REVUvev &z = *f->zks;
        z.LogDataInWriting = true;
        // The rate is sent high byte first: 01 2C is 300.
        f->feed("F0 00 15 01 2C 00 00 0B"); // commands per second
        f->feed("75 05 15 00 41 00 00 0B"); // module data whose b2 is 0x15
        f->feed("75 05 16 00 41 00 00 0B");
        f->feed("F0 00 01 01 00 00 00 0B"); // version while running
        f->feed("F0 00 0B 12 34 56 00 0B"); // memory reply while running
        f->feed("F0 00 33 00 00 00 00 0B");
        f->tick();
        // The two packets with 0x15 in byte 2 leave no line at all, while 0x16 in the same place
        // is logged as usual. Adapter replies get their own _USB_CFGQ lines instead of "Data in:
        // ", with a question mark for those not handled while running.
        QCOMPARE(f->logs, (QStringList{"Data in: 75 05 16 00 41 00 00 0B", "Verze FW: 1.0.0",
                                       "_USB_CFGQ:  - F0 00 01 01 00 00 00 0B",
                                       "_USB_CFGQ ?:  - F0 00 0B 12 34 56 00 0B",
                                       "_USB_CFGQ ?:  - F0 00 33 00 00 00 00 0B"}));
        QCOMPARE(int(z.CmdRate), 300);
        QVERIFY(z.CmdRateNew);
        // The text follows the reply 01 00 00, but the number used to translate error codes keeps
        // the value from the scan.
        QCOMPARE(z.UsbFwVersion, QStringLiteral("1.0.0"));
        QCOMPARE(z.UsbFwNumber, 920); // set only by the scan
        // The memory reply is logged but not applied while running, so the address stays as it
        // was.
        QCOMPARE(int(z.XRamAddr), 0);
        // New inputs and a new command rate in the same tick still make one OnChange.
        QCOMPARE(f->changes, 1);

        f->clearRecords();
        f->tick();
        // Marks a new rate for one tick, much like an input edge.
        QVERIFY(!z.CmdRateNew);
        QCOMPARE(f->changes, 0);
    }

    void commandRateAloneFiresOnChange()
    {
        run();
        // FF in place of F0: the low digit of the kind is not looked at. The inputs stay
        // untouched, so the new rate is the sole reason for OnChange.
        f->feed("FF 00 15 00 07 00 00 0B");
        f->tick();
        QCOMPARE(f->trace, (QStringList{"OnScan", "OnChange"}));
        QCOMPARE(int(f->zks->CmdRate), 7);
    }

    // A wrong end mark makes the packet worthless whatever it claims to be:
    // nothing of it is applied and it is never logged as "Data in: ".
    void badEndMarkWhateverTheKind_data()
    {
        // Apart from the end mark each packet is well formed and would change something the test
        // looks at: inputs, status, failure marks, rate, version, potentiometers or regulators.
        QTest::addColumn<QByteArray>("packet");
        QTest::newRow("inputs, 0A") << zks::fromHex("75 05 FF FF 41 00 00 0A");
        QTest::newRow("3-byte status, 00") << zks::fromHex("73 05 00 00 00 00 00 00");
        QTest::newRow("error 141, FF") << zks::fromHex("C0 05 8D 00 00 00 00 FF");
        QTest::newRow("error 142, 0C") << zks::fromHex("C0 05 8E 00 00 00 00 0C");
        QTest::newRow("command rate, 0A") << zks::fromHex("F0 00 15 01 2C 00 00 0A");
        QTest::newRow("version, 0A") << zks::fromHex("F0 00 01 01 02 03 00 0A");
        QTest::newRow("potentiometers, 0A") << zks::fromHex("76 A0 21 43 05 41 00 0A");
        QTest::newRow("regulators, 0A") << zks::fromHex("75 82 05 00 41 00 00 0A");
    }
    void badEndMarkWhateverTheKind()
    {
        QFETCH(QByteArray, packet);
        run();
        REVUvev &z = *f->zks;
        // Logging is switched on so that the exact trace below also proves that no "Data in: "
        // line appears.
        z.LogDataInWriting = true;
        f->feed(packet);
        f->tick();
        const QString line = QStringLiteral("log Chyba přijmutého paketu: ") + zks::toHex(packet);
        QCOMPARE(f->trace, (QStringList{line, "OnError 201 255", "OnScan"}));
        QCOMPARE(f->device.writtenHex(), QStringList{"C9 05"});
        // From here on the values are those left by run(), whichever packet the row sent.
        QCOMPARE(z.Modules[5].Inputs.Bits, uint16_t(0));
        QCOMPARE(int(z.Modules[5].Status), 0x41);
        QVERIFY(!z.Modules[5].Failed && !z.Modules[5].Restored);
        QCOMPARE(int(z.CmdRate), 0);
        QVERIFY(!z.CmdRateNew);
        QCOMPARE(z.UsbFwVersion, QStringLiteral("0.9.20"));
        QCOMPARE(z.GetPotValue(0), uint16_t(0));
        QCOMPARE(z.GetRegState(uint8_t(REVUvev::GetRegIndex(130, 0))), uint16_t(0));
    }

    // Every valid packet, also of a kind the running phase ignores, is
    // logged before it is handled.
    void dataInLinesWhileRunning()
    {
        run();
        REVUvev &z = *f->zks;
        z.LogDataInWriting = true;
        f->feed("A1 05 60 1A 41 00 00 0B");
        f->feed("B0 07 00 00 00 00 00 0B");
        f->feed("C0 05 65 00 00 00 00 0B");
        f->feed("72 05 44 00 00 00 00 0B");
        // Read as 0.9.20, since 14 is 20 in decimal. This reply shows up through its version and
        // _USB_CFGQ lines, without a "Data in: " line.
        f->feed("F0 00 01 00 09 14 00 0B");
        f->tick();
        // Each "Data in: " line stands directly before the lines its packet causes. 65 is code
        // 101.
        QCOMPARE(f->traceWithout({"OnScan"}),
                 (QStringList{"log Data in: A1 05 60 1A 41 00 00 0B", "log Data in: B0 07 00 00 00 00 00 0B",
                              "log Data in: C0 05 65 00 00 00 00 0B", "log Chyba 101 addr: 5 - 05 65 00 00 00 00 0B",
                              "OnError 101 5", "log Data in: 72 05 44 00 00 00 00 0B",
                              "log Status <3B addr: 5  status: 5", "log Verze FW: 0.9.20",
                              "log _USB_CFGQ:  - F0 00 01 00 09 14 00 0B"}));
        // Scan reports are no news while running.
        QCOMPARE(int(z.Modules[5].TypeCode), 0x40);
        QCOMPARE(int(z.ModuleCount), 5);
        // The scan reports do not throw the bus back into scanning.
        QVERIFY(z.Opened && z.Running && !z.Scanning);
    }

    // One busy running tick, end to end: packets in order, then the sending
    // half, then the flush after a bad packet, then the two events.
    void orderOfOneBusyTick()
    {
        run();
        REVUvev &z = *f->zks;
        z.LogDataOutWriting = true;
        // Lets the countdown run out in this tick, so that the rate request C9 15 is part of the
        // sequence.
        z.CmdRateCountdown = 1;
        z.SetOutput(9 * 16, true);
        // Code 142 (8E) marks module 5 restored, which makes the sending half write its outputs
        // again.
        f->feed("C0 05 8E 00 00 00 00 0B");
        f->feed("75 07 01 00 41 00 00 0A");
        f->feed(inputs(7, 0x8000));
        f->feed("F0 00 15 00 10 00 00 0B");
        f->feed("73 07 41 00 00 00 00 0B");
        f->tick();
        // OnError for 142 fires while packets are being read, but the one for the bad packet waits
        // until after its C9 05. Output data goes out before the rate request, with the restored
        // module 5 ahead of the changed output of module 9.
        QCOMPARE(f->trace, (QStringList{"log Chyba 142 addr: 5 - 05 8E 00 00 00 00 0B", "OnError 142 5",
                                        "log Chyba přijmutého paketu: 75 07 01 00 41 00 00 0A",
                                        "log obnovit data na vystup adr:5", "log Data out: E5 05 9A 00 00 61",
                                        "log Data out: E5 09 9A 01 00 5C", "log Data out: C9 15",
                                        "log Data out: C9 05", "OnError 201 255", "OnScan", "OnChange"}));
        QCOMPARE(f->device.writtenHex(),
                 (QStringList{"E5 05 9A 00 00 61", "E5 09 9A 01 00 5C", "C9 15", "C9 05"}));
        // The good packet behind the bad one was applied, and the status packet for the same
        // module did not disturb its edge.
        QVERIFY(z.GetInputUp(7 * 16 + 15));
        QCOMPARE(int(z.CmdRate), 16);
        QVERIFY(f->device.rx.isEmpty());
    }

    void tickWhileOpenButNotRunning()
    {
        f->openWith({{5, 0x40}});
        f->feed(inputs(5, 0xFFFF));
        f->tick();
        QCOMPARE(f->trace, QStringList{"OnScan"});
        // OnScan still fires, but the packet stays in the queue untouched and nothing is sent.
        QCOMPARE(f->device.rx.size(), 8); // nobody reads it
        QVERIFY(f->device.writes.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRx)
#include "tst_rx.moc"
