// Pages "ErrLog", "Log" and "Vstupy-log": what the component reports, and a
// short history of input edges (and, on request, output changes).
#include "app/Unit1.h"

#include "app/Controls.h"

#include "app/AppDialogs.h"
#include "app/AppLanguage.h"
#include "app/LogMemo.h"
#include "app/TShape.h"
#include "driver/zksmodulekinds.h"
#include "driver/zkstrtext.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

namespace proto = zks::proto;

namespace {

constexpr int kLogLines = 100;
constexpr int kInputLogLines = 20;

// Column order is fixed here: 0 error code, 1 message, 2 time, and the row code fills its cells by
// these numbers. QT_TRANSLATE_NOOP just marks the strings for the translation tools and leaves
// them in Czech, so RetranslateLogPages passes them through tr() while ErrLogRows writes them as
// they stand.
const char *const kErrHeaders[] = {QT_TRANSLATE_NOOP("TForm1", "Err ID"), QT_TRANSLATE_NOOP("TForm1", "Chybová zpráva"),
                                   QT_TRANSLATE_NOOP("TForm1", "čas")};

// Reads the component's clock rather than the system's, in the same format that ZKSusb1Change
// gives its stamps, so times on the error list and the input log can be compared directly. A time
// looks like 09:05:07.042.
QString timeOfDay(const REVUvev *zks)
{
    return zks->TimeOfDay().toString(QStringLiteral("hh:mm:ss.zzz"));
}

// Packs the sixteen outputs of one module into a word, output n in bit n. With outputs 0 and 3 on,
// the result is 0x0009. CaptureInputs finds changes by XORing two such words, so the bit order
// here must match its loop.
uint16_t outputWord(const REVUvev *zks, uint8_t addr)
{
    uint16_t word = 0;
    for (uint8_t n = 0; n < 16; ++n)
        if (zks->GetOutput(REVUvev::MakePortAddr(addr, n)))
            word |= uint16_t(1u << n);
    return word;
}

QCheckBox *makeCheck(QWidget *parent, const char *name, QRect geometry)
{
    auto *c = new QCheckBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(geometry);
    // The designed size is stored on the widget because setCheckText resizes it. Without this
    // record a box widened for a long caption could not return to its designed size when a shorter
    // language is chosen.
    c->setProperty("zksMinSize", geometry.size());
    return c;
}

// The caption must stay whole whatever the font and the language.
void setCheckText(QCheckBox *c, const QString &text)
{
    c->setText(text);
    const QSize least = c->property("zksMinSize").toSize();
    // The larger of designed size and size hint wins, separately for width and height. A box
    // designed as 153 x 17 with a hint of 170 x 20 becomes 170 x 20; with a hint of 120 x 15 it
    // goes back to 153 x 17.
    c->resize(qMax(least.width(), c->sizeHint().width()), qMax(least.height(), c->sizeHint().height()));
}

// Marks the component's timer ticks: the timer event arrives here before
// the timer runs the tick.
class TickWatcher : public QObject {
public:
    // The parent owns the watcher, so the `new` at the place of use needs no matching delete.
    TickWatcher(QObject *parent, std::function<void()> onTick) : QObject(parent), onTick_(std::move(onTick)) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Timer)
            onTick_();
        // False lets the event travel on to the timer. True would swallow it, and the tick itself
        // would not run.
        return false;
    }

private:
    std::function<void()> onTick_;
};

// A flood of lines (every byte logged, 20 lines a tick) is a blur at any
// rate: two pictures a second, as the monitor's, show it as well as more.
// A line after a quiet spell still shows at once.
constexpr int kPaintIntervalMs = 500;

} // namespace

