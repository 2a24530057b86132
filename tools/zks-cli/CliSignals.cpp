#include "tools/zks-cli/CliSignals.h"

#include "common/zkssignals.h"
#include "tools/zks-cli/CliOutput.h"

#include <QCoreApplication>

namespace zkscli {

namespace {
bool g_interrupted = false;

void stopNow()
{
    if (g_interrupted)
        return;
    g_interrupted = true;
    printMessage(QStringLiteral("interrupted; stopping"));
    // Ends every event loop running now (the waits) and makes later ones return at once.
    QCoreApplication::exit(ExitInterrupted);
}

} // namespace

bool interrupted()
{
    // Commands that never reach the event loop (a script of config lines)
    // must stop at the next one too, not once the loop gets to the signal.
    if (!g_interrupted && zks::terminationSignalReceived())
        stopNow();
    return g_interrupted;
}

void catchInterrupts()
{
    zks::onTerminationSignal(QCoreApplication::instance(), [](int) { stopNow(); });
}

} // namespace zkscli
