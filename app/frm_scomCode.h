// TfrmScomCode1: picks the Scom signal code of one output. The item index is
// the code sent; the caller preselects and reads rgScomCode1.
#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;
class TRadioGroup;

class TfrmScomCode1 : public QDialog {
    Q_OBJECT

public:
    explicit TfrmScomCode1(QWidget *parent = nullptr);

    // Item texts, index = Scom code 0..15.
    static QStringList ScomCodeNames();

    TRadioGroup *rgScomCode1 = nullptr;
    QPushButton *btnOk1 = nullptr;
    QPushButton *btnCancel1 = nullptr;

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();
};
