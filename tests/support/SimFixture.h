// Helpers for tests of the virtual adapter and of whole flows against it.
#pragma once

#include "sim/virtualadapter.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace simtest {

// A layout from INI text; fails the test (and returns the default) when it does not parse.
zkssim::Layout layout(const char *ini);

// Packets the adapter has sent, as "A1 05 40 1A 41 00 00 0B" texts. Lets the
// bus run `ms` first and keeps a trailing partial packet in `carry`.
class PacketReader {
public:
    explicit PacketReader(zkssim::VirtualAdapter &a) : a_(a) {}
    QStringList run(int64_t ms);
    QByteArray carry;
    QList<int> queuedSeen;   // every queue count observed while reading

private:
    zkssim::VirtualAdapter &a_;
};

QByteArray bytes(const char *hex);
QString hex(const QByteArray &b);
// The frame of a module message (count byte and checksum added).
QByteArray frame(std::initializer_list<uint8_t> message);
// Packets of one kind (first byte's high nibble), in order.
QStringList ofKind(const QStringList &packets, uint8_t highNibble);
QStringList forModule(const QStringList &packets, uint8_t kindNibble, int addr);

} // namespace simtest
