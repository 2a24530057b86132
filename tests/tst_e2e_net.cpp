// The adapter on the network: zks-sim on a pseudo-terminal, the real ser2net
// serving it on local TCP ports (raw and RFC 2217), the component on the
// network link; the same flows also straight on the terminal, for parity.
#include "driver/ZKSusb.h"
#include "driver/links/NetworkLink.h"
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// The flow tests lean on this layout: sameFlowEveryWay expects a module count of 3, type 0x40 for
// address 3 and 0x30 for address 130. Changing a module here means changing those checks too.
const char kLayout[] = R"(
[adapter]
serial = ZKS03078
[module 3]
kind = UNI
[module 20]
kind = UNI out
[module 130]
kind = REG
)";

// Sixteen numbers per module, the module in the high part: port(3, 8) is 56 and port(20, 9) is
// 329.
uint16_t port(int module, int index) { return uint16_t(module * 16 + index); }

// Binding to port 0 lets the system pick a number. The listener closes when s goes out of scope,
// so the number is returned unbound, ready for ser2net to listen on or for a test that needs a
// refused connection. 0 means that listening failed.
quint16 freePort()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

// A plain listening socket on a free loopback port, for servers that do
// what QTcpServer cannot (a full queue, a thread that writes at full speed);
// -1 when the system refuses.
int listenOnLoopback(int backlog, quint16 &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The calls run in this order and stop at the first failure. getsockname overwrites addr with
    // the port the system chose for the 0 left in sin_port; on failure the socket is closed and
    // the caller's port stays untouched.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    // sin_port is in network byte order, while the callers build address text and QTcpSocket calls
    // from the host's order.
    port = ntohs(addr.sin_port);
    return fd;
}

// The line rate a terminal is set to, as whoever opened it last left it.
// The serial link holds its port exclusively, which refuses a second open to
// anyone but the superuser: then ask the link's own descriptor.
speed_t terminalSpeed(const QString &path)
{
    // The path handed in is the simulator's symbolic link, but a descriptor's entry in /proc names
    // the terminal itself, so the link has to be resolved before the two can be compared. The
    // result is empty when the path does not exist, and the loop then matches nothing.
    const QString target = QFileInfo(path).canonicalFilePath();
    int fd = -1;
    bool own = false;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir leaves device files out of a listing unless QDir::System is set, and the terminal is
    // one.
    for (const QString &name : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (!target.isEmpty() && QFileInfo(fds.filePath(name)).symLinkTarget() == target) {
            fd = name.toInt();
            break;
        }
    }
    if (fd < 0) {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test, and
        // O_NONBLOCK keeps the open from waiting for a carrier.
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        own = true;
    }
    if (fd < 0)
        return 0;
    termios t{};
    // The result is a termios constant such as B57600, which need not equal the rate as a number,
    // so the test rows hold B constants. 0 stands for a failed query.
    const speed_t s = ::tcgetattr(fd, &t) == 0 ? cfgetospeed(&t) : 0;
    // A descriptor found in /proc/self/fd belongs to the open link; closing it here would cut the
    // connection under test.
    if (own)
        ::close(fd);
    return s;
}

