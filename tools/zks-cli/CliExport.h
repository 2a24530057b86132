// zks-cli export RECORDING --vcd FILE --pcapng FILE: a recording in other
// tools' formats, without a bus, an adapter or a working folder.
#pragma once

namespace zkscli {

struct Options;

// The exit code: 0 written, 1 a file could not be written, 2 a bad recording.
int runExport(const Options &options);

} // namespace zkscli
