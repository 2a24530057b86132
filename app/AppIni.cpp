/*
 * Reads and writes app.ini in the current folder and keeps restored windows reachable. Reads fall
 * back on a default, while writes throw EZksError with a reason worked out from the state of the
 * path. WriteInt goes through WriteString, so both fail in the same way. ReadPosition passes what
 * it read through OnScreenPosition, whereas WritePosition stores the place unchecked.
 */
#include "app/AppIni.h"

#include "driver/ZKSusb.h"
#include "driver/ini/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

// The program's own file: the user reads why in the GUI's language.
static QString writeFailure(const QString &path)
{
    // The reason is looked up after the failure, by examining the path. The link test must come
    // first, because isDir and isFile follow a link to its target.
    const QFileInfo info(path);
    // The macro only marks the text for the translation tools; the lookup happens in the translate
    // call at the end, in the language then in use.
    const char *why = QT_TRANSLATE_NOOP("AppIni", "soubor nelze zapsat");
    if (info.isSymLink())
        why = QT_TRANSLATE_NOOP("AppIni", "je to odkaz na jiný soubor");
    else if (info.isDir())
        why = QT_TRANSLATE_NOOP("AppIni", "je to složka, ne soubor");
    else if (info.exists() && !info.isFile())
        why = QT_TRANSLATE_NOOP("AppIni", "není to obyčejný soubor");
    else if (!QFileInfo(info.absolutePath()).isWritable())
        why = QT_TRANSLATE_NOOP("AppIni", "do složky nelze zapisovat");
    return QCoreApplication::translate("AppIni", "Nastavení programu nelze uložit do %1: %2.")
        .arg(QDir::toNativeSeparators(path), QCoreApplication::translate("AppIni", why));
}

void WriteString(const QString &section, const QString &key, const QString &value)
{
    // Taken once, so that the error names the very file that was tried.
    const QString path = FileName();
    if (!zks::ini::writeString(path, section, key, value))
        throw EZksError(writeFailure(path));
}

void WriteInt(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

QPoint OnScreenPosition(QPoint stored, QSize size)
{
    // With no screen there is nothing to judge by, so the stored place is kept.
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return stored;
    // Clamped before QRect adds the size: 2147483647 in the file overflowed.
    const QPoint place(std::clamp(stored.x(), -kFarAway, kFarAway), std::clamp(stored.y(), -kFarAway, kFarAway));
    // Place and size are each at most 16777216, so their sum is at most 33554432, well within an
    // int.
    const QRect wanted(place, size.boundedTo(QSize(kFarAway, kFarAway)));
    for (const QScreen *screen : screens)
        if (screen->availableGeometry().intersects(wanted))
            return stored;
    return kDefaultPlace;
}

QPoint ReadPosition(const QString &section, QSize size)
{
    // The default 100 matches kDefaultPlace, so a first start and an unreachable place open the
    // window at the same spot.
    const int top = ReadInt(section, QStringLiteral("top"), 100);
    const int left = ReadInt(section, QStringLiteral("left"), 100);
    return OnScreenPosition(QPoint(left, top), size);
}

void WritePosition(const QString &section, QPoint pos)
{
    // Two separate writes: if the first throws, top is not written.
    WriteInt(section, QStringLiteral("left"), pos.x());
    WriteInt(section, QStringLiteral("top"), pos.y());
}

} // namespace AppIni