// A port of /proc/net/tcp in the listening state: ser2net is ready, and no
// probing connection disturbs it.
bool listening(quint16 p)
{
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The kernel writes ports as four upper-case hex digits, so 3333 becomes ":0D05 ". The colon
    // in front and the blank behind make the match cover the whole port field.
    const QByteArray wanted = QStringLiteral(":%1 ").arg(p, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
    for (const QByteArray &line : f.readAll().split('\n')) {
        // The columns are padded with varying runs of blanks; simplified() reduces them to one so
        // that the split gives fixed positions: 1 is the local address, 3 the state.
        const QList<QByteArray> cols = line.simplified().split(' ');
        // State 0A is LISTEN. The heading line has enough columns too, but its text matches
        // neither test. Lines too short, such as the empty one after the last newline, are dropped
        // before cols[3] is read.
        if (cols.size() > 3 && (cols[1] + ' ').endsWith(wanted) && cols[3] == "0A")
            return true;
    }
    return false;
}

// The surroundings of one test: temporary directory, simulator, server and component. startSim has
// to come before startServer, since the server's configuration names the terminal link the
// simulator creates, and both before openAndWait. The callbacks hold this, so the object has to
// stay where it was built.
class NetFixture {
public:
    NetFixture()
    {
        oldCwd_ = QDir::currentPath();
        // Relative paths resolve inside the temporary directory from here on. The working
        // directory belongs to the whole process, which is why the destructor puts the old one
        // back.
        QDir::setCurrent(dir.path());
        linkPath = dir.filePath(QStringLiteral("zks-adapter"));
        QFile f(dir.filePath(QStringLiteral("layout.ini")));
        if (f.open(QIODevice::WriteOnly))
            f.write(kLayout);
        f.close();
        // The link providers, the error box handler and the baud rate are set through free
        // functions and outlive a fixture, so every fixture resets the layer and registers both
        // links before it creates the component.
        zks::resetDeviceLayer();
        zks::setLinkProviders({zks::serialLinkProvider(), zks::networkLinkProvider()});
        // The handler writes into this fixture's list. The destructor replaces it with an empty
        // one, or a later message would go to a destroyed object.
        zks::setErrorBoxHandler([this](const QString &text) { events << QStringLiteral("box ") + text; });
        zks = std::make_unique<REVUvev>(nullptr);
        zks->AfterOpen = [this](REVUvev *) { events << QStringLiteral("AfterOpen"); };
        zks->OnError = [this](REVUvev *, uint16_t code, uint8_t addr) {
            // Both numbers are written in decimal, so a failed open reads "OnError 2 255" and a
            // lost link "OnError 4 255"; the tests compare these texts literally.
            events << QStringLiteral("OnError %1 %2").arg(code).arg(addr);
        };
        // The first 13 characters of every line are cut off, so that tests can look for a whole
        // line by equality, as lossWhileRunning does with the reason text.
        zks->OnLog = [this](REVUvev *, const QString &line) { logs << line.mid(13); };
        // QProcess emits this signal while events are processed or one of its waitFor calls runs.
        // Simulator output therefore shows up in simOutput during qWaitFor and the QTRY macros,
        // not in the middle of straight code.
        QObject::connect(&sim, &QProcess::readyReadStandardOutput, [this] { simOutput += sim.readAllStandardOutput(); });
    }
    ~NetFixture()
    {
        // The component goes first: once it is destroyed, the end of the server and the simulator
        // can no longer reach its callbacks. The server then stops before the simulator whose
        // terminal it serves.
        zks.reset();
        stop(server);
        stop(sim);
        zks::resetDeviceLayer();
        zks::setErrorBoxHandler({});
        // sameFlowEveryWay changes this rate for the whole process; without the reset its 57600
        // would carry over into the tests that follow.
        zks::setSerialBaudRate(zks::DefaultBaudRate);
        // This has to happen in the destructor body: the members are destroyed after it, and
        // QTemporaryDir then removes the directory that is still current up to here.
        QDir::setCurrent(oldCwd_);
    }

    // Asks politely first and kills after 5 s. The last wait collects the killed process; if it
    // had already ended, that wait returns at once.
    static void stop(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(5000))
            p.kill();
        p.waitForFinished(5000);
    }

    bool startSim()
    {
#ifdef ZKS_SIM_PATH
        sim.start(QStringLiteral(ZKS_SIM_PATH), {QStringLiteral("--layout"), dir.filePath(QStringLiteral("layout.ini")),
                                                 QStringLiteral("--link"), linkPath});
        if (!sim.waitForStarted(5000))
            return false;
        // Both conditions are needed: the link shows that the terminal exists, the newline that
        // the simulator has written its first complete line. The wait also runs the event loop
        // that fills simOutput.
        return QTest::qWaitFor([this] { return QFileInfo(linkPath).isSymLink() && simOutput.contains('\n'); }, 10000);
#else
        return false;
#endif
    }

    // ser2net with three ports on the terminal: raw and RFC 2217 where a new
    // client takes over, and raw where a second client is turned away.
    bool startServer()
    {
        rawPort = freePort();
        telnetPort = freePort();
        keepPort = freePort();
        // The server sets this rate itself when it opens the terminal. It differs from the 57600
        // the flow test asks for, which is how that test tells whose setting won.
        const QString device = QStringLiteral("serialdev,%1,115200n81,local").arg(linkPath);
        QString yaml = QStringLiteral("%YAML 1.1\n---\n");
        // Appends one connection to the configuration. The indentation is part of the YAML
        // structure, and each connection needs its own name after the ampersand.
        auto connection = [&](const char *name, const QString &accepter, bool kick) {
            yaml += QStringLiteral("connection: &%1\n    accepter: %2\n    enable: on\n").arg(QLatin1String(name), accepter);
            if (kick)
                yaml += QStringLiteral("    options:\n      kickolduser: true\n");
            yaml += QStringLiteral("    connector: %1\n").arg(device);
        };
        connection("raw", QStringLiteral("tcp,127.0.0.1,%1").arg(rawPort), true);
        connection("telnet", QStringLiteral("telnet(rfc2217),tcp,127.0.0.1,%1").arg(telnetPort), true);
        connection("keep", QStringLiteral("tcp,127.0.0.1,%1").arg(keepPort), false);
        QFile cfg(dir.filePath(QStringLiteral("ser2net.yaml")));
        if (!cfg.open(QIODevice::WriteOnly) || cfg.write(yaml.toUtf8()) < 0)
            return false;
        // Closing flushes Qt's write buffer; the server started below could otherwise read an
        // incomplete file.
        cfg.close();
        // With both channels merged, readAll() on the server also returns its error messages,
        // which sameFlowEveryWay prints when the start fails.
        server.setProcessChannelMode(QProcess::MergedChannels);
        // -n keeps ser2net in the foreground, so that it stays the child process which stop() and
        // lossWhileRunning terminate and wait for. -u turns off UUCP lock files, and the pid file
        // goes to the temporary directory.
        server.start(ser2net(), {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), cfg.fileName(),
                                 QStringLiteral("-P"), dir.filePath(QStringLiteral("ser2net.pid"))});
        if (!server.waitForStarted(5000))
            return false;
        return QTest::qWaitFor([this] { return listening(rawPort) && listening(telnetPort) && listening(keepPort); }, 10000);
    }

    // The sbin directories are often absent from an ordinary user's PATH, hence the second search.
    // An empty result tells the tests to skip.
    static QString ser2net()
    {
        QString path = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
        if (path.isEmpty())
            path = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        return path;
    }

    // Every kind other than "pty" and "tcp" yields the rfc2217 address. The port numbers are 0
    // until startServer has run, so network kinds need the server first.
    QString device(const QString &kind) const
    {
        if (kind == QLatin1String("pty"))
            return linkPath;
        if (kind == QLatin1String("tcp"))
            return QStringLiteral("tcp://127.0.0.1:%1").arg(rawPort);
        return QStringLiteral("rfc2217://127.0.0.1:%1").arg(telnetPort);
    }
    bool needsServer(const QString &kind) const { return kind != QLatin1String("pty"); }

    void command(const char *line) { sim.write(QByteArray(line) + '\n'); }
    // Searches from the end, because simOutput keeps all earlier answers and only the newest
    // status counts. The address is padded to three places after two blanks, so module 20 is found
    // by "   20 ". The result is empty while no such line has arrived, which a polling caller
    // treats as not yet.
    QString moduleLine(int addr) const
    {
        const QStringList lines = QString::fromUtf8(simOutput).split(QLatin1Char('\n'));
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines[i].startsWith(QStringLiteral("  %1 ").arg(addr, 3)))
                return lines[i];
        return QString();
    }
    // An OnError event ends the wait early, so that a failed open does not cost the full 15 s; the
    // last condition then tells success from failure. An OnError left in events from before would
    // end the wait at once, so a caller that expects one has to clear the list before opening
    // again.
    bool openAndWait(const QString &device)
    {
        zks->Open(device);
        return QTest::qWaitFor([this] { return zks->Opened || !events.filter(QStringLiteral("OnError")).isEmpty(); }, 15000)
            && zks->Opened;
    }

    // Declared first, so it is destroyed last: the directory goes away after the processes that
    // use files in it.
    QTemporaryDir dir;
    QString linkPath;
    QProcess sim;
    QProcess server;
    QByteArray simOutput;
    quint16 rawPort = 0, telnetPort = 0, keepPort = 0;
    QStringList events;
    QStringList logs;
    // Declared after the lists its callbacks write to, so that those outlive it.
    std::unique_ptr<REVUvev> zks;

