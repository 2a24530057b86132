#include "driver/links/NetworkLink.h"
#include "driver/links/SerialLink.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <algorithm>

namespace zks {

namespace {

// Telnet command bytes. IAC introduces each command, so a data byte of 255 has to travel doubled.
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

// The adapter data a link holds unread; beyond it the socket (bounded as
// well) is left to fill and TCP holds the server back, as a full serial
// buffer would.
constexpr qint64 RxBound = LinkReceiveLimit;
// A raw server says nothing when it takes a connection; one that refuses it
// (port in use, device missing) says so and closes within this time.
constexpr int RawSettleMs = 150;
// Keeps a talkative server from flooding the failure message that quotes it.
constexpr int ServerTextMax = 80;

// Must give the prefixes parseNetworkAddress accepts, so that the text of a parsed address parses
// again.
QString schemeOf(NetKind kind) { return kind == NetKind::Raw ? QStringLiteral("tcp") : QStringLiteral("rfc2217"); }

// What a server wrote before it closed, as one line of printable ASCII.
QString serverText(const QByteArray &bytes)
{
    // Line ends and other unprintable bytes become spaces, and simplified then joins the runs:
    // "Port\r\n in use" gives "Port in use". The cast to uchar matters where char is signed, as
    // bytes from 0x80 up would otherwise be negative.
    QString text;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        text += (u >= 0x20 && u < 0x7F) ? QChar(QLatin1Char(c)) : QChar(QLatin1Char(' '));
    }
    text = text.simplified();
    if (text.size() > ServerTextMax)
        text = text.left(ServerTextMax) + QStringLiteral("…");
    return text;
}

// Has to run before the socket is aborted, while it still holds the error of the failed connect.
// The arguments are listed by placeholder number, not by their place in the sentence: the refused
// text uses %3 before %2, yet the host comes second in the list.
TrText connectFailure(const QTcpSocket &socket, const NetAddress &a, const QString &device)
{
    const QString port = QString::number(a.port);
    switch (socket.error()) {
    case QAbstractSocket::HostNotFoundError:
        return {QT_TRANSLATE_NOOP("zks", "Síťový adaptér %1 nelze otevřít: počítač %2 nenalezen (%3) - zkontroluj "
                                         "jméno počítače, nebo zadej jeho IP adresu"),
                {device, a.host, socket.errorString()}};
    case QAbstractSocket::ConnectionRefusedError:
        return {QT_TRANSLATE_NOOP("zks", "Síťový adaptér %1 nelze otevřít: spojení odmítnuto (%3) - na počítači %2 "
                                         "neběží ser2net, nebo na portu %4 nenaslouchá: spusť ser2net (sudo systemctl "
                                         "start ser2net) a porovnej port s /etc/ser2net.yaml"),
                {device, a.host, socket.errorString(), port}};
    case QAbstractSocket::SocketTimeoutError:
        return {QT_TRANSLATE_NOOP("zks", "Síťový adaptér %1 nelze otevřít: počítač %2 neodpověděl do 3 s - spojení "
                                         "blokuje firewall, nebo je počítač vypnutý či v jiné síti: povol TCP port %3 "
                                         "ve firewallu a zkontroluj adresu"),
                {device, a.host, port}};
    default:
        return {QT_TRANSLATE_NOOP("zks", "Síťový adaptér %1 nelze otevřít: %2"), {device, socket.errorString()}};
    }
}

} // namespace

// Looks at the scheme alone. A malformed address with a known scheme still counts, so open can
// explain what is wrong with it instead of reporting an unknown device.
bool isNetworkAddress(const QString &text)
{
    return text.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("rfc2217://"), Qt::CaseInsensitive);
}

