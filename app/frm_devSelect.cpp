#include "frm_devSelect.h"

#include "ZKSusb.h"

#include <QComboBox>
#include <QEvent>
#include <QPushButton>

TfrmDevSelect1::TfrmDevSelect1(QWidget *parent, REVUvev *component)
    : QDialog(parent), component_(component)
{
    setObjectName(QStringLiteral("frmDevSelect1"));
    setFixedSize(284, 109);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    cbDeviceList1 = new QComboBox(this);
    cbDeviceList1->setObjectName(QStringLiteral("cbDeviceList1"));
    cbDeviceList1->setEditable(false);
    cbDeviceList1->setGeometry(16, 16, 252, 24);

    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(16, 64, 70, 25);
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);

    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(94, 64, 70, 25);
    btnCancel->setAutoDefault(false);

    btnRefresh = new QPushButton(this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setGeometry(172, 64, 96, 25);
    btnRefresh->setAutoDefault(false);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmDevSelect1::btnRefreshClick);
    RetranslateUi();
}

void TfrmDevSelect1::RetranslateUi()
{
    setWindowTitle(tr("Výběr zařízení"));
    btnOk->setText(tr("OK"));
    btnCancel->setText(tr("Zrušit"));
    btnRefresh->setText(tr("Aktualizovat"));
}

void TfrmDevSelect1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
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
