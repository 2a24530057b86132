// Settings dialog for UNI-family modules.
#include "app/Unit_uni_edit.h"

#include "app/Unit1.h"
#include "driver/zksmodulekinds.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace proto = zks::proto;

namespace {

// The time grows in steps of 300 ms and starts at 300, not at zero: n = 0 gives "300ms", 5 gives
// "1800ms" and 15, the top of the spin box, gives "4800ms".
QString captureText(int n) { return QString::number(n * 300 + 300) + QStringLiteral("ms"); }

} // namespace

// Builds the controls and wires them up, but loads no module data; FormShow does that. The
// handlers are already connected by then, so loading values runs them too.
TForm4_modul::TForm4_modul(TForm1 *owner) : TModuleDialog(owner, QStringLiteral("Uni_edit"), QSize(264, 408))
{
    setObjectName(QStringLiteral("Form4_modul"));

    auto group = [this](const char *name, int top) {
        auto *g = new QGroupBox(this);
        g->setObjectName(QString::fromLatin1(name));
        g->setGeometry(8, top, 248, 56);
        return g;
    };
    // Four boxes in a row; each one's toggle keeps its bit of the staged byte.
    auto boxes = [this](QGroupBox *g, const char *prefix, const QStringList &texts, QCheckBox **out[4],
                        void (TForm4_modul::*const handlers[4])()) {
        for (int i = 0; i < 4; ++i) {
            auto *b = new QCheckBox(texts[i], g);
            b->setObjectName(QString::fromLatin1(prefix) + QString::number(i + 1));
            // "12-15" needs a little more than the others' 56 pixels.
            b->setGeometry(10 + i * 58, 24, qMax(56, b->sizeHint().width()), 20);
            // Copied out of the array for the lambda to hold by value. The arrays passed in are
            // locals of the constructor's inner blocks and are gone long before a box is toggled.
            const auto handler = handlers[i];
            connect(b, &QCheckBox::toggled, this, [this, handler] { (this->*handler)(); });
            *out[i] = b;
        }
    };

    GroupBox4 = group("GroupBox4", 8);
    SpinEdit1 = new QSpinBox(GroupBox4);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    // capture_ fills four bits of Cfg3, so 15 is the largest value that can be stored.
    SpinEdit1->setRange(0, 15);
    SpinEdit1->setGeometry(10, 22, 60, 24);
    Label2 = new QLabel(GroupBox4);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(84, 24, 120, 20);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { SpinEdit1Change(); });

    const QStringList quads = {QStringLiteral("0-3"), QStringLiteral("4-7"), QStringLiteral("8-11"),
                               QStringLiteral("12-15")};
    groupIR = group("groupIR", 72);
    {
        // Addresses of the member pointers, because the boxes do not exist yet; the lambda writes
        // each new box back through them. The order must match the handlers, since entry i gets
        // caption i and the handler for bit i.
        QCheckBox **out[4] = {&Chbox_ir1, &Chbox_ir2, &Chbox_ir3, &Chbox_ir4};
        void (TForm4_modul::*const h[4])() = {&TForm4_modul::Chbox_ir1Click, &TForm4_modul::Chbox_ir2Click,
                                              &TForm4_modul::Chbox_ir3Click, &TForm4_modul::Chbox_ir4Click};
        boxes(groupIR, "Chbox_ir", quads, out, h);
    }
    GroupBox1 = group("GroupBox1", 136);
    {
        QCheckBox **out[4] = {&Chbox_scom1, &Chbox_scom2, &Chbox_scom3, &Chbox_scom4};
        void (TForm4_modul::*const h[4])() = {&TForm4_modul::Chbox_scom1Click, &TForm4_modul::Chbox_scom2Click,
                                              &TForm4_modul::Chbox_scom3Click, &TForm4_modul::Chbox_scom4Click};
        boxes(GroupBox1, "Chbox_scom",
              {QStringLiteral("0,1"), QStringLiteral("2,3"), QStringLiteral("4,5"), QStringLiteral("6,7")}, out, h);
    }
    GroupBox2 = group("GroupBox2", 200);
    {
        QCheckBox **out[4] = {&Chbox_out1, &Chbox_out2, &Chbox_out3, &Chbox_out4};
        void (TForm4_modul::*const h[4])() = {&TForm4_modul::Chbox_out1Click, &TForm4_modul::Chbox_out2Click,
                                              &TForm4_modul::Chbox_out3Click, &TForm4_modul::Chbox_out4Click};
        boxes(GroupBox2, "Chbox_out", quads, out, h);
    }

    BuildCommon(268, 298, 318, 366);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // Comes last because it sets the titles of all four groups, which must exist by now.
    RetranslateUi();
}