// Fills a local address and copies it out at the very end, so the caller's address is unchanged
// when the text is refused.
bool parseNetworkAddress(const QString &text, NetAddress &address)
{
    NetAddress a;
    QString rest;
    if (text.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) {
        a.kind = NetKind::Raw;
        rest = text.mid(6);
    } else if (text.startsWith(QLatin1String("rfc2217://"), Qt::CaseInsensitive)) {
        a.kind = NetKind::Rfc2217;
        rest = text.mid(10);
    } else {
        return false;
    }
    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        // For "[::1]:2000" the bracket closes at index 4, index 5 must be the colon, the host is
        // "::1" and the port text "2000".
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0 || rest.mid(close + 1, 1) != QLatin1String(":"))
            return false;
        a.host = rest.mid(1, close - 1);
        portText = rest.mid(close + 2);
        // Brackets are for IPv6 alone; a name or IPv4 address inside them is refused, so each
        // address has one spelling.
        if (!a.host.contains(QLatin1Char(':')))
            return false;
    } else {
        // Splitting at the last colon leaves any earlier one in the host, where the check below
        // finds it: "::1:2000" gives the host "::1" and is refused.
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return false;
        a.host = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (a.host.contains(QLatin1Char(':')))
            return false; // an IPv6 address needs its brackets
    }
    if (a.host.isEmpty())
        return false;
    for (const QChar c : a.host) {
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('@') || c == QLatin1Char('[') || c == QLatin1Char(']')
            || c.unicode() < 0x20)
            return false;
    }
    // Five digits at most keep toInt within range; 99999 converts and then fails the check against
    // 65535.
    if (portText.isEmpty() || portText.size() > 5)
        return false;
    // Checked digit by digit because toInt would also accept a sign or blanks around the number.
    for (const QChar c : portText) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int port = portText.toInt();
    if (port < 1 || port > 65535)
        return false;
    a.port = quint16(port);
    address = a;
    return true;
}

QString networkAddressText(const NetAddress &address)
{
    const QString host = address.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address.host) : address.host;
    // One arg call with three strings replaces in a single pass, so a percent sign in the host is
    // not taken for a placeholder.
    return QStringLiteral("%1://%2:%3").arg(schemeOf(address.kind), host, QString::number(address.port));
}

// ---- Telnet ---------------------------------------------------------------

bool TelnetCodec::wantUs(uint8_t option) { return option == Binary || option == SuppressGoAhead || option == ComPort; }

// The server's echo would come back as adapter data.
bool TelnetCodec::wantHim(uint8_t option) { return option == Binary || option == SuppressGoAhead; }

QByteArray TelnetCodec::greeting()
{
    // Five requests of three bytes each. Marking each as asked lets negotiate recognise the
    // server's DO or WILL as an answer, which gets no reply.
    QByteArray g;
    for (const uint8_t o : {uint8_t(Binary), uint8_t(SuppressGoAhead), uint8_t(ComPort)}) {
        g += char(IAC), g += char(WILL), g += char(o);
        usAsked_[o] = true;
    }
    for (const uint8_t o : {uint8_t(Binary), uint8_t(SuppressGoAhead)}) {
        g += char(IAC), g += char(DO), g += char(o);
        himAsked_[o] = true;
    }
    return g;
}

void TelnetCodec::negotiate(uint8_t verb, uint8_t option, QByteArray &reply)
{
    // Tells open that the other end speaks Telnet at all; plain data never sets it.
    answered_ = true;
    auto say = [&](uint8_t v) { reply += char(IAC), reply += char(v), reply += char(option); };
    // An answer is owed only where the state changes; a reply to one's own
    // request is none (so that two sides never loop).
    switch (verb) {
    // After our own DO Binary, the server's WILL only switches the state. An unasked WILL for a
    // wanted option is answered DO once, and a repeated one finds him_ already set and stays
    // silent. An unwanted option gets DONT and remains off.
    case WILL:
        if (wantHim(option)) {
            if (!him_[option] && !himAsked_[option])
                say(DO);
            him_[option] = true;
        } else if (!him_[option]) {
            say(DONT);
        }
        himAsked_[option] = false;
        break;
    case WONT:
        // Confirmed only where it was on; a refusal of our request needs no word.
        if (him_[option])
            say(DONT);
        him_[option] = false;
        himAsked_[option] = false;
        break;
    // The mirror of WILL for our side: us_ and usAsked_ take the place of him_ and himAsked_, and
    // WILL or WONT is the answer.
    case DO:
        if (wantUs(option)) {
            if (!us_[option] && !usAsked_[option])
                say(WILL);
            us_[option] = true;
        } else if (!us_[option]) {
            say(WONT);
        }
        usAsked_[option] = false;
        break;
    case DONT:
        if (us_[option])
            say(WONT);
        // Needs the flags as they were, so it must stand before they are cleared. A refusal counts
        // whether the option was still only offered or already agreed, and it ends the wait in
        // open.
        if (option == ComPort && (us_[option] || usAsked_[option]))
            comPortRefused_ = true;
        us_[option] = false;
        usAsked_[option] = false;
        break;
    default:
        break;
    }
}

