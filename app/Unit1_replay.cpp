// Replay: the window says that the adapter plays a recording, not a bus, and
// the replay's notices reach the status bar and the error list in the GUI's
// language (the Log page keeps the component's own words).
#include "app/Unit1.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

void TForm1::ShowReplay(const QString &file)
{
    replayFile_ = file;
    if (!ReplayPanel) {
        ReplayPanel = new QLabel(StatusBar1);
        ReplayPanel->setObjectName(QStringLiteral("StatusBar1_Replay"));
        ReplayPanel->setFrameShape(QFrame::Panel);
        ReplayPanel->setFrameShadow(QFrame::Sunken);
        ReplayPanel->setMargin(0);
        ReplayPanel->setIndent(2);
        ReplayPanel->setFont(panels_[0]->font());
        ReplayPanel->setMinimumWidth(0);
        // The rest of the bar: a notice can be long, the tool tip has it whole.
        StatusBar1->addWidget(ReplayPanel, 1);
    }
    ReplayPanel->setVisible(!file.isEmpty());
    RetranslateFrame();
    RetranslateReplay();
}

void TForm1::ShowReplayNotice(const zks::TrText &notice)
{
    if (notice.isEmpty())
        return;
    replayNotice_ = notice;
    AddErrLogNotice(notice);
    RetranslateReplay();
}

void TForm1::RetranslateReplay()
{
    if (!ReplayPanel || replayFile_.isEmpty())
        return;
    QString text = tr("Přehrávání: %1").arg(QFileInfo(replayFile_).fileName());
    if (!replayNotice_.isEmpty())
        text += QStringLiteral(" – ") + replayNotice_.translated();
    ReplayPanel->setText(text);
    ReplayPanel->setToolTip(QDir::toNativeSeparators(QFileInfo(replayFile_).absoluteFilePath())
                            + (replayNotice_.isEmpty() ? QString() : QStringLiteral("\n") + replayNotice_.translated()));
}
