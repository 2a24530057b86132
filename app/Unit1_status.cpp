// Page "Stav": the live view of one module, its outputs, flashing modes and
// Scom codes, and the potentiometer and regulator panels.
#include "app/Unit1.h"

#include "app/AppDialogs.h"
#include "app/AppPalette.h"
#include "app/AppText.h"
#include "app/TRadioGroup.h"
#include "app/TShape.h"
#include "app/frm_scomCode.h"
#include "driver/zksmodulekinds.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTime>
#include <QToolButton>

namespace proto = zks::proto;

namespace {

// Row top of port n: two groups of eight with a 10-pixel gap.
int rowTop(int n)
{
    // Row 7 starts at 7 * 18 + 30 = 156 and row 8 at 8 * 18 + 40 = 184: one row step of 18 plus
    // the gap of 10.
    return n <= 7 ? n * 18 + 30 : n * 18 + 40;
}

// Reads back the row or channel number that BuildStatusPage stores in the "tag" property. A null
// sender or a missing property gives 0, which is also the valid number of the first row, so each
// widget with a handler needs its tag.
int tagOf(const QObject *sender)
{
    return sender ? sender->property("tag").toInt() : 0;
}

// The red direction arrows of a potentiometer, drawn rather than taken from a symbol font.
QPixmap arrowPixmap(bool left)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(zkscolor::Red);
    // Both triangles use the same box from 2 to 14, with the tip at x = 2 for left and x = 14 for
    // right, so the arrows are mirror images of each other.
    const QPolygonF tri = left ? QPolygonF({QPointF(2, 8), QPointF(14, 2), QPointF(14, 14)})
                               : QPolygonF({QPointF(14, 8), QPointF(2, 2), QPointF(2, 14)});
    p.drawPolygon(tri);
    return pm;
}

// A row label whose digits stand level with the 10-pixel lamp at lampTop:
// a label box centred on the lamp puts them higher by the font's descent.
QLabel *rowLabel(QWidget *parent, const QFont &font, int left, int lampTop, const char *source, int n)
{
    auto *l = new QLabel(parent);
    l->setFont(font);
    AppText::set(l, "TForm1", source, {QString::number(n)});
    l->adjustSize();
    const QFontMetrics fm(font);
    const int digits = fm.tightBoundingRect(QStringLiteral("0123456789")).height();
    const int textTop = (l->height() - fm.height()) / 2; // where a top-aligned line would start
    // The lamp's centre plus half the digit height gives the line the digits stand on. For a lamp
    // at 30 and digits 8 pixels high this is 30 + 5 + 4 = 39, so the digits reach from about 31 to
    // 39 around the centre at 35.
    const int baseline = lampTop + 5 + (digits + 1) / 2;
    // Turns the baseline into the top of the widget by taking off the font's ascent and the space
    // the label leaves above its line.
    l->move(left, baseline - fm.ascent() - textTop);
    return l;
}

QLabel *autoLabel(const QString &text, QWidget *parent, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->move(left, top);
    l->adjustSize();
    return l;
}

