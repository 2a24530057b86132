// Page "Nastavení" (read by the run action) and the diagnostics page.
#include "app/Unit1.h"

#include "app/Controls.h"

#include "app/TRadioGroup.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <iterator>
#include <QTabWidget>

#include <algorithm>
#include <climits>

namespace {

// An integer field whose value is whatever number was typed, as a classic
// spin edit has it: the arrows stay within minimum..maximum, and leaving the
// field corrects the text into that range. Until then a typed 300 is 300,
// so the reader decides what to make of it.
class TSpinEdit : public QSpinBox {
public:
    TSpinEdit(QWidget *parent, int minimum, int maximum)
        : QSpinBox(parent), min_(minimum), max_(maximum)
    {
        // The widget's own range is only what an int can hold; the limits
        // are ours.
        setRange(INT_MIN, INT_MAX);
        // Starts at the lower limit. With the widget's own range as wide as an int, nothing in Qt
        // would move the initial 0 up to a higher minimum.
        setValue(minimum);
    }

    // Accepts blanks, one optional sign and digits, even an empty field, a lone "-" or a number
    // beyond the limits. Qt calls fixup when a text is not acceptable, so out-of-range numbers
    // pass here and are corrected by correct() on leaving the field.
    QValidator::State validate(QString &input, int &) const override
    {
        static const QRegularExpression digits(QStringLiteral("^\\s*[+-]?\\d*\\s*$"));
        return digits.match(input).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
    }

    // Shares the conversion of the XRAM fields: an empty field, a lone sign or a number too big
    // for an int counts as 0.
    int valueFromText(const QString &text) const override
    {
        return TForm1::StrToIntDef0(text);
    }

    void fixup(QString &input) const override
    {
        // With limits 0 and 25, "300" becomes "25" and an empty text becomes "0".
        input = QString::number(std::clamp(valueFromText(input), min_, max_));
    }

    void stepBy(int steps) override
    {
        // Added as long long, because a typed value near INT_MAX plus a step would overflow an int
        // before the clamp could act. After a typed 300 with a maximum of 25, one step down
        // computes 299 and lands on 25.
        const long long next = (long long)value() + steps;
        setValue(int(std::clamp<long long>(next, min_, max_)));
        selectAll();
    }

protected:
    // The limits are compared here because Qt would judge by the wide int range and keep both
    // arrows active. A typed 300 disables the up arrow and leaves the down arrow to bring the
    // value back.
    StepEnabled stepEnabled() const override
    {
        StepEnabled e = StepNone;
        if (isReadOnly())
            return e;
        if (value() < max_)
            e |= StepUpEnabled;
        if (value() > min_)
            e |= StepDownEnabled;
        return e;
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        // Comes before the base class handles the loss of focus, so that handler finds the
        // corrected value and text.
        correct();
        QSpinBox::focusOutEvent(event);
    }

private:
    void correct()
    {
        const int v = std::clamp(valueFromText(text()), min_, max_);
        setValue(v);
        const QString shown = QString::number(v);
        // Brings the text to the plain number, so "007" ends as "7". An equal text is left alone,
        // since setText would move the cursor and drop the undo history.
        if (lineEdit()->text() != shown)
            lineEdit()->setText(shown);
    }

    // The limits that the arrows and the correction obey; minimum() and maximum() of the widget
    // return the int range instead.
    int min_;
    int max_;
};

QLineEdit *makeEdit(QWidget *parent, const char *name, QRect geometry)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(geometry);
    return e;
}

QLabel *makeBuddyLabel(QWidget *parent, const char *name, QWidget *buddy)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // The buddy does double duty: the "&" letter of the caption moves the focus to the edit, and
    // setBuddyText reads the label's place from it. A label without a buddy must not be passed
    // there.
    l->setBuddy(buddy);
    return l;
}

// The label stands right above its edit, as wide as its text.
void setBuddyText(QLabel *label, const QString &text)
{
    label->setText(text);
    // The size has to be settled before the move, which uses the new height. For an edit at y = 48
    // and a label 16 high, the label goes to 48 - 16 - 2 = 30.
    label->adjustSize();
    label->move(label->buddy()->x(), label->buddy()->y() - label->height() - 2);
}

} // namespace

