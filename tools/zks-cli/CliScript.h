// Script lines of zks-cli: one command per line, parsed completely (words,
// numbers and their ranges) before anything runs.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace zkscli {

struct Command {
    enum Op {
        Open, WaitOpen, Start, Stop, Close, Wait,
        Output, Flick, Scom, Reg,
        XramRead, XramWrite, Fb, Modules,
        ConfigGet, ConfigSet, Enable, Devices, Report, Stats,
        Test,
    };
    Op op = Open;
    int line = 0;

    // Arguments in the order the command takes them; port commands carry the
    // port address in port. Optional trailing arguments leave argc short.
    uint16_t port = 0;
    int arg[5] = {};
    int argc = 0;
    // config ADDR C1 C2 C3 C4 [DESCRIPTION]: the rest of the line as written;
    // report FILE: the file name (the rest of the line).
    bool hasDescription = false;
    QString description;
};

// test MODULE [loop MODULE2[:OFFSET]] [inputs SECONDS]: arg 0..3 are the module,
// the loop's module (0: none) and offset, and the seconds the inputs are watched (0: not).
constexpr int MaxTestInputsSeconds = 3600;

// Default time `wait open` gives the bus scan.
constexpr int DefaultOpenWaitMs = 5000;
// Longest wait a script can ask for: one day.
constexpr int MaxWaitMs = 86'400'000;

enum class LineKind { Skip, Command, Error };

// Parses one script line. Blank lines and lines whose first non-blank
// character is '#' are Skip. On Error, *error says what is wrong (without the
// line number, which the caller adds).
LineKind parseLine(QStringView text, Command &command, QString *error);

// "5" / "0x1F" within [min, max]; nothing else (no sign, no blanks).
std::optional<int64_t> parseNumber(QStringView text, int64_t min, int64_t max);

// "MODULE:INDEX" (module 1..191, index 0..15) or a port address 16..3071.
std::optional<uint16_t> parsePort(QStringView text);

// Speed code of a bus bit rate: 38400 -> 2, 57600 -> 3, 115200 -> 4; 0 otherwise.
uint8_t speedCodeOf(int64_t baud);

} // namespace zkscli
