// Recording of bus sessions ("Nahrávat komunikaci" on "Nastavení") and the
// report bundle ("Zařízení → Uložit hlášení…").
#include "app/Unit1.h"

#include "app/AppDialogs.h"
#include "app/AppRecording.h"
#include "app/AppReport.h"
#include "session/zksrecorder.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>

void TForm1::BuildRecording()
{
    Recorder1 = &session().recorder();
    Recording = new AppRecording(TabSheet3, session(), GetAppVersion(QCoreApplication::applicationFilePath()));
    chkRecord1 = Recording->checkBox();

    Report = new AppReport(this, session(), GetAppVersion(QCoreApplication::applicationFilePath()),
                           {[this] { return ErrLogRows(); }, [this] { return ReportModuleRows(); }});
    mReport1 = Report->action();
    // Beside "Diagnostika", before the separator above "Exit".
    const QList<QAction *> items = mDevice1->actions();
    const qsizetype exit = items.indexOf(mExit1);
    mDevice1->insertAction(exit > 0 ? items[exit - 1] : mExit1, mReport1);
}

void TForm1::RetranslateRecording()
{
    Recording->retranslate();
    // The menu entry's text comes with its mnemonic (Unit1_keys.cpp).
}
