#include "tools/zks-cli/CliOutput.h"

#include <cstdio>

namespace zkscli {

namespace {

void write(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void printLine(const QString &line) { write(stdout, line); }

void printMessage(const QString &message) { write(stderr, QStringLiteral("zks-cli: ") + message); }

QString oneLine(const QString &text)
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

} // namespace zkscli