void TelnetCodec::subnegotiation(const QByteArray &sb)
{
    // The first byte is the option and the second the command; other options and truncated blocks
    // are ignored.
    if (sb.size() < 2 || uint8_t(sb[0]) != ComPort)
        return;
    const uint8_t cmd = uint8_t(sb[1]);
    const QByteArray value = sb.mid(2);
    // The server answers with the client's command code plus 100, hence the offset in each case. A
    // value of unexpected length leaves the earlier state alone.
    switch (cmd) {
    case SetBaudRate + 100:
        // Four bytes, highest first: 00 01 C2 00 is 115200. Each goes through uint8_t, since a
        // signed char such as C2 would spread its sign over the upper bits.
        if (value.size() == 4)
            serverBaud_ = (qint64(uint8_t(value[0])) << 24) | (qint64(uint8_t(value[1])) << 16)
                        | (qint64(uint8_t(value[2])) << 8) | qint64(uint8_t(value[3]));
        break;
    case NotifyLineState + 100:
        if (!value.isEmpty())
            lineState_ = uint8_t(value[0]);
        break;
    case NotifyModemState + 100:
        if (!value.isEmpty())
            modemState_ = uint8_t(value[0]);
        break;
    case PurgeData + 100:
        ++purges_;
        break;
    default:
        break;
    }
}

// A byte-wise state machine. The state, the pending verb and the partial block live in the codec,
// so a command split between two TCP reads continues in the next call. Each input byte adds at
// most one byte to data, which pump relies on for its bound. FF FF 41 gives the data FF 41.
void TelnetCodec::feed(const QByteArray &bytes, QByteArray &data, QByteArray &reply)
{
    for (const char c : bytes) {
        const uint8_t b = uint8_t(c);
        switch (state_) {
        case CarriageReturn:
            state_ = Data;
            // Outside binary mode a CR travels as CR NUL.
            if (b == 0 && !him_[Binary])
                break;
            [[fallthrough]];
        case Data:
            if (b == IAC) {
                state_ = Iac;
            } else {
                // The CR itself is delivered at once; only the byte after it is held to the NUL
                // rule. Any other byte falls through to the normal case, so an IAC right after a
                // CR is still seen.
                data += c;
                if (b == '\r' && !him_[Binary])
                    state_ = CarriageReturn;
            }
            break;
        case Iac:
            if (b == IAC) {
                data += c;
                state_ = Data;
            } else if (b == WILL || b == WONT || b == DO || b == DONT) {
                verb_ = b;
                state_ = Verb;
            } else if (b == SB) {
                // Drops what an earlier block left, or its bytes would be read as the start of
                // this one.
                sb_.clear();
                state_ = Sb;
            } else {
                answered_ = true; // NOP, GA, break, ...: nothing to do
                state_ = Data;
            }
            break;
        case Verb:
            negotiate(verb_, b, reply);
            state_ = Data;
            break;
        case Sb:
            // Past 64 bytes the surplus is dropped but parsing goes on to the closing command, so
            // a server that never ends a block cannot grow the memory. The longest block used here
            // has six bytes.
            if (b == IAC)
                state_ = SbIac;
            else if (sb_.size() < 64)
                sb_ += c;
            break;
        case SbIac:
            if (b == IAC) {
                if (sb_.size() < 64)
                    sb_ += c;
                state_ = Sb;
            } else {
                // SE ends it; anything else is a broken one, ended here too.
                answered_ = true;
                if (b == SE)
                    subnegotiation(sb_);
                state_ = Data;
            }
            break;
        }
    }
}

