// TfrmDevSelect1: the modal dialog that picks an adapter by serial number.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class REVUvev;

class TfrmDevSelect1 : public QDialog {
    Q_OBJECT

public:
    TfrmDevSelect1(QWidget *parent, REVUvev *component);

    QComboBox *cbDeviceList1 = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnRefresh = nullptr;

    // Lists the attached adapters and selects the component's UsbSerial
    // (exact match, the last equal entry wins); nothing selected otherwise.
    void FillDeviceList();
    void btnRefreshClick();

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    REVUvev *component_;
};