private:
    QString oldCwd_;
};

} // namespace

// Qt Test runs these slots in the order they are declared and calls a slot ending in _data first
// to fill the rows for the test of the same name.
class TestE2eNet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void addresses_data();
    void addresses();
    void telnetDecoding_data();
    void telnetDecoding();
    void telnetEscaping();
    void sameFlowEveryWay_data();
    void sameFlowEveryWay();
    void messageRightBeforeStartGoesOut_data();
    void messageRightBeforeStartGoesOut();
    void lossWhileRunning_data();
    void lossWhileRunning();
    void portInUseIsRefusedWithItsReason();
    void openFailures_data();
    void openFailures();
    void silentServerIsAFirewall();
    void serverThatSaysNothingIsASilentAdapter();
    void floodIsBoundedAndLosesNothing_data();
    void floodIsBoundedAndLosesNothing();
    void zksCliTakesANetworkDevice_data();
    void zksCliTakesANetworkDevice();
};

// A skip in initTestCase skips the whole class, so without the simulator even the address and
// Telnet tests, which do not use it, do not run.
void TestE2eNet::initTestCase()
{
#ifndef ZKS_SIM_PATH
    QSKIP("zks-sim is not built");
#endif
}

// In the rows marked false the last four columns are mere fillers: addresses() returns before it
// fetches them.
void TestE2eNet::addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("raw name") << "tcp://pi.local:3333" << true << int(zks::NetKind::Raw) << "pi.local" << 3333 << "tcp://pi.local:3333";
    QTest::newRow("rfc2217 ipv4") << "rfc2217://192.168.1.20:4000" << true << int(zks::NetKind::Rfc2217) << "192.168.1.20"
                                  << 4000 << "rfc2217://192.168.1.20:4000";
    // The brackets separate the address from the port. They are not part of the host, and the
    // canonical text puts them back.
    QTest::newRow("ipv6") << "tcp://[fe80::1]:1" << true << int(zks::NetKind::Raw) << "fe80::1" << 1 << "tcp://[fe80::1]:1";
    // The scheme is accepted in any case and written back in lower case; 65535 is the highest port
    // that fits, and the row with 65536 checks the step beyond.
    QTest::newRow("scheme case") << "TCP://pi:65535" << true << int(zks::NetKind::Raw) << "pi" << 65535 << "tcp://pi:65535";
    QTest::newRow("no port") << "tcp://pi" << false << 0 << "" << 0 << "";
    QTest::newRow("empty port") << "tcp://pi:" << false << 0 << "" << 0 << "";
    QTest::newRow("port 0") << "tcp://pi:0" << false << 0 << "" << 0 << "";
    QTest::newRow("port too big") << "tcp://pi:65536" << false << 0 << "" << 0 << "";
    QTest::newRow("port not a number") << "tcp://pi:33a" << false << 0 << "" << 0 << "";
    QTest::newRow("no host") << "rfc2217://:3333" << false << 0 << "" << 0 << "";
    // Without brackets the last group could be a port or a part of the address, so the text is
    // refused rather than split by guesswork.
    QTest::newRow("ipv6 without brackets") << "tcp://fe80::1:80" << false << 0 << "" << 0 << "";
    QTest::newRow("path after port") << "tcp://pi:3333/x" << false << 0 << "" << 0 << "";
    QTest::newRow("blank in host") << "tcp://p i:3333" << false << 0 << "" << 0 << "";
    QTest::newRow("user part") << "tcp://me@pi:3333" << false << 0 << "" << 0 << "";
    QTest::newRow("other scheme") << "telnet://pi:23" << false << 0 << "" << 0 << "";
}

void TestE2eNet::addresses()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    zks::NetAddress a;
    QCOMPARE(zks::parseNetworkAddress(text, a), valid);
    QCOMPARE(zks::isNetworkAddress(text), !text.startsWith(QLatin1String("telnet")));
    if (!valid)
        return;
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, canonical);
    QCOMPARE(int(a.kind), kind);
    QCOMPARE(a.host, host);
    QCOMPARE(int(a.port), port);
    QCOMPARE(zks::networkAddressText(a), canonical);
}