void TForm4_modul::RetranslateUi()
{
    TModuleDialog::RetranslateUi();
    GroupBox4->setTitle(tr("Zachycení vstupů"));
    groupIR->setTitle(tr("Vstupy IR"));
    GroupBox1->setTitle(tr("Scom výstup"));
    GroupBox2->setTitle(tr("Zachovat výstup"));
}

// Reads the module's settings into the staged nibbles, then puts them into the controls. The
// members are assigned first, so a control that already shows the right value, and so emits no
// signal, still has the right bit staged.
void TForm4_modul::FormShow()
{
    ShowHead();

    REVUvev *zks = owner_->ZKSusb1;
    const uint8_t type = zks->GetModuleInfo(addr_).TypeCode;
    // Hidden groups keep their bits: they are staged like the others.
    const proto::ModuleKind *kind = proto::moduleKind(type);
    GroupBox4->setVisible(proto::hasInputs(type));
    // A type without a known kind gives a null pointer and is treated as having no IR inputs.
    groupIR->setVisible(kind && kind->irInputs);

    const TModulConfigGet cfg = zks->GetModuleConfig(addr_);
    // No control edits this byte; it is kept as read so that saving writes the same value back.
    cfg2_ = cfg.Cfg2;
    // Two settings share each byte. With Cfg3 = 0x5A the capture value is 5, shown as 1800ms, and
    // the IR nibble is 0xA, which ticks "4-7" and "12-15".
    capture_ = cfg.Cfg3 >> 4;
    irNibble_ = cfg.Cfg3 & 0x0F;
    keepNibble_ = cfg.Cfg1 >> 4;
    scomNibble_ = cfg.Cfg1 & 0x0F;
    ShowDescription(cfg.Description);

    // Copies first: each toggle below rewrites its bit from its box.
    const uint8_t capture = capture_, ir = irNibble_, keep = keepNibble_, scom = scomNibble_;
    SpinEdit1->setValue(capture);
    // Set directly because setValue emits nothing when the value stays the same, as with a stored
    // 0 on the first showing; the label would then stay blank.
    Label2->setText(captureText(capture));
    QCheckBox *const irBoxes[4] = {Chbox_ir1, Chbox_ir2, Chbox_ir3, Chbox_ir4};
    QCheckBox *const scomBoxes[4] = {Chbox_scom1, Chbox_scom2, Chbox_scom3, Chbox_scom4};
    QCheckBox *const keepBoxes[4] = {Chbox_out1, Chbox_out2, Chbox_out3, Chbox_out4};
    for (int i = 0; i < 4; ++i) {
        // The shift binds tighter than the mask: 0xA >> 1 is 5, and 5 & 1 ticks the second box.
        irBoxes[i]->setChecked(ir >> i & 1);
        scomBoxes[i]->setChecked(scom >> i & 1);
        keepBoxes[i]->setChecked(keep >> i & 1);
    }
    Chbox_on->setChecked(zks->GetModuleEnable(addr_));
}

void TForm4_modul::SpinEdit1Change()
{
    capture_ = uint8_t(SpinEdit1->value() & 0x0F);
    Label2->setText(captureText(capture_));
}

// Changes one bit and leaves the other three as they are: with 0101, ticking bit 1 gives 0111, and
// clearing bit 0 then gives 0110. The inversion works on a wider integer, so the cast cuts it back
// to a byte.
void TForm4_modul::SetBit(uint8_t &nibble, int bit, const QCheckBox *box)
{
    if (box->isChecked())
        nibble |= uint8_t(1u << bit);
    else
        nibble &= uint8_t(~(1u << bit));
}

// Puts the staged bytes together in the component's ConfigSet. A keep nibble of 3 and a scom
// nibble of 1 make Cfg1 0x31. SaveAndClose takes no arguments, so the fields are filled before it
// is called.
void TForm4_modul::Button1Click()
{
    TModulConfigSet &cfg = owner_->ZKSusb1->ConfigSet;
    cfg.Cfg1 = StagedCfg1();
    cfg.Cfg2 = cfg2_;
    cfg.Cfg3 = StagedCfg3();
    cfg.Cfg4 = 0;
    cfg.Description = Edit1->text();
    SaveAndClose();
}