// Creates the widgets of the three log pages with fixed geometry and mostly blank captions;
// RetranslateLogPages supplies the texts and so has to run afterwards. The tab sheets and ZKSusb1
// with its BusTimer must exist before this is called, because widgets are parented to the first
// and handlers attached to the second.
void TForm1::BuildLogPages()
{
    // ---- "Log" ----
    Memo1 = new LogMemo(TabSheet5, kLogLines, kPaintIntervalMs);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(24, 24, 609, 329);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Error boxes raised inside a tick wait until it is over.
    ZKSusb1->BusTimer->installEventFilter(new TickWatcher(this, [this] { InBusTick = true; }));
    // Direct slots run in the order they were connected. Handlers of timeout connected before this
    // one therefore still see InBusTick set, while one connected later would run with the flag
    // already cleared and could open a modal box inside the tick.
    connect(ZKSusb1->BusTimer, &QTimer::timeout, this, [this] { InBusTick = false; });

    btnMemo1Clr = makeButton(TabSheet5, "btnMemo1Clr", QString(), {560, 368, 75, 25});
    connect(btnMemo1Clr, &QPushButton::clicked, this, [this] { btnMemo1ClrClick(); });

    chkDataInLog1 = makeCheck(TabSheet5, "chkDataInLog1", {24, 368, 153, 17});
    // The clicked signal answers to the user alone. Calling setChecked from code changes the box
    // without running the handler, so the component's flag would have to be set separately.
    connect(chkDataInLog1, &QCheckBox::clicked, this, [this] { chkDataInLog1Click(); });
    chkDataOutLog1 = makeCheck(TabSheet5, "chkDataOutLog1", {24, 388, 129, 17});
    connect(chkDataOutLog1, &QCheckBox::clicked, this, [this] { chkDataOutLog1Click(); });

    // Kept hidden: closing goes through the tool bar and the menu.
    btnDevClose1 = makeButton(TabSheet5, "btnDevClose1", QString(), {464, 368, 75, 25});
    btnDevClose1->hide();

    // ---- "ErrLog" ----
    lvErrMesage1 = new QTreeWidget(TabSheet4);
    lvErrMesage1->setObjectName(QStringLiteral("lvErrMesage1"));
    lvErrMesage1->setGeometry(16, 48, 617, 321);
    lvErrMesage1->setRootIsDecorated(false);
    lvErrMesage1->setItemsExpandable(false);
    // Lets the view measure one row and use that height for the rest, which keeps a long list
    // quick. It holds as long as no row needs a different height, which is why the code column's
    // font is given the list's own size in ZKSusb1Error.
    lvErrMesage1->setUniformRowHeights(true);
    lvErrMesage1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvErrMesage1->setColumnCount(3);
    lvErrMesage1->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    // With stretching on, the last section would absorb spare width and the widths set below would
    // not hold.
    lvErrMesage1->header()->setStretchLastSection(false);
    // The three widths share the 617 pixels of the list. With a frame 1 pixel wide the message
    // column gets 617 - 50 - 100 - 2 - 4 = 461, and the floor of 300 takes over if a style's frame
    // eats up more than that.
    lvErrMesage1->setColumnWidth(0, 50);
    // The message takes the room the other two leave, so that a module
    // error's address stays readable.
    lvErrMesage1->setColumnWidth(1, qMax(300, 617 - 50 - 100 - 2 * lvErrMesage1->frameWidth() - 4));
    lvErrMesage1->setColumnWidth(2, 100);
    // Grid lines of a report-style list.
    lvErrMesage1->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"));

    btnErrLogClr = makeButton(TabSheet4, "btnErrLogClr", QString(), {560, 376, 75, 25});
    connect(btnErrLogClr, &QPushButton::clicked, this, [this] { btnErrLogClrClick(); });

    // ---- "Vstupy-log" ----
    memoInput1 = new LogMemo(TabSheet7, kInputLogLines, kPaintIntervalMs, LogMemo::Newest::First);
    memoInput1->setObjectName(QStringLiteral("memoInput1"));
    memoInput1->setGeometry(16, 24, 249, 353);
    memoInput1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoInput1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    btnMemoClear1 = makeButton(TabSheet7, "btnMemoClear1", QString(), {280, 24, 75, 25});
    connect(btnMemoClear1, &QPushButton::clicked, this, [this] { btnMemoClear1Click(); });
    checkLogIn1 = makeCheck(TabSheet7, "checkLogIn1", {280, 56, 121, 17});
    checkLogOut1 = makeCheck(TabSheet7, "checkLogOut1", {280, 80, 121, 17});
    // Changes count from the moment capturing is switched on.
    connect(checkLogOut1, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            RememberOutputs();
    });
    btnSendFBbata1 = makeButton(TabSheet7, "btnSendFBbata1", QString(), {464, 24, 75, 25});
    connect(btnSendFBbata1, &QPushButton::clicked, this, [this] { btnSendFBbata1Click(); });
    Button1 = makeButton(TabSheet7, "Button1", QStringLiteral("Button1"), {280, 192, 75, 25});
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