// In baud and modem, -1 means that the server has reported nothing yet. The streams are written in
// hex so that control bytes stay visible.
void TestE2eNet::telnetDecoding_data()
{
    QTest::addColumn<QByteArray>("fromServer");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("baud");
    QTest::addColumn<int>("modem");
    QTest::addColumn<bool>("agreed");
    QTest::addColumn<bool>("refused");
    const QByteArray hello = QByteArray::fromHex("fffb00fffb03fffd00fffd03fffd2c");   // agrees to what we asked
    QTest::newRow("escaped FF") << QByteArray::fromHex("01ffff02ffff03")
                                << QByteArray::fromHex("01ff02ff03") << QByteArray() << qint64(-1) << -1 << false << false;
    QTest::newRow("answers to our requests owe nothing")
        << hello << QByteArray() << QByteArray() << qint64(-1) << -1 << true << false;
    // A refusal mirrors the request: an offer (fb) is answered with fe and a demand (fd) with fc,
    // each followed by the same option byte.
    QTest::newRow("echo refused, unknown option refused")
        << QByteArray::fromHex("fffb01fffd18") << QByteArray() << QByteArray::fromHex("fffe01fffc18") << qint64(-1) << -1
        << false << false;
    QTest::newRow("com-port refused")
        << QByteArray::fromHex("fffe2c") << QByteArray() << QByteArray() << qint64(-1) << -1 << false << true;
    // The rate arrives as four bytes, highest first: 00 00 e1 00 is 0xE100, that is 57600. The
    // letters behind the commands have to come out as data, which shows that the decoder finds the
    // end of each one.
    QTest::newRow("rate confirmed, modem and line state read")
        << hello + QByteArray::fromHex("fffa2c650000e100fff0" "fffa2c6bb0fff0" "fffa2c6a60fff0") + "AB"
        << QByteArray("AB") << QByteArray() << qint64(57600) << 0xB0 << true << false;
    // The doubled FF counts as one byte here too, so 00 ff ff 00 00 is the four-byte value 00 ff
    // 00 00, or 0xFF0000.
    QTest::newRow("FF inside a subnegotiation")
        << hello + QByteArray::fromHex("fffa2c6500ffff0000fff0") << QByteArray() << QByteArray() << qint64(0xFF0000) << -1
        << true << false;
    // Only a NUL that follows CR is dropped: 0d 00 becomes 0d, while 0d 0a and the 41 pass
    // unchanged. The next row feeds hello first, and the same NUL is kept.
    QTest::newRow("CR NUL outside binary mode") << QByteArray::fromHex("0d000d0a41") << QByteArray::fromHex("0d0d0a41")
                                                << QByteArray() << qint64(-1) << -1 << false << false;
    QTest::newRow("CR NUL kept in binary mode") << hello + QByteArray::fromHex("0d00") << QByteArray::fromHex("0d00")
                                                << QByteArray() << qint64(-1) << -1 << true << false;
    QTest::newRow("NOP and go-ahead dropped") << QByteArray::fromHex("41fff142fff943") << QByteArray("ABC") << QByteArray()
                                              << qint64(-1) << -1 << false << false;
}

void TestE2eNet::telnetDecoding()
{
    QFETCH(QByteArray, fromServer);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, reply);
    QFETCH(qint64, baud);
    QFETCH(int, modem);
    QFETCH(bool, agreed);
    QFETCH(bool, refused);
    // Whole, and byte by byte: a command split between two reads decodes the same.
    for (const bool split : {false, true}) {
        zks::TelnetCodec codec;
        // The codec has to have made its requests first; only then are the server's agreements
        // answers that need no reply, as the second row expects.
        codec.greeting();
        QByteArray gotData, gotReply;
        if (split) {
            for (const char c : fromServer)
                codec.feed(QByteArray(1, c), gotData, gotReply);
        } else {
            codec.feed(fromServer, gotData, gotReply);
        }
        // feed() appends to both arrays, so after the byte-by-byte pass they hold the whole result
        // and can be compared with the same expected values. Hex text keeps a mismatch readable.
        QCOMPARE(gotData.toHex(' '), data.toHex(' '));
        QCOMPARE(gotReply.toHex(' '), reply.toHex(' '));
        QCOMPARE(codec.serverBaud(), baud);
        QCOMPARE(codec.modemState(), modem);
        QCOMPARE(codec.comPortAgreed(), agreed);
        QCOMPARE(codec.comPortRefused(), refused);
    }
}

void TestE2eNet::telnetEscaping()
{
    zks::TelnetCodec codec;
    QCOMPARE(codec.greeting().toHex(' '), QByteArray("ff fb 00 ff fb 03 ff fb 2c ff fd 00 ff fd 03"));
    QByteArray data, reply;
    codec.feed(QByteArray::fromHex("fffd00fffd2c"), data, reply);   // binary on: CR travels as it is
    const uint8_t message[] = {0xE5, 0x14, 0xFF, 0x0D, 0xFF};
    QCOMPARE(codec.escape(message, 5).toHex(' '), QByteArray("e5 14 ff ff 0d ff ff"));
    // This codec has had no agreement on binary mode, so a CR is followed by 00, while the first
    // codec sends it bare. FF is doubled in both cases.
    zks::TelnetCodec plain;
    QCOMPARE(plain.escape(message, 5).toHex(' '), QByteArray("e5 14 ff ff 0d 00 ff ff"));
    // 115200 is 0x0001C200 and goes out as 00 01 c2 00, highest byte first. Each setting is framed
    // as a command of its own.
    QCOMPARE(zks::TelnetCodec::lineSettings(115200).toHex(' '),
             QByteArray("ff fa 2c 01 00 01 c2 00 ff f0 ff fa 2c 02 08 ff f0 ff fa 2c 03 01 ff f0 "
                        "ff fa 2c 04 01 ff f0 ff fa 2c 05 01 ff f0"));
    // The value 2 asks for the transmit side to be purged.
    QCOMPARE(zks::TelnetCodec::command(zks::TelnetCodec::PurgeData, QByteArray(1, char(2))).toHex(' '),
             QByteArray("ff fa 2c 0c 02 ff f0"));
}

// 57600 is chosen because it differs from the 115200 in the server's configuration; with equal
// rates the terminal's speed could not show which side had set it.
void TestE2eNet::sameFlowEveryWay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("lineSpeed");   // what the terminal is set to afterwards
    QTest::newRow("pty") << "pty" << 57600 << int(B57600);
    QTest::newRow("tcp") << "tcp" << 57600 << int(B115200);   // raw: the server's own setting
    QTest::newRow("rfc2217") << "rfc2217" << 57600 << int(B57600);
}

