// TOther_modul: settings of a potentiometer or regulator module, which have
// only the on/off switch and the description.
#pragma once

#include "app/ModuleDialog.h"

class TOther_modul : public TModuleDialog {
    Q_OBJECT

public:
    // Works on the module owner->SelModuleAddr, row owner->SelItemIndex.
    explicit TOther_modul(TForm1 *owner);

    // Place, caption and the module's values; runs before each showing.
    void FormShow() override;
    void Button1Click();
    void Button2Click() { reject(); }
};