QLabel *fixedLabel(QWidget *parent, QRect geometry, Qt::Alignment align)
{
    auto *l = new QLabel(parent);
    l->setGeometry(geometry);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

// The summary stands right of the module caption, which can be wider than its place.
void placeOutData(QLabel *caption, QLabel *summary)
{
    // The caption must already have its new size when this is called. With its right edge at 300
    // the summary keeps its place at 392; with the edge at 450 it moves to 466. The height on the
    // page is untouched.
    summary->move(qMax(392, caption->geometry().right() + 16), summary->y());
}

// A lamp's colour and what it means for assistive tools.
void showLamp(TShape *lamp, const QColor &colour, bool on)
{
    // Colour and state are passed separately because the colour does not follow from the state:
    // red means "on" for an input but "failed" for the failure square, and a freshly clicked
    // output is yellow or purple. Setting both together keeps the spoken description true to the
    // picture.
    lamp->setBrushColor(colour);
    lamp->setOn(on);
}

void setLabelText(QLabel *label, const QString &text)
{
    // Runs on every refresh through ZKSusb1Change, so an unchanged text returns here and causes no
    // new layout or painting.
    if (label->text() == text)
        return;
    label->setText(text);
    label->adjustSize();
}

// A regulator's track bar: minimum at the top, speed = 15 - position. Drawn
// mirrored, so that the groove fills from the bottom up to the handle and the
// fill shows the speed; the handle stays where the position puts it.
class TRegTrackBar : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        if (tickPosition() != NoTicks)
            opt.subControls |= QStyle::SC_SliderTickmarks;
        // Two reversals cancel out for the handle and leave just the groove's fill turned round.
        // At position 12, which is speed 3, the option says 0 + 15 - 12 = 3 with the direction
        // flipped, and the handle is drawn in the same spot. Changing one without the other would
        // draw the handle away from where the mouse finds it. The slider's own values stay as they
        // are, since a local option is altered.
        opt.upsideDown = !opt.upsideDown;
        opt.sliderPosition = minimum() + maximum() - opt.sliderPosition;
        opt.sliderValue = minimum() + maximum() - opt.sliderValue;
        style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// building

void TForm1::BuildStatusPage()
{
    ComboBox1 = new QComboBox(TabSheet2);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ComboBox1->setGeometry(24, 8, 145, 21);
    // The activated signal comes from a choice by the user, so filling the box or changing its
    // index from code does not select a module.
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Click(); });

    shpFailure1 = new TShape(TabSheet2);
    shpFailure1->setObjectName(QStringLiteral("shpFailure1"));
    shpFailure1->setGeometry(176, 11, 13, 14);
    shpFailure1->setBrushColor(Qt::white);
    // Evaluated when the description is needed, so it follows the language and the selected
    // module. Module 0 stands for "nothing chosen" throughout this page.
    shpFailure1->Describe = [this](const TShape &s) {
        return SelectedModule == 0 ? tr("Výpadek modulu: žádný modul")
                                   : tr("Výpadek modulu: %1").arg(s.isOn() ? tr("ano") : tr("ne"));
    };

    Label1 = autoLabel(QString(), TabSheet2, 232, 12);
    Label1->setObjectName(QStringLiteral("Label1"));
    AppText::set(Label1, "TForm1", QT_TR_NOOP("Modul:"));
    Label1->adjustSize();
    lblOutData1 = autoLabel(QStringLiteral("lblOutData1"), TabSheet2, 392, 12);
    lblOutData1->setObjectName(QStringLiteral("lblOutData1"));

    // All four boxes start hidden and ComboBox1Click shows those that fit the module. The input
    // and output boxes lie side by side, while the potentiometer and regulator boxes cover the
    // same area, so they must not be visible together with them.
    auto makeBox = [this](const char *name, QRect geometry) {
        auto *box = new QGroupBox(TabSheet2);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(geometry);
        box->hide();
        return box;
    };
    GroupBoxIn = makeBox("GroupBoxIn", {8, 40, 177, 361});
    GroupBoxOut = makeBox("GroupBoxOut", {192, 40, 449, 361});
    GroupBoxPot = makeBox("GroupBoxPot", {8, 40, 425, 361});
    GroupBoxReg = makeBox("GroupBoxReg", {8, 40, 641, 361});

    // The rows need a font that fits 16-pixel buttons and 40-pixel columns.
    QFont small = font();
    // Each step down stops at 6 points. From a window font of 9 points the row labels get 7.5 and
    // the buttons 7; the buttons are derived from the reduced size, not from the window's.
    small.setPointSizeF(qMax(6.0, small.pointSizeF() - 1.5));
    // "FL OFF" keeps the style's margins inside its 40 pixels.
    QFont buttonFont = small;
    buttonFont.setPointSizeF(qMax(6.0, small.pointSizeF() - 0.5));

    // Gives a widget its numbered object name and the tag that tagOf reads. The click handlers
    // combine this tag with SelectedModule, so without it every row would act on port 0 of the
    // module.
    auto named = [](QObject *o, const char *base, int n) {
        o->setObjectName(QString::fromLatin1(base) + QString::number(n));
        o->setProperty("tag", n);
    };
    auto rowButton = [&](int left, int n, const char *base, void (TForm1::*handler)(QObject *)) {
        auto *b = new QPushButton(GroupBoxOut);
        named(b, base, n);
        // Three pixels above the row's top: a button 16 high then has its middle at t + 5, the
        // same as the lamp, which is 10 high.
        b->setGeometry(left, rowTop(n) - 3, 40, 16);
        b->setFont(buttonFont);
        b->setAutoDefault(false);
        // The button and the handler are captured by value, because the connection outlives both
        // this helper and the loop that calls it. The button itself is passed on, and the handler
        // finds its port from the tag.
        connect(b, &QPushButton::clicked, this, [this, b, handler] { (this->*handler)(b); });
        return b;
    };

    for (int n = 0; n < 16; ++n) {
        const int t = rowTop(n);
        shpInput[n] = new TShape(GroupBoxIn);
        named(shpInput[n], "shpInput", n);
        shpInput[n]->setGeometry(20, t, 16, 10);
        // The row number is captured by value, since the description is asked for long after the
        // loop has ended.
        shpInput[n]->Describe = [this, n](const TShape &s) { return DescribeLamp(tr("Vstup %1").arg(n), s); };

        lblInput[n] = rowLabel(GroupBoxIn, small, 40, t, QT_TR_NOOP("in %1"), n);
        named(lblInput[n], "lblInput", n);

        shpOutput[n] = new TShape(GroupBoxOut);
        named(shpOutput[n], "shpOutput", n);
        shpOutput[n]->setGeometry(20, t, 16, 10);
        // Input lamps get no such handler, so they just display; an output lamp passes the click
        // on to be toggled.
        shpOutput[n]->OnMouseDown = [this](TShape *s, Qt::MouseButton button, QPoint) {
            shpOutputMouseDown(s, button);
        };
        // Reached by Tab, toggled by Space.
        shpOutput[n]->setFocusPolicy(Qt::StrongFocus);
        shpOutput[n]->Describe = [this, n](const TShape &s) { return DescribeLamp(tr("Výstup %1").arg(n), s); };

        lblOutput[n] = rowLabel(GroupBoxOut, small, 40, t, QT_TR_NOOP("out %1"), n);
        named(lblOutput[n], "lblOutput", n);

        btnFlickOff[n] = rowButton(80, n, "btnFlickOff", &TForm1::btnFlickOffClick);
        btnFlick33[n] = rowButton(125, n, "btnFlick33", &TForm1::btnFlick33Click);
        btnFlick55[n] = rowButton(170, n, "btnFlick55", &TForm1::btnFlick55Click);

        // Scom controls exist for ports 0 to 7. The loops over btnScom and lblScomCode elsewhere
        // stop at eight for this reason, whereas those over the flashing buttons run to sixteen.
        if (n <= 7) {
            btnScom[n] = rowButton(220, n, "btnScom", &TForm1::btnScom1Click);
            lblScomCode[n] = fixedLabel(GroupBoxOut, {270, t - 2, 60, 14}, Qt::AlignLeft);
            named(lblScomCode[n], "lblScomCode", n);
            lblScomCode[n]->setFont(small);
            AppText::set(lblScomCode[n], "TForm1", QT_TR_NOOP("Code:"));
        }
    }

    // Potentiometers: four channels, 80 pixels apart.
    const QPixmap leftArrow = arrowPixmap(true);
    const QPixmap rightArrow = arrowPixmap(false);
    for (int c = 0; c < 4; ++c) {
        const int x = c * 80;
        lblPotName[c] = fixedLabel(GroupBoxPot, {x + 60, 35, 65, 17}, Qt::AlignHCenter);
        named(lblPotName[c], "lblPotName", c);
        AppText::set(lblPotName[c], "TForm1", QT_TR_NOOP("pot %1"), {QString::number(c)});

        gaugePot[c] = new QProgressBar(GroupBoxPot);
        named(gaugePot[c], "gaugePot", c);
        gaugePot[c]->setOrientation(Qt::Vertical);
        gaugePot[c]->setRange(0, 15);
        gaugePot[c]->setValue(0);
        gaugePot[c]->setTextVisible(false);
        gaugePot[c]->setGeometry(x + 80, 60, 25, 120);
        // The groove follows the palette; the blue of the position stays.
        gaugePot[c]->setStyleSheet(QStringLiteral(
            "QProgressBar { background: palette(base); border: 1px solid palette(mid); }"
            "QProgressBar::chunk { background: rgb(0,0,255); }"));

        // Both arrows are created for each channel, and showInData makes one of them visible
        // according to the direction it reads.
        lblPotLeft[c] = new QLabel(GroupBoxPot);
        named(lblPotLeft[c], "lblPotLeft", c);
        lblPotLeft[c]->setPixmap(leftArrow);
        lblPotLeft[c]->setGeometry(x + 60, 160, 18, 18);

        lblPotRight[c] = new QLabel(GroupBoxPot);
        named(lblPotRight[c], "lblPotRight", c);
        lblPotRight[c]->setPixmap(rightArrow);
        lblPotRight[c]->setGeometry(x + 106, 160, 18, 18);

        lblPotValue[c] = fixedLabel(GroupBoxPot, {x + 60, 185, 65, 17}, Qt::AlignHCenter);
        lblPotValue[c]->setText(QStringLiteral("0"));
        named(lblPotValue[c], "lblPotValue", c);
    }

    // Regulators: eight channels, 75 pixels apart.
    QFont arrowFont = font();
    arrowFont.setPointSize(12);
    arrowFont.setWeight(QFont::Black);
    for (int c = 0; c < 8; ++c) {
        const int x = c * 75;
        lblRegName[c] = fixedLabel(GroupBoxReg, {x + 15, 25, 65, 17}, Qt::AlignHCenter);
        named(lblRegName[c], "lblRegName", c);
        AppText::set(lblRegName[c], "TForm1", QT_TR_NOOP("Reg %1"), {QString::number(c)});

        // Minimum at the top, as the speed runs upwards: speed = 15 - position.
        tbReg[c] = new TRegTrackBar(Qt::Vertical, GroupBoxReg);
        named(tbReg[c], "tbReg", c);
        tbReg[c]->setRange(0, 15);
        tbReg[c]->setTickInterval(1);
        tbReg[c]->setSingleStep(1);
        tbReg[c]->setPageStep(1);
        tbReg[c]->setTickPosition(QSlider::TicksBothSides);
        // The first setting puts the minimum at the top, and the second turns the keys and the
        // wheel to match: up lowers the position and so raises the speed. With just one of them
        // set, the handle would move against the key pressed.
        tbReg[c]->setInvertedAppearance(true);
        tbReg[c]->setInvertedControls(true);
        // Position 15 is speed 0. It is set before valueChanged is connected below, so building
        // the page does not write a speed to the component.
        tbReg[c]->setValue(15);
        tbReg[c]->setGeometry(x + 30, 40, 40, 180);
        // The slider's pointer is captured by value for this channel; its tag later leads
        // tbRegChange to the right regulator.
        connect(tbReg[c], &QSlider::valueChanged, this, [this, s = tbReg[c]](int) { tbRegChange(s); });

        btnRegDir[c] = new QToolButton(GroupBoxReg);
        named(btnRegDir[c], "btnRegDir", c);
        btnRegDir[c]->setText(QStringLiteral("<"));
        btnRegDir[c]->setFont(arrowFont);
        btnRegDir[c]->setFocusPolicy(Qt::NoFocus);
        btnRegDir[c]->setGeometry(x + 38, 230, 25, 25);
        connect(btnRegDir[c], &QToolButton::clicked, this, [this, b = btnRegDir[c]] { btnRegDirClick(b); });

        lblRegValue[c] = fixedLabel(GroupBoxReg, {x + 15, 260, 65, 17}, Qt::AlignHCenter);
        named(lblRegValue[c], "lblRegValue", c);
        AppText::set(lblRegValue[c], "TForm1", QT_TR_NOOP("Value: "));

        shpRegOverload[c] = new TShape(GroupBoxReg);
        named(shpRegOverload[c], "shpRegOverload", c);
        shpRegOverload[c]->setGeometry(x + 40, 290, 20, 10);
        shpRegOverload[c]->setBrushColor(zkscolor::Lime);
        shpRegOverload[c]->Describe = [this, c](const TShape &s) {
            return DescribeLamp(tr("Přetížení regulátoru %1").arg(c), s, tr("ano"), tr("ne"));
        };
    }

    // Created once as a child of the form and reused for each port, which is why btnScom1Click has
    // to preset it and renew its connection every time.
    frmScomCode1 = new TfrmScomCode1(this);
}

