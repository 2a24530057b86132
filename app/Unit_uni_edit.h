// TForm4_modul: settings of a UNI-family module (UNI, UNI out, TTL, TTL out),
// edited bit by bit. The dialog stages the bytes while it is open.
#pragma once

#include "app/ModuleDialog.h"

class QGroupBox;
class QSpinBox;

class TForm4_modul : public TModuleDialog {
    Q_OBJECT

public:
    // Works on the module owner->SelModuleAddr, row owner->SelItemIndex.
    explicit TForm4_modul(TForm1 *owner);

    QGroupBox *GroupBox4 = nullptr; // "Zachycení vstupů"
    QSpinBox *SpinEdit1 = nullptr;
    QLabel *Label2 = nullptr;
    QGroupBox *groupIR = nullptr; // "Vstupy IR"
    QCheckBox *Chbox_ir1 = nullptr, *Chbox_ir2 = nullptr, *Chbox_ir3 = nullptr, *Chbox_ir4 = nullptr;
    QGroupBox *GroupBox1 = nullptr; // "Scom výstup"
    QCheckBox *Chbox_scom1 = nullptr, *Chbox_scom2 = nullptr, *Chbox_scom3 = nullptr, *Chbox_scom4 = nullptr;
    QGroupBox *GroupBox2 = nullptr; // "Zachovat výstup"
    QCheckBox *Chbox_out1 = nullptr, *Chbox_out2 = nullptr, *Chbox_out3 = nullptr, *Chbox_out4 = nullptr;

    // Place, caption, groups and the module's bytes; runs before each showing.
    void FormShow() override;
    void RetranslateUi() override;
    void SpinEdit1Change();
    void Chbox_ir1Click() { SetBit(irNibble_, 0, Chbox_ir1); }
    void Chbox_ir2Click() { SetBit(irNibble_, 1, Chbox_ir2); }
    void Chbox_ir3Click() { SetBit(irNibble_, 2, Chbox_ir3); }
    void Chbox_ir4Click() { SetBit(irNibble_, 3, Chbox_ir4); }
    void Chbox_scom1Click() { SetBit(scomNibble_, 0, Chbox_scom1); }
    void Chbox_scom2Click() { SetBit(scomNibble_, 1, Chbox_scom2); }
    void Chbox_scom3Click() { SetBit(scomNibble_, 2, Chbox_scom3); }
    void Chbox_scom4Click() { SetBit(scomNibble_, 3, Chbox_scom4); }
    void Chbox_out1Click() { SetBit(keepNibble_, 0, Chbox_out1); }
    void Chbox_out2Click() { SetBit(keepNibble_, 1, Chbox_out2); }
    void Chbox_out3Click() { SetBit(keepNibble_, 2, Chbox_out3); }
    void Chbox_out4Click() { SetBit(keepNibble_, 3, Chbox_out4); }
    void Button1Click();
    void Button2Click() { reject(); }

    // What "Uložit" would store now.
    uint8_t StagedCfg1() const { return uint8_t(keepNibble_ << 4 | scomNibble_); }
    uint8_t StoredCfg2() const { return cfg2_; }
    uint8_t StagedCfg3() const { return uint8_t(capture_ << 4 | irNibble_); }

private:
    void SetBit(uint8_t &nibble, int bit, const QCheckBox *box);

    uint8_t cfg2_ = 0;
    uint8_t capture_ = 0;
    uint8_t irNibble_ = 0;
    uint8_t scomNibble_ = 0;
    uint8_t keepNibble_ = 0;
};
