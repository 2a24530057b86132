/*
 * Builds a small fixed-size choice of sixteen signal codes with an Ok and a Cancel button. The
 * constructor creates and places the widgets, then leaves the titles and button texts to
 * RetranslateUi, which runs again when the language changes. Accepting stores nothing: the choice
 * stays in the radio group, where the caller reads it after the dialog closes.
 */
#include "app/frm_scomCode.h"

#include "app/TRadioGroup.h"

#include <QEvent>
#include <QPushButton>

TfrmScomCode1::TfrmScomCode1(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmScomCode1"));
    setWindowTitle(QStringLiteral("frmScomCode1"));
    setFixedSize(226, 421);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    rgScomCode1 = new TRadioGroup(this);
    rgScomCode1->setObjectName(QStringLiteral("rgScomCode1"));
    rgScomCode1->setGeometry(16, 16, 193, 337);
    rgScomCode1->setItems(ScomCodeNames());

    btnOk1 = new QPushButton(this);
    btnOk1->setObjectName(QStringLiteral("btnOk1"));
    btnOk1->setGeometry(16, 376, 75, 25);
    btnOk1->setDefault(true);
    btnOk1->setAutoDefault(true);

    btnCancel1 = new QPushButton(this);
    btnCancel1->setObjectName(QStringLiteral("btnCancel1"));
    btnCancel1->setGeometry(136, 376, 75, 25);
    // Without autoDefault this button never takes over the default role, so Enter accepts the
    // dialog even while Cancel has the focus.
    btnCancel1->setAutoDefault(false);

    connect(btnOk1, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel1, &QPushButton::clicked, this, &QDialog::reject);
    RetranslateUi();
}

void TfrmScomCode1::RetranslateUi()
{
    rgScomCode1->setTitle(tr("Scom kódy "));
    rgScomCode1->setItemTexts(ScomCodeNames());
    btnOk1->setText(tr("Ok"));
    btnCancel1->setText(tr("Zrušit"));
}

void TfrmScomCode1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

QStringList TfrmScomCode1::ScomCodeNames()
{
    // The position in this array is the code, so an entry cannot be moved or inserted without
    // changing the meaning of those after it. QT_TR_NOOP only marks the texts for translation;
    // tr() below looks them up on each call, in the language then installed.
    static const char *const names[] = {
        QT_TR_NOOP("0 Č/M"),
        QT_TR_NOOP("1 Z"),
        QT_TR_NOOP("2 HŽ"),
        QT_TR_NOOP("3 *H6"),
        QT_TR_NOOP("4 Z+SŽ"),
        QT_TR_NOOP("5 vše"),
        QT_TR_NOOP("6 HŽ+SŽ"),
        QT_TR_NOOP("7 *HŽ+SŽ"),
        QT_TR_NOOP("8 Č+*B"),
        QT_TR_NOOP("9 B"),
        QT_TR_NOOP("10 R+B"),
        QT_TR_NOOP("11 Z+B"),
        QT_TR_NOOP("12 Ž+B"),
        QT_TR_NOOP("13 nic"),
        QT_TR_NOOP("14 *HŽ+B"),
        QT_TR_NOOP("15 HŽ+SŽ+B"),
    };
    QStringList out;
    for (const char *n : names)
        out << tr(n);
    return out;
}
