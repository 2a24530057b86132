// Lines of zks-cli: results and events on stdout, messages on stderr, each
// written and flushed as it happens (a reader of a pipe sees them at once).
#pragma once

#include "common/zksoneline.h"

#include <QString>

namespace zkscli {

void printLine(const QString &line);
// "zks-cli: " + message on stderr.
void printMessage(const QString &message);

// A text on one line: control characters and line separators as \xNN / \uNNNN,
// so that a description never breaks the line format.
using zks::oneLine;

} // namespace zkscli
