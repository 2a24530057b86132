// Recording of bus sessions ("Nahrávat komunikaci" on "Nastavení") and the
// report bundle ("Zařízení → Uložit hlášení…").
#include "app/Unit1.h"

#include "app/AppDialogs.h"
#include "app/AppRecording.h"
#include "report/zksreport.h"
#include "session/zksrecorder.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMenu>

void TForm1::BuildRecording()
{
    Recorder1 = &session().recorder();
    Recording = new AppRecording(TabSheet3, session(), GetAppVersion(QCoreApplication::applicationFilePath()));
    chkRecord1 = Recording->checkBox();

    mReport1 = new QAction(this);
    mReport1->setObjectName(QStringLiteral("mReport1"));
    connect(mReport1, &QAction::triggered, this, [this] { mReport1Click(); });
    // Beside "Diagnostika", before the separator above "Exit".
    const QList<QAction *> items = mDevice1->actions();
    const qsizetype exit = items.indexOf(mExit1);
    mDevice1->insertAction(exit > 0 ? items[exit - 1] : mExit1, mReport1);

    ChooseReportFile = [this](const QString &suggested) {
        return AppSaveFileName(this, tr("Uložit hlášení"), suggested, tr("Archiv ZIP (*.zip)"));
    };
}

void TForm1::RetranslateRecording()
{
    Recording->retranslate();
    // The menu entry's text comes with its mnemonic (Unit1_keys.cpp).
}

void TForm1::mReport1Click()
{
    //: The start of a suggested file name: no diacritics, no blanks.
    const QString suggested = AppDatedName(tr("zks-hlaseni"), QDateTime::currentDateTime()) + QStringLiteral(".zip");
    const QString path = ChooseReportFile ? ChooseReportFile(suggested) : suggested;
    if (!path.isEmpty())
        SaveReport(path);
}

bool TForm1::SaveReport(const QString &path)
{
    // What is on disk now belongs in the bundle.
    Recorder1->flush();
    zks::ReportInput in;
    in.workDir = QDir::currentPath();
    in.program = GetAppVersion(QCoreApplication::applicationFilePath());
    in.driver = ZKSusb1->DriverVersion;
    in.firmware = ZKSusb1->UsbFwVersion;
    in.errLog = ErrLogRows();
    in.modules = ReportModuleRows();
    zks::ReportResult result;
    QString error;
    if (!zks::writeReport(in, path, &result, &error)) {
        AppMessage(this, QMessageBox::Critical, tr("Hlášení se nepodařilo uložit: %1").arg(error));
        return false;
    }
    QString text = tr("Hlášení uloženo do %1").arg(QDir::toNativeSeparators(path));
    if (!result.leftOut.isEmpty())
        text += QLatin1Char('\n') + tr("Vynecháno (mimo pracovní složku): %1").arg(result.leftOut.join(QStringLiteral(", ")));
    AppMessage(this, QMessageBox::Information, text);
    return true;
}