void TestE2eNet::sameFlowEveryWay()
{
    QFETCH(QString, kind);
    QFETCH(int, baud);
    QFETCH(int, lineSpeed);
    NetFixture f;
    QVERIFY(f.startSim());
    if (f.needsServer(kind)) {
        if (NetFixture::ser2net().isEmpty())
            QSKIP("ser2net is not installed (scripts/setup.sh installs it)");
        QVERIFY2(f.startServer(), f.server.readAll().constData());
    }
    // Set before the open, because the speed of the terminal is checked right after it.
    zks::setSerialBaudRate(baud);

    QVERIFY2(f.openAndWait(f.device(kind)), qPrintable(f.events.join('\n') + f.logs.join('\n')));
    // The whole list is compared, so a second AfterOpen, an error or a message box would fail here
    // as well.
    QCOMPARE(f.events, QStringList{"AfterOpen"});
    QCOMPARE(int(f.zks->ModuleCount), 3);
    QCOMPARE(f.zks->GetModuleType(3), uint8_t(0x40));
    QCOMPARE(f.zks->GetModuleType(130), uint8_t(0x30));
    QCOMPARE(f.zks->UsbFwVersion, QStringLiteral("0.9.20"));
    QCOMPARE(int(terminalSpeed(f.linkPath)), lineSpeed);
    if (kind == QLatin1String("rfc2217")) {
        // The cast yields null if some other kind of link was opened, so the check below has to
        // stand before the first use of the pointer.
        const auto *link = dynamic_cast<const zks::NetworkLink *>(DeviceHandle);
        QVERIFY(link && link->telnet());
        QCOMPARE(link->telnet()->serverBaud(), qint64(baud));
        // The transmit purge of Open went out as PURGE-DATA, and the server confirmed it.
        QTRY_COMPARE_WITH_TIMEOUT(link->telnet()->purgesConfirmed(), 1, 10000);
    }

    f.zks->Start();
    QVERIFY(f.zks->Running);
    // Inputs 0..7 all high: the module's data packet carries a byte FF.
    for (int p = 0; p < 8; ++p)
        f.command(qPrintable(QStringLiteral("input 3 %1 1").arg(p)));
    // Waits for the first and the last input of the byte; the loop below then checks each one and
    // names the one that is missing.
    QTRY_VERIFY_WITH_TIMEOUT(f.zks->GetInput(port(3, 0)) && f.zks->GetInput(port(3, 7)), 10000);
    for (int p = 0; p < 8; ++p)
        QVERIFY2(f.zks->GetInput(port(3, p)), qPrintable(QString::number(p)));
    // Input 8 was never set, so it has to stay low: the FF must not spill into the next byte.
    QVERIFY(!f.zks->GetInput(port(3, 8)));

    // Outputs 0..7 on: the frame to the module carries a byte FF.
    for (int p = 0; p < 8; ++p)
        f.zks->SetOutput(port(20, p), true);
    // Output 9 adds bit 9 to the eight low bits: 0x0200 + 0x00FF gives the "02ff" awaited in the
    // status line.
    f.zks->SetOutput(port(20, 9), true);
    // Index 2 counts from 0, so the 7 has to appear in the third place of the module's line.
    f.zks->SetRegulator(uint8_t(REVUvev::GetRegIndex(130, 2)), 7, 1, 0);
    // The comma expression sends a new status request on every retry and then looks at the newest
    // answer received so far. The answer to a request is thus normally seen by a later retry, and
    // asking once would not be enough.
    QTRY_VERIFY_WITH_TIMEOUT((f.command("status"), f.moduleLine(20).contains(QLatin1String("out 02ff"))), 10000);
    QTRY_VERIFY_WITH_TIMEOUT((f.command("status"), f.moduleLine(130).contains(QLatin1String("0< 0< 7> 0<"))), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.zks->CmdRate > 0, 10000);
    if (kind == QLatin1String("rfc2217")) {
        // Not at Start: what was written before it must go out.
        const auto *link = dynamic_cast<const zks::NetworkLink *>(DeviceHandle);
        QVERIFY(link && link->telnet());
        // Still 1, the purge from Open: Start has sent no further purge to the server.
        QCOMPARE(link->telnet()->purgesConfirmed(), 1);
    }

    f.zks->Stop();
    QVERIFY(!f.zks->Running);
    f.zks->Close();
    QVERIFY(!f.zks->Opened);
    QVERIFY2(f.events.filter(QStringLiteral("OnError")).isEmpty() && f.events.filter(QStringLiteral("box")).isEmpty(),
             qPrintable(f.events.join('\n')));
    QCOMPARE(f.logs.filter(QStringLiteral("Chyba paketu")).size(), 0);
    // Open again on the same server: the connection was given back.
    QVERIFY2(f.openAndWait(f.device(kind)), qPrintable(f.logs.join('\n')));
    f.zks->Close();
}

void TestE2eNet::messageRightBeforeStartGoesOut_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pty") << "pty";
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("rfc2217") << "rfc2217";
}

void TestE2eNet::messageRightBeforeStartGoesOut()
{
    QFETCH(QString, kind);
    NetFixture f;
    QVERIFY(f.startSim());
    if (f.needsServer(kind)) {
        if (NetFixture::ser2net().isEmpty())
            QSKIP("ser2net is not installed (scripts/setup.sh installs it)");
        QVERIFY(f.startServer());
    }
    QVERIFY(f.openAndWait(f.device(kind)));
    // Written and at once followed by the start sequence, whose first step
    // purges the transmit side: the purge must not drop it.
    f.zks->XRamWrite(0x1234, 0xFF);
    // Called without a wait in between, so that the write may still be on its way when the start
    // sequence purges.
    f.zks->Start();
    QVERIFY(f.zks->Running);
    f.zks->XRamRead(0x1234);
    const QString answer = QStringLiteral("_USB_CFGQ ?:  - F0 00 0B 12 34");
    // Waits for the line by its beginning, up to the address 12 34. The next check compares the
    // whole line, so a wrong value is reported as a readable difference instead of a timeout. The
    // FF after the address is the byte written before Start.
    QTRY_VERIFY_WITH_TIMEOUT(f.logs.filter(answer).size() == 1, 10000);
    QCOMPARE(f.logs.filter(answer).first(), QStringLiteral("_USB_CFGQ ?:  - F0 00 0B 12 34 FF 00 0B"));
    QVERIFY2(f.events.filter(QStringLiteral("OnError")).isEmpty(), qPrintable(f.events.join('\n')));
}

