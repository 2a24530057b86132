// Fault and stimulus commands: typed on zks-sim's standard input, written in
// a layout's [faults] section, or run by tests through VirtualAdapter::execute.
#pragma once

#include <QString>

namespace zkssim {

struct Command {
    enum Op { Unplug, Plug, BadPacket, Cut, Drop, Return, ScanCount, Firmware, Error, Input, Wire, Chatter, Pot, Overload, Status, Help };
    Op op = Help;
    int a = 0, b = 0, c = 0, d = 0, e = 0;
};

// A decimal or 0x-hex integer within [minV, maxV]; blanks around it are ignored.
bool parseNumber(const QString &text, int minV, int maxV, int &out);

bool parseCommand(const QString &text, Command &command, QString *error);
bool checkCommand(const QString &text, QString *error);
QString commandHelp();

} // namespace zkssim
