#include "frm_scomCode.h"

#include "TRadioGroup.h"

#include <QPushButton>

TfrmScomCode1::TfrmScomCode1(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmScomCode1"));
    setWindowTitle(QStringLiteral("frmScomCode1"));
    setFixedSize(226, 421);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    rgScomCode1 = new TRadioGroup(this);
    rgScomCode1->setObjectName(QStringLiteral("rgScomCode1"));
    rgScomCode1->setTitle(QStringLiteral("Scom kódy "));
    rgScomCode1->setGeometry(16, 16, 193, 337);
    rgScomCode1->setItems(ScomCodeNames());

    btnOk1 = new QPushButton(QStringLiteral("Ok"), this);
    btnOk1->setObjectName(QStringLiteral("btnOk1"));
    btnOk1->setGeometry(16, 376, 75, 25);
    btnOk1->setDefault(true);
    btnOk1->setAutoDefault(true);

    btnCancel1 = new QPushButton(QStringLiteral("Zrušit"), this);
    btnCancel1->setObjectName(QStringLiteral("btnCancel1"));
    btnCancel1->setGeometry(136, 376, 75, 25);
    btnCancel1->setAutoDefault(false);

    connect(btnOk1, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel1, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList TfrmScomCode1::ScomCodeNames()
{
    return {
        QStringLiteral("0 Č/M"),     QStringLiteral("1 Z"),        QStringLiteral("2 HŽ"),
        QStringLiteral("3 *H6"),     QStringLiteral("4 Z+SŽ"),     QStringLiteral("5 vše"),
        QStringLiteral("6 HŽ+SŽ"),   QStringLiteral("7 *HŽ+SŽ"),   QStringLiteral("8 Č+*B"),
        QStringLiteral("9 B"),       QStringLiteral("10 R+B"),     QStringLiteral("11 Z+B"),
        QStringLiteral("12 Ž+B"),    QStringLiteral("13 nic"),     QStringLiteral("14 *HŽ+B"),
        QStringLiteral("15 HŽ+SŽ+B"),
    };
}