void TestE2eNet::lossWhileRunning_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("kick");     // a second client takes the port; else ser2net ends
    QTest::newRow("tcp, ser2net stopped") << "tcp" << false;
    QTest::newRow("rfc2217, ser2net stopped") << "rfc2217" << false;
    QTest::newRow("tcp, another client") << "tcp" << true;
    QTest::newRow("rfc2217, another client") << "rfc2217" << true;
}

void TestE2eNet::lossWhileRunning()
{
    QFETCH(QString, kind);
    QFETCH(bool, kick);
    if (NetFixture::ser2net().isEmpty())
        QSKIP("ser2net is not installed (scripts/setup.sh installs it)");
    NetFixture f;
    QVERIFY(f.startSim());
    QVERIFY(f.startServer());
    QVERIFY(f.openAndWait(f.device(kind)));
    f.zks->Start();
    QVERIFY(f.zks->Running);
    // Waits until commands are flowing, so that the loss hits a running exchange and not the
    // start.
    QTRY_VERIFY_WITH_TIMEOUT(f.zks->CmdRate > 0, 10000);

    QTcpSocket other;
    if (kick) {
        // Both ports have kickolduser set, so the mere connection of a second client makes the
        // server drop the component.
        other.connectToHost(QHostAddress::LocalHost, kind == QLatin1String("tcp") ? f.rawPort : f.telnetPort);
        QVERIFY(other.waitForConnected(5000));
    } else {
        f.server.terminate();
        QVERIFY(f.server.waitForFinished(5000));
    }
    // The error is delivered while events are processed, hence the wait. By then the component has
    // to be stopped and closed already, as the next checks demand without waiting.
    QTRY_VERIFY_WITH_TIMEOUT(f.events.contains(QStringLiteral("OnError 4 255")), 10000);
    QVERIFY(!f.zks->Running);
    QVERIFY(!f.zks->Opened);
    QVERIFY2(f.events.filter(QStringLiteral("box")).isEmpty(), qPrintable(f.events.join('\n')));
    // One reason line, logged before the close, that names the address and both causes.
    QVERIFY(!f.zks->LinkFailure.isEmpty());
    const QString reason = f.zks->LinkFailure.text();
    QVERIFY2(reason.startsWith(QStringLiteral("Síťový adaptér %1: server ukončil spojení").arg(f.device(kind))), qPrintable(reason));
    QVERIFY2(reason.contains(QStringLiteral("jiný klient")) && reason.contains(QStringLiteral("ser2net skončil")), qPrintable(reason));
    // Searches for a log line equal to the whole reason; this works because the fixture has cut
    // the start of each line.
    const qsizetype at = f.logs.indexOf(reason);
    QVERIFY2(at >= 0, qPrintable(f.logs.join('\n')));
    const QStringList closes = f.logs.filter(QStringLiteral("***** Uzavření zařízení"));
    QCOMPARE(closes.size(), 1);
    QVERIFY(at < f.logs.indexOf(closes.first()));

    // The next Open starts clean.
    if (kick) {
        // Drops the second client at once. The case where ser2net was ended has no reopening, as
        // no server is left.
        other.abort();
        // The recorded loss would make openAndWait give up immediately.
        f.events.clear();
        QVERIFY2(f.openAndWait(f.device(kind)), qPrintable(f.events.join('\n') + f.zks->OpenFailureText));
        QVERIFY(f.zks->LinkFailure.isEmpty());
        f.zks->Close();
    }
}

void TestE2eNet::portInUseIsRefusedWithItsReason()
{
    if (NetFixture::ser2net().isEmpty())
        QSKIP("ser2net is not installed (scripts/setup.sh installs it)");
    NetFixture f;
    QVERIFY(f.startSim());
    QVERIFY(f.startServer());
    QTcpSocket first;
    // This port has no kickolduser, so the client that comes first keeps it.
    first.connectToHost(QHostAddress::LocalHost, f.keepPort);
    QVERIFY(first.waitForConnected(5000));
    QTest::qWait(200);   // the server opens the device for the first client
    const QString device = QStringLiteral("tcp://127.0.0.1:%1").arg(f.keepPort);
    // Open reports this failure before it returns, so the checks below need no wait.
    f.zks->Open(device);
    QVERIFY(!f.zks->Opened);
    QCOMPARE(f.events, QStringList{"OnError 2 255"});
    QVERIFY2(f.zks->OpenFailureText.startsWith(QStringLiteral("Síťový adaptér %1 nelze otevřít: port používá jiný klient").arg(device)),
             qPrintable(f.zks->OpenFailureText));
    // Part of the server's own message has to be passed on in the text, next to the hint about the
    // option that changes this behaviour.
    QVERIFY(f.zks->OpenFailureText.contains(QLatin1String("already in use")));
    QVERIFY(f.zks->OpenFailureText.contains(QLatin1String("kickolduser")));
    QVERIFY(f.logs.contains(f.zks->OpenFailureText));
    // The first client keeps the port.
    QCOMPARE(first.state(), QAbstractSocket::ConnectedState);
}