void TForm1::RetranslateStatusPage()
{
    shpFailure1->setToolTip(tr("Výpadek modulu"));
    // Titles depend on the failure mark as well as on the language, so the same routine serves
    // here and in ShowModuleFailed.
    SetStatusTitles();
    for (int n = 0; n < 16; ++n) {
        btnFlickOff[n]->setText(tr("FL OFF"));
        btnFlick33[n]->setText(tr("FL 33"));
        btnFlick55[n]->setText(tr("FL 55"));
    }
    for (QPushButton *b : btnScom)
        b->setText(tr("Scom"));
    for (TShape *s : shpRegOverload)
        s->setToolTip(tr("přetížení"));
    for (int c = 0; c < 4; ++c) {
        gaugePot[c]->setAccessibleName(tr("Potenciometr %1: poloha").arg(c));
        lblPotLeft[c]->setAccessibleName(tr("Potenciometr %1: směr vlevo").arg(c));
        lblPotRight[c]->setAccessibleName(tr("Potenciometr %1: směr vpravo").arg(c));
    }
    for (int c = 0; c < 8; ++c) {
        tbReg[c]->setAccessibleName(tr("Regulátor %1: rychlost").arg(c));
        // The direction and speed texts are made from the present state of the widgets, so they
        // have to be composed anew for the new language.
        DescribeRegulator(c);
    }
}

