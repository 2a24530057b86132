// app.ini: window positions and the chosen adapter. The main window and the
// dialogs all keep their settings here; the file lies in the current working
// folder at the moment of each access.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

namespace AppIni {

// The path is built anew at each access: the working folder may change.
QString FileName();

// A missing file or key gives def; so does a value that is no number.
QString ReadString(const QString &section, const QString &key, const QString &def);
int ReadInt(const QString &section, const QString &key, int def);

// Each call writes and flushes the file at once; a failure throws EZksError
// with the reason.
void WriteString(const QString &section, const QString &key, const QString &value);
void WriteInt(const QString &section, const QString &key, int value);

// A stored place where no screen shows any part of a window of that size
// gives the default place 100,100 instead. Any int is accepted.
QPoint OnScreenPosition(QPoint stored, QSize size);

// "top" then "left" of section (default 100 each), kept on a screen.
QPoint ReadPosition(const QString &section, QSize size);
// "left" then "top", each flushed at once.
void WritePosition(const QString &section, QPoint pos);

} // namespace AppIni
