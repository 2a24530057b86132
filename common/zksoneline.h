// A text for one line of a terminal: control characters and line separators
// shown as \xNN / \uNNNN, so that a value read from a file (a description,
// a recorded serial number) can neither break the line nor drive the terminal.
// Header only: the virtual adapter's library uses it without linking common/.
#pragma once

#include <QString>

namespace zks {

inline QString oneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            out += QStringLiteral("\\x") + QString::number(unsigned(u), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else if (u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u") + QString::number(unsigned(u), 16);
        else
            out += ch;
    }
    return out;
}

} // namespace zks