// Depends on the binary mode agreed so far: 0D FF travels as 0D 00 FF FF before the server accepts
// Binary, and as 0D FF FF afterwards. The result can be longer than count, which write has to
// allow for.
QByteArray TelnetCodec::escape(const uint8_t *bytes, uint32_t count) const
{
    QByteArray out;
    out.reserve(qsizetype(count) + 8);
    for (uint32_t i = 0; i < count; ++i) {
        out += char(bytes[i]);
        if (bytes[i] == IAC)
            out += char(IAC);
        else if (bytes[i] == '\r' && !us_[Binary])
            out += char(0);
    }
    return out;
}

// Only the value is escaped; the framing IAC bytes must stay single. A purge with its one-byte
// value makes seven bytes on the wire.
QByteArray TelnetCodec::command(ComCommand cmd, const QByteArray &value)
{
    QByteArray out;
    out += char(IAC), out += char(SB), out += char(ComPort), out += char(cmd);
    for (const char c : value) {
        out += c;
        if (uint8_t(c) == IAC)
            out += c;
    }
    out += char(IAC), out += char(SE);
    return out;
}

QByteArray TelnetCodec::lineSettings(qint32 baud)
{
    // Sent highest byte first, as subnegotiation reads it back: 115200 becomes 00 01 C2 00.
    // Unsigned, so the shifts do not drag a sign along.
    const quint32 b = quint32(baud);
    QByteArray rate;
    for (const int shift : {24, 16, 8, 0})
        rate += char((b >> shift) & 0xFF);
    return command(SetBaudRate, rate) + command(SetDataSize, QByteArray(1, char(8)))
         + command(SetParity, QByteArray(1, char(1)))     // none
         + command(SetStopSize, QByteArray(1, char(1)))   // one stop bit
         + command(SetControl, QByteArray(1, char(1)));   // no flow control
}

// ---- the link -------------------------------------------------------------

NetworkLink::NetworkLink(std::unique_ptr<QTcpSocket> socket, const NetAddress &address,
                         std::unique_ptr<TelnetCodec> telnet, QByteArray pending)
    : socket_(std::move(socket)), address_(address), telnet_(std::move(telnet)), rx_(std::move(pending))
{
}

// A link dropped without close ends here at once, and abort discards what is still waiting to be
// sent. After close there is no connection left to end.
NetworkLink::~NetworkLink()
{
    if (socket_)
        socket_->abort();
}

// The common gate of the link's operations. Callers test the result as a condition, so they depend
// on LinkOk being zero. A closed link is told apart from a lost connection.
uint32_t NetworkLink::health()
{
    if (closed_)
        return LinkInvalidHandle;
    if (socket_->state() == QAbstractSocket::ConnectedState)
        return LinkOk;
    // Composed once and then kept, so later calls report the first cause even if the socket's
    // error changes.
    if (failure_.isEmpty()) {
        const QString device = networkAddressText(address_);
        if (socket_->error() == QAbstractSocket::RemoteHostClosedError)
            failure_ = {QT_TRANSLATE_NOOP("zks", "Síťový adaptér %1: server ukončil spojení - port převzal jiný klient "
                                                 "(ser2net kickolduser), nebo ser2net skončil: ukonči druhý program, "
                                                 "nebo spusť ser2net znovu, a otevři adaptér znovu"),
                        {device}};
        else
            failure_ = {QT_TRANSLATE_NOOP("zks", "Síťový adaptér %1: spojení ztraceno (%2) - zkontroluj síť a počítač "
                                                 "s adaptérem, pak otevři adaptér znovu"),
                        {device, socket_->errorString()}};
    }
    return LinkIoError;
}