// A drop-out is told in the titles too, not by their colour alone.
void TForm1::SetStatusTitles()
{
    // While the failure mark is set the name becomes %1 of a longer title. It reads
    // moduleFailedShown_, which must therefore be up to date before this routine is called.
    const auto title = [this](const QString &name) {
        return moduleFailedShown_ ? tr("%1: Výpadek modulu").arg(name) : name;
    };
    GroupBoxIn->setTitle(title(tr("Vstupy")));
    GroupBoxOut->setTitle(title(tr("Výstupy")));
    GroupBoxPot->setTitle(title(tr("Potenciometry")));
    GroupBoxReg->setTitle(title(tr("Regulátory")));
}

// Composes the spoken text of a lamp from its name and present state. Empty words for on and off
// fall back to the general ones, while the overload lamps supply their own yes and no. A lit,
// hatched input 3 reads "Vstup 3: zapnuto (výpadek modulu, poslední známý stav)".
QString TForm1::DescribeLamp(const QString &name, const TShape &lamp, const QString &on, const QString &off) const
{
    QString text = tr("%1: %2").arg(name, lamp.isOn() ? (on.isEmpty() ? tr("zapnuto") : on)
                                                      : (off.isEmpty() ? tr("vypnuto") : off));
    // A hatched lamp shows the last state heard before the drop-out.
    if (lamp.hatched())
        text += tr(" (výpadek modulu, poslední známý stav)");
    return text;
}

