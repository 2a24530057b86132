// Pages "ErrLog", "Log" and "Vstupy-log".
#include "Unit1.h"

#include "AppDialogs.h"
#include "TShape.h"

#include <QPlainTextEdit>

void TForm1::BuildLogPages()
{
    Memo1 = new QPlainTextEdit(TabSheet5);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(24, 24, 609, 329);

    memoInput1 = new QPlainTextEdit(TabSheet7);
    memoInput1->setObjectName(QStringLiteral("memoInput1"));
    memoInput1->setGeometry(16, 24, 249, 353);
}

void TForm1::ZKSusb1Error(REVUvev *, uint16_t errValue, uint8_t)
{
    const QString msg = REVUvev::GetErrMsg(errValue);
    AppBeep();
    Opening = false;
    if (errValue == 4)
        shControl->setBrushColor(zkscolor::Gray);
    if (errValue == 2 || errValue == 4)
        AppMessage(this, QMessageBox::NoIcon, QStringLiteral("Chyba %1  ").arg(errValue) + msg, QMessageBox::Ok);
}

void TForm1::ZKSusb1Log(REVUvev *, const QString &logValue)
{
    Memo1->appendPlainText(logValue);
}
