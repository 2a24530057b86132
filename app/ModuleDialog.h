// TModuleDialog: what the two module settings dialogs share: the module and
// list row they work on, the on/off switch, the description, "Uložit" and
// "Zrušit", and the dialog's position kept in app.ini.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TForm1;

class TModuleDialog : public QDialog {
    Q_OBJECT

public:
    QCheckBox *Chbox_on = nullptr;
    QLabel *Label1 = nullptr; // "Popis:"
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button1 = nullptr; // "Uložit"
    QPushButton *Button2 = nullptr; // "Zrušit"

    uint8_t ModuleAddr() const { return addr_; }

    void setVisible(bool visible) override;
    // Escape and close requests count as "Zrušit".
    void reject() override;

    // Sets every text in the current language; runs at building and on
    // every language change.
    virtual void RetranslateUi();

protected:
    // section: the dialog's section in app.ini. Works on the module
    // owner->SelModuleAddr, row owner->SelItemIndex, as they are at showing.
    TModuleDialog(TForm1 *owner, const QString &section, const QSize &size);

    // Creates the switch, the description and the two buttons at these
    // heights; called where they belong in the dialog's focus order.
    void BuildCommon(int switchTop, int labelTop, int editTop, int buttonTop);
    // Runs before each showing.
    virtual void FormShow() = 0;
    // The common head of FormShow: position, module, row and caption.
    void ShowHead();
    void ShowDescription(const QString &text);
    // ConfigSet is filled: store it, then the switch; the row shows what is
    // stored and the dialog closes. A file that cannot be written is told and
    // the dialog stays open.
    void SaveAndClose();
    void StorePosition();
    void changeEvent(QEvent *event) override;

    TForm1 *owner_;
    uint8_t addr_ = 0;
    int row_ = -1;

private:
    QString section_;
};
