// Module table: address arithmetic, presence and type queries, and the
// accessors the application reads and writes.
#include "tests/support/EngineFixture.h"

#include <QTest>
#include <iterator>

using zkstest::EngineFixture;

// Checks the driver's module table by writing slots directly through the fixture's REVUvev object
// and reading them back through its accessors. The place method does the work of a bus scan for
// one slot, giving it a type and presence; the tests then set further fields themselves. Three
// rules recur: a port number is the module address times 16 plus an index, an active module needs
// an address from 1 to 191, and accepted changes to outputs, flickers and Scom codes are noted in
// Changed flags. The regulator test also opens the fixture's device and compares the frames
// written to it.
class TestModules : public zkstest::EngineTest {
    Q_OBJECT

    // A module in its slot as the scan would leave it.
    void place(uint8_t addr, uint8_t rawType)
    {
        TModule &m = f->zks->Modules[addr];
        m.RawType = rawType;
        const uint8_t high = rawType & 0xF0;
        // The high nibble is kept only for the known kinds 0x10, 0x30 and 0x40 to 0x70; any other
        // becomes 0. So 0x7F gives type 0x70 with configuration 15, while 0x2A gives type 0 with
        // configuration 10.
        m.TypeCode = (high == 0x10 || high == 0x30 || (high >= 0x40 && high <= 0x70)) ? high : 0;
        m.CfgNum = rawType & 0x0F;
        // Set for unknown types too, so the 0x2A row shows that being found is not enough for a
        // module to be active.
        m.Found = true;
    }

private Q_SLOTS:
    void addressArithmetic_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("MakePortAddr(0,5)") << "make" << 0 << 5 << 0;
        QTest::newRow("MakePortAddr(3,5)") << "make" << 3 << 5 << 53;
        // 3 * 16 + 20 = 68, which is port 4 of module 4: an index above 15 carries over into the
        // next module's ports.
        QTest::newRow("MakePortAddr(3,20) index not masked") << "make" << 3 << 20 << 68;
        QTest::newRow("MakePortAddr(255,15)") << "make" << 255 << 15 << 4095;
        QTest::newRow("GetModuleAddr(53)") << "module" << 53 << 0 << 3;
        QTest::newRow("GetModuleAddr(65535) keeps low 8 bits") << "module" << 65535 << 0 << 255;
        // 4176 / 16 = 261, and the low eight bits of that are 5. An address beyond the table
        // therefore folds back onto a real module, so port numbers need their own range check.
        QTest::newRow("GetModuleAddr(4176)") << "module" << 4176 << 0 << 5;
        QTest::newRow("GetPortIndex(53)") << "index" << 53 << 0 << 5;
        QTest::newRow("GetPotIndex(160,0)") << "pot" << 160 << 0 << 0;
        // Four channels to a module, counted from module 160: (175 - 160) * 4 + 3 = 63.
        QTest::newRow("GetPotIndex(175,3)") << "pot" << 175 << 3 << 63;
        // An address below the block gives -640, which wraps in 16 bits to 64896, far outside the
        // 64 channels, instead of a small index that looks valid.
        QTest::newRow("GetPotIndex(0,0) wraps") << "pot" << 0 << 0 << 65536 - 640;
        QTest::newRow("GetRegIndex(128,0)") << "reg" << 128 << 0 << 0;
        // Eight channels to a module, counted from module 128: (159 - 128) * 8 + 7 = 255. Module
        // 127 would give -8, which wraps to 65528.
        QTest::newRow("GetRegIndex(159,7)") << "reg" << 159 << 7 << 255;
        QTest::newRow("GetRegIndex(127,0) wraps") << "reg" << 127 << 0 << 65528;
    }
    void addressArithmetic()
    {
        QFETCH(QString, op);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, expected);
        // No row expects -1, so a row with a misspelt operation fails instead of passing
        // unnoticed.
        int got = -1;
        if (op == "make")
            got = REVUvev::MakePortAddr(uint8_t(a), uint8_t(b));
        else if (op == "module")
            got = REVUvev::GetModuleAddr(uint16_t(a));
        else if (op == "index")
            got = REVUvev::GetPortIndex(uint16_t(a));
        else if (op == "pot")
            got = REVUvev::GetPotIndex(uint8_t(a), uint8_t(b));
        else if (op == "reg")
            got = REVUvev::GetRegIndex(uint8_t(a), uint8_t(b));
        QCOMPARE(got, expected);
    }

    void typesAndNames_data()
    {
        QTest::addColumn<int>("addr");
        QTest::addColumn<int>("rawType");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("POT") << 160 << 0x11 << true << 0x10 << "ZKS-POT";
        QTest::newRow("REG") << 130 << 0x31 << true << 0x30 << "ZKS-REG puls";
        QTest::newRow("UNI") << 5 << 0x40 << true << 0x40 << "ZKS-UNI";
        QTest::newRow("UNI out") << 6 << 0x52 << true << 0x50 << "ZKS-UNI out";
        QTest::newRow("TTL") << 7 << 0x60 << true << 0x60 << "ZKS-TTL";
        QTest::newRow("TTL out") << 8 << 0x7F << true << 0x70 << "ZKS-TTL out";
        QTest::newRow("0x2A unknown") << 9 << 0x2A << false << 0 << "Neznamý modul";
        // Type byte 0 means that nothing was reported and gives an empty name, while a nonzero
        // byte of no known kind gives the text for an unknown module.
        QTest::newRow("nothing reported") << 10 << 0x00 << false << 0 << "";
        // Slots 0 and 192 lie just outside the module addresses 1 to 191. They are never active,
        // yet their type and name are still read from the slot.
        QTest::newRow("slot 0 with data") << 0 << 0x40 << false << 0x40 << "ZKS-UNI";
        QTest::newRow("slot 192 with data") << 192 << 0x40 << false << 0x40 << "ZKS-UNI";
    }
    void typesAndNames()
    {
        QFETCH(int, addr);
        QFETCH(int, rawType);
        QFETCH(bool, active);
        QFETCH(int, type);
        QFETCH(QString, name);
        place(uint8_t(addr), uint8_t(rawType));
        QCOMPARE(f->zks->IsModuleActive(uint8_t(addr)), active);
        QCOMPARE(int(f->zks->GetModuleType(uint8_t(addr))), type);
        QCOMPARE(f->zks->GetModuleTypeName(uint8_t(addr)), name);
    }

    // The shared table of module kinds, read by the driver, the application,
    // the tools and the virtual adapter: every high nibble of a type byte.
    void kindTable_data()
    {
        QTest::addColumn<int>("rawType");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("ir");
        QTest::newRow("0x0F none") << 0x0F << 0 << "" << 0 << 0 << 0 << 0 << 0 << false;
        QTest::newRow("0x13 POT") << 0x13 << 0x10 << "ZKS-POT" << 160 << 175 << 0 << 0 << 4 << false;
        QTest::newRow("0x25 unknown") << 0x25 << 0 << "" << 0 << 0 << 0 << 0 << 0 << false;
        QTest::newRow("0x30 REG") << 0x30 << 0x30 << "ZKS-REG puls" << 128 << 159 << 0 << 0 << 8 << false;
        QTest::newRow("0x4A UNI") << 0x4A << 0x40 << "ZKS-UNI" << 1 << 191 << 16 << 16 << 0 << true;
        QTest::newRow("0x51 UNI out") << 0x51 << 0x50 << "ZKS-UNI out" << 1 << 191 << 0 << 16 << 0 << false;
        QTest::newRow("0x6F TTL") << 0x6F << 0x60 << "ZKS-TTL" << 1 << 191 << 16 << 16 << 0 << false;
        QTest::newRow("0x70 TTL out") << 0x70 << 0x70 << "ZKS-TTL out" << 1 << 191 << 0 << 16 << 0 << false;
        // Adds a row for each remaining high nibble, 0x82 to 0xF2. The nonzero low nibble shows
        // that it has no part in choosing the kind. The counter is an int, since a byte would wrap
        // from 0xF0 to 0 and the loop would not end.
        for (int high = 0x80; high <= 0xF0; high += 0x10)
            QTest::newRow(qPrintable(QStringLiteral("0x%1 unknown").arg(high + 2, 2, 16))) << high + 2 << 0 << "" << 0
                                                                                        << 0 << 0 << 0 << 0 << false;
    }
    void kindTable()
    {
        QFETCH(int, rawType);
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, inputs);
        QFETCH(int, outputs);
        QFETCH(int, channels);
        QFETCH(bool, ir);
        namespace p = zks::proto;
        QCOMPARE(int(p::typeCodeOf(uint8_t(rawType))), code);
        // typeCodeOf takes the whole type byte, but the table lookups that follow take the high
        // nibble alone.
        const uint8_t high = uint8_t(rawType & 0xF0);
        const p::ModuleKind *k = p::moduleKind(high);
        // The lookup gives a null pointer exactly for the types whose code is 0.
        QCOMPARE(k != nullptr, code != 0);
        // For an unknown type the table's name is empty, unlike the component, which answers with
        // a text for it.
        QCOMPARE(QString::fromLatin1(p::typeName(high)), name);
        QCOMPARE(p::hasInputs(high), inputs > 0);
        QCOMPARE(p::hasOutputs(high), outputs > 0);
        QCOMPARE(p::channelCount(high), channels);
        // The helpers above also answer for unknown kinds; the checks below read the entry itself,
        // so rows without one end here.
        if (!k)
            return;
        QCOMPARE(int(k->typeCode), code);
        QCOMPARE(k->block.first, first);
        QCOMPARE(k->block.last, last);
        QCOMPARE(k->inputs, inputs);
        QCOMPARE(k->outputs, outputs);
        QCOMPARE(k->channels, channels);
        QCOMPARE(k->irInputs, ir);
        // The name the component gives a module of the kind.
        place(first, uint8_t(rawType));
        QCOMPARE(f->zks->GetModuleTypeName(uint8_t(first)), name);
    }

    void addressBlocks()
    {
        namespace p = zks::proto;
        QCOMPARE(p::FirstModule, 1);
        QCOMPARE(p::LastModule, 191);
        QCOMPARE(p::IoBlock.first, 1);
        QCOMPARE(p::IoBlock.last, 127);
        QCOMPARE(p::ScomPorts, 8);
        QCOMPARE(p::maxChannels(), 8);
        // The channel tables the blocks give room for.
        QCOMPARE(p::KindPot.channelSlots(), 64);
        // The room follows from the address block: 32 addresses with 8 channels give 256, and 16
        // addresses with 4 channels give 64. The arrays below must match, as a channel number is
        // used as their index.
        QCOMPARE(p::KindReg.channelSlots(), 256);
        QCOMPARE(int(std::size(f->zks->Pots)), 64);
        QCOMPARE(int(std::size(f->zks->RegOverloads)), 256);
        QCOMPARE(int(std::size(f->zks->Regulators)), 256);
        QCOMPARE(int(std::size(f->zks->Modules)), 256);
        // 256 slots with 16 ports each. The port tables also cover slots that are not module
        // addresses, so any port number below 4096 can be used as an index.
        QCOMPARE(int(std::size(f->zks->InputEdges)), 4096);
        QCOMPARE(int(std::size(f->zks->Flickers)), 4096);
        // Channel 255 is the last one of module 159; channel 63 of module 175.
        QCOMPARE(p::KindReg.moduleOfChannel(255), 159);
        // Channel 8 is the first of the second module: 128 + 8 / 8 = 129.
        QCOMPARE(p::KindReg.moduleOfChannel(8), 129);
        QCOMPARE(p::KindPot.moduleOfChannel(63), 175);
        QVERIFY(!p::ModuleAddresses.contains(0));
        QVERIFY(p::ModuleAddresses.contains(191));
        QVERIFY(!p::ModuleAddresses.contains(192));
    }

    void statusOk_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        // Bit 6 has to be set and bits 1, 3, 4, 5 and 7 have to be clear, while bits 0 and 2 may
        // have any value. So 0x45, which is bits 6, 2 and 0, is still ok.
        QTest::newRow("0x40") << 0x40 << true;
        QTest::newRow("0x41 bit 0 free") << 0x41 << true;
        QTest::newRow("0x45 bits 0 and 2 free") << 0x45 << true;
        QTest::newRow("0x00") << 0x00 << false;
        QTest::newRow("0x42 bit 1") << 0x42 << false;
        QTest::newRow("0x48 bit 3") << 0x48 << false;
        QTest::newRow("0x50 bit 4") << 0x50 << false;
        QTest::newRow("0x60 bit 5") << 0x60 << false;
        QTest::newRow("0xC0 bit 7") << 0xC0 << false;
    }
    void statusOk()
    {
        QFETCH(int, status);
        QFETCH(bool, ok);
        place(5, 0x40);
        f->zks->Modules[5].Status = uint8_t(status);
        QCOMPARE(f->zks->IsModuleStatusOk(5), ok);
        // Not present: never ok, whatever the status says.
        f->zks->Modules[9].Status = uint8_t(status);
        QVERIFY(!f->zks->IsModuleStatusOk(9));
    }

    void failedAndRestoredNeedPresence()
    {
        f->zks->Modules[9].Failed = true;
        f->zks->Modules[9].Restored = true;
        // The flags are stored but hidden while the slot has no module. They are not cleared by
        // the reads, so they show as soon as the module is placed below.
        QVERIFY(!f->zks->IsModuleFailed(9));
        QVERIFY(!f->zks->IsModuleRestored(9));
        place(9, 0x40);
        QVERIFY(f->zks->IsModuleFailed(9));
        QVERIFY(f->zks->IsModuleRestored(9));
    }

    void inputsAndOutputs()
    {
        REVUvev &z = *f->zks;
        // Bits 0 and 15. Module 5 starts at port 5 * 16 = 80, so these are ports 80 and 95, the
        // two ends of its range.
        z.Modules[5].Inputs.Bits = 0x8001;
        QVERIFY(z.GetInput(80));
        QVERIFY(!z.GetInput(81));
        QVERIFY(z.GetInput(95));

        z.SetOutput(83, true);
        // Port 83 is index 3 of module 5, hence bit 3, which is 0x0008.
        QCOMPARE(z.Modules[5].Outputs.Bits, uint16_t(0x0008));
        QVERIFY(z.Modules[5].Outputs.Changed);
        QVERIFY(z.GetOutput(83));
        // Same state again: the flag stays as it was.
        z.Modules[5].Outputs.Changed = false;
        z.SetOutput(83, true);
        QVERIFY(!z.Modules[5].Outputs.Changed);
        z.SetOutput(83, false);
        QCOMPARE(z.Modules[5].Outputs.Bits, uint16_t(0));
        QVERIFY(z.Modules[5].Outputs.Changed);

        // Any slot stores the bit, also one without a module.
        z.SetOutput(uint16_t(250 * 16 + 2), true);
        QVERIFY(z.GetOutput(uint16_t(250 * 16 + 2)));

        // Edges are kept per port and not as bits in the module; Rose answers GetInputUp and Fell
        // answers GetInputDown.
        z.InputEdges[83].Rose = true;
        z.InputEdges[84].Fell = true;
        QVERIFY(z.GetInputUp(83) && !z.GetInputDown(83));
        QVERIFY(z.GetInputDown(84) && !z.GetInputUp(84));
    }

    void outOfRangeReadsEmptyAndIgnoresWrites_data()
    {
        QTest::addColumn<int>("port");
        QTest::newRow("4096") << 4096;
        // Cut to the table's 12 bits this would be port 83, index 3 of module 5. That module is
        // present with its Scom ports enabled, so a missing range check would show here.
        QTest::newRow("4096+83") << 4096 + 83;
        QTest::newRow("65535") << 65535;
    }
    void outOfRangeReadsEmptyAndIgnoresWrites()
    {
        QFETCH(int, port);
        REVUvev &z = *f->zks;
        // The same low bits inside the tables hold data that must not leak.
        place(5, 0x40);
        z.Modules[5].Cfg1 = 0x0F;
        for (int k = 0; k < 8; ++k)
            z.Modules[5].Scom.Enabled[k] = true;
        // Everything is filled so that a read which folds back into the tables returns something
        // other than the empty answer.
        for (TModule &m : z.Modules)
            m.Inputs.Bits = m.Outputs.Bits = 0xFFFF;
        for (TInputEdge &e : z.InputEdges)
            e = {true, true};
        for (TFlicker &fl : z.Flickers)
            fl.Mode = 2;
        const uint16_t p = uint16_t(port);
        QVERIFY(!z.GetInput(p));
        QVERIFY(!z.GetOutput(p));
        QVERIFY(!z.GetInputUp(p));
        QVERIFY(!z.GetInputDown(p));
        QCOMPARE(int(z.GetFlick(p)), 0);
        QVERIFY(!z.IsScomPort(p));
        QCOMPARE(int(z.GetScomCode(p)), 0);

        // The outputs and flickers are emptied again, so that whatever is found after the three
        // writes can only come from them.
        for (TModule &m : z.Modules)
            m.Outputs = TPort{};
        for (TFlicker &fl : z.Flickers)
            fl = TFlicker{};
        z.SetOutput(p, true);
        z.SetFlick(p, 1);
        z.SetScomCode(p, 3);
        // All slots are searched, not just the one the low bits point to, so a write that lands
        // elsewhere is caught too.
        for (const TModule &m : z.Modules) {
            QCOMPARE(m.Outputs.Bits, uint16_t(0));
            QVERIFY(!m.Outputs.Changed);
            for (int k = 0; k < 8; ++k)
                QVERIFY(!m.Scom.Changed[k]);
        }
        for (const TFlicker &fl : z.Flickers)
            QVERIFY(fl.Mode == 0 && !fl.Changed);
    }

    void potAndRegReads()
    {
        REVUvev &z = *f->zks;
        z.Pots[63] = {15, 1};
        // The first field is the low byte and the second the high byte: {15, 1} reads as 0x010F.
        QCOMPARE(z.GetPotValue(63), uint16_t(0x010F));
        // The index type reaches 255 but there are only 64 channels, so the rest must read 0. The
        // counter is an int because a byte would never reach 256.
        for (int i = 64; i < 256; ++i)
            QCOMPARE(z.GetPotValue(uint8_t(i)), uint16_t(0));
        z.RegOverloads[255] = {1, 1};
        // Index 255 is a valid regulator channel, so here every value of the byte has an entry and
        // none reads as empty by range.
        QCOMPARE(z.GetRegState(255), uint16_t(0x0101));
        z.RegOverloads[3] = {1, 0};
        QCOMPARE(z.GetRegState(3), uint16_t(0x0001));
    }

    void flick()
    {
        REVUvev &z = *f->zks;
        z.SetFlick(80, 2); // module 5 not present yet
        // A flicker mode for a module that is not present is dropped, not kept for later.
        QCOMPARE(int(z.GetFlick(80)), 0);
        QVERIFY(!z.Flickers[80].Changed);

        place(5, 0x40);
        z.SetFlick(80, 2);
        QCOMPARE(int(z.GetFlick(80)), 2);
        QVERIFY(z.Flickers[80].Changed);
        z.Flickers[80].Changed = false;
        z.SetFlick(80, 2); // same mode marks nothing
        QVERIFY(!z.Flickers[80].Changed);
        z.SetFlick(80, 7); // stored, sent as off
        QCOMPARE(int(z.GetFlick(80)), 7);
        QVERIFY(z.Flickers[80].Changed);

        place(192, 0x40); // slot beyond the bus
        // Port 3072 lies inside the flicker table of 4096, and the slot has a type and is marked
        // found. It is the module address limit of 191 that stops this write.
        z.SetFlick(192 * 16, 1);
        QCOMPARE(int(z.GetFlick(192 * 16)), 0);
    }

    void scomPort_data()
    {
        QTest::addColumn<int>("addr");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("scom");
        // A Scom port needs all four at once: a module that is present, an address up to 127, an
        // index below 8 and the enabled flag. The other rows each break one of them.
        QTest::newRow("module 5 port 2") << 5 << 2 << true << true << true;
        QTest::newRow("module 5 port 7") << 5 << 7 << true << true << true;
        QTest::newRow("not enabled") << 5 << 2 << true << false << false;
        QTest::newRow("not present") << 5 << 2 << false << true << false;
        QTest::newRow("port 8") << 5 << 8 << true << true << false;
        QTest::newRow("port 15") << 5 << 15 << true << true << false;
        QTest::newRow("module 127") << 127 << 0 << true << true << true;
        QTest::newRow("module 128") << 128 << 0 << true << true << false;
        QTest::newRow("module 191") << 191 << 3 << true << true << false;
    }
    void scomPort()
    {
        QFETCH(int, addr);
        QFETCH(int, index);
        QFETCH(bool, present);
        QFETCH(bool, enabled);
        QFETCH(bool, scom);
        if (present)
            place(uint8_t(addr), 0x40);
        for (int k = 0; k < 8; ++k)
            f->zks->Modules[addr].Scom.Enabled[k] = enabled;
        const uint16_t port = REVUvev::MakePortAddr(uint8_t(addr), uint8_t(index));
        QCOMPARE(f->zks->IsScomPort(port), scom);
        f->zks->SetScomCode(port, 9);
        // On a port that is no Scom port the code is dropped, so it reads back as 0.
        QCOMPARE(int(f->zks->GetScomCode(port)), scom ? 9 : 0);
        // Changed has eight entries; the rows with index 8 and 15 must not read past its end.
        if (index < 8)
            QCOMPARE(f->zks->Modules[addr].Scom.Changed[index], scom);
    }

    void scomCodeAbove15()
    {
        REVUvev &z = *f->zks;
        place(5, 0x40);
        z.Modules[5].Scom.Enabled[2] = true;
        // Starts from a code other than 0, so that the 0 expected below proves a write.
        z.Modules[5].Scom.Code[2] = 4;
        // Port 82 is index 2 of module 5. Code 16 is above the limit of 15, so it is stored as 0,
        // still marked to be sent, and reported as a log line rather than an error.
        z.SetScomCode(82, 16);
        QCOMPARE(int(z.Modules[5].Scom.Code[2]), 0);
        QVERIFY(z.Modules[5].Scom.Changed[2]);
        QCOMPARE(f->logs, QStringList{QStringLiteral("Chybný Scom kód:16  adresa:5:2")});
        QVERIFY(f->errors.isEmpty());

        // Same code again is still sent.
        z.Modules[5].Scom.Changed[2] = false;
        z.SetScomCode(82, 0);
        QVERIFY(z.Modules[5].Scom.Changed[2]);
    }

    void regulator()
    {
        // The pairs are module address and type byte. Modules have to be found by opening here,
        // since SetRegulator writes to the device.
        f->openWith({{130, 0x31}, {5, 0x40}});
        REVUvev &z = *f->zks;
        // Channel 17 is channel 1 of module 130.
        z.SetRegulator(17, 15, 1, 25);
        // The second byte is the module address: 0x82 is 130.
        QCOMPARE(f->device.writtenHex(), QStringList{"E5 82 92 3F 14 99"});
        // The third variable starts at 9, so the 0 expected from it shows that GetRegulator wrote
        // it and does not hand back the 25 that was set.
        uint8_t s = 0, d = 0, t = 9;
        z.GetRegulator(17, s, d, t);
        QCOMPARE(int(s), 15);
        QCOMPARE(int(d), 1);
        QCOMPARE(int(t), 0);

        // Forgets the first frame, so the next check sees only what the following calls write.
        f->device.clearWrites();
        z.SetRegulator(17, 15, 1, 3); // param alone does not count
        QVERIFY(f->device.writes.isEmpty());
        // Here the second and third arguments differ from the stored 15 and 1, so a new frame goes
        // out.
        z.SetRegulator(17, 2, 0, 0);
        QCOMPARE(f->device.writtenHex(), QStringList{"E5 82 92 22 00 CA"});

        f->device.clearWrites();
        z.SetRegulator(0, 5, 0, 0); // module 128 is not there
        // Channel 24 is 24 / 8 = 3 modules past 128, so it belongs to module 131.
        z.SetRegulator(uint8_t(8 * 3), 5, 0, 0); // module 131 neither
        QVERIFY(f->device.writes.isEmpty());
        uint8_t s0 = 9, d0 = 9, t0 = 9;
        z.GetRegulator(0, s0, d0, t0);
        QCOMPARE(int(s0), 0);

        // A present module of another type at a regulator address.
        z.Modules[131] = z.Modules[5];
        z.SetRegulator(uint8_t(8 * 3), 5, 0, 0);
        QVERIFY(f->device.writes.isEmpty());
    }

    void moduleInfoIsACopy()
    {
        REVUvev &z = *f->zks;
        place(5, 0x40);
        z.Modules[5].Description = QStringLiteral("výhybky");
        z.Modules[5].FwVersion = QStringLiteral("1A");
        TModule copy = z.GetModuleInfo(5);
        QCOMPARE(copy.TypeCode, uint8_t(0x40));
        QCOMPARE(copy.RawType, uint8_t(0x40));
        QCOMPARE(copy.Description, QStringLiteral("výhybky"));
        // QString shares its data between copies until one is written to. Changing a character
        // makes the copy take its own data, so the table's text must stay as it was.
        copy.Description[0] = QLatin1Char('X');
        copy.Outputs.Bits = 7;
        QCOMPARE(z.Modules[5].Description, QStringLiteral("výhybky"));
        QCOMPARE(z.Modules[5].Outputs.Bits, uint16_t(0));
    }
};

// Nothing here needs a window, so the test runs with a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestModules)
#include "tst_modules.moc"
