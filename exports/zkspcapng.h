// A recording as a pcapng capture for Wireshark: one packet per message on
// the wire, with its direction, its time and the decoded meaning as the
// packet's comment, so that it reads without a dissector. Qt Core only.
#pragma once

#include <QString>
#include <cstdint>

class QIODevice;

namespace zks {

class Recording;

// The link type of the packets: the first of the user link types, which
// Wireshark shows as raw bytes (a dissector can be bound to it by the user).
constexpr uint16_t PcapngLinkType = 147;

// Writes the recording; false and the device's reason in *error when it cannot.
bool writePcapng(QIODevice &out, const Recording &recording, QString *error = nullptr);

} // namespace zks
