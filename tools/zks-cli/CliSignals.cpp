#include "CliSignals.h"

#include "CliOutput.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zkscli {

namespace {

bool g_interrupted = false;

#ifdef Q_OS_UNIX
int g_pipe[2] = {-1, -1};

// Only a write is safe here; the event loop does the rest.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}
#endif

} // namespace

bool interrupted() { return g_interrupted; }

void catchInterrupts()
{
#ifdef Q_OS_UNIX
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe(g_pipe) != 0)
        return;
    for (const int fd : g_pipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        if (g_interrupted)
            return;
        g_interrupted = true;
        printMessage(QStringLiteral("interrupted; stopping"));
        // Ends every event loop running now (the waits) and makes later ones return at once.
        QCoreApplication::exit(ExitInterrupted);
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
#endif
}

} // namespace zkscli
