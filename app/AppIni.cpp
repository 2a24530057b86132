#include "AppIni.h"

#include "ZKSusb.h"
#include "ini/IniFile.h"

#include <QDir>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <algorithm>

namespace AppIni {

namespace {

const QPoint kDefaultPlace(100, 100);

// Far beyond any desktop, yet small enough that adding a window's size
// cannot overflow an int.
constexpr int kFarAway = 1 << 24;

} // namespace

QString FileName()
{
    return QDir::current().filePath(QStringLiteral("app.ini"));
}

QString ReadString(const QString &section, const QString &key, const QString &def)
{
    return zks::ini::readString(FileName(), section, key, def);
}

int ReadInt(const QString &section, const QString &key, int def)
{
    return zks::ini::readInt(FileName(), section, key, def);
}

void WriteString(const QString &section, const QString &key, const QString &value)
{
    QString error;
    if (!zks::ini::writeString(FileName(), section, key, value, &error))
        throw EZksError(error);
}

void WriteInt(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

QPoint OnScreenPosition(QPoint stored, QSize size)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return stored;
    // Clamped before QRect adds the size: 2147483647 in the file overflowed.
    const QPoint place(std::clamp(stored.x(), -kFarAway, kFarAway), std::clamp(stored.y(), -kFarAway, kFarAway));
    const QRect wanted(place, size.boundedTo(QSize(kFarAway, kFarAway)));
    for (const QScreen *screen : screens)
        if (screen->availableGeometry().intersects(wanted))
            return stored;
    return kDefaultPlace;
}

QPoint ReadPosition(const QString &section, QSize size)
{
    const int top = ReadInt(section, QStringLiteral("top"), 100);
    const int left = ReadInt(section, QStringLiteral("left"), 100);
    return OnScreenPosition(QPoint(left, top), size);
}

void WritePosition(const QString &section, QPoint pos)
{
    WriteInt(section, QStringLiteral("left"), pos.x());
    WriteInt(section, QStringLiteral("top"), pos.y());
}

} // namespace AppIni