// May be run again at every change of language. It sets captions from their Czech sources and then
// rebuilds the message column of rows already listed, which works because the rows keep raw data
// beside their text.
void TForm1::RetranslateLogPages()
{
    btnMemo1Clr->setText(tr("Smazat"));
    setCheckText(chkDataInLog1, tr("Logovat příchozí data"));
    setCheckText(chkDataOutLog1, tr("Logovat odchozí data"));
    btnDevClose1->setText(tr("Uzavřít"));
    QStringList headers;
    for (const char *h : kErrHeaders)
        headers << tr(h);
    lvErrMesage1->setHeaderLabels(headers);
    btnErrLogClr->setText(tr("Smazat"));
    btnMemoClear1->setText(tr("Smazat"));
    setCheckText(checkLogIn1, tr("zachytávat vstupy"));
    setCheckText(checkLogOut1, tr("zachytávat výstupy"));
    btnSendFBbata1->setText(tr("FB data"));
    // Listed errors keep their code and address, notices their source and
    // values, so they read in the new language too.
    for (int i = 0; i < lvErrMesage1->topLevelItemCount(); ++i) {
        // Just the message column is rebuilt. The code and the time were formed when the row was
        // added and do not depend on the language.
        QTreeWidgetItem *row = lvErrMesage1->topLevelItem(i);
        row->setText(1, ErrLogRowText(row, true));
    }
}

namespace {
// An error-list row of a notice (no error code): its source text and values.
constexpr int kNoticeSourceRole = Qt::UserRole + 1;
// Both roles sit on column 0, beside the plain Qt::UserRole that holds an error row's code. Their
// numbers must stay different from it, since ErrLogRowText tells the two kinds of row apart by
// whether the source role is filled.
constexpr int kNoticeArgsRole = Qt::UserRole + 2;
} // namespace

// Rebuilds the message of a listed row from its stored data instead of reading the visible text.
// The window asks for the translated form, the report (ErrLogRows) for the source-language form,
// and both work from the same row.
QString TForm1::ErrLogRowText(const QTreeWidgetItem *row, bool translated) const
{
    const QByteArray source = row->data(0, kNoticeSourceRole).toByteArray();
    // A row added by ZKSusb1Error has no value under this role, and an unset value converts to an
    // empty array. Such a row is built from the code in column 0 and the address in column 1.
    if (source.isEmpty())
        return ErrorRowText(uint16_t(row->data(0, Qt::UserRole).toUInt()), uint8_t(row->data(1, Qt::UserRole).toUInt()),
                            translated);
    const QStringList args = row->data(0, kNoticeArgsRole).toStringList();
    const char *pattern = QT_TR_NOOP("Přehrávání: %1");
    // The notice itself is looked up in the context "zks", while the surrounding pattern belongs
    // to TForm1. The notice's own values are filled in first, and the finished sentence then
    // becomes %1 of the pattern.
    const QString notice = translated ? QCoreApplication::translate("zks", source.constData()) : QString::fromUtf8(source);
    return zks::fillArgs(translated ? tr(pattern) : QString::fromUtf8(pattern), {zks::fillArgs(notice, args)});
}

// Lists a notice without an error code, so column 0 stays blank. The source text and its values
// are stored rather than the finished sentence; that is what lets the row follow a later change of
// language.
void TForm1::AddErrLogNotice(const zks::TrText &notice)
{
    // Giving the list as parent appends the row at the end and hands its ownership to the list,
    // which deletes it on clear().
    auto *row = new QTreeWidgetItem(lvErrMesage1);
    row->setData(0, kNoticeSourceRole, QByteArray(notice.source));
    row->setData(0, kNoticeArgsRole, notice.args);
    // Has to come after both setData calls, since ErrLogRowText reads the source and the values
    // back from the row.
    row->setText(1, ErrLogRowText(row, true));
    row->setText(2, timeOfDay(ZKSusb1));
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    lvErrMesage1->scrollToItem(row);
}

