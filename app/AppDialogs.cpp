/*
 * Shows the message boxes, beeps and save dialogs of the program and keeps the little state they
 * share: the two hooks, the flag that the program is ending, and the folder of the last save.
 * AppMessage checks the flag first, then the hook, and only then opens a real box. AppGuard and
 * the device error handler both report through it, so they follow the same order. AppSaveFileName
 * runs its own modal dialog, which EndDialogs can close like any other, and treats the result as
 * cancelled once the flag is set.
 */
#include "app/AppDialogs.h"

#include "driver/ZKSusb.h"
#include "driver/usbdevice.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QGuiApplication>

namespace {
// A static inside a function is built at the first call, so the hook is usable whatever the order
// in which files are initialised. The reference lets the setter assign through it.
AppMessageHook &messageHook()
{
    static AppMessageHook hook;
    return hook;
}
AppBeepHook &beepHook()
{
    static AppBeepHook hook;
    return hook;
}
bool g_dialogsEnded = false;

// The order of the list decides, from the most cautious answer on: Yes|No|Cancel gives Cancel,
// Yes|No gives No, Ok alone gives Ok. A box with none of the five gives NoButton.
int unansweredButton(QMessageBox::StandardButtons buttons)
{
    for (const QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort,
                                                QMessageBox::Close, QMessageBox::Ok}) {
        if (buttons & b)
            return b;
    }
    return QMessageBox::NoButton;
}
} // namespace

void EndDialogs()
{
    // Set before closing anything: code that resumes after a closed dialog may call AppMessage,
    // and must get its answer at once instead of opening another box.
    g_dialogsEnded = true;
    // Hiding a modal dialog ends its exec() once control is back in its loop.
    while (QWidget *w = QApplication::activeModalWidget()) {
        // done() gives the waiting exec() a definite Rejected; a modal widget that is no QDialog
        // can only be asked to close.
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->done(QDialog::Rejected);
        else
            w->close();
        // The same widget on top again would make this loop endless.
        if (QApplication::activeModalWidget() == w)
            break;   // refused to close; nothing more can be done from here
    }
}

bool DialogsEnded() { return g_dialogsEnded; }

void ResumeDialogs() { g_dialogsEnded = false; }

int AppMessage(QWidget *parent, QMessageBox::Icon icon, const QString &text,
               QMessageBox::StandardButtons buttons)
{
    // Stands before the hook, so a hook is not asked either once the dialogs have ended.
    if (g_dialogsEnded)
        return unansweredButton(buttons);
    if (messageHook())
        return messageHook()(parent, icon, text, buttons);
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, buttons, parent);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

void AppBeep()
{
    if (beepHook()) {
        beepHook()();
        return;
    }
    QApplication::beep();
}

void setAppMessageHook(AppMessageHook hook)
{
    messageHook() = std::move(hook);
}

void setAppBeepHook(AppBeepHook hook)
{
    beepHook() = std::move(hook);
}

void installDeviceErrorBoxes()
{
    // With no active window the parent is null and the box stands on its own.
    zks::setErrorBoxHandler([](const QString &text) {
        AppMessage(QApplication::activeWindow(), QMessageBox::Critical, text, QMessageBox::Ok);
    });
}

bool AppGuard(QWidget *parent, const std::function<void()> &operation)
{
    // EZksError is caught first because its Message() is a QString already, while what() has to be
    // decoded from the local 8-bit encoding. Anything thrown that is neither type passes through
    // to the caller.
    try {
        operation();
        return true;
    } catch (const EZksError &e) {
        AppMessage(parent, QMessageBox::Critical, e.Message(), QMessageBox::Ok);
    } catch (const std::exception &e) {
        AppMessage(parent, QMessageBox::Critical, QString::fromLocal8Bit(e.what()), QMessageBox::Ok);
    }
    return false;
}

namespace {

QString &lastSaveFolder()
{
    static QString folder;
    return folder;
}

QStringList filterSuffixes(const QString &filter)
{
    QStringList out;
    // Takes what follows "*." up to a blank, semicolon, bracket or star: "(*.png *.jpg)" gives png
    // and jpg, while "*.*" gives nothing.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s;()*]+)"));
    for (auto it = pattern.globalMatch(filter); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

QString startFolder()
{
    const QString last = lastSaveFolder();
    // The folder may have been removed or unmounted since the last save.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace

QString AppWithFilterSuffix(const QString &path, const QString &filter)
{
    // A filter such as "(*)" names no extension, so the path comes back unchanged.
    const QStringList suffixes = filterSuffixes(filter);
    if (path.isEmpty() || suffixes.isEmpty())
        return path;
    // Only a name without any: "x.png" typed as CSV is the user's choice,
    // and a name changed after the dialog would escape its overwrite question.
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + suffixes.first();
}

QString AppDatedName(const QString &stem, const QDateTime &now)
{
    return stem + QLatin1Char('-') + now.toString(QStringLiteral("yyyy_MM_dd_HHmmss"));
}

void AppForgetSaveFolder()
{
    lastSaveFolder().clear();
}

QString AppSaveFileName(QWidget *parent, const QString &caption, const QString &name, const QString &filter,
                        QString *selectedFilter)
{
    QFileDialog dialog(parent, caption, startFolder(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Without a usable preference the first filter is offered: "A (*.csv);;B (*.png)" gives "A
    // (*.csv)". With a single filter, offered equals filter, which the comparisons below rely on.
    const QString offered = selectedFilter && !selectedFilter->isEmpty() ? *selectedFilter
                                                                         : filter.section(QStringLiteral(";;"), 0, 0);
    if (offered != filter)
        dialog.selectNameFilter(offered);
    // The dialog adds it before it asks about overwriting, so "tl12" as CSV
    // is checked against tl12.csv, not against a tl12 of another kind.
    auto useSuffixOf = [&dialog](const QString &chosen) {
        const QStringList suffixes = filterSuffixes(chosen);
        // value(0) is empty for a filter without an extension, which clears the suffix of the
        // filter chosen before.
        dialog.setDefaultSuffix(suffixes.value(0));
    };
    // Called once by hand for the offered filter; the signal covers the user's later choices.
    useSuffixOf(offered);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, useSuffixOf);
    dialog.selectFile(AppWithFilterSuffix(name, offered));
    // The second test turns down a dialog that was accepted while the program was already ending.
    if (dialog.exec() != QDialog::Accepted || DialogsEnded())
        return QString();
    const QString chosen = offered == filter ? filter : dialog.selectedNameFilter();
    // An empty selection stays empty here, so the remembered folder is not touched below.
    const QString path = AppWithFilterSuffix(dialog.selectedFiles().value(0), chosen);
    if (!path.isEmpty())
        lastSaveFolder() = QFileInfo(path).absolutePath();
    // A cancelled dialog has returned before this, so the caller's filter keeps its value.
    if (selectedFilter)
        *selectedFilter = chosen;
    return path;
}