// The one place where an open link takes bytes from its socket. It waits up to waitMs only when
// nothing is there yet, and answers Telnet requests as they come, so negotiation advances only
// while the link is being read or asked for its queue.
void NetworkLink::pump(int waitMs)
{
    if (rx_.size() >= RxBound || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    if (socket_->bytesAvailable() == 0)
        socket_->waitForReadyRead(waitMs);
    // The check above keeps this size positive. Decoding never lengthens the data, so rx_ cannot
    // pass RxBound.
    const QByteArray bytes = socket_->read(RxBound - rx_.size());
    if (bytes.isEmpty())
        return;
    if (!telnet_) {
        rx_ += bytes;
        return;
    }
    QByteArray reply;
    // Decoded bytes are appended to rx_ directly; it may gain nothing when the input was all
    // negotiation.
    telnet_->feed(bytes, rx_, reply);
    if (!reply.isEmpty()) {
        socket_->write(reply);
        socket_->flush();
    }
}

uint32_t NetworkLink::close()
{
    if (closed_)
        return LinkInvalidHandle;
    // Set first, so from here on health reports an invalid handle, whatever the socket does.
    closed_ = true;
    // What was written goes out before the connection ends.
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        // Disconnecting lets pending bytes out first and may finish at once; the wait is needed
        // only when it has not, and lasts no longer than the write timeout.
        socket_->disconnectFromHost();
        if (socket_->state() != QAbstractSocket::UnconnectedState)
            socket_->waitForDisconnected(int(writeMs_));
    }
    // Ends the connection by force if the server did not finish in time.
    socket_->abort();
    return LinkOk;
}

uint32_t NetworkLink::purgeTx()
{
    if (const uint32_t st = health())
        return st;
    // Only what an earlier connection left in the server's queue is dropped:
    // a message written on this one was handed over in full and must go out
    // (one written right before Start is the start's configuration).
    if (telnet_ && telnet_->comPortAgreed() && !wroteData_) {
        // Clears the transmit queue at the server, which only com-port control can reach; a raw
        // link has no such command and just reports its health.
        socket_->write(TelnetCodec::command(TelnetCodec::PurgeData, QByteArray(1, char(TelnetCodec::PurgeTransmit))));
        socket_->flush();
    }
    return health();
}

uint32_t NetworkLink::setTimeouts(uint32_t readMs, uint32_t writeMs)
{
    if (const uint32_t st = health())
        return st;
    // Only stored: the next read and write build their deadlines from these, and close takes
    // writeMs_ for its wait.
    readMs_ = readMs;
    writeMs_ = writeMs;
    return LinkOk;
}

uint32_t NetworkLink::queueStatus(uint32_t &bytes)
{
    if (const uint32_t st = health())
        return st;
    // Fetches what has already arrived without waiting. Health is asked again because this is
    // where a closed connection may come to light; bytes is then left unset.
    pump(0);
    if (const uint32_t st = health())
        return st;
    bytes = uint32_t(rx_.size());
    return LinkOk;
}