// Takes the message from AppLanguage for the window or from the component for the report. The
// address is appended for module errors alone, because for other codes it does not name a module;
// such a row ends in, say, "addresa: 12".
QString TForm1::ErrorRowText(uint16_t errValue, uint8_t errAddr, bool translated) const
{
    const QString msg = translated ? AppLanguage::errorText(errValue) : REVUvev::GetErrMsg(errValue);
    if (!ZksIsModuleError(errValue))
        return msg;
    const char *pattern = QT_TR_NOOP("%1  addresa: %2");
    return zks::fillArgs(translated ? tr(pattern) : QString::fromUtf8(pattern), {msg, QString::number(errAddr)});
}

// Returns the error list as tab-separated lines, the header first, for the report bundle. The
// texts are the untranslated ones, so the lines do not depend on the language of the window. An
// empty list still yields the header line.
QStringList TForm1::ErrLogRows() const
{
    QStringList header;
    for (const char *h : kErrHeaders)
        header << QString::fromUtf8(h);
    QStringList rows{header.join(QLatin1Char('\t'))};
    for (int i = 0; i < lvErrMesage1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lvErrMesage1->topLevelItem(i);
        rows << QStringList{item->text(0), ErrLogRowText(item, false), item->text(2)}.join(QLatin1Char('\t'));
    }
    return rows;
}

// Every error is listed, with a beep; the two connection errors also raise a message box. The row
// is added before the box is considered, so an error whose box is held back or dropped is still on
// record.
void TForm1::ZKSusb1Error(REVUvev *, uint16_t errValue, uint8_t errAddr)
{
    const QString msg = AppLanguage::errorText(errValue);
    const QString time = timeOfDay(ZKSusb1);
    AppBeep();
    Opening = false;
    // A lost link turns the activity lamp grey and off. ZKSusb1Change colours it again with the
    // next new command rate, starting with red, because grey counts there as "not red".
    if (errValue == ZksErrDisconnected) {
        shControl->setBrushColor(zkscolor::Gray);
        shControl->setOn(false);
    }

    auto *row = new QTreeWidgetItem(lvErrMesage1);
    // Right-aligns the code in four places: error 7 is shown as three blanks and a 7, so codes of
    // different length line up under each other.
    row->setText(0, QString::asprintf("%4d", int(errValue)));
    // The blanks of the code line up only in a fixed-pitch font.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(lvErrMesage1->font().pointSizeF());
    row->setFont(0, fixed);
    // The raw code and address stay with the row, the code on column 0 and the address on column 1
    // under the same role. ErrLogRowText needs both to word the message anew.
    row->setData(0, Qt::UserRole, uint(errValue));
    row->setData(1, Qt::UserRole, uint(errAddr));
    row->setText(1, ErrorRowText(errValue, errAddr));
    row->setText(2, time);
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    lvErrMesage1->scrollToItem(row);

    if (errValue == ZksErrNotConnected || errValue == ZksErrDisconnected) {
        // The two-argument form of arg() replaces both markers in one pass. In two chained calls,
        // a "%2" inside an inserted text would itself be taken for a marker.
        QString text = tr("Chyba %1  %2").arg(QString::number(errValue), msg);
        // Which port and why, as the log has it.
        if (errValue == ZksErrNotConnected && !ZKSusb1->OpenFailure.isEmpty())
            text += QStringLiteral("\n\n") + ZKSusb1->OpenFailure.translated();
        if (errValue == ZksErrDisconnected && !ZKSusb1->LinkFailure.isEmpty())
            text += QStringLiteral("\n\n") + ZKSusb1->LinkFailure.translated();
        if (!InBusTick) {
            AppMessage(this, QMessageBox::NoIcon, text, QMessageBox::Ok);
            return;
        }
        // Modal inside the tick, the box would hold the bus timer until OK:
        // it comes once the tick is over. One at a time; errors meanwhile
        // are listed above.
        if (ErrorBoxPending)
            return;
        // Set before the box is queued, so further connection errors in the same tick, or while
        // the box is open, return above instead of stacking boxes. It is cleared once AppMessage
        // has returned.
        ErrorBoxPending = true;
        // A zero delay puts the box into the event loop, behind the tick now running. The text is
        // captured by value since the local variable is gone by then, and `this` as context
        // cancels the call if the form is destroyed first.
        QTimer::singleShot(0, this, [this, text] {
            AppMessage(this, QMessageBox::NoIcon, text, QMessageBox::Ok);
            ErrorBoxPending = false;
        });
    }
}

