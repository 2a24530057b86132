/*
 * Lets the user choose a module and a loopback, runs one test at a time and shows its progress,
 * errors and protocol. startTest() creates the test object and connects its signals: changed
 * redraws the window through updateView(), finished saves the protocol through onFinished(). The
 * answer buttons only forward to the test, which decides the next step, and the window reads
 * everything it shows back from it. test_ stays set after the test ends, so its results remain
 * visible until the next start, and code therefore asks done() as well as whether test_ is set.
 * Enable rules are worked out separately in updateControls(), which also runs whenever the event
 * loop goes idle.
 */
#include "app/moduletest/ModuleTestWindow.h"

#include "app/moduletest/ModuleTestProtocol.h"
#include "report/zksreport.h"
#include "session/zkstraffic.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace proto = zks::proto;
using zks::ModuleTest;
using zks::TestItem;
using zks::Verdict;

// Qt::Window gives the widget its own top-level window although the parent still owns it. The
// component is used without a null check and must outlive the window; the hub may be null, and
// then the test listens to no traffic.
ModuleTestWindow::ModuleTestWindow(QWidget *parent, REVUvev *component, zks::TrafficHub *hub)
    : QWidget(parent, Qt::Window), zks_(component), hub_(hub)
{
    setObjectName(QStringLiteral("frmModuleTest"));
    resize(640, 700);

    auto *top = new QGridLayout;
    lblModule = new QLabel(this);
    lblModule->setObjectName(QStringLiteral("lblModule"));
    cbModule = new QComboBox(this);
    cbModule->setObjectName(QStringLiteral("cbModule"));
    lblLoop = new QLabel(this);
    lblLoop->setObjectName(QStringLiteral("lblLoop"));
    cbLoop = new QComboBox(this);
    cbLoop->setObjectName(QStringLiteral("cbLoop"));
    lblOffset = new QLabel(this);
    lblOffset->setObjectName(QStringLiteral("lblOffset"));
    seOffset = new QSpinBox(this);
    seOffset->setObjectName(QStringLiteral("seOffset"));
    // The offset counts ports within one module, so the largest one is a port less than the module
    // has.
    seOffset->setRange(0, proto::PortsPerModule - 1);
    btnStart = new QPushButton(this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    lblModule->setBuddy(cbModule);
    lblLoop->setBuddy(cbLoop);
    lblOffset->setBuddy(seOffset);
    top->addWidget(lblModule, 0, 0);
    top->addWidget(cbModule, 0, 1, 1, 3);
    top->addWidget(btnStart, 0, 4);
    top->addWidget(lblLoop, 1, 0);
    top->addWidget(cbLoop, 1, 1);
    top->addWidget(lblOffset, 1, 2);
    top->addWidget(seOffset, 1, 3);
    top->addWidget(btnCancel, 1, 4);
    top->setColumnStretch(1, 1);

    lblStep = new QLabel(this);
    lblStep->setObjectName(QStringLiteral("lblStep"));
    lblStep->setWordWrap(true);
    lblStep->setMinimumHeight(40);
    btnYes = new QPushButton(this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnNo = new QPushButton(this);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    btnEndStep = new QPushButton(this);
    btnEndStep->setObjectName(QStringLiteral("btnEndStep"));
    auto *answers = new QHBoxLayout;
    answers->addWidget(btnYes);
    answers->addWidget(btnNo);
    answers->addStretch(1);
    answers->addWidget(btnEndStep);

    tblPorts = new QTableWidget(0, 3, this);
    tblPorts->setObjectName(QStringLiteral("tblPorts"));
    // The table only displays: no editing, selection or focus. Its cells are filled by
    // updateView() alone.
    tblPorts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPorts->setSelectionMode(QAbstractItemView::NoSelection);
    tblPorts->verticalHeader()->hide();
    tblPorts->horizontalHeader()->setStretchLastSection(true);
    tblPorts->setColumnWidth(0, 140);
    tblPorts->setColumnWidth(1, 200);
    tblPorts->setFocusPolicy(Qt::NoFocus);
    tblPorts->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    lblErrors = new QLabel(this);
    lblErrors->setObjectName(QStringLiteral("lblErrors"));
    lstErrors = new QListWidget(this);
    lstErrors->setObjectName(QStringLiteral("lstErrors"));
    lstErrors->setMaximumHeight(80);
    lblProtocol = new QLabel(this);
    lblProtocol->setObjectName(QStringLiteral("lblProtocol"));
    txtProtocol = new QTextBrowser(this);
    txtProtocol->setObjectName(QStringLiteral("txtProtocol"));
    lblSaved = new QLabel(this);
    lblSaved->setObjectName(QStringLiteral("lblSaved"));
    lblSaved->setWordWrap(true);
    // Lets the user select and copy the path of a saved protocol.
    lblSaved->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *lower = new QWidget(this);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(lblProtocol);
    lowerLayout->addWidget(txtProtocol);
    lowerLayout->addWidget(lblSaved);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splitModuleTest"));
    split->addWidget(tblPorts);
    split->addWidget(lower);
    split->setChildrenCollapsible(false);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblStep);
    layout->addLayout(answers);
    layout->addWidget(split, 1);
    layout->addWidget(lblErrors);
    layout->addWidget(lstErrors);

    connect(btnStart, &QPushButton::clicked, this, [this] { startTest(); });
    // test_ is null until the first start, so this handler and the answer handlers below check it
    // before forwarding.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (test_)
            test_->cancel();
    });
    connect(btnYes, &QPushButton::clicked, this, [this] {
        if (test_)
            test_->answer(true);
    });
    connect(btnNo, &QPushButton::clicked, this, [this] {
        if (test_)
            test_->answer(false);
    });
    connect(btnEndStep, &QPushButton::clicked, this, [this] {
        if (test_)
            test_->finishStep();
    });
    // Keys for the two answers, wherever the focus is in the window.
    auto *keyYes = new QShortcut(QKeySequence(Qt::Key_S), this);
    connect(keyYes, &QShortcut::activated, btnYes, [this] {
        if (btnYes->isEnabled())
            btnYes->click();
    });
    auto *keyNo = new QShortcut(QKeySequence(Qt::Key_N), this);
    connect(keyNo, &QShortcut::activated, btnNo, [this] {
        if (btnNo->isEnabled())
            btnNo->click();
    });
    // Reacts to a choice by the user or by showModule(). The refill methods block the signals of
    // the box they rebuild and make the follow-up call themselves, so a half-filled list triggers
    // nothing.
    connect(cbModule, &QComboBox::currentIndexChanged, this, [this] { refillLoops(); });
    connect(cbLoop, &QComboBox::currentIndexChanged, this, [this] { updateControls(); });
    // Enable rules follow the bus whenever the event loop goes idle, as in the main window.
    if (auto *dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            // An unplugged adapter closes without another tick: the test ends here then.
            if (test_ && !test_->done() && !zks_->Running)
                test_->tick();
            // Only the enable rules depend on visibility; the check above also ends the test of a
            // hidden window when the bus has stopped.
            if (isVisible())
                updateControls();
        });
    retranslate();
    refillModules();
    updateView();
}