uint32_t NetworkLink::write(const uint8_t *data, uint32_t count, uint32_t &written)
{
    // Cleared before any check, so each early return reports nothing written.
    written = 0;
    if (const uint32_t st = health())
        return st;
    if (count == 0)
        return LinkOk;
    // Set before the bytes are handed over, because from here on purgeTx must no longer clear the
    // server's queue. An empty write does not count.
    wroteData_ = true;
    // One message in one write, sent at once (Nagle is off).
    const QByteArray wire = telnet_ ? telnet_->escape(data, count) : QByteArray(reinterpret_cast<const char *>(data), qsizetype(count));
    // The socket buffers the message, so a short count means failure rather than a full line. The
    // fallback makes sure an error is returned even while the connection still looks up.
    if (socket_->write(wire) != wire.size())
        return health() ? health() : uint32_t(LinkIoError);
    socket_->flush();
    const QDeadlineTimer deadline{qint64(writeMs_)};
    // Waits for the socket's buffer to empty, measured against one deadline for the whole message
    // rather than one per chunk.
    while (socket_->bytesToWrite() > 0 && !deadline.hasExpired()
           && socket_->state() == QAbstractSocket::ConnectedState) {
        if (!socket_->waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
    }
    // What TCP did not take in time is still sent; it is counted as not
    // written, as the serial link counts what its port did not take.
    const qint64 left = std::min<qint64>(socket_->bytesToWrite(), count);
    // The remainder is in wire bytes, escapes included, so it is capped at count to keep the
    // subtraction from wrapping. With 10 bytes asked and 3 left, 7 are reported; with 12 wire
    // bytes all left, the cap gives 0.
    written = count - uint32_t(left);
    return health();
}

uint32_t NetworkLink::read(uint8_t *data, uint32_t count, uint32_t &got)
{
    // From here got counts the bytes already copied and is also the offset of the next copy.
    got = 0;
    if (const uint32_t st = health())
        return st;
    // A timeout of 0 has expired from the start, so the read gives just what rx_ already holds.
    const QDeadlineTimer deadline{qint64(readMs_)};
    while (true) {
        // Takes buffered bytes first. With count 10 and 4 buffered, the first pass copies 4; if 8
        // more arrive, the second copies 6 and leaves 2 in rx_ for the next read.
        const uint32_t n = std::min<uint32_t>(count - got, uint32_t(rx_.size()));
        std::copy_n(rx_.constData(), n, data + got);
        rx_.remove(0, n);
        got += n;
        if (got >= count || deadline.hasExpired() || socket_->state() != QAbstractSocket::ConnectedState)
            break;
        const qsizetype before = rx_.size();
        pump(int(std::max<qint64>(deadline.remainingTime(), 0)));
        if (rx_.size() == before && socket_->bytesAvailable() == 0)
            break;
    }
    // A connection lost midway gives an error status together with a got above zero; those bytes
    // are valid and already gone from rx_.
    return health();
}

// ---- the provider ---------------------------------------------------------

uint32_t NetworkLinkProvider::listSerials(QStringList &serials)
{
    (void)serials;
    // Network adapters are not discovered, the user types their address, so the list stays as it
    // was.
    return LinkOk;
}

// Works from the text alone and opens no connection, so a success says that the address is well
// formed, not that anything answers there.
bool NetworkLinkProvider::describe(const QString &serial, DeviceInfo &info)
{
    NetAddress a;
    if (!parseNetworkAddress(serial, a))
        return false;
    info.path = networkAddressText(a);
    info.manufacturer.clear();
    info.product = a.kind == NetKind::Raw ? QStringLiteral("TCP") : QStringLiteral("RFC 2217");
    info.hasIds = false;
    info.isNetwork = true;
    return true;
}

uint32_t NetworkLinkProvider::open(const QString &serial, std::unique_ptr<Link> &link)
{
    // The message of an earlier attempt must not outlive it. Text without a network scheme returns
    // with no message at all.
    failure_ = {};
    if (!isNetworkAddress(serial))
        return LinkDeviceNotFound;
    NetAddress a;
    if (!parseNetworkAddress(serial, a)) {
        failure_ = {QT_TRANSLATE_NOOP("zks", "Síťová adresa %1 není platná: zadej tcp://POČÍTAČ:PORT nebo "
                                             "rfc2217://POČÍTAČ:PORT (port 1-65535, IPv6 adresa v [ ])"),
                    {serial}};
        return LinkInvalidParameter;
    }
    const QString device = networkAddressText(a);
    auto socket = std::make_unique<QTcpSocket>();
    // Adapters are reached directly, whatever proxy the application or system has set.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Unbounded, the socket reads all the server sends whenever the event loop runs.
    socket->setReadBufferSize(LinkReceiveLimit);
    socket->connectToHost(a.host, a.port);
    if (!socket->waitForConnected(NetConnectTimeoutMs)) {
        // Kept before the abort, since the return value below is chosen by it.
        const QAbstractSocket::SocketError error = socket->error();
        failure_ = connectFailure(*socket, a, device);
        socket->abort();
        // Nothing there to open, as with an adapter that is not plugged in.
        return error == QAbstractSocket::HostNotFoundError || error == QAbstractSocket::ConnectionRefusedError
                    || error == QAbstractSocket::SocketTimeoutError
                ? LinkDeviceNotFound
                : LinkDeviceNotOpened;
    }
    // The first option sends small messages without gathering them, the second lets the system
    // notice a peer that vanished from an idle connection.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);

    // The server has taken the connection; it may still refuse the adapter
    // (another client has it, its device is missing) and close again.
    std::unique_ptr<TelnetCodec> telnet;
    if (a.kind == NetKind::Rfc2217) {
        telnet = std::make_unique<TelnetCodec>();
        socket->write(telnet->greeting());
        socket->flush();
    }
    // Adapter data that arrives during the opening is collected here and becomes the link's first
    // rx_. If the server closes instead, the same bytes are its explanation.
    QByteArray data;
    bool lineSent = false;
    // A raw link uses up the whole settling time unless the server closes. A Telnet one leaves
    // early, once com-port control is refused or the rate is confirmed.
    const QDeadlineTimer deadline{telnet ? NetConnectTimeoutMs : RawSettleMs};
    while (socket->state() == QAbstractSocket::ConnectedState) {
        if (telnet) {
            if (telnet->comPortAgreed() && !lineSent) {
                // Has to wait for the server's agreement to com-port control, and goes out once,
                // however often the loop runs.
                socket->write(TelnetCodec::lineSettings(serialBaudRate()));
                socket->flush();
                lineSent = true;
            }
            // The line is set once the server confirms the rate; a server
            // without com-port control goes on as plain Telnet.
            if (telnet->comPortRefused() || (lineSent && telnet->serverBaud() >= 0))
                break;
        }
        if (deadline.hasExpired())
            break;
        // At least 1 ms, so a deadline that runs out between the check and this line cannot turn
        // into a zero or negative wait.
        if (socket->bytesAvailable() == 0)
            socket->waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        const QByteArray bytes = socket->read(std::max<qint64>(RxBound - data.size(), 0));
        if (!telnet) {
            data += bytes;
            continue;
        }
        QByteArray reply;
        telnet->feed(bytes, data, reply);
        if (!reply.isEmpty()) {
            socket->write(reply);
            socket->flush();
        }
    }
    if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0)
        socket->waitForReadyRead(0); // a close that is already on its way
    if (socket->state() != QAbstractSocket::ConnectedState) {
        if (telnet) {
            QByteArray reply;
            // Feeding the last bytes strips the Telnet commands from the server's message. The
            // reply is dropped, as there is no one left to receive it.
            telnet->feed(socket->readAll(), data, reply);
        } else {
            data += socket->readAll();
        }
        const QString said = serverText(data);
        // Recognised by the server's wording, in any case, because a raw connection carries no
        // status code for a busy port.
        if (said.contains(QLatin1String("in use"), Qt::CaseInsensitive))
            failure_ = {QT_TRANSLATE_NOOP("zks", "Síťový adaptér %1 nelze otevřít: port používá jiný klient (server: "
                                                 "\"%2\") - ukonči druhý program, nebo nastav v ser2net "
                                                 "kickolduser: true"),
                        {device, said}};
        else
            failure_ = {QT_TRANSLATE_NOOP("zks", "Síťový adaptér %1 nelze otevřít: server spojení hned ukončil "
                                                 "(\"%2\") - zkontroluj, že je adaptér připojen k počítači %3 a že "
                                                 "ser2net má v konfiguraci jeho port"),
                        {device, said, a.host}};
        return LinkDeviceNotOpened;
    }
    // Not one Telnet command came within the time, which points to a raw port. A server that did
    // answer but never confirmed the rate is accepted and goes on to the link.
    if (telnet && !telnet->answered()) {
        failure_ = {QT_TRANSLATE_NOOP("zks", "Síťový adaptér %1 nelze otevřít: server neodpověděl do 3 s jako RFC 2217 "
                                             "- je-li to prostý port ser2net (accepter: tcp), zadej tcp://%2:%3"),
                    {device, a.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(a.host) : a.host,
                     QString::number(a.port)}};
        return LinkDeviceNotOpened;
    }
    // Socket and codec change owner here; the codec must go along, since its agreed options decide
    // how the link escapes and decodes.
    link = std::make_unique<NetworkLink>(std::move(socket), a, std::move(telnet), data);
    return LinkOk;
}

LinkProvider *networkLinkProvider()
{
    // One instance for the whole program, created at the first call. Callers must not delete it,
    // and they share the failure_ of its latest open.
    static NetworkLinkProvider provider;
    return &provider;
}

} // namespace zks
