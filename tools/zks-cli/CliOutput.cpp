/*
 * Turns each line into one UTF-8 buffer ending in a newline, so text and line end go out in a
 * single fwrite call.
 */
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

} // namespace zkscli
