// TfrmDevSelect1: the modal dialog that picks an adapter by serial number or
// by device path, and says what the selected device is.
#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class REVUvev;

class TfrmDevSelect1 : public QDialog {
    Q_OBJECT

public:
    TfrmDevSelect1(QWidget *parent, REVUvev *component);

    QComboBox *cbDeviceList1 = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnOther = nullptr;      // "Jiné zařízení…": a device path
    QLabel *lblDeviceInfo = nullptr;      // path, USB texts and ids of the selection
    QTimer *plugWatch = nullptr;          // follows ports coming and going while shown

    // Asks for a device path (suggestions: "Síťový adaptér", then the
    // system's ports); empty: cancelled. Tests replace it.
    std::function<QString(QWidget *parent, const QStringList &suggestions)> AskDevicePath;
    // Asks for the host, port and protocol of a network adapter and gives its
    // address (tcp://HOST:PORT, rfc2217://HOST:PORT); empty: cancelled. Tests replace it.
    std::function<QString(QWidget *parent)> AskNetworkAdapter;
    // The entry of the path chooser that asks for a network adapter instead.
    static QString NetworkEntry();

    // The device of the selected entry; empty when none is selected.
    QString SelectedDevice() const;

    // Lists the attached adapters and selects the component's UsbSerial
    // (exact match, the last equal entry wins); nothing selected otherwise.
    void FillDeviceList();
    void btnRefreshClick();
    void btnOtherClick();
    // Refills the list when the attached devices changed, keeping the selection.
    void FollowPlugging();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void RetranslateUi();
    void ShowDeviceInfo();
    QStringList AttachedDevices() const;
    void FillWith(const QStringList &devices, const QString &select);

    REVUvev *component_;
};
