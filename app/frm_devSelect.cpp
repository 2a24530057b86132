#include "app/frm_devSelect.h"

#include "app/AppDialogs.h"
#include "driver/ZKSusb.h"
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"

#include <QComboBox>
#include <QEvent>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

TfrmDevSelect1::TfrmDevSelect1(QWidget *parent, REVUvev *component)
    : QDialog(parent), component_(component)
{
    setObjectName(QStringLiteral("frmDevSelect1"));
    setFixedSize(388, 150);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    cbDeviceList1 = new QComboBox(this);
    cbDeviceList1->setObjectName(QStringLiteral("cbDeviceList1"));
    cbDeviceList1->setEditable(false);
    cbDeviceList1->setGeometry(16, 16, 356, 24);

    lblDeviceInfo = new QLabel(this);
    lblDeviceInfo->setObjectName(QStringLiteral("lblDeviceInfo"));
    lblDeviceInfo->setGeometry(16, 44, 356, 52);
    lblDeviceInfo->setWordWrap(true);
    lblDeviceInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDeviceInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);

    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(16, 108, 70, 25);
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);

    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(94, 108, 70, 25);
    btnCancel->setAutoDefault(false);

    btnRefresh = new QPushButton(this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setGeometry(172, 108, 96, 25);
    btnRefresh->setAutoDefault(false);

    btnOther = new QPushButton(this);
    btnOther->setObjectName(QStringLiteral("btnOther"));
    btnOther->setGeometry(276, 108, 96, 25);
    btnOther->setAutoDefault(false);

    plugWatch = new QTimer(this);
    plugWatch->setObjectName(QStringLiteral("plugWatch"));
    plugWatch->setInterval(1000);
    connect(plugWatch, &QTimer::timeout, this, &TfrmDevSelect1::FollowPlugging);
    connect(cbDeviceList1, &QComboBox::currentIndexChanged, this, &TfrmDevSelect1::ShowDeviceInfo);
    connect(btnOther, &QPushButton::clicked, this, &TfrmDevSelect1::btnOtherClick);
    AskDevicePath = [](QWidget *parent, const QStringList &suggestions) {
        bool ok = false;
        const QString path = QInputDialog::getItem(parent, tr("Jiné zařízení"),
                                                   tr("Cesta k zařízení (např. /dev/ttyUSB0 nebo /dev/serial/by-id/…):"),
                                                   suggestions, 0, true, &ok);
        return ok ? path.trimmed() : QString();
    };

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
    btnOther->setText(tr("Jiné zařízení…"));
    ShowDeviceInfo();
}

void TfrmDevSelect1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void TfrmDevSelect1::showEvent(QShowEvent *event)
{
    plugWatch->start();
    QDialog::showEvent(event);
}

void TfrmDevSelect1::hideEvent(QHideEvent *event)
{
    plugWatch->stop();
    QDialog::hideEvent(event);
}

QStringList TfrmDevSelect1::AttachedDevices() const
{
    QStringList devices;
    const int32_t n = component_->GetDeviceCount();
    for (int32_t i = 0; i < n; ++i)
        devices << component_->GetDeviceSerial(i);
    return devices;
}

void TfrmDevSelect1::FillWith(const QStringList &devices, const QString &select)
{
    cbDeviceList1->clear();
    int selected = -1;
    for (const QString &s : devices) {
        cbDeviceList1->addItem(s);
        if (s == select)
            selected = cbDeviceList1->count() - 1;
    }
    // A chosen path stays on offer, whether or not the system lists it.
    if (selected < 0 && zks::isDevicePath(select)) {
        cbDeviceList1->addItem(select);
        selected = cbDeviceList1->count() - 1;
    }
    cbDeviceList1->setCurrentIndex(selected);
    ShowDeviceInfo();
}

void TfrmDevSelect1::FillDeviceList()
{
    FillWith(AttachedDevices(), component_->UsbSerial);
}

void TfrmDevSelect1::btnRefreshClick()
{
    FillDeviceList();
}

void TfrmDevSelect1::FollowPlugging()
{
    QStringList devices = AttachedDevices();
    QStringList shown;
    for (int i = 0; i < cbDeviceList1->count(); ++i)
        shown << cbDeviceList1->itemText(i);
    const QString current = cbDeviceList1->currentText();
    QStringList withPath = devices;
    if (zks::isDevicePath(current) && !withPath.contains(current))
        withPath << current;
    if (withPath == shown)
        return;
    FillWith(devices, cbDeviceList1->currentIndex() >= 0 ? current : component_->UsbSerial);
}

void TfrmDevSelect1::btnOtherClick()
{
    const QString path = AskDevicePath(this, zks::serialPortPaths());
    if (path.isEmpty())
        return;
    if (!zks::isDevicePath(path)) {
        AppMessage(this, QMessageBox::Warning,
                   tr("\"%1\" není cesta k zařízení: zadej ji celou, např. /dev/ttyUSB0.").arg(path), QMessageBox::Ok);
        return;
    }
    const int at = cbDeviceList1->findText(path);
    if (at >= 0) {
        cbDeviceList1->setCurrentIndex(at);
    } else {
        cbDeviceList1->addItem(path);
        cbDeviceList1->setCurrentIndex(cbDeviceList1->count() - 1);
    }
}

QString TfrmDevSelect1::SelectedDevice() const
{
    return cbDeviceList1->currentIndex() >= 0 ? cbDeviceList1->currentText() : QString();
}

void TfrmDevSelect1::ShowDeviceInfo()
{
    const QString device = SelectedDevice();
    if (device.isEmpty()) {
        lblDeviceInfo->clear();
        return;
    }
    zks::DeviceInfo info;
    if (!zks::describeDevice(device, info)) {
        lblDeviceInfo->setText(tr("Není připojeno."));
        return;
    }
    if (info.isVirtual) {
        lblDeviceInfo->setText(tr("Virtuální adaptér v programu (--simulate)."));
        return;
    }
    QStringList lines;
    lines << tr("Zařízení: %1").arg(info.path);
    QString usb = QStringList{info.manufacturer, info.product}.join(QLatin1Char(' ')).simplified();
    if (info.hasIds)
        usb += QStringLiteral(" (%1:%2)").arg(info.vid, 4, 16, QLatin1Char('0')).arg(info.pid, 4, 16, QLatin1Char('0'));
    lines << (usb.trimmed().isEmpty() ? tr("USB: neuvádí výrobce ani výrobek") : tr("USB: %1").arg(usb.trimmed()));
    lblDeviceInfo->setText(lines.join(QLatin1Char('\n')));
}
