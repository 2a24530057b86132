/*
 * Lets the user pick an adapter from the attached ones, or enter a device path or network address,
 * and gives the choice back as text through SelectedDevice. The combo box holds the working state:
 * the list is rebuilt by FillWith, extended by btnOtherClick, and read back by the rest. A change
 * of its current index leads to ShowDeviceInfo, which describes the entry below it. While the
 * dialog is visible, a timer compares the list with the attached devices and rebuilds it when they
 * differ. The constructor leaves the list empty, so FillDeviceList should run before showing, or
 * the entries wait for the first tick.
 */
#include "app/frm_devSelect.h"

#include "app/AppDialogs.h"
#include "driver/ZKSusb.h"
#include "driver/links/NetworkLink.h"
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

// A text that names a device itself, kept on offer whether or not it is listed.
bool namesDevice(const QString &text) { return zks::isDevicePath(text) || zks::isNetworkAddress(text); }

// ser2net's usual first port in its examples.
constexpr int DefaultNetPort = 3333;

// Asks for host, port and protocol and returns them as one address text. Cancel gives an empty
// string, which btnOtherClick takes as no choice. The host is not checked here; the caller parses
// the returned text.
QString askNetworkAdapter(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmNetAdapter"));
    dialog.setWindowTitle(TfrmDevSelect1::tr("Síťový adaptér"));
    dialog.setMinimumWidth(360);
    auto *form = new QFormLayout(&dialog);
    auto *about = new QLabel(TfrmDevSelect1::tr("Adaptér u jiného počítače, který ho sdílí programem ser2net."), &dialog);
    about->setWordWrap(true);
    form->addRow(about);
    auto *host = new QLineEdit(&dialog);
    host->setObjectName(QStringLiteral("edNetHost"));
    host->setPlaceholderText(QStringLiteral("raspberrypi.local"));
    form->addRow(TfrmDevSelect1::tr("Počítač:"), host);
    auto *port = new QSpinBox(&dialog);
    port->setObjectName(QStringLiteral("edNetPort"));
    // Port 0 cannot be entered, and the upper limit is the largest value that fits the quint16
    // cast below.
    port->setRange(1, 65535);
    port->setValue(DefaultNetPort);
    form->addRow(TfrmDevSelect1::tr("Port:"), port);
    auto *kind = new QComboBox(&dialog);
    kind->setObjectName(QStringLiteral("cbNetKind"));
    kind->addItem(TfrmDevSelect1::tr("RFC 2217 (nastaví i linku)"));
    kind->addItem(TfrmDevSelect1::tr("TCP, prostý proud bajtů"));
    form->addRow(TfrmDevSelect1::tr("Protokol:"), kind);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    zks::NetAddress a;
    // Depends on the order of the addItem calls above: the first entry must stay RFC 2217.
    a.kind = kind->currentIndex() == 0 ? zks::NetKind::Rfc2217 : zks::NetKind::Raw;
    a.host = host->text().trimmed();
    // An IPv6 host may be typed in brackets, but the address holds it without them: "[::1]" has
    // five characters, and mid(1, 3) leaves "::1".
    if (a.host.startsWith(QLatin1Char('[')) && a.host.endsWith(QLatin1Char(']')))
        a.host = a.host.mid(1, a.host.size() - 2);
    a.port = quint16(port->value());
    return zks::networkAddressText(a);
}

} // namespace

// Serves both as the entry offered in the path prompt and as the text btnOtherClick compares the
// answer with, so both uses must come from here to match in every language.
QString TfrmDevSelect1::NetworkEntry() { return tr("Síťový adaptér"); }

TfrmDevSelect1::TfrmDevSelect1(QWidget *parent, REVUvev *component)
    : QDialog(parent), component_(component)
{
    setObjectName(QStringLiteral("frmDevSelect1"));
    setFixedSize(388, 150);
    // Changing the flags of a visible window hides it, so this is done before the first showing.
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
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would press whichever
    // of them has the focus. Turning it off here and on the next two buttons keeps Enter on OK.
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
    // btnOtherClick calls both prompts through members, so they can be replaced. A replacement has
    // to keep the contract that an empty string means cancelled.
    AskDevicePath = [](QWidget *parent, const QStringList &suggestions) {
        bool ok = false;
        const QString path = QInputDialog::getItem(parent, tr("Jiné zařízení"),
                                                   tr("Cesta k zařízení (např. /dev/ttyUSB0 nebo /dev/serial/by-id/…):"),
                                                   suggestions, 0, true, &ok);
        return ok ? path.trimmed() : QString();
    };
    AskNetworkAdapter = askNetworkAdapter;

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmDevSelect1::btnRefreshClick);
    // Needs the combo box, the label and all the buttons, since it also calls ShowDeviceInfo.
    RetranslateUi();
}

void TfrmDevSelect1::RetranslateUi()
{
    setWindowTitle(tr("Výběr zařízení"));
    btnOk->setText(tr("OK"));
    btnCancel->setText(tr("Zrušit"));
    btnRefresh->setText(tr("Aktualizovat"));
    btnOther->setText(tr("Jiné zařízení…"));
    // The description is put together from translated pieces, so it has to be built again in the
    // new language.
    ShowDeviceInfo();
}

// Qt sends LanguageChange when a translator is installed or removed, so an open dialog switches
// its texts at once.
void TfrmDevSelect1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

// Polling is tied to visibility: hideEvent stops the timer, so a hidden dialog does not query the
// component every second.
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

