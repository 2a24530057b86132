// Keyboard access to the main window: menu mnemonics, shortcuts and tab
// order. One table for all menu entries, so a new entry adds one line here.
#include "app/Unit1.h"

#include <QAction>
#include <QCheckBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

void TForm1::RetranslateKeys()
{
    struct Key {
        QAction *action;
        QString text; // with its mnemonic
        QKeySequence shortcut;
    };
    const Key keys[] = {
        {mDevice1->menuAction(), tr("&Zařízení"), {}},
        {actDevOpen1, tr("&Otevřít"), QKeySequence(Qt::CTRL | Qt::Key_O)},
        {actDevClose1, tr("&Uzavřít"), QKeySequence(Qt::CTRL | Qt::Key_W)},
        {actDevConfig1, tr("&Výběr zařízení"), QKeySequence(Qt::CTRL | Qt::Key_D)},
        {mDiag1, tr("&Diagnostika"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
        {mMonitor1, tr("&Monitor sběrnice"), QKeySequence(Qt::CTRL | Qt::Key_M)},
        {mReport1, tr("Uložit &hlášení…"), {}},
        {mTimeline1, tr("&Průběh"), QKeySequence(Qt::CTRL | Qt::Key_T)},
        {mModuleTest1, tr("&Test modulu…"), {}},
        {actClose, tr("Exit"), {}},
        {mExit1, tr("&Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {mZks1->menuAction(), tr("&Provoz"), {}},
        {mZksRun1, tr("&Spustit"), {}},
        {mZksStop1, tr("&Zastavit"), {}},
        {mLanguage1->menuAction(), tr("&Jazyk"), {}},
        // Only on the tool bar: the shortcut is the keyboard's way to them.
        {actZksRun1, tr("Spustit"), QKeySequence(Qt::Key_F5)},
        {actZksStop1, tr("Zastavit"), QKeySequence(Qt::SHIFT | Qt::Key_F5)},
    };
    for (const Key &k : keys) {
        k.action->setText(k.text);
        if (k.shortcut.isEmpty())
            continue;
        k.action->setShortcut(k.shortcut);
        // The tool bar buttons tell their keys.
        k.action->setToolTip(tr("%1 (%2)").arg(QString(k.text).remove(QLatin1Char('&')),
                                               k.shortcut.toString(QKeySequence::NativeText)));
    }
}

void TForm1::SetTabOrders()
{
    // Left to right as the controls stand: the check boxes before "Smazat".
    setTabOrder(Memo1, chkDataInLog1);
    setTabOrder(chkDataInLog1, chkDataOutLog1);
    setTabOrder(chkDataOutLog1, btnMemo1Clr);
    // Tab leaves a memo instead of typing a tab character into it.
    Memo1->setTabChangesFocus(true);
    memoInput1->setTabChangesFocus(true);
}
