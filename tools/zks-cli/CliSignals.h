// Ctrl+C, SIGTERM and SIGHUP end a run cleanly: the running wait returns, no
// further command runs, and the adapter is stopped and closed as at the end
// of a script. A closed stdout (a reader that went away) does not end it.
#pragma once

namespace zkscli {

// Exit code of an interrupted run.
constexpr int ExitInterrupted = 130;

// Installs the handlers; call once the application object exists.
void catchInterrupts();
bool interrupted();

} // namespace zkscli
