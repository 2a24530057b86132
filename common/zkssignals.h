// SIGINT, SIGTERM and SIGHUP (a closed terminal, a logout) reach a tool's
// event loop as a call, so it can stop and close the adapter before it ends.
#pragma once

#include <functional>

class QObject;

namespace zks {

// handler(signal) runs in the event loop, once per signal received; it lives
// as long as context. SIGPIPE is ignored (a reader that went away ends no
// tool). POSIX only; elsewhere nothing is installed.
void onTerminationSignal(QObject *context, std::function<void(int signal)> handler);

// True once one of those signals has arrived, before the event loop has run
// its handler: work that does not return to the event loop asks this.
bool terminationSignalReceived();

} // namespace zks