// Rebuilds the list and selects the given entry. If it is not among the devices, a path or network
// address is added at the end, while any other text, such as the serial of an unplugged adapter,
// leaves nothing selected.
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
    if (selected < 0 && namesDevice(select)) {
        cbDeviceList1->addItem(select);
        selected = cbDeviceList1->count() - 1;
    }
    // A combo box selects the first item added to an empty list by itself. Setting -1 undoes that,
    // so a device nobody chose does not appear as the choice.
    cbDeviceList1->setCurrentIndex(selected);
    // setCurrentIndex emits nothing when the index stays the same, so the description is refreshed
    // directly.
    ShowDeviceInfo();
}

// Selects the device the component is set to, whereas FollowPlugging keeps the entry currently
// chosen.
void TfrmDevSelect1::FillDeviceList()
{
    FillWith(AttachedDevices(), component_->UsbSerial);
}

void TfrmDevSelect1::btnRefreshClick()
{
    FillDeviceList();
}

// Works out what the list should contain now and rebuilds it only on a difference, order included.
// An entered path that is no longer the current entry is dropped here unless the system lists it.
void TfrmDevSelect1::FollowPlugging()
{
    QStringList devices = AttachedDevices();
    QStringList shown;
    for (int i = 0; i < cbDeviceList1->count(); ++i)
        shown << cbDeviceList1->itemText(i);
    const QString current = cbDeviceList1->currentText();
    QStringList withPath = devices;
    // FillWith appends an unlisted path in the same way. With one attached device and such a path
    // chosen, both lists have two entries and match; without this line they would differ on each
    // tick and the list would be rebuilt every second.
    if (namesDevice(current) && !withPath.contains(current))
        withPath << current;
    if (withPath == shown)
        return;
    // With nothing selected, the component's own device is tried, so it becomes selected once it
    // is plugged in.
    FillWith(devices, cbDeviceList1->currentIndex() >= 0 ? current : component_->UsbSerial);
}

// Takes an entry from the prompt, or from the network dialog if that was picked, checks it, and
// selects it in the list. Each failed check returns before the list is touched.
void TfrmDevSelect1::btnOtherClick()
{
    QString path = AskDevicePath(this, QStringList{NetworkEntry()} + zks::serialPortPaths());
    if (path == NetworkEntry())
        path = AskNetworkAdapter(this);
    if (path.isEmpty())
        return;
    zks::NetAddress address;
    // The address is parsed only when the text looks like a network one, so it may be used only
    // under that same test, as below.
    if (zks::isNetworkAddress(path) && !zks::parseNetworkAddress(path, address)) {
        AppMessage(this, QMessageBox::Warning,
                   tr("\"%1\" není platná síťová adresa: zadej počítač a port, např. rfc2217://raspberrypi.local:3333 "
                      "nebo tcp://192.168.1.20:3333.")
                       .arg(path),
                   QMessageBox::Ok);
        return;
    }
    // Written out by the same function the network dialog uses, so an address typed by hand gets
    // the same spelling and findText can recognise one already listed.
    if (zks::isNetworkAddress(path))
        path = zks::networkAddressText(address);
    if (!namesDevice(path)) {
        AppMessage(this, QMessageBox::Warning,
                   tr("\"%1\" není cesta k zařízení: zadej ji celou, např. /dev/ttyUSB0.").arg(path), QMessageBox::Ok);
        return;
    }
    // An entry already on offer is selected rather than added twice. Either way the index change
    // updates the description through the signal.
    const int at = cbDeviceList1->findText(path);
    if (at >= 0) {
        cbDeviceList1->setCurrentIndex(at);
    } else {
        cbDeviceList1->addItem(path);
        cbDeviceList1->setCurrentIndex(cbDeviceList1->count() - 1);
    }
}

// An empty string means that nothing is selected; callers need no separate index check.
QString TfrmDevSelect1::SelectedDevice() const
{
    return cbDeviceList1->currentIndex() >= 0 ? cbDeviceList1->currentText() : QString();
}

// Goes from the special cases to the general one: no selection, not attached, virtual, network,
// and at last a local device with its USB details. Each case returns, so the USB lines are built
// only for the last.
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
    if (info.isNetwork) {
        // Passing both values in one arg call fills the markers in a single pass, so a percent
        // sign in the path is not taken for a marker.
        lblDeviceInfo->setText(tr("Síťový adaptér: %1\nProtokol: %2 (ser2net)").arg(info.path, info.product));
        return;
    }
    QStringList lines;
    lines << tr("Zařízení: %1").arg(info.path);
    // simplified removes the stray space left when one of the two names is missing: an empty
    // manufacturer and "Serial" join to " Serial" and end as "Serial".
    QString usb = QStringList{info.manufacturer, info.product}.join(QLatin1Char(' ')).simplified();
    // Both ids are padded to four hex digits, so 0x1a reads 001a. Without any names the text
    // starts with a space, which the trimming below removes.
    if (info.hasIds)
        usb += QStringLiteral(" (%1:%2)").arg(info.vid, 4, 16, QLatin1Char('0')).arg(info.pid, 4, 16, QLatin1Char('0'));
    // The text is empty only when the device gives neither names nor ids; ids alone are still
    // shown.
    lines << (usb.trimmed().isEmpty() ? tr("USB: neuvádí výrobce ani výrobek") : tr("USB: %1").arg(usb.trimmed()));
    lblDeviceInfo->setText(lines.join(QLatin1Char('\n')));
}
