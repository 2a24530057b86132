// Serves the virtual adapter on a pseudo-terminal: bytes from the terminal go
// to the adapter, the adapter's packets go back. An unplugged adapter takes
// its terminal away; plugged in again it gets a new one (and the link follows).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QSocketNotifier;

namespace zkssim {

class VirtualAdapter;

class PtyServer : public QObject {
public:
    PtyServer(VirtualAdapter &adapter, const QString &linkPath);
    ~PtyServer() override;

    bool start(QString *error);
    void stop();
    // Moves the adapter on and the bytes both ways; runs on a short timer.
    void poll();

    QString path() const { return slavePath_; }
    std::function<void(const QString &)> onMessage;
    std::function<void(const QString &)> onNewPath;

private:
    bool openPty(QString *error);
    void closePty();
    void readTerminal();
    bool makeLink(QString *error);
    // Arms the timer for the next time poll() has work.
    void schedule();

    VirtualAdapter &adapter_;
    QString linkPath_;
    QString slavePath_;
    int master_ = -1;
    QSocketNotifier *reader_ = nullptr;
    QTimer timer_;
    QByteArray toHost_;
    bool hostThere_ = false;
};

} // namespace zkssim
