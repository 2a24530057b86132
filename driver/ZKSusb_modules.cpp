// Module table and port state: address arithmetic and the accessors the
// application reads and writes. Only SetRegulator talks to the adapter; the
// other setters mark a change that the next running tick sends.
#include "driver/ZKSusb.h"
#include "driver/zksmodulekinds.h"
#include "driver/zksprotocol.h"

namespace proto = zks::proto;

// A port number holds the module address above its low four bits: port 37 is module 2, index 5.
// The result is cut to eight bits, so 4096 gives 0; callers check the range first.
uint8_t REVUvev::GetModuleAddr(uint16_t port) { return uint8_t(port >> 4); }

uint8_t REVUvev::GetPortIndex(uint16_t port) { return uint8_t(port & 0x0F); }

// Inverse of GetModuleAddr and GetPortIndex for an index of 0 to 15: module 2, index 5 gives 37. A
// larger index runs into the next module, 2 and 16 giving 48. Module 0 yields 0 whatever the
// index.
uint16_t REVUvev::MakePortAddr(uint8_t module, uint8_t index)
{
    if (module == 0)
        return 0;
    return uint16_t(module * 16 + index);
}

uint16_t REVUvev::GetPotIndex(uint8_t module, uint8_t channel) { return uint16_t(proto::KindPot.channelIndex(module, channel)); }

uint16_t REVUvev::GetRegIndex(uint8_t module, uint8_t channel) { return uint16_t(proto::KindReg.channelIndex(module, channel)); }

bool REVUvev::IsModuleStatusOk(uint8_t addr) const
{
    // Bit 6 set, bits 7, 5, 4, 3 and 1 clear; bits 2 and 0 do not matter.
    return IsModuleActive(addr) && (Modules[addr].Status & proto::StatusOkMask) == proto::StatusOkValue;
}

bool REVUvev::IsModuleRestored(uint8_t addr) const { return IsModuleActive(addr) && Modules[addr].Restored; }

bool REVUvev::IsModuleFailed(uint8_t addr) const { return IsModuleActive(addr) && Modules[addr].Failed; }

// Returns 0 both for a row without a raw type and for a type code that has no entry among the
// module kinds, so a caller cannot tell the two apart here. GetModuleTypeName can: the first gives
// an empty name, the second the text for an unknown module.
uint8_t REVUvev::GetModuleType(uint8_t addr) const
{
    const TModule &m = Modules[addr];
    if (m.RawType == 0)
        return 0;
    return proto::moduleKind(m.TypeCode) ? m.TypeCode : 0;
}

QString REVUvev::GetModuleTypeName(uint8_t addr) const
{
    const TModule &m = Modules[addr];
    if (m.RawType == 0)
        return QString();
    const char *name = proto::typeName(m.TypeCode);
    return name ? QLatin1String(name) : QStringLiteral("Neznamý modul");
}

TModule REVUvev::GetModuleInfo(uint8_t addr) const
{
    TModule copy = Modules[addr];
    // Texts of their own, not shared with the table.
    copy.Description = QString(Modules[addr].Description.constData(), Modules[addr].Description.size());
    copy.FwVersion = QString(Modules[addr].FwVersion.constData(), Modules[addr].FwVersion.size());
    return copy;
}

// Ports above 4095 lie outside every table: they read as empty and writes
// to them are ignored.

bool REVUvev::GetInput(uint16_t port) const
{
    if (port >= proto::PortSlots)
        return false;
    return (Modules[port >> 4].Inputs.Bits >> (port & 15)) & 1;
}

bool REVUvev::GetOutput(uint16_t port) const
{
    if (port >= proto::PortSlots)
        return false;
    return (Modules[port >> 4].Outputs.Bits >> (port & 15)) & 1;
}

// Changed is raised only when the bit really flips, so repeating a state causes no new
// transmission. Port 37 is bit 5 of module 2, mask 0x20. Setting a bit and taking it back before
// the next tick leaves Changed raised, as this method never clears it.
void REVUvev::SetOutput(uint16_t port, bool state)
{
    if (port >= proto::PortSlots)
        return;
    TPort &out = Modules[port >> 4].Outputs;
    const uint16_t mask = uint16_t(1u << (port & 15));
    const uint16_t bits = state ? uint16_t(out.Bits | mask) : uint16_t(out.Bits & ~mask);
    if (bits != out.Bits) {
        out.Bits = bits;
        out.Changed = true;
    }
}

