/*
 * Saves a problem report as a ZIP archive and tells the user how it went. The menu action runs
 * ask, which gets a path through chooseFile and passes it to save. save gathers the session's
 * versions and the rows of the window's pages, lets writeReport build the archive, and shows
 * either the error or the place with what was left out.
 */
#include "app/AppReport.h"

#include "app/AppDialogs.h"
#include "report/zksreport.h"
#include "session/Session.h"
#include "session/zksrecorder.h"

#include <QAction>
#include <QDateTime>
#include <QDir>

AppReport::AppReport(QWidget *window, zks::Session &session, const QString &program, Pages pages)
    : QObject(window), window_(window), session_(session), program_(program), pages_(std::move(pages)),
      action_(new QAction(window))
{
    action_->setObjectName(QStringLiteral("mReport1"));
    connect(action_, &QAction::triggered, this, &AppReport::ask);
    // A replaceable function, so a test can supply a path without opening the dialog.
    chooseFile = [this](const QString &suggested) {
        return AppSaveFileName(window_, tr("Uložit hlášení"), suggested, tr("Archiv ZIP (*.zip)"));
    };
}

void AppReport::ask()
{
    //: The start of a suggested file name: no diacritics, no blanks.
    const QString suggested = AppDatedName(tr("zks-hlaseni"), QDateTime::currentDateTime()) + QStringLiteral(".zip");
    // With chooseFile emptied the suggested name is used directly, a relative path and thus in the
    // current folder.
    const QString path = chooseFile ? chooseFile(suggested) : suggested;
    if (!path.isEmpty())
        save(path);
}

bool AppReport::save(const QString &path)
{
    // What is on disk now belongs in the bundle.
    session_.recorder().flush();
    const REVUvev &zks = session_.component();
    zks::ReportInput in;
    in.workDir = QDir::currentPath();
    in.program = program_;
    in.driver = zks.DriverVersion;
    in.firmware = zks.UsbFwVersion;
    // The pages are asked at each save, so the report holds their rows of that moment. Both
    // functions must be set, as they are called without a test.
    in.errLog = pages_.errLog();
    in.modules = pages_.modules();
    zks::ReportResult result;
    QString error;
    if (!zks::writeReport(in, path, &result, &error)) {
        AppMessage(window_, QMessageBox::Critical, tr("Hlášení se nepodařilo uložit: %1").arg(error));
        return false;
    }
    QString text = tr("Hlášení uloženo do %1").arg(QDir::toNativeSeparators(path));
    // A report with files left out still counts as saved; the user is only told which ones.
    if (!result.leftOut.isEmpty())
        text += QLatin1Char('\n') + tr("Vynecháno (mimo pracovní složku): %1").arg(result.leftOut.join(QStringLiteral(", ")));
    AppMessage(window_, QMessageBox::Information, text);
    return true;
}
