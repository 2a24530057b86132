// Message boxes and beeps of the program. Every window goes through these so
// that tests can record and answer them without a modal loop.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

// Shows a modal message box; returns the button pressed (a QMessageBox::StandardButton).
int AppMessage(QWidget *parent, QMessageBox::Icon icon, const QString &text,
               QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// The system beep.
void AppBeep();

using AppMessageHook = std::function<int(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                         QMessageBox::StandardButtons buttons)>;
using AppBeepHook = std::function<void()>;

// The program is ending (a termination signal): nobody is there to answer.
// From now on no box is shown, each AppMessage returns at once its Cancel,
// No or Ok, and every modal dialog open now is closed, innermost first, so
// no nested loop holds the end. False again only for tests.
void EndDialogs();
bool DialogsEnded();
void ResumeDialogs();

// Replace the real box / beep (an empty function restores it).
void setAppMessageHook(AppMessageHook hook);
void setAppBeepHook(AppBeepHook hook);

// Route the device access layer's error boxes to a modal critical AppMessage.
void installDeviceErrorBoxes();

// Runs an operation that may throw (INI and log file failures of the
// component); a failure is shown as a critical message and the program goes
// on. Returns false when it failed.
bool AppGuard(QWidget *parent, const std::function<void()> &operation);
