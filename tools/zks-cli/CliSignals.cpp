#include "tools/zks-cli/CliSignals.h"

#include "common/zkssignals.h"
#include "tools/zks-cli/CliOutput.h"

#include <QCoreApplication>

namespace zkscli {

namespace {
bool g_interrupted = false;
} // namespace

bool interrupted() { return g_interrupted; }

void catchInterrupts()
{
    zks::onTerminationSignal(QCoreApplication::instance(), [](int) {
        if (g_interrupted)
            return;
        g_interrupted = true;
        printMessage(QStringLiteral("interrupted; stopping"));
        // Ends every event loop running now (the waits) and makes later ones return at once.
        QCoreApplication::exit(ExitInterrupted);
    });
}

} // namespace zkscli
