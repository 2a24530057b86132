#include "app/AppDialogs.h"

#include "driver/ZKSusb.h"
#include "driver/usbdevice.h"

#include <QApplication>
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
} // namespace

int AppMessage(QWidget *parent, QMessageBox::Icon icon, const QString &text,
               QMessageBox::StandardButtons buttons)
{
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
