/*
 * Turns one line of text into a Command: an operation and up to five integers in a to e, whose
 * meaning depends on the operation. parseCommand() picks a branch by the first word, checks the
 * number of words before it reads them, and range-checks each number through parseNumber().
 * Nothing is carried out here; the caller gets either a complete command or a message saying what
 * was wrong.
 */
#include "sim/simcommand.h"

#include "driver/zksmodulekinds.h"
#include "sim/simmodule.h"

#include <QStringList>

namespace zkssim {

// Writes out only on success, so a caller may preset a default. " 0x1A " within 0..255 gives 26;
// empty text, trailing letters and numbers too large for an int fail in toInt().
bool parseNumber(const QString &text, int minV, int maxV, int &out)
{
    const QString t = text.trimmed();
    bool ok = false;
    const int v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16) : t.toInt(&ok, 10);
    if (!ok || v < minV || v > maxV)
        return false;
    out = v;
    return true;
}

// Written by hand, not derived from parseCommand(): a new command or a changed range there has to
// be entered here as well.
QString commandHelp()
{
    return QStringLiteral(
        "Commands (one per line):\n"
        "  unplug                 pull the adapter's USB plug\n"
        "  plug                   plug it in again (a fresh adapter)\n"
        "  badpacket [N]          the next N packets (default 1) end in 0x0A instead of 0x0B\n"
        "  cut N                  only the first N bytes (1..7) of the next packet reach the host\n"
        "  drop ADDR              the module stops answering (error 141) and loses its outputs\n"
        "  return ADDR            the module answers again (error 142); it reports a bad status\n"
        "                         until it gets the restore request E3 ADDR 40\n"
        "  scancount DELTA        the scan-finished count is off by DELTA (0: honest)\n"
        "  firmware X.Y.Z         adapter firmware reported to C9 01 (e.g. 0.9.19, 0.9.5)\n"
        "  error CODE ADDR        send an error packet\n"
        "  input ADDR PORT 0|1    hold an input at a level\n"
        "  wire ADDR PORT MODULE:OUTPUT [DELAY_MS]\n"
        "                         the input follows that output (after DELAY_MS, default 0)\n"
        "  chatter ADDR PORT MS   the input flips every MS ms, like a loose contact\n"
        "  pot ADDR CH POS DIR    hold a potentiometer channel (POS 0..15, DIR 0/1)\n"
        "  overload ADDR CH 0|1   hold a regulator channel's overload\n"
        "  status                 show the adapter and its modules\n"
        "  help                   this text\n");
}