void TForm1::DescribeRegulator(int c)
{
    // The slider's position runs against the speed; its value is the speed.
    const int speed = 15 - tbReg[c]->value();
    tbReg[c]->setAccessibleDescription(tr("rychlost %1").arg(speed));
    // The button's text is the record of the direction here, so a caller that changes the
    // direction has to set the text first, as showOutData does.
    const bool right = btnRegDir[c]->text() == QLatin1String(">");
    btnRegDir[c]->setAccessibleName(tr("Regulátor %1: směr %2").arg(c).arg(right ? tr("vpravo") : tr("vlevo")));
}

void TForm1::AfterRetranslateStatusPage()
{
    // Belongs after the new captions are in place: the module caption may have changed its width,
    // and the summary beside it is positioned from the caption's right edge.
    Label1->adjustSize();
    placeOutData(Label1, lblOutData1);
    for (int n = 0; n < 16; ++n) {
        lblInput[n]->adjustSize();
        lblOutput[n]->adjustSize();
    }
}

// ---------------------------------------------------------------------------
// choosing a module

void TForm1::ComboBox1Click()
{
    // Item texts are "<address> <type name>"; anything else chooses nothing.
    const QString text = ComboBox1->currentText();
    bool ok = false;
    // The part before the first blank has to be a number from 0 to 255: an item starting with "12
    // " selects module 12. Otherwise the function returns below and the earlier selection stays as
    // it was.
    const int address = text.section(QLatin1Char(' '), 0, 0).toInt(&ok);
    if (!ok || address < 0 || address > 255)
        return;
    // Set before anything is painted, because showInData, showOutData and the button handlers take
    // the module from this field and not from the combo box.
    SelectedModule = uint8_t(address);
    // The hatching and titles are brought to the new module's state right away, so marks left by
    // the previous module do not stay until the next refresh.
    ShowModuleFailed(ZKSusb1->IsModuleFailed(SelectedModule));

    AppText::set(Label1, "TForm1", QT_TR_NOOP("Modul: %1  Adresa: %2"),
                 {ZKSusb1->GetModuleTypeName(SelectedModule), QString::number(address)});
    Label1->adjustSize();
    placeOutData(Label1, lblOutData1);

    // The flashing buttons still show the modes of the module chosen before. They stay disabled
    // until ZKSusb1Change has read the modes of the new one and enables those that can be pressed.
    for (int n = 0; n < 16; ++n) {
        btnFlickOff[n]->setEnabled(false);
        btnFlick33[n]->setEnabled(false);
        btnFlick55[n]->setEnabled(false);
    }
    for (QPushButton *b : btnScom)
        b->setEnabled(false);

    auto enableScom = [this] {
        for (int n = 0; n < 8; ++n)
            btnScom[n]->setEnabled(ZKSusb1->IsScomPort(REVUvev::MakePortAddr(SelectedModule, uint8_t(n))));
    };
    auto showBoxes = [this](bool in, bool out, bool pot, bool reg) {
        GroupBoxIn->setVisible(in);
        GroupBoxOut->setVisible(out);
        GroupBoxPot->setVisible(pot);
        GroupBoxReg->setVisible(reg);
    };

    // The panels of the module's kind, as its type byte names it.
    const uint8_t type = ZKSusb1->GetModuleInfo(SelectedModule).RawType & proto::TypeMask;
    // The two tests of in and out are independent, so a module with both inputs and outputs shows
    // both boxes.
    const bool in = proto::hasInputs(type), out = proto::hasOutputs(type);
    const bool pot = type == proto::TypePot, reg = type == proto::TypeReg;
    showBoxes(in, out, pot, reg);
    // A regulator needs both calls: showInData paints its overload lamps, showOutData its speed
    // and direction. For a potentiometer the first is enough.
    if (in || pot || reg)
        showInData();
    if (out || reg)
        showOutData();
    if (out)
        enableScom();
}

// ---------------------------------------------------------------------------
// painting

