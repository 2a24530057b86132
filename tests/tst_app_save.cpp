// The save dialogs of every window: where they start, what they suggest in
// each language, and that the filter's extension is added to a bare name.
#include "app/AppDialogs.h"
#include "app/AppLanguage.h"
#include "app/monitor/MonitorWindow.h"
#include "app/timeline/TimelineWindow.h"
#include "tests/support/AppFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Exercises saving from the monitor, the timeline and the report through the real modal file
// dialog. The dialog holds up the code that opened it, so a timer is armed before each save; it
// finds the dialog, notes what was offered in a SeenDialog, types a name and accepts. The tests
// then compare those notes and look for the files in a temporary folder. A separate table test
// checks the extension rule without any window. initTestCase has to run first, because the check
// of the starting folder relies on the home it sets up.
struct SeenDialog {
    // Set as soon as a file dialog is found, even if it then has to be rejected, so false means
    // that no dialog appeared.
    bool seen = false;
    QString folder;      // where it started
    QString suggested;   // the name it offered
};

// Answers the next save dialog as a user would: reads what it offers,
// types a name over it and presses Save.
void answerNextSaveDialog(QObject *context, const QString &typed, SeenDialog *seen, const QString &filter = QString())
{
    // The timer belongs to the context, so it goes away with the test even if no dialog ever
    // opens. The result is written through a plain pointer, which has to stay valid while events
    // can still run.
    auto *timer = new QTimer(context);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, typed, seen, filter] {
        // Polled every 10 ms from inside the dialog's own event loop. Until a file dialog is the
        // active modal widget, the tick does nothing and the next one tries again.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before typing, so that a further tick cannot answer the same dialog twice.
        // Deletion is deferred because this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        seen->seen = true;
        seen->folder = dialog->directory().absolutePath();
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            // Rejecting lets the blocked save call return. Leaving the dialog open would hang the
            // test.
            dialog->reject();
            return;
        }
        seen->suggested = edit->text();
        if (!filter.isEmpty()) {
            // Picked from the list of kinds, as a user does.
            auto *kinds = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            // A missing list and an unknown filter both end as -1 and are rejected below.
            const int i = kinds ? kinds->findText(filter) : -1;
            if (i < 0) {
                dialog->reject();
                return;
            }
            kinds->setCurrentIndex(i);
            // Setting the index from code does not emit the signals of a user's choice, so they
            // are emitted by hand for the dialog to apply the filter.
            Q_EMIT kinds->activated(i);
            Q_EMIT kinds->textActivated(filter);
        }
        // Typed after the kind is picked, because picking one can make Qt's dialog change the
        // extension of the name already in the field.
        edit->setText(typed);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    timer->start();
}

} // namespace

class TestAppSave : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void bareNameGetsTheFilterExtension_data();
    void bareNameGetsTheFilterExtension();
    void everySaveDialog_data();
    void everySaveDialog();
    void monitorSaveKey_data();
    void monitorSaveKey();

private:
    // A member rather than a local, so the folder lasts for all the tests and is removed with the
    // object.
    QTemporaryDir home_;
};

void TestAppSave::initTestCase()
{
    // A home of our own with a documents folder: where a first save starts.
    QVERIFY(home_.isValid());
    QVERIFY(QDir(home_.path()).mkpath(QStringLiteral("Documents")));
    qputenv("HOME", QFile::encodeName(home_.path()));
    // On Unix, Qt looks for user folder settings under this path. An empty place makes Documents
    // fall back to the one below HOME, which the last check here confirms.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral(".config"))));
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), home_.filePath(QStringLiteral("Documents")));
}

void TestAppSave::bareNameGetsTheFilterExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("saved");
    QTest::newRow("bare, text") << "/d/mon_all" << "Text (*.txt)" << "/d/mon_all.txt";
    QTest::newRow("bare, png") << "/d/tl12" << "Obrázek PNG (*.png)" << "/d/tl12.png";
    QTest::newRow("bare, csv") << "/d/tl12" << "Soubor CSV (*.csv)" << "/d/tl12.csv";
    // With several patterns the first one supplies the extension.
    QTest::newRow("first of two patterns") << "/d/r" << "Archiv (*.zip *.ZIP)" << "/d/r.zip";
    QTest::newRow("has its extension") << "/d/r.csv" << "CSV (*.csv)" << "/d/r.csv";
    QTest::newRow("extension in capitals") << "/d/R.PNG" << "PNG (*.png)" << "/d/R.PNG";
    QTest::newRow("another extension is the user's choice") << "/d/x.log" << "Text (*.txt)" << "/d/x.log";
    // Only a dot in the file name counts. The one in "d.v2" must not make "tl12" look as if it had
    // an extension.
    QTest::newRow("dot in the folder only") << "/d.v2/tl12" << "PNG (*.png)" << "/d.v2/tl12.png";
    QTest::newRow("no pattern") << "/d/x" << "Vše (*)" << "/d/x";
    // An empty path has to stay empty, or a cancelled dialog would turn into a file called ".png".
    QTest::newRow("cancelled") << "" << "PNG (*.png)" << "";
}

void TestAppSave::bareNameGetsTheFilterExtension()
{
    QFETCH(QString, path);
    QFETCH(QString, filter);
    QFETCH(QString, saved);
    QCOMPARE(AppWithFilterSuffix(path, filter), saved);
}

void TestAppSave::everySaveDialog_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("suggested");   // a pattern
    QTest::addColumn<QString>("extension");
    const QString date = QStringLiteral("-\\d{4}_\\d\\d_\\d\\d_\\d{6}");
    // The number after "monitor" is the position of the entry in the save button's menu, counted
    // from 0.
    QTest::newRow("monitor, all as text") << "monitor 0" << false << "komunikace" + date + "\\.txt" << "txt";
    QTest::newRow("monitor, shown as CSV") << "monitor 3" << false << "komunikace" + date + "\\.csv" << "csv";
    QTest::newRow("monitor, English") << "monitor 1" << true << "traffic" + date + "\\.csv" << "csv";
    QTest::newRow("timeline, PNG") << "timeline png" << false << "prubeh-modul\\d+" + date + "\\.png" << "png";
    QTest::newRow("timeline, PNG, English") << "timeline png" << true << "timeline-module\\d+" + date + "\\.png" << "png";
    QTest::newRow("timeline, CSV, English") << "timeline csv" << true << "timeline-module\\d+" + date + "\\.csv" << "csv";
    QTest::newRow("report") << "report" << false << "zks-hlaseni" + date + "\\.zip" << "zip";
    QTest::newRow("report, English") << "report" << true << "zks-report" + date + "\\.zip" << "zip";
}

