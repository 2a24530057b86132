// Code page 1250 (Central European), the byte encoding of every text file the
// driver reads or writes: log lines, zkscfg.ini, app.ini.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace zks::cp1250 {

// Characters the code page cannot hold become '?', after trying the letter
// without its accent (so "ñ" becomes "n"; only a letter: "≠" becomes '?',
// never '='). One '?' per character, also for characters outside the basic
// plane. *replaced, when given, counts the characters that were not kept.
QByteArray encode(QStringView text, qsizetype *replaced = nullptr);
// Every byte decodes to one character; the five bytes the code page leaves
// unassigned decode to the C1 control with the same number.
QString decode(QByteArrayView bytes);

// The character a byte stands for.
char16_t toUnicode(uint8_t byte);

} // namespace zks::cp1250