void TForm1::showInData()
{
    // Paints what the selected module reports and changes nothing in the component. It runs on
    // selection and, while the page is in front, on each change. For modules with outputs it also
    // repaints the output lamps, which replaces the temporary yellow or purple of a click.
    const uint8_t a = SelectedModule;
    auto paintOutputs = [this, a] {
        for (int n = 0; n < 16; ++n) {
            const bool on = ZKSusb1->GetOutput(REVUvev::MakePortAddr(a, uint8_t(n)));
            showLamp(shpOutput[n], on ? zkscolor::Red : zkscolor::Lime, on);
        }
    };
    // A rising input beeps.
    auto paintInputs = [this, a] {
        // Collected over all sixteen inputs, so several inputs rising together give a single beep.
        bool rose = false;
        for (int n = 0; n < 16; ++n) {
            const uint16_t port = REVUvev::MakePortAddr(a, uint8_t(n));
            bool on;
            // An edge flag takes precedence over the level, and the rising edge over the falling
            // one. The plain level is read when neither flag is set.
            if (ZKSusb1->GetInputUp(port)) {
                on = true;
                rose = true;
            } else if (ZKSusb1->GetInputDown(port)) {
                on = false;
            } else {
                on = ZKSusb1->GetInput(port);
            }
            showLamp(shpInput[n], on ? zkscolor::Red : zkscolor::Lime, on);
        }
        if (rose)
            AppBeep();
    };

    const uint8_t type = ZKSusb1->GetModuleType(a);
    switch (type) {
    case ZksTypePot: {
        const uint16_t base = REVUvev::GetPotIndex(a, 0);
        for (int c = 0; c < 4; ++c) {
            const uint16_t p = uint16_t(base + c);
            const uint16_t w = ZKSusb1->GetPotValue(uint8_t(p));
            AppText::set(lblPotName[c], "TForm1", QT_TR_NOOP("ch: %1"), {QString::number(p)});
            // The low byte is the position and the high byte the direction. A word of 0x0105 puts
            // the gauge at 5, writes "5 / 1" and shows the left arrow; with 0x0005 the text is "5
            // / 0" and the right arrow is shown.
            gaugePot[c]->setValue(w & 0xFF);
            gaugePot[c]->setAccessibleDescription(tr("kanál %1").arg(p));
            lblPotValue[c]->setText(QString::number(w & 0x7F) + QStringLiteral(" / ") +
                                    QString::number((w >> 8) & 0x7F));
            const bool left = (w >> 8) == 1;
            lblPotLeft[c]->setVisible(left);
            lblPotRight[c]->setVisible(!left);
        }
        break;
    }
    case ZksTypeReg: {
        const uint16_t base = REVUvev::GetRegIndex(a, 0);
        for (int c = 0; c < 8; ++c) {
            const uint16_t s = ZKSusb1->GetRegState(uint8_t(base + c));
            // The low byte drives the lamp and the high byte the beep, independently of each
            // other: 0x0001 turns the lamp red in silence, 0x0100 beeps and leaves it lime. Each
            // channel is tested by itself, so one refresh may beep for several.
            showLamp(shpRegOverload[c], (s & 0xFF) ? zkscolor::Red : zkscolor::Lime, (s & 0xFF) != 0);
            if (s >> 8)
                AppBeep();
        }
        break;
    }
    // Input, output and mixed modules arrive here. The two tests are separate so that a mixed
    // module gets both halves painted, and an unknown type paints nothing.
    default:
        if (proto::hasInputs(type))
            paintInputs();
        if (proto::hasOutputs(type))
            paintOutputs();
        break;
    }
}

void TForm1::showOutData()
{
    // Shows the values the component holds for outputs or regulators. After a user action on a
    // regulator it is called again, so the panel shows what was stored rather than what was
    // clicked.
    const uint8_t a = SelectedModule;
    const uint8_t type = ZKSusb1->GetModuleType(a);
    if (type == ZksTypeReg) {
        const uint16_t base = REVUvev::GetRegIndex(a, 0);
        for (int c = 0; c < 8; ++c) {
            const uint16_t r = uint16_t(base + c);
            uint8_t speed = 0, direction = 0, third = 0;
            // The three values come back through the reference arguments; speed and direction are
            // used for display.
            ZKSusb1->GetRegulator(uint8_t(r), speed, direction, third);
            AppText::set(lblRegName[c], "TForm1", QT_TR_NOOP("ch: %1"), {QString::number(r)});
            // Moving the bar re-enters through tbRegChange with the values just
            // read; nothing differs, so nothing is sent and the recursion ends.
            tbReg[c]->setValue(15 - speed);
            btnRegDir[c]->setText(direction == 0 ? QStringLiteral("<") : QStringLiteral(">"));
            AppText::setPlain(lblRegValue[c], QString::number(speed) + QStringLiteral(" / ") + QString::number(direction));
            // Follows the bar and the button text, since the description is read from these two
            // widgets.
            DescribeRegulator(c);
        }
    } else if (proto::hasOutputs(type)) {
        for (int n = 0; n < 16; ++n) {
            const bool on = ZKSusb1->GetOutput(REVUvev::MakePortAddr(a, uint8_t(n)));
            showLamp(shpOutput[n], on ? zkscolor::Red : zkscolor::Lime, on);
        }
    }
}

// ---------------------------------------------------------------------------
// refresh on every OnChange of the component

