// Link to an adapter on another machine, served there by a serial-to-network
// bridge (ser2net): "tcp://HOST:PORT" is a raw byte stream, "rfc2217://HOST:PORT"
// is Telnet with the com-port control option, which also sets the line.
#pragma once

#include "driver/zkslink.h"

#include <QByteArray>
#include <memory>

class QTcpSocket;

namespace zks {

enum class NetKind { Raw, Rfc2217 };

struct NetAddress {
    NetKind kind = NetKind::Raw;
    QString host;      // a name, an IPv4 address or an IPv6 address without brackets
    quint16 port = 0;
};

// A text that names a network adapter (by its scheme, whether or not the rest is right).
bool isNetworkAddress(const QString &text);
// Parses "tcp://HOST:PORT" or "rfc2217://HOST:PORT" (IPv6 as [ADDR]:PORT).
bool parseNetworkAddress(const QString &text, NetAddress &address);
QString networkAddressText(const NetAddress &address);

// How long a connection may take before the adapter is taken as not answering.
constexpr int NetConnectTimeoutMs = 3000;

// The Telnet side of a com-port control connection, without the socket:
// bytes from the server go in, adapter data and the answers owed to the
// server come out. Option requests it does not want are refused, refusals of
// its own requests are taken as they come.
class TelnetCodec {
public:
    enum Option : uint8_t { Binary = 0, Echo = 1, SuppressGoAhead = 3, ComPort = 44 };
    // Com-port commands, as the client sends them; the server answers with +100.
    enum ComCommand : uint8_t {
        SetBaudRate = 1, SetDataSize = 2, SetParity = 3, SetStopSize = 4, SetControl = 5,
        NotifyLineState = 6, NotifyModemState = 7, PurgeData = 12,
    };
    enum Purge : uint8_t { PurgeReceive = 1, PurgeTransmit = 2, PurgeBoth = 3 };

    // What the client offers and asks for when it connects.
    QByteArray greeting();
    // Decodes what the server sent: its data appended to `data`, what this
    // side owes the server appended to `reply`.
    void feed(const QByteArray &bytes, QByteArray &data, QByteArray &reply);
    // Adapter data escaped for the wire.
    QByteArray escape(const uint8_t *bytes, uint32_t count) const;
    // One com-port command with its value bytes (0xFF doubled).
    static QByteArray command(ComCommand cmd, const QByteArray &value);
    // The line settings: the rate, 8 data bits, no parity, 1 stop bit, no flow control.
    static QByteArray lineSettings(qint32 baud);

    // The server agreed to com-port control; false while unanswered or refused.
    bool comPortAgreed() const { return us_[ComPort]; }
    bool comPortRefused() const { return comPortRefused_; }
    bool answered() const { return answered_; }   // any Telnet command came from the server
    qint64 serverBaud() const { return serverBaud_; }   // as the server confirmed it; -1: not yet
    int lineState() const { return lineState_; }       // last notification; -1: none
    int modemState() const { return modemState_; }
    int purgesConfirmed() const { return purges_; }

private:
    void negotiate(uint8_t verb, uint8_t option, QByteArray &reply);
    void subnegotiation(const QByteArray &sb);
    static bool wantUs(uint8_t option);
    static bool wantHim(uint8_t option);

    enum State { Data, Iac, Verb, Sb, SbIac, CarriageReturn };
    State state_ = Data;
    uint8_t verb_ = 0;
    QByteArray sb_;
    bool us_[256] = {};          // options this side has enabled
    bool him_[256] = {};         // options the server has enabled
    bool usAsked_[256] = {};     // requests of ours not answered yet
    bool himAsked_[256] = {};
    bool comPortRefused_ = false;
    bool answered_ = false;
    qint64 serverBaud_ = -1;
    int lineState_ = -1;
    int modemState_ = -1;
    int purges_ = 0;
};

class NetworkLink : public Link {
public:
    // Takes a connected socket; `pending` is adapter data that came during the open.
    NetworkLink(std::unique_ptr<QTcpSocket> socket, const NetAddress &address,
                std::unique_ptr<TelnetCodec> telnet, QByteArray pending);
    ~NetworkLink() override;
    uint32_t close() override;
    uint32_t purgeTx() override;
    uint32_t setTimeouts(uint32_t readMs, uint32_t writeMs) override;
    uint32_t queueStatus(uint32_t &bytes) override;
    uint32_t write(const uint8_t *data, uint32_t count, uint32_t &written) override;
    uint32_t read(uint8_t *data, uint32_t count, uint32_t &got) override;
    TrText failure() const override { return failure_; }

    const TelnetCodec *telnet() const { return telnet_.get(); }

private:
    uint32_t health();
    // Moves what the socket holds into rx_, waiting at most waitMs for it.
    void pump(int waitMs);

    std::unique_ptr<QTcpSocket> socket_;
    NetAddress address_;
    std::unique_ptr<TelnetCodec> telnet_;
    QByteArray rx_;              // adapter data not read yet
    bool closed_ = false;
    bool wroteData_ = false;     // anything written on this connection
    TrText failure_;
    uint32_t readMs_ = 100;
    uint32_t writeMs_ = 1000;
};

class NetworkLinkProvider : public LinkProvider {
public:
    // A network adapter is named, never listed.
    uint32_t listSerials(QStringList &serials) override;
    uint32_t open(const QString &serial, std::unique_ptr<Link> &link) override;
    TrText openFailure() const override { return failure_; }
    bool describe(const QString &serial, DeviceInfo &info) override;

private:
    TrText failure_;
};

LinkProvider *networkLinkProvider();

} // namespace zks
