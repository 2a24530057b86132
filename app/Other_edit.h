// TOther_modul: settings of a potentiometer or regulator module, which have
// only the on/off switch and the description.
#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TForm1;

class TOther_modul : public QDialog {
    Q_OBJECT

public:
    // Works on the module owner->SelModuleAddr, row owner->SelItemIndex.
    explicit TOther_modul(TForm1 *owner);

    QCheckBox *Chbox_on = nullptr;
    QLabel *Label1 = nullptr; // "Popis:"
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button1 = nullptr; // "Uložit"
    QPushButton *Button2 = nullptr; // "Zrušit"

    // Place, caption and the module's values; runs before each showing.
    void FormShow();
    void Button1Click();
    void Button2Click();

    uint8_t ModuleAddr() const { return addr_; }

    void setVisible(bool visible) override;
    // Escape and close requests count as "Zrušit".
    void reject() override;

private:
    void StorePosition();

    TForm1 *owner_;
    uint8_t addr_ = 0;
    int row_ = -1;
};
