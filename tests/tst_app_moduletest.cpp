// "Test modulu" as a user meets it: from the menu and the module list's
// popup, only while the bus runs, answered by keys, and its protocol kept as
// HTML and PDF in the working folder, where the report bundle finds it.
#include "app/moduletest/ModuleTestWindow.h"
#include "report/zksreport.h"
#include "sim/virtualadapter.h"
#include "tests/support/AppFixture.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

namespace {

// QFINDTESTDATA finds the layout from where this source lies, so the test need not be started from
// a certain folder. A file that does not open gives an empty layout, with no message here.
QByteArray benchLayout()
{
    QFile f(QFINDTESTDATA("../sim/layouts/loopback.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A PDF as a reader takes it: header, the cross-reference table that
// startxref names, every object where the table says, a trailer with a root.
QString pdfProblem(const QByteArray &pdf)
{
    // Each check returns its own complaint and the later ones build on the earlier; an empty
    // string at the end means that nothing was found wrong.
    if (!pdf.startsWith("%PDF-1."))
        return QStringLiteral("no %PDF-1.x header");
    if (!pdf.trimmed().endsWith("%%EOF"))
        return QStringLiteral("no %%EOF at the end");
    // The last startxref counts, as a PDF that was added to may hold several.
    const qsizetype sx = pdf.lastIndexOf("startxref");
    if (sx < 0)
        return QStringLiteral("no startxref");
    bool ok = false;
    // Nine is the length of "startxref". From "startxref\n1234\n%%EOF" the cut, the trim and the
    // first line leave "1234", the byte offset of the table.
    const qsizetype xref = pdf.mid(sx + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    // The table must lie before the startxref that names it, so an offset from there on is refused
    // before any byte is compared.
    if (!ok || xref <= 0 || xref >= sx || pdf.mid(xref, 4) != "xref")
        return QStringLiteral("startxref does not point at an xref table");
    QList<QByteArray> lines = pdf.mid(xref).split('\n');
    const QList<QByteArray> head = lines.value(1).trimmed().split(' ');
    const int first = head.value(0).toInt(), count = head.value(1).toInt(&ok);
    if (!ok || count < 3)
        return QStringLiteral("xref without entries");
    for (int i = 1; i < count; ++i) {
        // value() gives an empty line past the end, so a table shorter than its count fails as a
        // bad entry instead of being read out of range.
        const QByteArray entry = lines.value(2 + i).trimmed();
        static const QRegularExpression form(QStringLiteral("^(\\d{10}) (\\d{5}) ([nf])$"));
        const QRegularExpressionMatch m = form.match(QString::fromLatin1(entry));
        if (!m.hasMatch())
            return QStringLiteral("bad xref entry \"%1\"").arg(QString::fromLatin1(entry));
        // An entry marked "f" is free and has no object in the file, so its offset is not
        // followed.
        if (m.captured(3) == QLatin1String("n")) {
            const qsizetype at = m.captured(1).toLongLong();
            const QByteArray obj = QByteArray::number(first + i) + " 0 obj";
            // The bytes must match exactly at the offset: for object 3 they are "3 0 obj",
            // generation 0. An offset past the end yields an empty piece and so counts as a
            // mismatch.
            if (pdf.mid(at, obj.size()) != obj)
                return QStringLiteral("object %1 is not where the xref says").arg(first + i);
        }
    }
    const qsizetype trailer = pdf.indexOf("trailer", xref);
    // The root is looked for only between the trailer and startxref, so a /Root elsewhere in the
    // file does not pass.
    if (trailer < 0 || trailer > sx || !pdf.mid(trailer, sx - trailer).contains("/Root"))
        return QStringLiteral("no trailer with /Root");
    return {};
}

// A cell without an item becomes an empty string instead of being left out, so that an index in
// the list is still the row number.
QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return out;
}

// The enable rules run when the event loop is about to block, which a test's
// waits never do.
bool idle()
{
    // Emitting the dispatcher's own signal runs the slots connected to it as if the loop were
    // about to sleep. The result is true so that the call can stand before && in QTRY_VERIFY,
    // which then runs the rules anew at each retry, before the state is read.
    Q_EMIT QAbstractEventDispatcher::instance()->aboutToBlock();
    return true;
}

// Does nothing unless ZKS_SHOTS names a folder, so an ordinary run leaves no pictures.
void shoot(QWidget *w, const QString &name)
{
    const QString shots = qEnvironmentVariable("ZKS_SHOTS");
    if (!shots.isEmpty()) {
        // Pending layout and texts must be settled first, or the picture would show an older
        // state.
        QCoreApplication::processEvents();
        w->grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
    }
}

} // namespace

// Each slot builds its own AppFixture and hands nothing on to the next, so the tests can run alone
// or in any order.
class TestAppModuleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyWhileRunning();
    void stoppedBusDisablesTheTest();
    void answeredByKeysWithProtocol();
    void loopbackFromThePopup();
};

// The menu entry and the popup's "Otestovat" wait for the bus to run.
void TestAppModuleTest::onlyWhileRunning()
{
    AppFixture f(QString::fromUtf8(benchLayout()));
    QVERIFY2(f.valid, qPrintable(f.error));
    TForm1 *form = f.form.get();
    form->show();
    QVERIFY(idle() && !form->mModuleTest1->isEnabled());
    QVERIFY(f.openDevice());
    // A filled list means that the modules are known already; the checks after it prove that an
    // open device alone is not enough.
    QTRY_VERIFY(form->ListView1->topLevelItemCount() > 0);
    QVERIFY(idle() && !form->mModuleTest1->isEnabled());
    QVERIFY(!form->Test1->isEnabled());
    QVERIFY(f.startBus());
    QTRY_VERIFY(idle() && form->mModuleTest1->isEnabled());
    form->mModuleTest1->trigger();
    ModuleTestWindow *w = form->moduleTestWindow();
    QVERIFY(w->isVisible());
    QTRY_VERIFY(idle() && w->btnStart->isEnabled());
    QCOMPARE(w->cbModule->count(), 5);
    // An output module offers no loopback of its own, only modules with inputs.
    w->showModule(20);
    QStringList loops;
    for (int i = 0; i < w->cbLoop->count(); ++i)
        loops << w->cbLoop->itemText(i);
    // Entry 0 is the choice without a loopback, which the test by keys picks by its index. Module
    // 20 itself is missing from the list.
    QCOMPARE(loops, (QStringList{"bez smyčky", "vstupy modulu 5 – ZKS-UNI", "vstupy modulu 30 – ZKS-TTL"}));
    // A test under way when the adapter goes away ends, cut short, and says so.
    QVERIFY(w->startTest());
    // Waiting for the first question makes sure the test is under way with nothing answered yet,
    // which gives the 0 of 16 expected below.
    QTRY_VERIFY(w->test()->waitingForAnswer());
    f.sim->adapter().unplug();
    QTRY_VERIFY(idle() && w->test()->done());
    QCOMPARE(w->test()->problem(), zks::ModuleTest::Problem::StoppedRunning);
    QVERIFY2(w->lblStep->text().contains(QStringLiteral("PŘERUŠEN zastavením komunikace (0/16")), qPrintable(w->lblStep->text()));
    // A test cut short leaves a protocol as well.
    QVERIFY(QFile::exists(w->pdfPath()));
    QTRY_VERIFY(idle() && !w->btnStart->isEnabled());
    QTRY_VERIFY(idle() && !form->mModuleTest1->isEnabled());
    // A refused start returns false and puts its reason in the line that until now told how the
    // last test ended.
    QVERIFY(!w->startTest());
    QVERIFY(w->lblStep->text().contains(QStringLiteral("jen za běhu komunikace")));
}

// Stopping the bus takes the entry points away again.
void TestAppModuleTest::stoppedBusDisablesTheTest()
{
    AppFixture f(QString::fromUtf8(benchLayout()));
    QVERIFY2(f.valid, qPrintable(f.error));
    TForm1 *form = f.form.get();
    form->show();
    QVERIFY(f.openDevice());
    QVERIFY(f.startBus());
    QTRY_VERIFY(idle() && form->mModuleTest1->isEnabled());
    form->mModuleTest1->trigger();
    ModuleTestWindow *w = form->moduleTestWindow();
    QVERIFY(w->isVisible());
    QTRY_VERIFY(idle() && w->btnStart->isEnabled());
    form->actZksStop1->trigger();
    QTRY_VERIFY(idle() && !w->btnStart->isEnabled());
    QTRY_VERIFY(idle() && !form->mModuleTest1->isEnabled());
    QVERIFY(!w->startTest());
    QVERIFY(w->lblStep->text().contains(QStringLiteral("jen za běhu komunikace")));
}

// No loopback: each output blinks until S or N; the protocol goes to the
// working folder as HTML and a valid PDF, and into the report bundle.
void TestAppModuleTest::answeredByKeysWithProtocol()
{
    AppFixture f(QString::fromUtf8(benchLayout()));
    QVERIFY2(f.valid, qPrintable(f.error));
    TForm1 *form = f.form.get();
    form->show();
    QVERIFY(f.openDevice());
    QVERIFY(f.startBus());
    QTRY_VERIFY(idle() && form->mModuleTest1->isEnabled());
    // Output 4 is bit 4, so the outputs read 1 << 4 = 0x0010. It must have reached the simulated
    // module before the test starts, because the same value is expected again after it.
    form->ZKSusb1->SetOutput(REVUvev::MakePortAddr(20, 4), true);
    QTRY_COMPARE(f.sim->adapter().module(20)->outputs, uint16_t(0x0010));
    form->mModuleTest1->trigger();
    ModuleTestWindow *w = form->moduleTestWindow();
    w->showModule(20);
    w->cbLoop->setCurrentIndex(0);
    QTest::mouseClick(w->btnStart, Qt::LeftButton);
    QVERIFY(w->test());
    for (int k = 0; k < 16; ++k) {
        // Both waits are needed: a key sent before the test has moved on to output k could answer
        // the output before it.
        QTRY_VERIFY(w->btnYes->isEnabled());
        QTRY_VERIFY(w->test()->current() == k);
        if (k == 0) {
            QCOMPARE(w->btnYes->text(), QStringLiteral("Svítí (S)"));
            shoot(w, QStringLiteral("moduletest_cs_blink"));
        }
        // The key goes to the table, not to a button, so it must work from there too. Output 11
        // alone is answered N, hence one "bez odezvy" and 15 of 16 in the protocol.
        QTest::keyClick(w->tblPorts, k == 11 ? Qt::Key_N : Qt::Key_S);
    }
    QTRY_VERIFY(w->test()->done());
    QCOMPARE(column(w->tblPorts, 2).value(11), QStringLiteral("bez odezvy"));
    QCOMPARE(column(w->tblPorts, 2).count(QStringLiteral("v pořádku")), 15);
    // The test has switched all the outputs in turn; afterwards the one that was on before is on
    // again and the others are off.
    QTRY_COMPARE(f.sim->adapter().module(20)->outputs, uint16_t(0x0010));

    // The protocol: shown, and saved in both forms.
    QVERIFY(w->lblStep->text().contains(QStringLiteral("NEVYHOVUJE (15/16)")));
    const QString shown = w->txtProtocol->toPlainText();
    for (const char *part : {"Protokol testu modulu 20", "ZKS-UNI out", "50h", "ZKS03001", "0.9.20", "bez smyčky", "Výstup 11", "bez odezvy"})
        QVERIFY2(shown.contains(QString::fromUtf8(part)), part);
    // Both sides are made absolute so that only the folder counts, not how its path is written.
    QVERIFY(QFileInfo(w->pdfPath()).dir().absolutePath() == QDir(f.path(QLatin1String(zks::ProtocolFolder))).absolutePath());
    QFile pdf(w->pdfPath());
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QString why = pdfProblem(pdf.readAll());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QFile html(w->htmlPath());
    QVERIFY(html.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(html.readAll()).contains(QStringLiteral("NEVYHOVUJE (15/16)")));
    QVERIFY(w->lblSaved->text().contains(QFileInfo(w->pdfPath()).fileName()));
    w->tblPorts->scrollToItem(w->tblPorts->item(11, 0));
    shoot(w, QStringLiteral("moduletest_cs_done"));
    // Beside the pictures, the protocol as written, to open in a reader.
    if (const QString shots = qEnvironmentVariable("ZKS_SHOTS"); !shots.isEmpty())
        for (const QString &written : {w->pdfPath(), w->htmlPath()}) {
            // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
            QFile::remove(QDir(shots).filePath(QFileInfo(written).fileName()));
            QFile::copy(written, QDir(shots).filePath(QFileInfo(written).fileName()));
        }

    zks::ReportInput in;
    // The report gets the fixture's folder, the same one under which the window saved the
    // protocol.
    in.workDir = f.dir.path();
    zks::ReportResult r;
    QString error;
    QVERIFY2(zks::writeReport(in, f.path(QStringLiteral("bundle.zip")), &r, &error), qPrintable(error));
    // Only the last suffix is cut off, and both forms must share the name that remains, inside the
    // protocol folder of the bundle.
    const QString base = QLatin1String(zks::ProtocolFolder) + QLatin1Char('/') + QFileInfo(w->pdfPath()).completeBaseName();
    QVERIFY2(r.entries.contains(base + QStringLiteral(".pdf")) && r.entries.contains(base + QStringLiteral(".html")),
             qPrintable(r.entries.join(' ')));
}

// From the list's popup, in English: the module's own inputs as the loopback.
void TestAppModuleTest::loopbackFromThePopup()
{
    AppFixture f(QString::fromUtf8(benchLayout()));
    QVERIFY2(f.valid, qPrintable(f.error));
    TForm1 *form = f.form.get();
    form->SetLanguage(AppLanguage::Lang::English);
    // The language change is posted to the windows; delivering it now makes the texts read below
    // English.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    form->show();
    QVERIFY(f.openDevice());
    QVERIFY(f.startBus());
    QTreeWidgetItem *row = nullptr;
    for (int i = 0; i < form->ListView1->topLevelItemCount(); ++i)
        if (form->ListView1->topLevelItem(i)->text(0).trimmed() == QLatin1String("5"))
            row = form->ListView1->topLevelItem(i);
    QVERIFY(row);
    // The row is made current and selected before the wait, as the popup's action works on a row
    // of the list.
    form->ListView1->setCurrentItem(row);
    row->setSelected(true);
    QTRY_VERIFY(idle() && form->Test1->isEnabled());
    QCOMPARE(form->Test1->text(), QStringLiteral("Test"));
    form->Test1->trigger();
    ModuleTestWindow *w = form->moduleTestWindow();
    QVERIFY(w->isVisible());
    // The window opens on the module of the chosen row, with no choice made in it.
    QCOMPARE(w->cbModule->currentData().toInt(), 5);
    QCOMPARE(w->cbLoop->itemText(1), QStringLiteral("own inputs"));
    w->cbLoop->setCurrentIndex(1);
    QVERIFY(w->startTest());
    shoot(w, QStringLiteral("moduletest_en_loop"));
    // Nobody presses a key here: the inputs answer for the outputs. All 16 take longer than the
    // usual five seconds of QTRY_VERIFY, so the limit is a minute.
    QTRY_VERIFY_WITH_TIMEOUT(w->test()->done(), 60000);
    // The faults are gathered and compared as one list, so a failure names the ports and verdicts
    // that differ.
    QStringList faults;
    for (const zks::PortVerdict &p : w->test()->portVerdicts())
        if (p.verdict != zks::Verdict::Ok)
            faults << QStringLiteral("%1 %2").arg(p.index).arg(QLatin1String(zks::verdictWord(p.verdict)));
    // The bench gives one fault, at port 12, so 15 of 16 pass. The verdict's word here is
    // "chatter", while the table writes "chattering".
    QCOMPARE(faults, QStringList{"12 chatter"});
    QCOMPARE(column(w->tblPorts, 2).value(12), QStringLiteral("chattering"));
    QVERIFY(w->txtProtocol->toPlainText().contains(QStringLiteral("FAILED (15/16)")));
    QVERIFY(w->txtProtocol->toPlainText().contains(QStringLiteral("own inputs of the module, offset 0")));
    w->tblPorts->scrollToItem(w->tblPorts->item(12, 0));
    shoot(w, QStringLiteral("moduletest_en_done"));
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestAppModuleTest)
#include "tst_app_moduletest.moc"