void TestE2eNet::openFailures_data()
{
    QTest::addColumn<QString>("device");   // %1: a port where nothing listens, %2: ser2net's raw port
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("reasonStart");
    QTest::addColumn<QString>("hint");
    QTest::newRow("nothing listening") << "tcp://127.0.0.1:%1" << false
                                       << "Síťový adaptér tcp://127.0.0.1:%1 nelze otevřít: spojení odmítnuto"
                                       << "neběží ser2net";
    QTest::newRow("nothing listening, rfc2217") << "rfc2217://127.0.0.1:%1" << false
                                                << "Síťový adaptér rfc2217://127.0.0.1:%1 nelze otevřít: spojení odmítnuto"
                                                << "neběží ser2net";
    // The .invalid domain is reserved and does not resolve, so the row does not depend on the
    // network it runs in.
    QTest::newRow("host does not resolve") << "tcp://zks-adapter.invalid:3333" << false
                                           << "Síťový adaptér tcp://zks-adapter.invalid:3333 nelze otevřít: počítač "
                                              "zks-adapter.invalid nenalezen"
                                           << "IP adresu";
    QTest::newRow("bad address") << "tcp://pi:99999" << false << "Síťová adresa tcp://pi:99999 není platná"
                                 << "rfc2217://POČÍTAČ:PORT";
    // The server answers on this port but speaks no Telnet, so the negotiation runs into its 3 s
    // limit and the hint proposes the raw address with the same port.
    QTest::newRow("rfc2217 on a raw port") << "rfc2217://127.0.0.1:%2" << true
                                           << "Síťový adaptér rfc2217://127.0.0.1:%2 nelze otevřít: server neodpověděl do 3 s "
                                              "jako RFC 2217"
                                           << "zadej tcp://127.0.0.1:%2";
}

void TestE2eNet::openFailures()
{
    QFETCH(QString, device);
    QFETCH(bool, server);
    QFETCH(QString, reasonStart);
    QFETCH(QString, hint);
    NetFixture f;
    // Simulator and server are started just for the row that uses %2; in the others rawPort stays
    // 0 and appears nowhere in the texts.
    if (server) {
        if (NetFixture::ser2net().isEmpty())
            QSKIP("ser2net is not installed (scripts/setup.sh installs it)");
        QVERIFY(f.startSim());
        QVERIFY(f.startServer());
    }
    // freePort has closed its listener again, so a connection to this number is refused.
    const QString closed = QString::number(freePort());
    const QString raw = QString::number(f.rawPort);
    auto fill = [&](const QString &s) { return zks::fillArgs(s, {closed, raw}); };
    f.zks->Open(fill(device));
    QVERIFY(!f.zks->Opened);
    QCOMPARE(f.events, QStringList{"OnError 2 255"});
    QVERIFY2(f.zks->OpenFailureText.startsWith(fill(reasonStart)), qPrintable(f.zks->OpenFailureText));
    QVERIFY2(f.zks->OpenFailureText.contains(fill(hint)), qPrintable(f.zks->OpenFailureText));
    QVERIFY(f.logs.contains(f.zks->OpenFailureText));
    // A failed open is not the end: the program goes on and the layer opens again.
    QCOMPARE(zks::lastOpenFailure(), f.zks->OpenFailureText);
}

void TestE2eNet::silentServerIsAFirewall()
{
    // A listening socket whose one-place queue is full drops further
    // connection attempts unanswered, as a firewall does.
    quint16 p = 0;
    // On Linux a backlog of 0 still leaves room for one connection. Nothing here calls accept, so
    // the filler below keeps that place for the whole test.
    const int fd = listenOnLoopback(0, p);
    QVERIFY(fd >= 0);
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, p);
    QVERIFY(filler.waitForConnected(5000));

    NetFixture f;
    const QString device = QStringLiteral("tcp://127.0.0.1:%1").arg(p);
    // Returns after the link's own time limit has passed, with the error already recorded.
    f.zks->Open(device);
    ::close(fd);
    QVERIFY(!f.zks->Opened);
    QCOMPARE(f.events, QStringList{"OnError 2 255"});
    QVERIFY2(f.zks->OpenFailureText.startsWith(QStringLiteral("Síťový adaptér %1 nelze otevřít: počítač 127.0.0.1 "
                                                              "neodpověděl do 3 s").arg(device)),
             qPrintable(f.zks->OpenFailureText));
    QVERIFY(f.zks->OpenFailureText.contains(QLatin1String("firewall")));
}

void TestE2eNet::serverThatSaysNothingIsASilentAdapter()
{
    // Connected, but nothing behind the port answers: the same 3 s rule as
    // for a local port that opened.
    QTcpServer quiet;
    // The system completes the connection for a listening socket by itself, so the open succeeds
    // although no code here takes the connection.
    QVERIFY(quiet.listen(QHostAddress::LocalHost, 0));
    NetFixture f;
    f.zks->Open(QStringLiteral("tcp://127.0.0.1:%1").arg(quiet.serverPort()));
    // At this point there is neither an AfterOpen nor an error: the connection stands, but no
    // modules have been reported.
    QVERIFY2(f.events.isEmpty(), qPrintable(f.events.join('\n')));
    QTRY_VERIFY_WITH_TIMEOUT(f.zks->AdapterSilent, 15000);
    QCOMPARE(f.logs.filter(QStringLiteral("Adaptér neodpovídá")),
             QStringList{"Adaptér neodpovídá: 3 s po otevření žádné hlášení hledání modulů (jiný port, jiné zařízení?)"});
    // Silence is logged and flagged in AdapterSilent, but raises no error event.
    QVERIFY(f.events.isEmpty());
}

void TestE2eNet::floodIsBoundedAndLosesNothing_data()
{
    QTest::addColumn<bool>("telnet");
    QTest::newRow("tcp") << false;
    // A Telnet server that refuses com-port control: taken as plain Telnet.
    QTest::newRow("rfc2217, com-port refused") << true;
}