bool REVUvev::GetInputUp(uint16_t port) const { return port < proto::PortSlots && InputEdges[port].Rose; }

bool REVUvev::GetInputDown(uint16_t port) const { return port < proto::PortSlots && InputEdges[port].Fell; }

void REVUvev::SetFlick(uint16_t port, uint8_t mode)
{
    // Kept at 16 bits until the range test: port 4128 gives 258, which a cast to eight bits would
    // turn into module 2.
    const uint16_t module = port >> 4;
    if (!proto::ModuleAddresses.contains(module) || !IsModuleActive(uint8_t(module)))
        return;
    TFlicker &f = Flickers[port];
    if (f.Mode != mode) {
        f.Mode = mode;
        f.Changed = true;
    }
}

uint8_t REVUvev::GetFlick(uint16_t port) const { return port < proto::PortSlots ? Flickers[port].Mode : 0; }

bool REVUvev::IsScomPort(uint16_t port) const
{
    // This test comes first because GetModuleAddr cuts to eight bits and would map a port above
    // 4095 onto a real module.
    if (port >= proto::PortSlots)
        return false;
    const uint8_t module = GetModuleAddr(port);
    const uint8_t index = GetPortIndex(port);
    // The order matters: the index is compared with ScomPorts before it is used on Enabled, which
    // has eight entries while a port index goes up to 15.
    return proto::IoBlock.contains(module) && IsModuleActive(module) && index < proto::ScomPorts
           && Modules[module].Scom.Enabled[index];
}

void REVUvev::SetScomCode(uint16_t port, uint8_t code)
{
    if (!IsScomPort(port))
        return;
    const uint8_t module = GetModuleAddr(port);
    const uint8_t index = GetPortIndex(port);
    TScom &scom = Modules[module].Scom;
    if (code <= 15) {
        // A code above 15 is not refused: it is logged and replaced by 0, and that 0 is marked for
        // sending like a valid code.
        scom.Code[index] = code;
    } else {
        scom.Code[index] = 0;
        WriteLog(QStringLiteral("Chybný Scom kód:") + QString::number(code) + QStringLiteral("  adresa:")
                 + QString::number(module) + QLatin1Char(':') + QString::number(index));
    }
    // Sent again even when the code did not change.
    scom.Changed[index] = true;
}

// A result of 0 can mean code 0 or a port that is no Scom port; IsScomPort tells which.
uint8_t REVUvev::GetScomCode(uint16_t port) const
{
    if (!IsScomPort(port))
        return 0;
    return Modules[GetModuleAddr(port)].Scom.Code[GetPortIndex(port)];
}

uint16_t REVUvev::GetPotValue(uint8_t index) const
{
    if (index >= proto::KindPot.channelSlots())
        return 0;
    // Position is the low byte and direction the high one: position 10 with direction 1 reads as
    // 266.
    return uint16_t(Pots[index].Position | (Pots[index].Direction << 8));
}

uint16_t REVUvev::GetRegState(uint8_t index) const
{
    // Same packing as GetPotValue: the overload byte is low, the Rose byte high.
    return uint16_t(RegOverloads[index].Overload | (RegOverloads[index].Rose << 8));
}

void REVUvev::SetRegulator(uint8_t index, uint8_t speed, uint8_t direction, uint8_t param)
{
    if (param > 20)
        param = 20;
    // The module follows from the channel index alone, and nothing is stored or sent unless that
    // module is active and of the regulator type.
    const uint8_t module = uint8_t(proto::KindReg.moduleOfChannel(index));
    if (!IsModuleActive(module) || GetModuleType(module) != ZksTypeReg)
        return;
    TRegulator &r = Regulators[index];
    // The comparison leaves out param: a call that changes only param stores nothing and sends
    // nothing.
    if (r.Speed == speed && r.Direction == direction)
        return;
    r.Speed = speed;
    r.Direction = direction;
    // SendFrame adds the header and checksum and merges the count of bytes after the command, here
    // 2, into the command byte, so these four bytes go out as six.
    const uint8_t message[4] = {module, proto::CmdRegulator, proto::regulatorByte(index, direction, speed), param};
    SendFrame(message, 4);
}

void REVUvev::GetRegulator(uint8_t index, uint8_t &speed, uint8_t &direction, uint8_t &third) const
{
    speed = Regulators[index].Speed;
    direction = Regulators[index].Direction;
    third = Regulators[index].Third;
}
