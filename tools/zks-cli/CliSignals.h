// Ctrl+C, SIGTERM and SIGHUP end a run cleanly: the running wait returns, no
// further command runs, and the adapter is stopped and closed as at the end
// of a script. A closed stdout (a reader that went away) does not end it.
#pragma once

#include "common/zkscmdline.h"

namespace zkscli {

// Exit code of an interrupted run.
constexpr int ExitInterrupted = zks::cmdline::ExitInterrupted;

// Installs the handlers; call once the application object exists.
void catchInterrupts();
bool interrupted();

} // namespace zkscli