void TestAppSave::everySaveDialog()
{
    QFETCH(QString, window);
    QFETCH(bool, english);
    QFETCH(QString, suggested);
    QFETCH(QString, extension);
    AppFixture f;
    QVERIFY2(f.valid, qPrintable(f.error));
    QVERIFY(f.openDevice());
    // Makes every row a first save. Otherwise the folder used by the row before could be offered
    // instead of Documents.
    AppForgetSaveFolder();
    if (english) {
        f.form->SetLanguage(AppLanguage::Lang::English);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }
    std::function<void()> save;
    if (window.startsWith(QLatin1String("monitor"))) {
        MonitorWindow *w = f.form->monitorWindow();
        auto *button = w->findChild<QToolButton *>(QStringLiteral("btnSave"));
        QVERIFY(button && button->menu());
        // For "monitor 3" the part after the space is "3", so the fourth entry is taken. value()
        // gives null when the menu is shorter, which the next check catches.
        QAction *item = button->menu()->actions().value(window.section(QLatin1Char(' '), 1).toInt());
        QVERIFY(item);
        save = [item] { item->trigger(); };
    } else if (window.startsWith(QLatin1String("timeline"))) {
        TimelineWindow *w = f.form->timelineWindow();
        auto *button = w->findChild<QToolButton *>(window.endsWith(QLatin1String("png")) ? QStringLiteral("btnExportPng")
                                                                                         : QStringLiteral("btnExportCsv"));
        QVERIFY(button);
        save = [button] { button->click(); };
    } else {
        save = [&f] { f.form->mReport1->trigger(); };
    }

    QTemporaryDir target;
    QObject context;
    // A first save starts in the documents folder; a name typed bare gets
    // the extension of the kind being saved.
    SeenDialog first;
    // Armed before save(), which does not return until the dialog is answered. The full path typed
    // here sends the file to the target although the dialog started in Documents.
    answerNextSaveDialog(&context, target.filePath(QStringLiteral("tl12")), &first);
    save();
    QVERIFY(first.seen);
    QCOMPARE(first.folder, home_.filePath(QStringLiteral("Documents")));
    // Anchored at both ends, so nothing may stand before or after the expected name.
    QVERIFY2(QRegularExpression(QStringLiteral("^") + suggested + QStringLiteral("$")).match(first.suggested).hasMatch(),
             qPrintable(first.suggested));
    QTRY_VERIFY(QFile::exists(target.filePath(QStringLiteral("tl12.") + extension)));
    QVERIFY(!QFile::exists(target.filePath(QStringLiteral("tl12"))));

    // The next one starts where the last one saved.
    SeenDialog second;
    // Only a bare name is typed this time, so the file can land in the target only if the dialog
    // really started there.
    answerNextSaveDialog(&context, QStringLiteral("again"), &second);
    save();
    QVERIFY(second.seen);
    QCOMPARE(second.folder, QFileInfo(target.path()).absoluteFilePath());
    QTRY_VERIFY(QFile::exists(target.filePath(QStringLiteral("again.") + extension)));

    if (english)
        AppLanguage::apply(AppLanguage::Lang::Czech);
}

void TestAppSave::monitorSaveKey_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("csv");
    QTest::newRow("bare name, text") << "mon" << "Text (*.txt)" << "mon.txt" << false;
    QTest::newRow("bare name, CSV chosen") << "mon" << "CSV (*.csv)" << "mon.csv" << true;
    QTest::newRow(".csv typed, text offered") << "mon.csv" << "Text (*.txt)" << "mon.csv" << true;
    QTest::newRow(".CSV in capitals") << "MON.CSV" << "Text (*.txt)" << "MON.CSV" << true;
    // The typed extension outranks the chosen filter: "mon.log" keeps its name and is written as
    // text, without the CSV header.
    QTest::newRow("another extension, CSV chosen") << "mon.log" << "CSV (*.csv)" << "mon.log" << false;
}

// Ctrl+S in the monitor saves every row, also those a filter hides; the
// name's extension chooses CSV or text, a bare name gets the chosen kind's.
void TestAppSave::monitorSaveKey()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, saved);
    QFETCH(bool, csv);
    AppFixture f;
    QVERIFY2(f.valid, qPrintable(f.error));
    QVERIFY(f.openDevice());
    MonitorWindow *w = f.form->monitorWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    // Qt matches shortcuts only in the active window, so Ctrl+S would be lost before this point.
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->findChild<QLineEdit *>(QStringLiteral("edtModules"))->setText(QStringLiteral("3"));
    w->refresh();
    const size_t all = f.session->traffic().size();
    // Proves that the filter hides at least one row. Without hidden rows, the count at the end
    // could not show that all of them are saved.
    QVERIFY(size_t(w->trafficModel()->rowCount()) < all);

    QTemporaryDir target;
    QObject context;
    SeenDialog seen;
    answerNextSaveDialog(&context, target.filePath(typed), &seen, filter);
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(seen.seen);
    const QString path = target.filePath(saved);
    // The folder must hold this one file and no other, so a stray copy under the bare name would
    // fail too.
    QTRY_COMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{saved});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0) == QStringLiteral("time_ms,wall_clock,direction,module,kind,text,hex"), csv);
    // CSV has a heading line on top of the rows, text has none. With 40 messages that makes 41
    // lines or 40.
    QCOMPARE(size_t(lines.size()), all + (csv ? 1 : 0));
    QVERIFY2(lines.value(csv ? 1 : 0).contains(QStringLiteral("firmware version request")), qPrintable(lines.value(0)));
}

QTEST_MAIN(TestAppSave)
#include "tst_app_save.moc"
