#include "app/ModuleDialog.h"

#include "app/AppDialogs.h"
#include "app/AppIni.h"
#include "app/Unit1.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TModuleDialog::TModuleDialog(TForm1 *owner, const QString &section, const QSize &size)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), owner_(owner), section_(section)
{
    setFixedSize(size);
}

void TModuleDialog::BuildCommon(int switchTop, int labelTop, int editTop, int buttonTop)
{
    Chbox_on = new QCheckBox(this);
    Chbox_on->setObjectName(QStringLiteral("Chbox_on"));
    Chbox_on->setGeometry(16, switchTop, 120, 20);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, labelTop, 232, 18); // as wide as the edit: "Popis:" is longer in English
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(16, editTop, 232, 22);

    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(40, buttonTop, 80, 28);
    // Enter anywhere in the dialog means "Uložit".
    Button1->setAutoDefault(false);
    Button1->setDefault(true);
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(144, buttonTop, 80, 28);
    Button2->setAutoDefault(false);
}

void TModuleDialog::setVisible(bool visible)
{
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TModuleDialog::ShowHead()
{
    move(AppIni::ReadPosition(section_, size()));

    addr_ = owner_->SelModuleAddr;
    row_ = owner_->SelItemIndex;
    RetranslateUi();
}

void TModuleDialog::RetranslateUi()
{
    setWindowTitle(tr("modul adr:%1").arg(QString::number(addr_)));
    Chbox_on->setText(tr("Zapnuto"));
    Label1->setText(tr("Popis:"));
    Button1->setText(tr("Uložit"));
    Button2->setText(tr("Zrušit"));
}

void TModuleDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && Chbox_on)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void TModuleDialog::ShowDescription(const QString &text)
{
    Edit1->setText(text);
    // A long description shows its beginning, not its end.
    Edit1->setCursorPosition(0);
}

void TModuleDialog::SaveAndClose()
{
    REVUvev *zks = owner_->ZKSusb1;
    // A file that cannot be written: the user sees why and may try again.
    if (!AppGuard(this, [&] { zks->SetModuleConfig(addr_); }))
        return;
    zks->SetModuleEnable(addr_, Chbox_on->isChecked());
    owner_->UpdateModuleRow(row_, addr_);
    StorePosition();
    accept();
}

void TModuleDialog::reject()
{
    StorePosition();
    QDialog::reject();
}

void TModuleDialog::StorePosition()
{
    // The settings are stored already; a position that cannot be kept is told, not fatal.
    AppGuard(this, [this] { AppIni::WritePosition(section_, pos()); });
}