ModuleTestWindow::~ModuleTestWindow()
{
    // What the test touched goes back before the window does.
    delete test_;
}

// Sets all fixed texts, then rebuilds what was composed from translated phrases: the module and
// loop lists, the step text and the table. The lists keep their selection because they are matched
// by module address, not by text.
void ModuleTestWindow::retranslate()
{
    setWindowTitle(tr("Test modulu"));
    lblModule->setText(tr("&Modul:"));
    lblLoop->setText(tr("&Smyčka:"));
    lblOffset->setText(tr("&Posun:"));
    btnStart->setText(tr("Otestovat"));
    btnCancel->setText(tr("Přerušit"));
    btnEndStep->setText(tr("Ukončit krok"));
    lblErrors->setText(tr("Chyby modulu během testu:"));
    lblProtocol->setText(tr("Protokol:"));
    tblPorts->setHorizontalHeaderLabels({tr("Port"), tr("Průběh"), tr("Výsledek")});
    refillModules();
    updateView();
    // The page is composed anew from the finished test. The files already saved keep the language
    // they were written in.
    if (test_ && test_->done())
        txtProtocol->setHtml(ModuleTestProtocol::html(*test_));
}

void ModuleTestWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Modules may have come or gone while the window was hidden. The idle handler refreshes only the
// enable rules, so the lists are filled again here.
void ModuleTestWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refillModules();
    updateControls();
}