void TForm1::ZKSusb1Log(REVUvev *, const QString &logValue)
{
    Memo1->addLine(logValue);
}

void TForm1::AddInputLogLine(const QString &line)
{
    AddInputLogLines({line});
}

void TForm1::AddInputLogLines(const QStringList &lines)
{
    memoInput1->addLines(lines);
}

// Takes the present outputs as the baseline for CaptureInputs. Without it, switching capture on
// again would log differences against words remembered from the previous capture as if they had
// just happened.
void TForm1::RememberOutputs()
{
    for (int a = proto::FirstModule; a <= proto::LastModule; ++a)
        OutputsSeen[a] = outputWord(ZKSusb1, uint8_t(a));
}

// Called by ZKSusb1Change on each change the component reports. Input edges come from the
// component's own up and down flags, whereas output changes are worked out here against
// OutputsSeen. All lines of one call carry the same stamp.
void TForm1::CaptureInputs(const QString &stamp)
{
    QStringList lines;
    if (checkLogIn1->isChecked()) {
        // Inputs are looked for in the IoBlock addresses, while the outputs below are compared
        // over the whole range from FirstModule to LastModule.
        for (int a = proto::IoBlock.first; a <= proto::IoBlock.last; ++a) {
            if (!proto::hasInputs(ZKSusb1->GetModuleType(uint8_t(a))))
                continue;
            const uint16_t base = REVUvev::MakePortAddr(uint8_t(a), 0);
            for (int n = 0; n < 16; ++n) {
                const uint16_t port = uint16_t(base + n);
                // At most one line per input: the rising edge is asked first, and an input with
                // neither flag adds nothing. Input 5 of module 3 going up gives the stamp followed
                // by "inUp (1) 3:5".
                if (ZKSusb1->GetInputUp(port))
                    lines << stamp + QStringLiteral(" inUp (1) ") + QString::number(a) + QLatin1Char(':') + QString::number(n);
                else if (ZKSusb1->GetInputDown(port))
                    lines << stamp + QStringLiteral(" inDn (0) ") + QString::number(a) + QLatin1Char(':') + QString::number(n);
            }
        }
    }

    if (checkLogOut1->isChecked()) {
        for (int a = proto::FirstModule; a <= proto::LastModule; ++a) {
            const uint16_t now = outputWord(ZKSusb1, uint8_t(a));
            // A set bit marks an output that differs from last time. From 0x0005 to 0x0006 the
            // difference is 0x0003: output 0 went down and output 1 went up, while output 2 stayed
            // on and is not mentioned.
            const uint16_t diff = uint16_t(now ^ OutputsSeen[a]);
            // Updated before the type is tested, so the memory also keeps pace for modules without
            // outputs. Otherwise a module later recognised as having outputs would log old
            // differences.
            OutputsSeen[a] = now;
            if (diff == 0 || !proto::hasOutputs(ZKSusb1->GetModuleType(uint8_t(a))))
                continue;
            for (int n = 0; n < 16; ++n) {
                if (!(diff & (1u << n)))
                    continue;
                const bool up = now & (1u << n);
                lines << stamp + (up ? QStringLiteral(" outUp (1) ") : QStringLiteral(" outDn (0) ")) + QString::number(a)
                             + QLatin1Char(':') + QString::number(n);
            }
        }
    }
    // One call hands over the whole cycle. The list is empty when both boxes are off or nothing
    // changed.
    AddInputLogLines(lines);
}

void TForm1::btnMemo1ClrClick()
{
    Memo1->clear();
}

// Removes the rows together with their stored codes and notices, so a report made afterwards
// contains the header alone. The column headers stay.
void TForm1::btnErrLogClrClick()
{
    lvErrMesage1->clear();
}

void TForm1::btnMemoClear1Click()
{
    memoInput1->clear();
}

// Copies the state of the box instead of flipping the flag, so the two agree after a click
// whatever the flag was before.
void TForm1::chkDataInLog1Click()
{
    ZKSusb1->LogDataInWriting = chkDataInLog1->isChecked();
}

void TForm1::chkDataOutLog1Click()
{
    ZKSusb1->LogDataOutWriting = chkDataOutLog1->isChecked();
}

void TForm1::btnSendFBbata1Click()
{
    AppBeep();
}

void TForm1::Button1Click()
{
    AddInputLogLine(timeOfDay(ZKSusb1));
}