void TForm1::ZKSusb1Change(REVUvev *Sender)
{
    // The component's own clock, so that the capture lines agree with the log.
    const QString stamp = Sender->TimeOfDay().toString(QStringLiteral("hh:mm:ss.zzz"));

    // Painting is skipped while another page is in front or no module is chosen, and so are the
    // beeps that go with it. The bars of a regulator are not moved here, as showInData deals with
    // its overload lamps alone.
    if (PageControl1->currentWidget() == TabSheet2 && SelectedModule != 0)
        showInData();

    // The page "Vstupy-log" records the edges of this cycle when its check boxes ask for it.
    CaptureInputs(stamp);

    // This part also runs while the page is hidden, so the summary, the buttons and the failure
    // mark are current when the user comes back to it.
    if (SelectedModule != 0) {
        const uint8_t a = SelectedModule;
        if (proto::hasOutputs(ZKSusb1->GetModuleType(a))) {
            // Output 0 is the leftmost digit. The blank sits at index 8, so outputs 8 to 15 are
            // written one place further on: with outputs 0 and 8 on, indices 0 and 9 are set and
            // the text reads "10000000 10000000".
            QString summary = QStringLiteral("00000000 00000000");
            for (int n = 0; n < 16; ++n)
                if (ZKSusb1->GetOutput(REVUvev::MakePortAddr(a, uint8_t(n))))
                    summary[n <= 7 ? n : n + 1] = QLatin1Char('1');
            setLabelText(lblOutData1, summary);

            for (int n = 0; n < 16; ++n) {
                const uint16_t port = REVUvev::MakePortAddr(a, uint8_t(n));
                // A port set up for Scom cannot be given a flashing mode, so all three of its
                // buttons are disabled and its mode is not looked at.
                if (ZKSusb1->IsScomPort(port)) {
                    btnFlickOff[n]->setEnabled(false);
                    btnFlick33[n]->setEnabled(false);
                    btnFlick55[n]->setEnabled(false);
                    continue;
                }
                const uint8_t mode = ZKSusb1->GetFlick(port);
                // Modes 0, 1 and 2 are the numbers that the three flick handlers write. Any other
                // value leaves the buttons as they were.
                if (mode <= 2) {
                    // The disabled button marks the current mode.
                    btnFlickOff[n]->setEnabled(mode != 0);
                    btnFlick33[n]->setEnabled(mode != 1);
                    btnFlick55[n]->setEnabled(mode != 2);
                }
            }

            for (int n = 0; n < 8; ++n) {
                const uint16_t port = REVUvev::MakePortAddr(a, uint8_t(n));
                btnScom[n]->setEnabled(ZKSusb1->IsScomPort(port));
                AppText::set(lblScomCode[n], "TForm1", QT_TR_NOOP("Code: %1"),
                             {QString::number(ZKSusb1->GetScomCode(port))});
            }
        }
        // Asked on every refresh. The square is repainted each time, while ShowModuleFailed does
        // its larger work when the state has changed.
        const bool failed = ZKSusb1->IsModuleFailed(a);
        showLamp(shpFailure1, failed ? zkscolor::Red : zkscolor::Lime, failed);
        ShowModuleFailed(failed);
    }

    if (Sender->CmdRateNew) {
        SetPanelTr(2, QT_TR_NOOP("CMD/s: %1"), QString::number(Sender->CmdRate));
        // The lamp changes colour once for each refresh that brings a new rate, so it blinks as
        // long as rates keep coming. From grey or yellow it goes to red, and from red to yellow.
        shControl->setBrushColor(shControl->brushColor() == zkscolor::Red ? zkscolor::Yellow : zkscolor::Red);
        shControl->setOn(true);
    }
}

void TForm1::ShowModuleFailed(bool failed)
{
    // Called on every refresh, so the unchanged case has to be cheap: setting style sheets on four
    // boxes makes Qt restyle everything inside them.
    if (moduleFailedShown_ == failed)
        return;
    // Stored before SetStatusTitles is called below, which reads it to word the titles.
    moduleFailedShown_ = failed;
    // The small square is easily missed: the whole box says that its lamps
    // show the last state the module reported, not the present one.
    const QString title = failed ? QStringLiteral("QGroupBox::title { color: rgb(255,0,0); }") : QString();
    for (QGroupBox *box : {GroupBoxIn, GroupBoxOut, GroupBoxPot, GroupBoxReg})
        box->setStyleSheet(title);
    for (int n = 0; n < 16; ++n) {
        // Hatching leaves the colour and the state alone, so the last known picture remains
        // readable. It must be set before stateChanged below, because the descriptions renewed
        // there ask the lamp whether it is hatched.
        shpInput[n]->setHatched(failed);
        shpOutput[n]->setHatched(failed);
    }
    for (TShape *s : shpRegOverload)
        s->setHatched(failed);
    for (QProgressBar *g : gaugePot)
        g->setEnabled(!failed);
    SetStatusTitles();
    // The hatched lamps' names say so too.
    for (int n = 0; n < 16; ++n) {
        shpInput[n]->stateChanged();
        shpOutput[n]->stateChanged();
    }
}

// Clears the caption, the summary and the failure marks. SelectedModule, the combo box and the
// visible panels are left as they are. Going through ShowModuleFailed also takes back the
// hatching, the red titles and the disabled gauges.
void TForm1::ResetStatusPage()
{
    Label1->setText(QStringLiteral("Modul:"));
    Label1->adjustSize();
    lblOutData1->clear();
    showLamp(shpFailure1, Qt::white, false);
    ShowModuleFailed(false);
}