// Blanks around the number are ignored and the base is fixed at ten: "010" is 10, while "0x10", an
// empty text and a number outside the int range all give 0. The caller cannot tell a typed 0 from
// a bad text.
int TForm1::StrToIntDef0(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

void TForm1::BuildSettingsPage()
{
    radioZksSpeed = new TRadioGroup(TabSheet3);
    radioZksSpeed->setObjectName(QStringLiteral("radioZksSpeed"));
    radioZksSpeed->setGeometry(16, 24, 210, 81);
    // Blank items fix the number of choices, so a selection can be made before the captions exist.
    // RetranslateSettingsPage later sets the texts, and its list must have the same length and
    // order.
    radioZksSpeed->setItems({QString(), QString(), QString()});
    radioZksSpeed->setItemIndex(0);

    radioZksScanSpeed = new TRadioGroup(TabSheet3);
    radioZksScanSpeed->setObjectName(QStringLiteral("radioZksScanSpeed"));
    // Wider than a classic form had it: the title stays whole in any font.
    radioZksScanSpeed->setGeometry(16, 128, 210, 105);
    // One choice for each entry of ScanIntervalsMs, so the index of a choice is also the index of
    // its interval. The second interval is preselected.
    radioZksScanSpeed->setItems(QStringList(int(std::size(zks::ScanIntervalsMs)), QString()));
    radioZksScanSpeed->setItemIndex(1);

    Label2 = new QLabel(TabSheet3);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(232, 30);

    spin1 = new TSpinEdit(TabSheet3, 0, 25);
    spin1->setObjectName(QStringLiteral("spin1"));
    spin1->setGeometry(232, 48, 65, 22);
}

void TForm1::BuildXramPage()
{
    // Room above each edit for its label.
    edtXramAdrr1 = makeEdit(tsXram1, "edtXramAdrr1", {40, 48, 121, 21});
    edtXRamValue1 = makeEdit(tsXram1, "edtXRamValue1", {40, 100, 121, 21});
    // The grey 0 shows what an empty field stands for, as StrToIntDef0 turns an empty text into 0.
    edtXramAdrr1->setPlaceholderText(QStringLiteral("0"));
    edtXRamValue1->setPlaceholderText(QStringLiteral("0"));
    lblXramAdrr1 = makeBuddyLabel(tsXram1, "lblXramAdrr1", edtXramAdrr1);
    lblXRamValue1 = makeBuddyLabel(tsXram1, "lblXRamValue1", edtXRamValue1);
    btnXramWr1 = makeButton(tsXram1, "btnXramWr1", QString(), {40, 132, 75, 25});
    connect(btnXramWr1, &QPushButton::clicked, this, [this] { btnXramWr1Click(); });
    btnXRamRd1 = makeButton(tsXram1, "btnXRamRd1", QString(), {128, 132, 75, 25});
    connect(btnXRamRd1, &QPushButton::clicked, this, [this] { btnXRamRd1Click(); });
    btnGetFbData1 = makeButton(tsXram1, "btnGetFbData1", QString(), {280, 48, 75, 25});
    connect(btnGetFbData1, &QPushButton::clicked, this, [this] { btnGetFbData1Click(); });
    btnXramHide1 = makeButton(tsXram1, "btnXramHide1", QString(), {280, 132, 75, 25});
    connect(btnXramHide1, &QPushButton::clicked, this, [this] { HideDiagnostics(); });
}

void TForm1::RetranslateSettingsPage()
{
    radioZksSpeed->setTitle(tr("Rychlost sběrnice"));
    radioZksSpeed->setItemTexts({tr("38400 b/s"), tr("57600 b/s"), tr("115200 b/s")});
    radioZksScanSpeed->setTitle(tr("Rychlost kontroly příjmutých dat"));
    QStringList intervals;
    // Walks the same table that fixed the number of choices, which keeps captions and indices in
    // step when an interval is added.
    for (const uint8_t ms : zks::ScanIntervalsMs)
        intervals << tr("%1 ms").arg(ms);
    radioZksScanSpeed->setItemTexts(intervals);
    Label2->setText(tr("FB data refresh"));
    Label2->adjustSize();
    btnXramWr1->setText(tr("XRAM WR"));
    btnXRamRd1->setText(tr("XRAM RD"));
    btnGetFbData1->setText(tr("Get FB data"));
    setBuddyText(lblXramAdrr1, tr("&Adresa (0–65535):"));
    setBuddyText(lblXRamValue1, tr("&Hodnota (0–255):"));
    btnXramHide1->setText(tr("S&krýt stránku"));
    // Captions differ in width between languages.
    fitButton(btnGetFbData1);
    fitButton(btnXramHide1);
}

// The component itself sends nothing while the adapter is closed.
void TForm1::btnXramWr1Click()
{
    const uint16_t addr = uint16_t(StrToIntDef0(edtXramAdrr1->text()));
    const uint8_t value = uint8_t(StrToIntDef0(edtXRamValue1->text()));
    ZKSusb1->XRamWrite(addr, value);
}

void TForm1::btnXRamRd1Click()
{
    ZKSusb1->XRamRead(uint16_t(StrToIntDef0(edtXramAdrr1->text())));
}

void TForm1::btnGetFbData1Click()
{
    // A request goes out while the component runs; otherwise the click has no effect.
    if (ZKSusb1->Running)
        ZKSusb1->RequestFbData();
}

// The page stays in the tab control all the time and just its visibility changes, so indexOf finds
// it even while hidden. The menu entry's check mark is kept in step here and in HideDiagnostics.
void TForm1::ShowDiagnostics()
{
    const int index = PageControl1->indexOf(tsXram1);
    PageControl1->setTabVisible(index, true);
    PageControl1->setCurrentIndex(index);
    mDiag1->setChecked(true);
}

void TForm1::HideDiagnostics()
{
    // Has to be asked before the tab is hidden, since hiding the current tab makes Qt move to
    // another one. With the answer saved, a user who was on this page is taken to TabSheet1, and
    // one who was elsewhere stays there.
    const bool shown = PageControl1->currentWidget() == tsXram1;
    PageControl1->setTabVisible(PageControl1->indexOf(tsXram1), false);
    if (shown)
        PageControl1->setCurrentWidget(TabSheet1);
    mDiag1->setChecked(false);
}
