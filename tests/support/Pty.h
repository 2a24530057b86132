// A pseudo-terminal for tests: the slave side is a port that exists, the
// master side plays the far end (the "adapter").
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

class Pty {
public:
    Pty()
    {
        fd_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (fd_ >= 0 && grantpt(fd_) == 0 && unlockpt(fd_) == 0)
            path_ = QString::fromLocal8Bit(ptsname(fd_));
    }
    ~Pty() { closeMaster(); }
    bool ok() const { return fd_ >= 0 && !path_.isEmpty(); }
    QString slavePath() const { return path_; }
    int masterFd() const { return fd_; }
    void closeMaster()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    bool send(const QByteArray &bytes) { return ::write(fd_, bytes.constData(), size_t(bytes.size())) == bytes.size(); }
    // Whatever arrives within a generous bound, up to count bytes.
    QByteArray receive(int count)
    {
        QByteArray got;
        QDeadlineTimer deadline(5000);
        while (got.size() < count && !deadline.hasExpired()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, int(n));
        }
        return got;
    }

private:
    int fd_ = -1;
    QString path_;
};
