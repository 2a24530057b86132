// The kinds of bus module and the addresses they live at: what the driver,
// the application, the tools and the virtual adapter know about a module from
// its type code. Header-only, so that the virtual adapter can share it without
// linking the driver. Tests keep their literal values.
#pragma once

#include <cstdint>

namespace zks::proto {

// A range of module addresses, both ends included.
struct AddressBlock {
    int first;
    int last;

    constexpr bool contains(int addr) const { return addr >= first && addr <= last; }
    constexpr int size() const { return last - first + 1; }
};

// Addresses a bus module can have. The module table has a slot for every
// address byte, so slot 0 and the slots above LastModule never hold a module.
constexpr AddressBlock ModuleAddresses{1, 191};
constexpr int FirstModule = ModuleAddresses.first;
constexpr int LastModule = ModuleAddresses.last;
constexpr int ModuleSlots = 256;

// A port address is module address * PortsPerModule + port index.
constexpr int PortsPerModule = 16;
constexpr int PortSlots = ModuleSlots * PortsPerModule;
// The port addresses of bus modules.
constexpr int FirstPort = FirstModule * PortsPerModule;
constexpr int LastPort = (LastModule + 1) * PortsPerModule - 1;

// Regulator and potentiometer channels are numbered by the module's place in
// its block, so these modules work only there.
constexpr AddressBlock RegBlock{128, 159};
constexpr AddressBlock PotBlock{160, 175};
// The addresses below the regulator block: only ports 0..7 of these modules
// can be Scom outputs, and only their inputs go to the input log.
constexpr AddressBlock IoBlock{1, 127};
constexpr int ScomPorts = 8;

// The type byte a module reports in the bus scan: its kind in the high
// nibble, its configuration number (CfgNum) in the low one.
constexpr uint8_t TypeMask = 0xF0;
constexpr uint8_t CfgNumMask = 0x0F;

// Module type codes; the component's names for them (ZksType*) follow below.
constexpr uint8_t TypePot = 0x10, TypeReg = 0x30, TypeUni = 0x40, TypeUniOut = 0x50, TypeTtl = 0x60, TypeTtlOut = 0x70;

} // namespace zks::proto

// The same codes under the names the component publishes.
enum : uint8_t {
    ZksTypePot = zks::proto::TypePot,
    ZksTypeReg = zks::proto::TypeReg,
    ZksTypeUni = zks::proto::TypeUni,
    ZksTypeUniOut = zks::proto::TypeUniOut,
    ZksTypeTtl = zks::proto::TypeTtl,
    ZksTypeTtlOut = zks::proto::TypeTtlOut,
};

namespace zks::proto {

struct ModuleKind {
    uint8_t typeCode;
    const char *name;     // the module type name the component reports
    AddressBlock block;   // where such a module works
    int inputs;           // input ports whose levels and edges are followed
    int outputs;          // output ports: takes output words, flicker modes and Scom codes
    int channels;         // potentiometer or regulator channels
    bool irInputs;        // its inputs can be grouped as IR inputs (cfg3 bits 0..3)

    // Index of a channel in the component's channel table of this kind.
    constexpr int channelIndex(int module, int channel) const { return (module - block.first) * channels + channel; }
    // The module that owns a channel index.
    constexpr int moduleOfChannel(int index) const { return block.first + index / channels; }
    // Entries of the component's channel table of this kind.
    constexpr int channelSlots() const { return block.size() * channels; }
};

constexpr ModuleKind KindPot{TypePot, "ZKS-POT", PotBlock, 0, 0, 4, false};
constexpr ModuleKind KindReg{TypeReg, "ZKS-REG puls", RegBlock, 0, 0, 8, false};
constexpr ModuleKind KindUni{TypeUni, "ZKS-UNI", ModuleAddresses, 16, 16, 0, true};
constexpr ModuleKind KindUniOut{TypeUniOut, "ZKS-UNI out", ModuleAddresses, 0, 16, 0, false};
constexpr ModuleKind KindTtl{TypeTtl, "ZKS-TTL", ModuleAddresses, 16, 16, 0, false};
constexpr ModuleKind KindTtlOut{TypeTtlOut, "ZKS-TTL out", ModuleAddresses, 0, 16, 0, false};

inline constexpr ModuleKind ModuleKinds[] = {KindPot, KindReg, KindUni, KindUniOut, KindTtl, KindTtlOut};

// The kind of a type code; nullptr for a code that names no kind (0 among them).
constexpr const ModuleKind *moduleKind(uint8_t typeCode)
{
    for (const ModuleKind &k : ModuleKinds)
        if (k.typeCode == typeCode)
            return &k;
    return nullptr;
}

// The type code of a scanned type byte: its high nibble when that names a kind, else 0.
constexpr uint8_t typeCodeOf(uint8_t rawType)
{
    const uint8_t code = rawType & TypeMask;
    return moduleKind(code) ? code : 0;
}

// nullptr for a code that names no kind.
constexpr const char *typeName(uint8_t typeCode)
{
    const ModuleKind *k = moduleKind(typeCode);
    return k ? k->name : nullptr;
}

constexpr bool hasInputs(uint8_t typeCode)
{
    const ModuleKind *k = moduleKind(typeCode);
    return k && k->inputs > 0;
}

constexpr bool hasOutputs(uint8_t typeCode)
{
    const ModuleKind *k = moduleKind(typeCode);
    return k && k->outputs > 0;
}

constexpr int channelCount(uint8_t typeCode)
{
    const ModuleKind *k = moduleKind(typeCode);
    return k ? k->channels : 0;
}

constexpr int maxChannels()
{
    int n = 0;
    for (const ModuleKind &k : ModuleKinds)
        n = k.channels > n ? k.channels : n;
    return n;
}

} // namespace zks::proto
