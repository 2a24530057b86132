#include "app/AppDialogs.h"

#include "driver/ZKSusb.h"
#include "driver/usbdevice.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>

namespace {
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
    g_dialogsEnded = true;
    // Hiding a modal dialog ends its exec() once control is back in its loop.
    while (QWidget *w = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->done(QDialog::Rejected);
        else
            w->close();
        if (QApplication::activeModalWidget() == w)
            break;   // refused to close; nothing more can be done from here
    }
}

bool DialogsEnded() { return g_dialogsEnded; }

void ResumeDialogs() { g_dialogsEnded = false; }

int AppMessage(QWidget *parent, QMessageBox::Icon icon, const QString &text,
               QMessageBox::StandardButtons buttons)
{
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
    zks::setErrorBoxHandler([](const QString &text) {
        AppMessage(QApplication::activeWindow(), QMessageBox::Critical, text, QMessageBox::Ok);
    });
}

bool AppGuard(QWidget *parent, const std::function<void()> &operation)
{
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
