/*
 * Carries POSIX signals into the Qt event loop through a pipe: the signal handler sets a flag and
 * writes the signal's number as one byte, and a socket notifier reads the bytes and calls the
 * tool's function for each. The flag is never cleared, so terminationSignalReceived stays true.
 */
#include "common/zkssignals.h"

#include <QObject>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zks {

#ifdef Q_OS_UNIX
namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_received = 0;

// Only a write and a flag are safe here; the event loop does the rest.
void onSignal(int sig)
{
    g_received = 1;
    const char byte = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

} // namespace
#endif

bool terminationSignalReceived()
{
#ifdef Q_OS_UNIX
    return g_received != 0;
#else
    return false;
#endif
}

void onTerminationSignal(QObject *context, std::function<void(int)> handler)
{
#ifdef Q_OS_UNIX
    std::signal(SIGPIPE, SIG_IGN);
    if (g_pipe[0] < 0) {
        if (::pipe(g_pipe) != 0)
            return;
        // Non-blocking, so a full pipe cannot hang the signal handler and the read loop ends once
        // the pipe is empty.
        for (const int fd : g_pipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
        char buf[16];
        ssize_t n;
        while ((n = ::read(g_pipe[0], buf, sizeof buf)) > 0) {
            for (ssize_t i = 0; i < n; ++i)
                handler(buf[i]);
        }
    });
    // Installed last: onSignal needs the pipe to exist.
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
#else
    Q_UNUSED(context);
    Q_UNUSED(handler);
#endif
}

} // namespace zks
