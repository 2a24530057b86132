/*
 * Ties a check box to the session's recorder. The box is read when a session opens and decides
 * whether recording begins; closing ends it whatever the box says by then.
 */
#include "app/AppRecording.h"

#include "app/AppDialogs.h"
#include "app/AppIni.h"
#include "session/Session.h"
#include "session/zksrecorder.h"

#include <QCheckBox>

namespace {

const QString kSection = QStringLiteral("Record");
const QString kKey = QStringLiteral("enabled");

} // namespace

AppRecording::AppRecording(QWidget *page, zks::Session &session, const QString &program)
    : QObject(page), session_(session), box_(new QCheckBox(page))
{
    session_.recorder().Program = program;
    box_->setObjectName(QStringLiteral("chkRecord1"));
    box_->setGeometry(16, 248, 280, 20);
    // Without an entry in app.ini the default 1 applies, so recording is on until the user turns
    // it off.
    box_->setChecked(AppIni::ReadInt(kSection, kKey, 1) != 0);
    // clicked comes from the user only, unlike toggled, so a setChecked in code does not write
    // app.ini.
    connect(box_, &QCheckBox::clicked, this, &AppRecording::store);
}

void AppRecording::retranslate()
{
    box_->setText(tr("Nahrávat komunikaci"));
}

void AppRecording::store()
{
    // A failed write is shown to the user, and the box keeps its new state for this run.
    AppGuard(box_->window(), [this] { AppIni::WriteInt(kSection, kKey, box_->isChecked() ? 1 : 0); });
}

void AppRecording::sessionOpening()
{
    if (box_->isChecked())
        session_.recorder().begin();
}

void AppRecording::sessionClosed()
{
    session_.recorder().end();
}
