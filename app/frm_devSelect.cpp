#include "frm_devSelect.h"

#include "ZKSusb.h"

#include <QComboBox>
#include <QPushButton>

TfrmDevSelect1::TfrmDevSelect1(QWidget *parent, REVUvev *component)
    : QDialog(parent), component_(component)
{
    setObjectName(QStringLiteral("frmDevSelect1"));
    setWindowTitle(QStringLiteral("Výběr zařízení"));
    setFixedSize(284, 109);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    cbDeviceList1 = new QComboBox(this);
    cbDeviceList1->setObjectName(QStringLiteral("cbDeviceList1"));
    cbDeviceList1->setEditable(false);
    cbDeviceList1->setGeometry(16, 16, 252, 24);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(16, 64, 70, 25);
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);

    btnCancel = new QPushButton(QStringLiteral("Zrušit"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(94, 64, 70, 25);
    btnCancel->setAutoDefault(false);

    btnRefresh = new QPushButton(QStringLiteral("Aktualizovat"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setGeometry(172, 64, 96, 25);
    btnRefresh->setAutoDefault(false);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmDevSelect1::btnRefreshClick);
}

void TfrmDevSelect1::FillDeviceList()
{
    const int32_t n = component_->GetDeviceCount();
    cbDeviceList1->clear();
    int selected = -1;
    for (int32_t i = 0; i < n; ++i) {
        const QString s = component_->GetDeviceSerial(i);
        cbDeviceList1->addItem(s);
        if (s == component_->UsbSerial)
            selected = cbDeviceList1->count() - 1;
    }
    cbDeviceList1->setCurrentIndex(selected);
}

void TfrmDevSelect1::btnRefreshClick()
{
    FillDeviceList();
}
