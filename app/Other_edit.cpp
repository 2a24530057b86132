// Settings dialog for the modules outside the UNI family.
#include "app/Other_edit.h"

#include "app/Unit1.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

TOther_modul::TOther_modul(TForm1 *owner) : TModuleDialog(owner, QStringLiteral("Other_edit"), QSize(264, 142))
{
    setObjectName(QStringLiteral("Other_modul"));
    // The controls must exist before the connects use the two buttons and before RetranslateUi
    // sets the texts.
    BuildCommon(12, 40, 60, 100);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    RetranslateUi();
}

void TOther_modul::FormShow()
{
    // Sets addr_ from the owner's selection, so it has to come before the two reads that use
    // addr_.
    ShowHead();
    ShowDescription(owner_->ZKSusb1->GetModuleConfig(addr_).Description);
    Chbox_on->setChecked(owner_->ZKSusb1->GetModuleEnable(addr_));
}

void TOther_modul::Button1Click()
{
    // SetModuleConfig is given only the address, so the values must be in ConfigSet before
    // SaveAndClose runs.
    TModulConfigSet &cfg = owner_->ZKSusb1->ConfigSet;
    cfg.Cfg1 = 0;
    cfg.Cfg2 = 0;
    cfg.Cfg3 = 0;
    cfg.Cfg4 = 0;
    cfg.Description = Edit1->text();
    SaveAndClose();
}
