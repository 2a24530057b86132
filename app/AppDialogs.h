// Message boxes and beeps of the program. Every window goes through these so
// that tests can record and answer them without a modal loop.
#pragma once

#include <QDateTime>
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

// Asks where to save a file: starts in the folder of the last save of this
// run, else the user's documents folder; suggests name (with the extension
// of filter's first pattern) and adds that extension to a name typed
// without one. Empty when cancelled.
// With several filters (";;") and selectedFilter, the one it names is offered
// first and the one the user chose is put there; its extension is the one added.
QString AppSaveFileName(QWidget *parent, const QString &caption, const QString &name, const QString &filter,
                        QString *selectedFilter = nullptr);
// "tl12" -> "tl12.png" for "Obrázek PNG (*.png)"; a name with an extension
// stays as it is.
QString AppWithFilterSuffix(const QString &path, const QString &filter);
// "prubeh-modul5" -> "prubeh-modul5-2026_12_24_230512": names that sort by time.
QString AppDatedName(const QString &stem, const QDateTime &now);
// Forgets the last folder (a new run; tests).
void AppForgetSaveFolder();
