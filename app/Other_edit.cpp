// Settings dialog for the modules outside the UNI family.
#include "Other_edit.h"

#include "AppDialogs.h"
#include "Unit1.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kSection = QStringLiteral("Other_edit");
}

TOther_modul::TOther_modul(TForm1 *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), owner_(owner)
{
    setObjectName(QStringLiteral("Other_modul"));
    setFixedSize(264, 142);

    Chbox_on = new QCheckBox(QStringLiteral("Zapnuto"), this);
    Chbox_on->setObjectName(QStringLiteral("Chbox_on"));
    Chbox_on->setGeometry(16, 12, 120, 20);

    Label1 = new QLabel(QStringLiteral("Popis:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 40, 60, 18);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(16, 60, 232, 22);

    Button1 = new QPushButton(QStringLiteral("Uložit"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(40, 100, 80, 28);
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("Zrušit"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(144, 100, 80, 28);
    Button2->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TOther_modul::setVisible(bool visible)
{
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TOther_modul::FormShow()
{
    const int top = TForm1::ReadAppIniInt(kSection, QStringLiteral("top"), 100);
    const int left = TForm1::ReadAppIniInt(kSection, QStringLiteral("left"), 100);
    move(left, top);

    addr_ = owner_->SelModuleAddr;
    row_ = owner_->SelItemIndex;
    setWindowTitle(QStringLiteral("modul adr:") + QString::number(addr_));

    Edit1->setText(owner_->ZKSusb1->GetModuleConfig(addr_).Description);
    Chbox_on->setChecked(owner_->ZKSusb1->GetModuleEnable(addr_));
}

void TOther_modul::Button1Click()
{
    REVUvev *zks = owner_->ZKSusb1;
    zks->ConfigSet.Cfg1 = 0;
    zks->ConfigSet.Cfg2 = 0;
    zks->ConfigSet.Cfg3 = 0;
    zks->ConfigSet.Cfg4 = 0;
    zks->ConfigSet.Description = Edit1->text();
    // A file that cannot be written: the user sees why and may try again.
    if (!AppGuard(this, [&] { zks->SetModuleConfig(addr_); }))
        return;
    zks->SetModuleEnable(addr_, Chbox_on->isChecked());
    owner_->UpdateModuleRow(row_, addr_);
    StorePosition();
    accept();
}

void TOther_modul::Button2Click()
{
    reject();
}

void TOther_modul::reject()
{
    StorePosition();
    QDialog::reject();
}

void TOther_modul::StorePosition()
{
    // The settings are stored already; a position that cannot be kept is told, not fatal.
    AppGuard(this, [this] {
        TForm1::WriteAppIniInt(kSection, QStringLiteral("left"), x());
        TForm1::WriteAppIniInt(kSection, QStringLiteral("top"), y());
    });
}