// Fills a local Command and copies it out at the end, so a failure leaves the caller's untouched.
// "wire 3 2 20:5 40" gives Wire with a = 3, b = 2, c = 20, d = 5 and e = 40. A null error is
// allowed; the message is then dropped.
bool parseCommand(const QString &text, Command &command, QString *error)
{
    const QStringList w = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Returns false so that a branch can report and leave in one statement.
    auto fail = [&](const QString &what) {
        if (error)
            *error = what;
        return false;
    };
    if (w.isEmpty())
        return fail(QStringLiteral("empty command; type \"help\""));
    const QString op = w[0].toLower();
    const int args = int(w.size()) - 1;
    Command c;
    // Wants exactly n words after the command. It has to come before any access to w[1] and up,
    // which would otherwise read past the list.
    auto need = [&](int n, const char *usage) {
        if (args != n)
            return fail(QStringLiteral("usage: %1").arg(QLatin1String(usage)));
        return true;
    };
    // For addresses that must name a module; reports its own message, so callers just return
    // false.
    auto addr = [&](const QString &t, int &out) {
        if (!parseNumber(t, zks::proto::FirstModule, zks::proto::LastModule, out))
            return fail(QStringLiteral("module address \"%1\" is not %2..%3")
                            .arg(t)
                            .arg(zks::proto::FirstModule)
                            .arg(zks::proto::LastModule));
        return true;
    };
    if (op == QLatin1String("unplug")) {
        if (!need(0, "unplug"))
            return false;
        c.op = Command::Unplug;
    } else if (op == QLatin1String("plug")) {
        if (!need(0, "plug"))
            return false;
        c.op = Command::Plug;
    } else if (op == QLatin1String("badpacket")) {
        c.op = Command::BadPacket;
        // Stays 1 when N is left out.
        c.a = 1;
        if (args > 1 || (args == 1 && !parseNumber(w[1], 1, 1000, c.a)))
            return fail(QStringLiteral("usage: badpacket [N] with N 1..1000"));
    } else if (op == QLatin1String("cut")) {
        c.op = Command::Cut;
        if (args != 1 || !parseNumber(w[1], 1, 7, c.a))
            return fail(QStringLiteral("usage: cut N with N 1..7"));
    } else if (op == QLatin1String("drop") || op == QLatin1String("return")) {
        // The order matters: need() proves that w[1] exists before addr() reads it.
        if (!need(1, op == QLatin1String("drop") ? "drop ADDR" : "return ADDR") || !addr(w[1], c.a))
            return false;
        c.op = op == QLatin1String("drop") ? Command::Drop : Command::Return;
    } else if (op == QLatin1String("scancount")) {
        if (!need(1, "scancount DELTA") )
            return false;
        // The one argument that may be negative, since the count can be off either way.
        if (!parseNumber(w[1], -255, 255, c.a))
            return fail(QStringLiteral("DELTA \"%1\" is not -255..255").arg(w[1]));
        c.op = Command::ScanCount;
    } else if (op == QLatin1String("firmware")) {
        if (!need(1, "firmware X.Y.Z"))
            return false;
        // Empty parts are kept, so "1..2" has three parts and fails on the empty one. "0.9.20"
        // gives a = 0, b = 9, c = 20.
        const QStringList p = w[1].split(QLatin1Char('.'));
        if (p.size() != 3 || !parseNumber(p[0], 0, 255, c.a) || !parseNumber(p[1], 0, 255, c.b) || !parseNumber(p[2], 0, 255, c.c))
            return fail(QStringLiteral("firmware \"%1\" is not X.Y.Z with each part 0..255").arg(w[1]));
        c.op = Command::Firmware;
    } else if (op == QLatin1String("error")) {
        if (!need(2, "error CODE ADDR"))
            return false;
        if (!parseNumber(w[1], 0, 255, c.a))
            return fail(QStringLiteral("error code \"%1\" is not 0..255").arg(w[1]));
        // Takes any byte rather than going through addr(), so an error packet can also carry an
        // address outside the module range.
        if (!parseNumber(w[2], 0, 255, c.b))
            return fail(QStringLiteral("address \"%1\" is not 0..255").arg(w[2]));
        c.op = Command::Error;
    } else if (op == QLatin1String("input")) {
        if (!need(3, "input ADDR PORT 0|1") || !addr(w[1], c.a))
            return false;
        if (!parseNumber(w[2], 0, 15, c.b) || !parseNumber(w[3], 0, 1, c.c))
            return fail(QStringLiteral("usage: input ADDR PORT(0..15) LEVEL(0/1)"));
        c.op = Command::Input;
    } else if (op == QLatin1String("wire")) {
        // need() knows one fixed count, but the delay is optional here; left out, e stays 0.
        if (args != 3 && args != 4)
            return fail(QStringLiteral("usage: wire ADDR PORT MODULE:OUTPUT [DELAY_MS]"));
        if (!addr(w[1], c.a))
            return false;
        // MODULE:OUTPUT must be one word. With a blank after the colon, "20: 5" arrives as two
        // words, and the empty output part fails. The size is tested before target[0] and
        // target[1] are read.
        const QStringList target = w[3].split(QLatin1Char(':'));
        if (!parseNumber(w[2], 0, 15, c.b) || target.size() != 2
            || !parseNumber(target[0], zks::proto::FirstModule, zks::proto::LastModule, c.c)
            || !parseNumber(target[1], 0, 15, c.d) || (args == 4 && !parseNumber(w[4], 0, int(MaxWireDelayMs), c.e)))
            return fail(QStringLiteral("usage: wire ADDR PORT(0..15) MODULE:OUTPUT(0..15) [DELAY_MS(0..%1)]").arg(MaxWireDelayMs));
        c.op = Command::Wire;
    } else if (op == QLatin1String("chatter")) {
        if (!need(3, "chatter ADDR PORT MS") || !addr(w[1], c.a))
            return false;
        // The interval runs from 1 ms to one day, 24 * 3600 * 1000 ms; 0 is refused.
        if (!parseNumber(w[2], 0, 15, c.b) || !parseNumber(w[3], 1, 86400000, c.c))
            return fail(QStringLiteral("usage: chatter ADDR PORT(0..15) MS(1..86400000)"));
        c.op = Command::Chatter;
    } else if (op == QLatin1String("pot")) {
        if (!need(4, "pot ADDR CH POS DIR") || !addr(w[1], c.a))
            return false;
        // The channel goes to b, the position to c and the direction to d; a already holds the
        // address.
        if (!parseNumber(w[2], 0, 3, c.b) || !parseNumber(w[3], 0, 15, c.c) || !parseNumber(w[4], 0, 1, c.d))
            return fail(QStringLiteral("usage: pot ADDR CH(0..3) POS(0..15) DIR(0/1)"));
        c.op = Command::Pot;
    } else if (op == QLatin1String("overload")) {
        if (!need(3, "overload ADDR CH 0|1") || !addr(w[1], c.a))
            return false;
        if (!parseNumber(w[2], 0, 7, c.b) || !parseNumber(w[3], 0, 1, c.c))
            return fail(QStringLiteral("usage: overload ADDR CH(0..7) LEVEL(0/1)"));
        c.op = Command::Overload;
    } else if (op == QLatin1String("status")) {
        if (!need(0, "status"))
            return false;
        c.op = Command::Status;
    } else if (op == QLatin1String("help") || op == QLatin1String("?")) {
        // Words after help are ignored, unlike with status.
        c.op = Command::Help;
    } else {
        // Shows the word as typed, not the lower-case form used for matching.
        return fail(QStringLiteral("unknown command \"%1\"; type \"help\"").arg(w[0]));
    }
    command = c;
    return true;
}

// A dry run of parseCommand() that drops the result. The layout parser uses it to refuse a bad
// fault line while loading, not when the fault is due.
bool checkCommand(const QString &text, QString *error)
{
    Command c;
    return parseCommand(text, c, error);
}

} // namespace zkssim