void ModuleTestWindow::closeEvent(QCloseEvent *event)
{
    // A closed window leaves no output blinking.
    if (test_)
        test_->cancel();
    QWidget::closeEvent(event);
}

// Rebuilds the list from the modules now active, keeping the chosen address if it is still there
// and otherwise taking the first entry. With no module the box stays empty and its data reads as
// 0, which refillLoops() treats as no module.
void ModuleTestWindow::refillModules()
{
    const int keep = cbModule->currentData().toInt();
    const QSignalBlocker block(cbModule);
    cbModule->clear();
    for (int a = proto::FirstModule; a <= proto::LastModule; ++a) {
        // A module is offered only when it is active and moduleKind() recognises its type.
        if (!zks_->IsModuleActive(uint8_t(a)) || !proto::moduleKind(zks_->GetModuleType(uint8_t(a))))
            continue;
        cbModule->addItem(tr("%1 – %2").arg(a).arg(zks_->GetModuleTypeName(uint8_t(a))), a);
    }
    const int at = cbModule->findData(keep);
    cbModule->setCurrentIndex(at >= 0 ? at : 0);
    // The blocker is still active for cbModule, so its change handler did not run and the
    // dependent list has to be refilled explicitly.
    refillLoops();
}

// Offers the loopbacks that suit the chosen module. "No loop" is always first, with data 0, and is
// the only entry when the module has no outputs to loop back. The other entries carry the address
// of the module whose inputs are watched, which startTest() copies into the setup.
void ModuleTestWindow::refillLoops()
{
    // Since 0 is a real choice here, an empty box is marked by -1, which no entry carries, so the
    // selection falls back to the first entry.
    const int keep = cbLoop->currentData().isValid() ? cbLoop->currentData().toInt() : -1;
    const QSignalBlocker block(cbLoop);
    cbLoop->clear();
    cbLoop->addItem(tr("bez smyčky"), 0);
    const int m = cbModule->currentData().toInt();
    if (m > 0 && proto::hasOutputs(zks_->GetModuleType(uint8_t(m)))) {
        if (proto::hasInputs(zks_->GetModuleType(uint8_t(m))))
            cbLoop->addItem(tr("vlastní vstupy"), m);
        // The module itself is skipped because its own inputs were already offered above under a
        // different text.
        for (int a = proto::FirstModule; a <= proto::LastModule; ++a)
            if (a != m && zks_->IsModuleActive(uint8_t(a)) && proto::hasInputs(zks_->GetModuleType(uint8_t(a))))
                cbLoop->addItem(tr("vstupy modulu %1 – %2").arg(a).arg(zks_->GetModuleTypeName(uint8_t(a))), a);
    }
    // Matching goes by address: with module 5 looped to its own inputs, switching to module 7
    // keeps address 5 selected if module 5 is still offered, now as the inputs of another module.
    const int at = cbLoop->findData(keep);
    cbLoop->setCurrentIndex(at >= 0 ? at : 0);
    updateControls();
}

