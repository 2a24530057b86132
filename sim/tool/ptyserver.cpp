#include "sim/tool/ptyserver.h"

#include "sim/virtualadapter.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace zkssim {

PtyServer::PtyServer(VirtualAdapter &adapter, const QString &linkPath) : adapter_(adapter), linkPath_(linkPath)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PtyServer::poll);
}

PtyServer::~PtyServer() { stop(); }

bool PtyServer::start(QString *error)
{
    if (!openPty(error))
        return false;
    schedule();
    return true;
}

void PtyServer::stop()
{
    timer_.stop();
    closePty();
    if (!linkPath_.isEmpty() && QFileInfo(linkPath_).isSymLink())
        QFile::remove(linkPath_);
}

bool PtyServer::openPty(QString *error)
{
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
        if (error)
            *error = QStringLiteral("cannot open a pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const char *name = ::ptsname(fd);
    // Raw: every byte passes unchanged, nothing is echoed.
    termios tio{};
    if (name == nullptr || ::tcgetattr(fd, &tio) != 0) {
        if (error)
            *error = QStringLiteral("cannot set up the pseudo-terminal");
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    // Until its other side has been opened and closed once, a fresh master reports no
    // hang-up, so a host would seem to be there before anyone opened the terminal (and
    // packets sent meanwhile would reach whoever opens it later).
    if (const int other = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK); other >= 0)
        ::close(other);
    master_ = fd;
    slavePath_ = QString::fromLocal8Bit(name);
    hostThere_ = false;
    toHost_.clear();
    reader_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(reader_, &QSocketNotifier::activated, this, &PtyServer::readTerminal);
    if (!makeLink(error)) {
        closePty();
        return false;
    }
    if (onNewPath)
        onNewPath(slavePath_);
    return true;
}

bool PtyServer::makeLink(QString *error)
{
    if (linkPath_.isEmpty())
        return true;
    const QFileInfo info(linkPath_);
    if (info.exists() && !info.isSymLink()) {
        if (error)
            *error = QStringLiteral("%1 exists and is not a symbolic link; not replaced").arg(linkPath_);
        return false;
    }
    if (info.isSymLink())
        QFile::remove(linkPath_);
    if (!QFile::link(slavePath_, linkPath_)) {
        if (error)
            *error = QStringLiteral("cannot make the link %1").arg(linkPath_);
        return false;
    }
    return true;
}

void PtyServer::closePty()
{
    delete reader_;
    reader_ = nullptr;
    if (master_ >= 0)
        ::close(master_);   // the program's port now fails: an unplugged adapter
    master_ = -1;
    if (hostThere_)
        adapter_.closeLink();
    hostThere_ = false;
    toHost_.clear();
}

void PtyServer::readTerminal()
{
    if (master_ < 0)
        return;
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            if (!hostThere_)
                poll();
            adapter_.hostWrite(buf, int(n));
            schedule();   // a reply may now be on its way
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // EIO: nobody has the terminal open. The host is gone now, also when it
        // is back before the next poll looks: that poll must see it arrive.
        reader_->setEnabled(false);
        if (hostThere_) {
            adapter_.closeLink();
            hostThere_ = false;
            toHost_.clear();
        }
        return;
    }
}

void PtyServer::schedule()
{
    // Without a host only its arrival (and due faults) matter; with one, the
    // adapter says when it next has something. A full terminal is retried
    // soon; a second at most keeps anything unforeseen from waiting long.
    constexpr int64_t presenceMs = 50, retryMs = 5, longestMs = 1000;
    int64_t ms = longestMs;
    const int64_t dueUs = adapter_.plugged() ? adapter_.nextDueUs() : -1;
    if (dueUs >= 0)
        ms = std::min(ms, (dueUs + 999) / 1000);
    if (!hostThere_ || !adapter_.plugged())
        ms = std::min(ms, presenceMs);
    if (!toHost_.isEmpty())
        ms = std::min(ms, retryMs);
    timer_.start(int(ms));
}

void PtyServer::poll()
{
    struct Reschedule {
        PtyServer *s;
        ~Reschedule() { s->schedule(); }
    } reschedule{this};
    if (!adapter_.plugged()) {
        if (master_ >= 0) {
            closePty();
            // Like a device node, the link goes with the plug.
            if (!linkPath_.isEmpty() && QFileInfo(linkPath_).isSymLink())
                QFile::remove(linkPath_);
            if (onMessage)
                onMessage(QStringLiteral("unplugged: the terminal is closed"));
        }
        return;
    }
    if (master_ < 0) {
        QString error;
        if (!openPty(&error)) {
            if (onMessage)
                onMessage(error);
            return;
        }
        if (onMessage)
            onMessage(QStringLiteral("plugged in: new terminal %1").arg(slavePath_));
    }
    // The host is there while the terminal's other side is open.
    pollfd p{master_, POLLIN, 0};
    ::poll(&p, 1, 0);
    const bool there = !(p.revents & POLLHUP);
    if (there && !hostThere_) {
        hostThere_ = adapter_.openLink();
        if (reader_)
            reader_->setEnabled(true);
    } else if (!there && hostThere_) {
        adapter_.closeLink();
        hostThere_ = false;
        toHost_.clear();
    }
    adapter_.update();
    if (!hostThere_)
        return;
    toHost_ += adapter_.hostReadAll();
    while (!toHost_.isEmpty()) {
        const ssize_t n = ::write(master_, toHost_.constData(), size_t(toHost_.size()));
        if (n > 0) {
            toHost_.remove(0, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;   // terminal buffer full: the rest waits, in order
    }
    if (toHost_.size() > (1 << 20))
        toHost_.clear();   // nobody reads it
}

} // namespace zkssim