void TestE2eNet::floodIsBoundedAndLosesNothing()
{
    QFETCH(bool, telnet);
    QByteArray pattern(1024 * 1024, Qt::Uninitialized);
    // 7 is odd, so each run of 256 bytes holds every value once, FF included. The term i / 256
    // shifts each run by one (byte 0 is 0, byte 256 is 1), so a lost or repeated run changes the
    // content, not just the length.
    for (qsizetype i = 0; i < pattern.size(); ++i)
        pattern[i] = char((i * 7 + i / 256) & 0xFF);
    // The server agrees to binary mode, so CR bytes in the pattern need no padding, and refuses
    // com-port control with the last three bytes.
    QByteArray wire = telnet ? QByteArray::fromHex("fffb00fffb03fffd00fffd03fffe2c") : QByteArray();
    for (const char c : pattern) {
        wire += c;
        // Doubled as Telnet requires; the link has to take the extra byte out again, since got is
        // compared with the unescaped pattern.
        if (telnet && uchar(c) == 0xFF)
            wire += c;
    }
    // The server writes from a thread of its own, as fast as TCP takes it.
    quint16 serverPort = 0;
    const int fd = listenOnLoopback(1, serverPort);
    QVERIFY(fd >= 0);
    // The thread reads wire by reference, so it has to be joined before this function returns.
    std::thread server([fd, &wire] {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c < 0)
            return;
        for (qsizetype at = 0; at < wire.size();) {
            // send may take less than offered, so the loop goes on from the count returned.
            // MSG_NOSIGNAL turns a connection closed by the other side into an error instead of a
            // signal that would end the test program.
            const ssize_t n = ::send(c, wire.constData() + at, size_t(wire.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += n;
        }
        // Keeps the connection open after the last byte until the other side closes it, so that
        // the end of the connection does not cut into the test's reading.
        char b;
        while (::recv(c, &b, 1, 0) > 0) {
        }
        ::close(c);
    });
    zks::resetDeviceLayer();
    zks::setLinkProviders({zks::networkLinkProvider()});
    ErrorReportEnabled = false;
    const QString device = QStringLiteral("%1://127.0.0.1:%2").arg(telnet ? "rfc2217" : "tcp").arg(serverPort);
    // Results are collected in variables and checked after the join. A failing QVERIFY returns
    // from the function at once, and destroying a std::thread that has not been joined ends the
    // whole program.
    const uint32_t opened = Open_USB_Device_By_Serial_Number(device);
    QByteArray got;
    uint32_t most = 0;
    bool held = false;
    if (opened == 0) {
        // Unread, the link fills to its bound and stays there.
        QDeadlineTimer fill(20000);
        // GetDeviceQueueStatus refreshes RxQueueBytes, so it has to be called before the count is
        // compared; a result other than 0 ends the loop. The wait runs the event loop.
        while (!fill.hasExpired() && GetDeviceQueueStatus() == 0 && RxQueueBytes < zks::LinkReceiveLimit)
            QTest::qWait(10);
        most = RxQueueBytes;
        QTest::qWait(200);
        // After another 200 ms the count has to be the same although the server still has data to
        // send: the link has stopped taking bytes instead of dropping them.
        held = GetDeviceQueueStatus() == 0 && RxQueueBytes == most;
        QDeadlineTimer drain(30000);
        while (got.size() < pattern.size() && !drain.hasExpired() && GetDeviceQueueStatus() == 0) {
            // The peak is followed during the drain too, when the link takes in new data while old
            // data is being read.
            most = std::max(most, RxQueueBytes);
            if (RxQueueBytes == 0) {
                QTest::qWait(1);
                continue;
            }
            // ReadDevice delivers into the shared InBuffer, so a single read is capped at
            // UsbBufferSize and its bytes are copied out before the next one.
            const uint32_t n = ReadDevice(std::min(RxQueueBytes, UsbBufferSize));
            got.append(reinterpret_cast<const char *>(InBuffer), qsizetype(n));
        }
        CloseDevice();
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // The shutdown above wakes an accept that is still waiting because the open failed; without it
    // this join would not return.
    server.join();
    zks::resetDeviceLayer();
    zks::setLinkProviders({zks::serialLinkProvider(), zks::networkLinkProvider()});
    QCOMPARE(opened, 0u);
    // Equality checks both directions: the link filled up to its limit and was never seen above
    // it.
    QCOMPARE(most, zks::LinkReceiveLimit);
    QVERIFY(held);
    QCOMPARE(got.size(), pattern.size());
    // Compared as a plain truth value, since printing a mebibyte of differences would help nobody.
    QVERIFY(got == pattern);
}

void TestE2eNet::zksCliTakesANetworkDevice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("rfc2217") << "rfc2217";
}

void TestE2eNet::zksCliTakesANetworkDevice()
{
#ifndef ZKS_CLI_PATH
    QSKIP("zks-cli is not built");
#else
    QFETCH(QString, kind);
    if (NetFixture::ser2net().isEmpty())
        QSKIP("ser2net is not installed (scripts/setup.sh installs it)");
    NetFixture f;
    QVERIFY(f.startSim());
    QVERIFY(f.startServer());
    // The program's own start-up: --device reaches the network link.
    QProcess cli;
    // The program runs as a process of its own with its own working directory. The fixture's
    // component is left unopened, so it does not compete for the port.
    cli.start(QStringLiteral(ZKS_CLI_PATH), {QStringLiteral("--workdir"), f.dir.filePath(QStringLiteral("cli")),
                                             QStringLiteral("--device"), f.device(kind)});
    QVERIFY(cli.waitForStarted(5000));
    // All commands are queued at once; "wait open" holds back the module list until the device is
    // open.
    cli.write("open\nwait open\nmodules\nclose\n");
    // Marks the end of the input, so that the program does not wait for further commands after
    // close.
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(30000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY2(out.contains(QLatin1String("event AfterOpen")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("module 130 ZKS-REG")), qPrintable(out));
    QVERIFY2(!out.contains(QLatin1String("error ")), qPrintable(out));
#endif
}

// Creates an application without a GUI: the event loop for processes and sockets is there, but no
// display is needed.
QTEST_GUILESS_MAIN(TestE2eNet)
#include "tst_e2e_net.moc"