// Refills first, because the module may have appeared since the list was built. An address that is
// not listed leaves the selection alone. Setting the index is not blocked here, so a real change
// also refills the loops.
void ModuleTestWindow::showModule(uint8_t addr)
{
    refillModules();
    const int at = cbModule->findData(int(addr));
    if (at >= 0)
        cbModule->setCurrentIndex(at);
}

// Returns false without touching anything while a test is running, and also when the new test
// refuses to start. In the second case test_ still points to the refused test, so that stepText()
// can explain its problem.
bool ModuleTestWindow::startTest()
{
    if (test_ && !test_->done())
        return false;
    // The finished test is deleted only now, since its results were on display until this point.
    // Deleting it also removes its signal connections to this window.
    delete test_;
    zks::ModuleTestSetup s;
    s.module = cbModule->currentData().toInt();
    s.loopModule = cbLoop->currentData().toInt();
    s.loopOffset = seOffset->value();
    auto *t = new ModuleTest(*zks_, s, this);
    test_ = t;
    // Paths and messages of the previous run are cleared, because updateView() would otherwise
    // show them again once the new test is done.
    htmlPath_.clear();
    pdfPath_.clear();
    saveError_.clear();
    txtProtocol->clear();
    lblSaved->clear();
    // Listening and both connections come before start(), so traffic and signals from the very
    // beginning of the test are not missed. test_ is already set by then, as the slots read it.
    if (hub_)
        t->listenTo(*hub_);
    connect(t, &ModuleTest::changed, this, &ModuleTestWindow::updateView);
    connect(t, &ModuleTest::finished, this, &ModuleTestWindow::onFinished);
    if (!t->start()) {
        updateView();
        updateControls();
        return false;
    }
    t->followBusTimer();
    tblPorts->setRowCount(int(t->items().size()));
    updateView();
    updateControls();
    return true;
}

// Shows the protocol and saves the same HTML string as two files with one base name. A failure of
// one format does not prevent the other, and a path is remembered only for a file that was really
// written. The updateView() call at the end is what brings the paths or the error into lblSaved.
void ModuleTestWindow::onFinished()
{
    const QString html = ModuleTestProtocol::html(*test_);
    txtProtocol->setHtml(html);
    // Kept in the working folder, where the report bundle finds the newest.
    QDir dir(QDir::current());
    QString error;
    if (!dir.mkpath(QLatin1String(zks::ProtocolFolder))) {
        saveError_ = tr("Složku %1 nelze vytvořit.").arg(QDir::toNativeSeparators(dir.filePath(QLatin1String(zks::ProtocolFolder))));
    } else {
        const QString base = QDir(dir.filePath(QLatin1String(zks::ProtocolFolder))).filePath(ModuleTestProtocol::baseName(*test_));
        if (ModuleTestProtocol::writeHtml(html, base + QStringLiteral(".html"), &error))
            htmlPath_ = base + QStringLiteral(".html");
        else
            saveError_ = tr("Protokol HTML nelze uložit: %1").arg(error);
        if (ModuleTestProtocol::writePdf(html, base + QStringLiteral(".pdf"), &error))
            pdfPath_ = base + QStringLiteral(".pdf");
        else
            saveError_ = tr("Protokol PDF nelze uložit: %1").arg(error);
    }
    updateView();
    updateControls();
}

