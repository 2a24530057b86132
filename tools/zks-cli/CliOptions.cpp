/*
 * Turns the command line into an Options value for one of three jobs: running a script, writing a
 * report bundle or converting a recording. All options and help texts are registered first, then
 * the arguments are parsed, then the leftover words decide the job and the combinations that do
 * not fit are refused. The script language and the output lines are described in one long text,
 * which is attached to the parser as its epilog and so has to be kept in step with what the
 * commands do.
 */
#include "tools/zks-cli/CliOptions.h"

#include "driver/ZKSusb.h"

namespace zkscli {

using zks::cmdline::Opt;

// An empty result means go on with the job in o; a number means the run ends here with that exit
// code. The fields of o are filled step by step, so after a number some of them may already be set
// and none should be acted on. At most one of exportFrom, report and script is assigned in a call.
std::optional<int> parseOptions(const QStringList &args, Options &o)
{
    // The braces first list the shared options this tool accepts, then give its own wording for
    // two of them, the adapter and the working folder. The values of the shared options come back
    // through parser.shared() further down, unlike those of the options declared below, which are
    // asked for one by one.
    zks::cmdline::ToolParser parser(
        QStringLiteral("zks-cli"), QStringLiteral("Drives the ZKS-USB v3 bus driver from a script, in a console event loop."),
        {Opt::Device, Opt::Simulate, Opt::Workdir, Opt::Replay, Opt::Baud},
        {{QStringLiteral("device"),
          QStringLiteral("The adapter: its USB serial number, or a device path (/dev/ttyUSB0, /dev/serial/by-id/..., "
                         "a zks-sim pseudo-terminal /dev/pts/N), or a network adapter served by ser2net "
                         "(tcp://HOST:PORT, rfc2217://HOST:PORT); default \"ZKS03001\" (with --simulate: the virtual "
                         "adapter's serial number).")},
         {QStringLiteral("workdir"),
          QStringLiteral("The working folder in which the driver keeps \"data\" (zkscfg.ini) and \"zkslog\" (daily "
                         "log files); made when missing; default: the current folder.")}});
    // Without a value name an option is a plain switch, read with isSet(). The option objects stay
    // in named locals because the same objects serve as keys when the results are read after
    // parsing.
    const QCommandLineOption logIn(QStringLiteral("log-in"), QStringLiteral("Log every received packet (\"Data in: ...\")."));
    const QCommandLineOption logOut(QStringLiteral("log-out"), QStringLiteral("Log every sent message (\"Data out: ...\")."));
    // The third argument, the value name, is what makes this option take a value.
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Record every session from open to close to FILE (a .zksrec recording; a "
                                                   "second session to FILE_2, ...)."),
                                    QStringLiteral("FILE"));
    // Each option has to be added before parse() runs, or the parser would not know it.
    parser.addOption(logIn);
    parser.addOption(logOut);
    parser.addOption(record);
    // "See below" points to the traffic line in the epilog, so the two texts belong together.
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Print every message on the wire, decoded, as a traffic line (see below)."));
    parser.addOption(trace);
    // The parser accepts this option with any job; that it goes only with an export is checked
    // after parsing, when the leftover words are known.
    const QCommandLineOption vcd(QStringLiteral("vcd"),
                                 QStringLiteral("With export: write the recording's inputs, outputs, drop-outs, channels and "
                                                "command rate as a value change dump (VCD: PulseView, GTKWave) to FILE."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption pcapng(QStringLiteral("pcapng"),
                                    QStringLiteral("With export: write the recording as a pcapng capture (Wireshark) to FILE: "
                                                   "a packet per message, its meaning as the packet comment."),
                                    QStringLiteral("FILE"));
    parser.addOption(vcd);
    parser.addOption(pcapng);
    // One declaration covers all three forms. "report" and "export" are keywords only when a
    // second word follows: "zks-cli export" alone means a script file of that name.
    parser.addPositional(QStringLiteral("SCRIPT"),
                         QStringLiteral("The script file; without it (or with \"-\") commands are read from standard "
                                        "input, line by line, as they come. \"report FILE\" instead writes the report "
                                        "bundle of the working folder to FILE and ends; \"export RECORDING\" converts a "
                                        ".zksrec recording (--vcd, --pcapng) without a bus and ends."),
                         QStringLiteral("[SCRIPT | report FILE | export RECORDING]"), 2);
    parser.setEpilog(scriptHelp());
    // The driver version comes from a static function, so no driver object is needed just to print
    // it.
    parser.addVersionLine(QStringLiteral("driver ") + REVUvev::GetDriverVersion());
    // Nothing below runs once parse() has settled the outcome itself; the options are read only
    // when it returns no code.
    if (const std::optional<int> done = parser.parse(args))
        return done;

    const zks::cmdline::Shared &shared = parser.shared();
    // shared refers into parser, which ends with this function, so what the caller needs is handed
    // over to o here.
    o.shared = shared;
    o.logIn = parser.isSet(logIn);
    o.logOut = parser.isSet(logOut);
    // There is no separate flag for whether a file was named: an empty string stands for no
    // recording.
    o.record = parser.value(record);
    o.trace = parser.isSet(trace);
    const QStringList rest = parser.positional();
    o.vcd = parser.value(vcd);
    o.pcapng = parser.value(pcapng);
    // Both conditions count: "export" without a second word is left to the script case at the end.
    // The size check also comes first, so first() is not called on an empty list.
    const bool exporting = rest.size() == 2 && rest.first() == QLatin1String("export");
    // isSet() is asked rather than whether the value is empty, so even an empty file name given
    // without an export is refused instead of being silently ignored.
    if (!exporting && (parser.isSet(vcd) || parser.isSet(pcapng)))
        return parser.usageError(QStringLiteral("--vcd and --pcapng go with \"export RECORDING\""));
    if (exporting) {
        // One format is enough. The field of the other stays empty, and runExport skips an empty
        // path.
        if (o.vcd.isEmpty() && o.pcapng.isEmpty())
            return parser.usageError(QStringLiteral("export needs --vcd FILE, --pcapng FILE or both"));
        // Returns before report and script are touched, so exportFrom is what marks this job.
        o.exportFrom = rest[1];
        return std::nullopt;
    }
    // Two words that are not an export can only be a report. Anything else is taken for two script
    // files: for a.txt b.txt the message ends in ("a.txt", "b.txt"), the join supplying the inner
    // quotes and the format the outer ones.
    if (rest.size() == 2) {
        if (rest.first() != QLatin1String("report"))
            return parser.usageError(QStringLiteral("one SCRIPT only (\"%1\")").arg(rest.join(QStringLiteral("\", \""))));
        o.report = rest[1];
        return std::nullopt;
    }
    // No word and "-" both give a null string, which stands for standard input. The empty test has
    // to come first, as first() needs a list with something in it.
    o.script = rest.isEmpty() || rest.first() == QLatin1String("-") ? QString() : rest.first();
    return std::nullopt;
}

// The ranges in the text follow from its address formulas and change together with them.
// MODULE*16+INDEX makes 5:3 port 83, the lowest port 1:0 is 16 and the highest 191:15 is 3071.
// Regulator channels sit eight to a module, so INDEX 255 belongs to module 128 + 31 = 159. In the
// loop test, output 14 with OFFSET 3 is followed by input 17 mod 16 = 1.
QString scriptHelp()
{
    // A raw string goes out exactly as typed: line breaks and leading spaces are part of the help
    // layout, and a backslash, as in \xNN, needs no doubling. The text ends at the first closing
    // parenthesis directly followed by a double quote, so that pair must not occur inside it. It
    // also holds letters outside ASCII, such as those of the quoted Scom log message, so the
    // source has to be saved and compiled as UTF-8.
    return QStringLiteral(R"(Script: one command per line. Blank lines and lines starting with # are skipped.
Numbers are decimal or hexadecimal with 0x (0x1F). PORT is MODULE:INDEX (module
1..191, index 0..15, e.g. 5:3) or a port address MODULE*16+INDEX (16..3071, e.g. 83).
  open                      open the adapter (the bus scan follows)
  wait open [MS]            run until the scan has ended (event AfterOpen) or an
                            error is reported, at most MS ms (default 5000)
  start [BAUD [INTERVAL_MS [FB]]]
                            start communication: BAUD 38400, 57600 or 115200, scan
                            interval 0..255 ms (the test program offers 50, 100,
                            200 and 250),
                            feedback refresh FB 0..255 (the driver stores above 25
                            as 25); what is not given stays (at first 38400, 100
                            and 0)
  stop                      stop communication
  close                     close the adapter
  wait MS                   run for MS ms (0..86400000); the bus is served only
                            while a wait runs
  output PORT 0|1           switch an output (sent in the next running tick;
                            start clears outputs set before it)
  flick PORT MODE           flashing mode 0..255 of an output: 0 off, 1 FL 33,
                            2 FL 55 (the driver sends any other mode as off)
  scom PORT CODE            Scom code 0..255 of a Scom output (ports 0..7 of modules
                            1..127, made Scom outputs by CFG1 at start); the driver
                            stores a code above 15 as 0, logs "Chybný Scom kód:..."
                            and still sends it
  reg INDEX SPEED DIR [PARAM]
                            regulator channel INDEX 0..255 (module 128 + INDEX/8):
                            speed 0..255 (0..15 used), direction 0..255 (0|1 used),
                            parameter 0..255 (default 0; the driver sends above 20
                            as 20); sent at once
Every number the driver takes as a byte may be 0..255 and is passed as given; a
value outside 0..255 or not a number is a bad line.
  xram read ADDR            read adapter memory ADDR 0..65535 (adapter open); the
                            reply is logged once a running tick reads it:
                            "_USB_CFGQ ?:  - F0 00 0B <hi> <lo> <value> 00 0B"
  xram write ADDR VALUE     write VALUE 0..255 to adapter memory (adapter open)
  fb                        ask for all modules' feedback data again (running)
  modules                   list the modules found by the scan
  config ADDR               show the stored configuration of module ADDR 1..191
  config ADDR CFG1 CFG2 CFG3 CFG4 [DESCRIPTION...]
                            store it (bytes 0..255; the description is the rest of
                            the line; without one the stored description stays, ""
                            clears it); it reaches the module at the next start
  enable ADDR 0|1           switch module ADDR on or off (at the next start)
  devices                   count and serial numbers of the attached adapters
  report FILE               write the report bundle (.zip: app.ini, data/zkscfg.ini,
                            the logs of the last 7 days, the newest recording, the
                            newest module test protocols, the errors of this run,
                            the modules found, versions) of the
                            working folder to FILE
  stats                     the bus and module statistics counted since zks-cli
                            started (see the stats lines below)
  test MODULE [loop MODULE2[:OFFSET]] [inputs SECONDS]
                            test a module port by port (communication running),
                            the parts that need no user: with loop, each output
                            is switched on, then off, and output K must be
                            followed by input (K + OFFSET) mod 16 of MODULE2 (its
                            own inputs when MODULE2 is MODULE; OFFSET default 0);
                            with inputs, the inputs (or potentiometers) are
                            watched for at most SECONDS 1..3600 until each has
                            moved both ways; outputs, flashing modes and
                            regulators are put back as they were
A line with a bad command or argument stops the run before anything after it runs:
a script file is checked whole before its first line runs. At the end of the
script communication is stopped and the adapter closed if still running or open.

Output on stdout, one line each, as it happens:
  log <log line>                     every line the driver logs (time stamp first)
  error <code> <addr> <message>      every error the driver reports (addr 255: none)
  event <name>                       BeforeOpen, AfterOpen, BeforeClose, AfterClose
  change                             module data changed in a tick, followed by
  edge inUp (1) <addr>:<index>       an input that rose in that tick,
  edge inDn (0) <addr>:<index>       an input that fell in that tick,
  cmdrate <n>                        the adapter's commands per second, when new
  module <addr> <type name> raw=<type byte, hex> cfgnum=<n> cfg=<c1> <c2> <c3> <c4>
         fw=<module firmware, hex> setting=<n> status=<n>       (one line, from modules)
  config <addr> <c1> <c2> <c3> <c4> <description>   (from config, bytes in decimal;
                                     control characters in the description as \xNN)
  devices <count>                    (from devices) followed by
  device <index> <serial>
  export <vcd|pcapng> <path>         (from zks-cli export) what was written where
  report <path>                      (from report) where the bundle was written,
                                     after "report left out <file>: <why>" for a
                                     file that leads outside the working folder
                                     and for a settings file that does not exist
  traffic <ms> <dir> <hex bytes> | <meaning>
                                     with --trace, every message on the wire: ms since
                                     open (with µs), dir out (to the adapter), in (a
                                     packet) or discarded (bytes thrown away after a bad
                                     packet); for example
      traffic 2333.904 out E5 14 9A 08 00 4A | module 20: outputs 0008 (on: 3)
  stats bus in=<bytes>/<messages> out=<bytes>/<messages> rate=<n>/s peak=<n>/s
        bad=<packets> discarded=<bytes> cmdrate=<n or ->   (from stats; rate: messages
                                     in the last whole second)
  test <addr> <port> ok|none|crossed <n>|stuck 0|stuck 1|chatter|untested
                                     (from test, one per port or channel) ok: its
                                     input followed both ways, or an input or
                                     potentiometer moved both ways; none: no response;
                                     crossed: the input of output <n> followed instead;
                                     stuck 1: the input stayed high; stuck 0: it did
                                     not hold high (an input: fell, never rose);
                                     chatter: the input changes many times a second
  test <addr> pass|fail <ok>/<all>   (from test) pass: every port ok and no error
                                     of the module (1xx, 141 drop-out) during the test
  stats module <addr> packets=<n> frames=<n> errors=<code:count,...|-> dropouts=<n>
        returns=<n> heard=<ms ago>ms|never edges=<port:count,...|->
                                     (from stats, one per module seen; frames: module
                                     frames sent to it; dropouts/returns: errors 141/142;
                                     edges: input changes per port, counted from the
                                     module's first report and again from its first
                                     report after each drop-out)
Messages go to stderr as "zks-cli: ...", those about the script as "zks-cli: line N: ...".
Notes there also say when a command has no effect (e.g. an output of a module that
was not found).

Exit codes: 0 the script ran to its end (errors of the bus are reported as error
lines, not as the exit code); 1 the working folder or the driver could not be set
up, a configuration or an export could not be saved, or a module test failed; 2 a bad
option, layout file, recording, script file or script line; 130 interrupted (Ctrl+C,
SIGTERM, SIGHUP). After a bad line read from
standard input and after an interrupt the adapter is still stopped and closed.
)");
}

} // namespace zkscli