// ---------------------------------------------------------------------------
// user actions

void TForm1::shpOutputMouseDown(TShape *Sender, Qt::MouseButton Button)
{
    Q_UNUSED(Button); // any button toggles
    // Sixteen ports per module, so row 5 of module 3 is port 3 * 16 + 5 = 53.
    const uint16_t port = uint16_t(SelectedModule * 16 + tagOf(Sender));
    // Yellow or purple until the next refresh repaints it from the table.
    if (ZKSusb1->GetOutput(port)) {
        ZKSusb1->SetOutput(port, false);
        showLamp(Sender, zkscolor::Purple, false);
    } else {
        ZKSusb1->SetOutput(port, true);
        showLamp(Sender, zkscolor::Yellow, true);
    }
}

// The three flick handlers differ just in the mode they write: 0 for off, 1 for the "33" button
// and 2 for the "55" button. ZKSusb1Change reads the same numbers back and disables the button of
// the current mode, so the two places have to agree.
void TForm1::btnFlickOffClick(QObject *Sender)
{
    ZKSusb1->SetFlick(uint16_t(SelectedModule * 16 + tagOf(Sender)), 0);
}

void TForm1::btnFlick33Click(QObject *Sender)
{
    ZKSusb1->SetFlick(uint16_t(SelectedModule * 16 + tagOf(Sender)), 1);
}

void TForm1::btnFlick55Click(QObject *Sender)
{
    ZKSusb1->SetFlick(uint16_t(SelectedModule * 16 + tagOf(Sender)), 2);
}

void TForm1::btnScom1Click(QObject *Sender)
{
    const uint16_t port = uint16_t(SelectedModule * 16 + tagOf(Sender));
    // Checked again at the click, because the button's enabled state dates from the last refresh
    // and the port's setting may have changed since.
    if (!ZKSusb1->IsScomPort(port)) {
        AppMessage(this, QMessageBox::NoIcon, tr("Výstup není nastaven pro Scom"), QMessageBox::Ok);
        return;
    }
    // A second click must not preset the open dialog for another port, which would also replace
    // the connection that waits for its answer.
    if (frmScomCode1->isVisible())
        return;
    // The dialog is shared by all ports, so it would otherwise open with the choice made for the
    // previous one.
    frmScomCode1->rgScomCode1->setItemIndex(ZKSusb1->GetScomCode(port));
    // Modal for the user, but the bus timer and the tests keep running. One
    // pending answer at a time, even if the dialog was hidden without one.
    disconnect(frmScomCode1, &QDialog::finished, this, nullptr);
    // The port is captured by value, so the answer goes to the port that was clicked even if
    // another module has been selected meanwhile. The connection removes itself after one answer.
    connect(
        frmScomCode1, &QDialog::finished, this,
        [this, port](int result) {
            // The index of the chosen entry is the code itself. A cancelled dialog or one without
            // a choice, index -1, writes nothing.
            const int code = frmScomCode1->rgScomCode1->itemIndex();
            if (result == QDialog::Accepted && code >= 0)
                ZKSusb1->SetScomCode(port, uint8_t(code));
        },
        Qt::SingleShotConnection);
    // Set before show(), as a change of modality on a visible window takes effect when it is next
    // shown. Unlike exec(), show() returns at once and the answer arrives through the finished
    // signal.
    frmScomCode1->setWindowModality(Qt::ApplicationModal);
    frmScomCode1->show();
}

// Runs both when the user moves a bar and when showOutData does so. Just the speed is taken from
// the bar; the direction is read back from the component and written again unchanged.
void TForm1::tbRegChange(QObject *Sender)
{
    const int c = tagOf(Sender);
    const uint8_t r = uint8_t(REVUvev::GetRegIndex(SelectedModule, uint8_t(c)));
    uint8_t speed = 0, direction = 0, third = 0;
    ZKSusb1->GetRegulator(r, speed, direction, third);
    // Position 4 is written as speed 15 - 4 = 11. The refresh that follows sets the bar to 15 - 11
    // = 4, where it already stands, so valueChanged is not emitted and the loop closes.
    ZKSusb1->SetRegulator(r, uint8_t(15 - tbReg[c]->value()), direction, 0);
    showOutData();
}

// Reverses one regulator: direction 0 becomes 1 and any other value becomes 0. The speed is taken
// from the bar as it stands, so both values are written together.
void TForm1::btnRegDirClick(QObject *Sender)
{
    const int c = tagOf(Sender);
    const uint8_t r = uint8_t(REVUvev::GetRegIndex(SelectedModule, uint8_t(c)));
    uint8_t speed = 0, direction = 0, third = 0;
    ZKSusb1->GetRegulator(r, speed, direction, third);
    ZKSusb1->SetRegulator(r, uint8_t(15 - tbReg[c]->value()), direction == 0 ? 1 : 0, 0);
    // Updates the arrow on the button, the value text and the spoken description from what the
    // component now holds, as none of them is changed by the click itself.
    showOutData();
}