// Derives the state of the controls from the bus, the test and the selections, and starts nothing
// itself. It can therefore be called at any time, including from the idle handler and before the
// first test.
void ModuleTestWindow::updateControls()
{
    const bool running = test_ && !test_->done();
    // The bus must be running and at least one module listed; an empty list would otherwise start
    // a test of module 0.
    const bool canStart = !running && zks_->Running && cbModule->count() > 0;
    btnStart->setEnabled(canStart);
    cbModule->setEnabled(!running);
    // With only "no loop" in the list there is nothing to choose, and without a loop the offset
    // has no meaning.
    cbLoop->setEnabled(!running && cbLoop->count() > 1);
    seOffset->setEnabled(!running && cbLoop->currentData().toInt() != 0);
    btnCancel->setEnabled(running);
    const bool asking = running && test_->waitingForAnswer();
    btnYes->setEnabled(asking);
    btnNo->setEnabled(asking);
    // Inputs and potentiometers are operated by the user against a countdown, so these two steps
    // can be ended early. Outputs and regulators have no such button.
    btnEndStep->setEnabled(running && (test_->step() == ModuleTest::Step::Inputs || test_->step() == ModuleTest::Step::Pots));
    // The same two buttons answer both kinds of question, so their wording follows the step:
    // whether the locomotive runs for regulators, whether the light is on otherwise.
    const bool regs = test_ && test_->step() == ModuleTest::Step::Regs;
    btnYes->setText(regs ? tr("Jede (S)") : tr("Svítí (S)"));
    btnNo->setText(regs ? tr("Nejede (N)") : tr("Nesvítí (N)"));
    if (!zks_->Running && !running && !test_)
        lblStep->setText(tr("Test modulu běží jen za běhu komunikace: spusťte ji (F5)."));
}

// Chooses the sentence above the table. Problems that kept the test from running come first, then
// the current step.
QString ModuleTestWindow::stepText() const
{
    if (!test_)
        return zks_->Running ? tr("Vyberte modul a smyčku a stiskněte Otestovat.")
                             : tr("Test modulu běží jen za běhu komunikace: spusťte ji (F5).");
    const ModuleTest &t = *test_;
    switch (t.problem()) {
    case ModuleTest::Problem::NotRunning: return tr("Test modulu běží jen za běhu komunikace: spusťte ji (F5).");
    case ModuleTest::Problem::NoModule: return tr("Modul %1 na sběrnici není.").arg(t.setup().module);
    case ModuleTest::Problem::NoLoopModule: return tr("Smyčku na modul %1 nelze použít: nemá vstupy nebo na sběrnici není.").arg(t.setup().loopModule);
    case ModuleTest::Problem::NothingToTest: return tr("Na modulu %1 není co testovat.").arg(t.setup().module);
    // An interrupted test has no sentence of its own here: it goes on to the step below, and in
    // Done resultText() names the interruption.
    case ModuleTest::Problem::NoProblem:
    case ModuleTest::Problem::StoppedRunning:
    case ModuleTest::Problem::Cancelled:
        break;
    }
    switch (t.step()) {
    case ModuleTest::Step::NotStarted: return {};
    case ModuleTest::Step::Outputs:
        // A negative current() means that no output is being tested yet or any more, so there is
        // no number to put into the question.
        if (t.current() < 0)
            return tr("Výstupy se vypínají…");
        if (t.setup().loopModule == 0)
            return tr("Výstup %1 bliká. Svítí jeho kontrolka?").arg(t.current());
        return tr("Výstup %1 se zapíná a vypíná, smyčka se sleduje…").arg(t.current());
    case ModuleTest::Step::Inputs:
        // Rounded up to whole seconds, so the display reaches 0 only when no time is left: 1001 ms
        // gives 2, 1000 ms and 1 ms both give 1.
        return tr("Přepněte každý vstup do 1 a zpět. Zbývá %1 s.").arg((t.remainingMs() + 999) / 1000);
    case ModuleTest::Step::Pots:
        return tr("Otočte každým potenciometrem z 0 na 15 a zpět. Zbývá %1 s.").arg((t.remainingMs() + 999) / 1000);
    case ModuleTest::Step::Regs:
        if (t.waitingForAnswer())
            return tr("Regulátor %1: jela lokomotiva plynule oběma směry?").arg(t.current());
        return tr("Regulátor %1: rychlost %2, směr %3…").arg(t.current()).arg(t.regSpeed()).arg(t.regDirection());
    case ModuleTest::Step::Done:
        return tr("Test skončil: %1").arg(ModuleTestProtocol::resultText(t));
    }
    return {};
}

// Tells what has been observed on a port so far, which is separate from its verdict. Inputs and
// potentiometers list the conditions already met, so the user sees which movement is still
// missing.
QString ModuleTestWindow::progressText(const TestItem &it) const
{
    switch (it.kind) {
    case TestItem::Input: {
        QStringList seen;
        if (it.rose)
            seen << tr("↑ náběžná");
        if (it.fell)
            seen << tr("↓ sestupná");
        return seen.join(QStringLiteral(", "));
    }
    case TestItem::Pot: {
        QStringList seen;
        if (it.atZero)
            seen << QStringLiteral("0");
        if (it.atFifteen)
            seen << QStringLiteral("15");
        if (it.turnedUp)
            seen << QStringLiteral("+");
        if (it.turnedDown)
            seen << QStringLiteral("−");
        // A potentiometer turned from 0 up to 15 reads "0 15 +"; turning it back down adds the
        // minus sign.
        return seen.join(QLatin1Char(' '));
    }
    case TestItem::Reg:
        return it.overload ? tr("přetížení") : QString();
    case TestItem::Output:
        break;
    }
    // Only outputs get this far, so an input or potentiometer with the same index is not marked by
    // mistake.
    if (test_ && test_->step() == ModuleTest::Step::Outputs && test_->current() == it.index)
        return tr("právě se testuje");
    return {};
}

// Redraws everything that depends on the test, and is run on each changed signal. Existing cells
// are reused and written only when their text or colour differs, which avoids needless repainting.
void ModuleTestWindow::updateView()
{
    lblStep->setText(stepText());
    if (!test_) {
        tblPorts->setRowCount(0);
        return;
    }
    const QList<TestItem> &items = test_->items();
    tblPorts->setRowCount(int(items.size()));
    for (int r = 0; r < items.size(); ++r) {
        const TestItem &it = items[r];
        // An untested port keeps its result column empty while the test runs, since its turn may
        // still come; "netestováno" appears only after the end.
        const QString texts[3] = {ModuleTestProtocol::itemName(it), progressText(it),
                                  it.verdict == Verdict::Untested && !test_->done() ? QString() : ModuleTestProtocol::verdictText(it)};
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem *cell = tblPorts->item(r, c);
            if (!cell) {
                cell = new QTableWidgetItem;
                tblPorts->setItem(r, c, cell);
            }
            if (cell->text() != texts[c])
                cell->setText(texts[c]);
        }
        QTableWidgetItem *verdict = tblPorts->item(r, 2);
        // Green for Ok, the palette's text colour for untested and red for any other verdict. The
        // cell exists by now because the loop above created the missing ones.
        const QColor colour = it.verdict == Verdict::Ok ? QColor(0, 120, 0) : it.verdict == Verdict::Untested ? palette().color(QPalette::Text) : QColor(180, 0, 0);
        if (verdict->foreground().color() != colour)
            verdict->setForeground(colour);
    }
    // The list is rebuilt only when the number of errors differs, so an update without a new error
    // leaves its scroll position alone.
    if (lstErrors->count() != test_->errors().size()) {
        lstErrors->clear();
        for (const zks::TestError &e : test_->errors())
            lstErrors->addItem(ModuleTestProtocol::errorText(e));
    }
    // Lists what was saved, the PDF first, and puts a save error on its own line below. Before
    // onFinished() has stored any path both parts are empty, and so is the label.
    if (test_->done()) {
        QStringList saved;
        if (!pdfPath_.isEmpty())
            saved << QDir::toNativeSeparators(pdfPath_);
        if (!htmlPath_.isEmpty())
            saved << QDir::toNativeSeparators(htmlPath_);
        QString text = saved.isEmpty() ? QString() : tr("Uloženo: %1").arg(saved.join(QStringLiteral(", ")));
        if (!saveError_.isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + saveError_;
        lblSaved->setText(text);
    }
    updateControls();
}
