// The GUI's recording switch on "Nastavení" and "Zařízení → Uložit hlášení…".
#include "tests/support/AppFixture.h"

#include "app/AppIni.h"
#include "app/AppLanguage.h"
#include "app/AppReport.h"
#include "driver/zksrecording.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <zip.h>

namespace {

// Drives the main form through AppFixture and checks what its recording switch and its report
// bundle leave on disk. Results are read back independently of the form: bundles are reopened with
// libzip, and recordings are found by listing their folder. The tests build a fixture, check that
// it is valid, act on the form and then compare files or messages. Order matters: an app.ini that
// the form should start from is written before the form is created, and a session has to be closed
// before its recording is loaded and its end reason checked.
QStringList zipNames(const QString &path)
{
    // An archive that cannot be opened gives an empty list, so a bundle that was never written
    // shows up as a failed comparison in the caller.
    QStringList names;
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        names << QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
    zip_close(z);
    return names;
}

// A missing archive and a missing entry both give an empty array, so a caller cannot tell either
// from an empty entry. Checks that text is absent therefore also pass when the entry is not there.
QByteArray zipEntry(const QString &path, const char *name)
{
    QByteArray data;
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        return data;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        // zip_stat reports the uncompressed length, so the buffer can be sized before the single
        // read that fills it.
        data.resize(qsizetype(st.size));
        if (zip_file_t *f = zip_fopen(z, name, 0)) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
    }
    zip_close(z);
    return data;
}

// Gives bare file names, so a caller has to put the folder in front before loading one. A folder
// that does not exist gives an empty list too.
QStringList recordings(const AppFixture &f)
{
    return QDir(f.path(QStringLiteral("zkslog"))).entryList({QStringLiteral("*.zksrec")});
}

} // namespace

// Qt Test finds the private slots by name and runs a test once for each row of its _data partner.
// A failed QVERIFY or QCOMPARE returns from the method at once, so nothing after it runs.
class TestAppRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void switchIsStored_data();
    void switchIsStored();
    void sessionIsRecorded_data();
    void sessionIsRecorded();
    void reportBundle();
    void reportAfterCloseKeepsTheLastScan_data();
    void reportAfterCloseKeepsTheLastScan();
    void reportBundleFails();
    void reportListsInEveryLanguage();
};

void TestAppRecord::switchIsStored_data()
{
    QTest::addColumn<QByteArray>("appIni");
    QTest::addColumn<bool>("checked");
    // An empty array means that no app.ini is written at all, which is how the default for a new
    // folder gets tested.
    QTest::newRow("new folder") << QByteArray() << true;
    QTest::newRow("switched off") << QByteArray("[Record]\r\nenabled=0\r\n") << false;
    QTest::newRow("switched on") << QByteArray("[Record]\r\nenabled=1\r\n") << true;
}

void TestAppRecord::switchIsStored()
{
    QFETCH(QByteArray, appIni);
    QFETCH(bool, checked);
    // Passing false leaves the form to the createForm() call below, so that app.ini is already in
    // place when the form starts.
    AppFixture f(QString(), false);
    QVERIFY2(f.valid, qPrintable(f.error));
    if (!appIni.isEmpty())
        f.writeFile(QStringLiteral("app.ini"), appIni);
    f.createForm();
    QCheckBox *box = f.form->findChild<QCheckBox *>(QStringLiteral("chkRecord1"));
    QVERIFY(box);
    QCOMPARE(box->parentWidget(), f.form->TabSheet3);
    QCOMPARE(box->text(), QStringLiteral("Nahrávat komunikaci"));
    QCOMPARE(box->isChecked(), checked);
    box->click();
    // The click flips whatever the row started with: "new folder" starts checked and must read
    // back 0, "switched off" must read back 1. The default of -1 tells a key that was never stored
    // from a stored 0.
    QCOMPARE(AppIni::ReadInt(QStringLiteral("Record"), QStringLiteral("enabled"), -1), checked ? 0 : 1);
}

void TestAppRecord::sessionIsRecorded_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestAppRecord::sessionIsRecorded()
{
    QFETCH(bool, on);
    AppFixture f;
    QVERIFY2(f.valid, qPrintable(f.error));
    f.form->chkRecord1->setChecked(on);
    QVERIFY(f.openDevice());
    f.form->UpdateActions();
    f.form->UpdateActions();
    f.form->actDevClose1->trigger();
    QTRY_VERIFY(!f.form->ZKSusb1->Opened);
    const QStringList files = recordings(f);
    QCOMPARE(files.size(), on ? 1 : 0);
    // Without a recording there is nothing to load, and files[0] below would be out of range.
    if (!on)
        return;
    zks::Recording rec;
    QString error;
    QVERIFY2(zks::Recording::load(f.path(QStringLiteral("zkslog/")) + files[0], rec, &error), qPrintable(error));
    QCOMPARE(rec.header.program, TForm1::GetAppVersion(QString()));
    QCOMPARE(rec.endReason, QStringLiteral("closed"));
    QCOMPARE(rec.hex(rec.messages.front()), QStringLiteral("C9 01"));
}

void TestAppRecord::reportBundle()
{
    AppFixture f(QString(), false);
    QVERIFY2(f.valid, qPrintable(f.error));
    f.writeFile(QStringLiteral("app.ini"), "[Device]\r\nname=ZKS03001\r\n");
    f.createForm();
    QAction *item = f.form->findChild<QAction *>(QStringLiteral("mReport1"));
    QVERIFY(item);
    QVERIFY(f.form->mDevice1->actions().contains(item));
    QCOMPARE(item->text(), QStringLiteral("Uložit &hlášení…"));
    // While open: the list shows the modules, the session is being recorded.
    QVERIFY(f.openDevice());
    QString suggested;
    const QString path = f.path(QStringLiteral("bundle.zip"));
    // Takes the place of the save dialog: it notes the name the form suggests and answers with a
    // fixed path, so the test runs without a user.
    f.form->Report->chooseFile = [&](const QString &s) {
        suggested = s;
        return path;
    };
    item->trigger();
    QVERIFY2(QFileInfo(suggested).fileName().startsWith(QStringLiteral("zks-hlaseni-")), qPrintable(suggested));
    QCOMPARE(f.messageTexts().last(), QStringLiteral("Hlášení uloženo do %1").arg(QDir::toNativeSeparators(path)));
    const QStringList names = zipNames(path);
    for (const QString &n : {QStringLiteral("app.ini"), QStringLiteral("data/zkscfg.ini"), QStringLiteral("errlog.txt"),
                             QStringLiteral("modules.txt"), QStringLiteral("version.txt")})
        QVERIFY2(names.contains(n), qPrintable(names.join(QLatin1Char(' '))));
    // Exactly one recording has to be in the bundle even though the device is still open and its
    // session has not ended.
    QCOMPARE(names.filter(QStringLiteral(".zksrec")).size(), 1);
    QCOMPARE(names.filter(QStringLiteral(".log")).size(), 1);
    // The module list as the list page showed it, header first.
    const QStringList modules = QString::fromUtf8(zipEntry(path, "modules.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header line and six modules make 7. Skipping empty parts drops the piece after the last
    // newline, which would otherwise make it 8.
    QCOMPARE(modules.size(), 1 + 6);
    QVERIFY2(modules[1].contains(QStringLiteral("ZKS-UNI")), qPrintable(modules[1]));
    QCOMPARE(zipEntry(path, "app.ini").left(8), QByteArray("[Device]"));

    // Cancelled: nothing written, nothing said.
    const int said = f.messageTexts().size();
    // An empty path stands for a cancelled dialog. The unchanged message count shows that neither
    // the success text nor an error appeared.
    f.form->Report->chooseFile = [](const QString &) { return QString(); };
    item->trigger();
    QCOMPARE(f.messageTexts().size(), said);
}

void TestAppRecord::reportAfterCloseKeepsTheLastScan_data()
{
    QTest::addColumn<bool>("appIni");
    QTest::newRow("app.ini there") << true;
    QTest::newRow("no app.ini") << false;
}

void TestAppRecord::reportAfterCloseKeepsTheLastScan()
{
    QFETCH(bool, appIni);
    AppFixture f;
    QVERIFY2(f.valid, qPrintable(f.error));
    QVERIFY(f.openDevice());
    const QString open = f.path(QStringLiteral("open.zip"));
    // The bundle saved while the device is open is the reference that the one saved after closing
    // is compared with.
    QVERIFY(f.form->Report->save(open));
    f.form->UpdateActions();
    f.form->actDevClose1->trigger();
    QVERIFY(!f.form->ZKSusb1->Opened);
    // The visible list is empty from here on, so the module lines in the next bundle cannot come
    // from it.
    QCOMPARE(f.form->ListView1->topLevelItemCount(), 0);
    if (appIni)
        f.writeFile(QStringLiteral("app.ini"), "[Device]\r\nname=ZKS03001\r\n");
    else
        QFile::remove(f.path(QStringLiteral("app.ini")));

    const QString closed = f.path(QStringLiteral("closed.zip"));
    QVERIFY(f.form->Report->save(closed));
    const QByteArray modules = zipEntry(closed, "modules.txt");
    QCOMPARE(modules.count('\n'), 1 + 6);
    QCOMPARE(modules, zipEntry(open, "modules.txt"));
    QCOMPARE(zipNames(closed).contains(QStringLiteral("app.ini")), appIni);
    // When app.ini exists, this passes both with a left-out.txt that does not name it and with no
    // such entry at all.
    QCOMPARE(zipEntry(closed, "left-out.txt").contains("app.ini: does not exist"), !appIni);

    // The next session's list replaces it, as it stood at its close.
    QVERIFY(f.openDevice());
    QTreeWidget *list = f.form->ListView1;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).trimmed() == QLatin1String("20"))
            list->setCurrentItem(list->topLevelItem(i));
    // Switching the module off after opening makes the list at close differ from the one at
    // opening, so the check below can tell which of them was kept.
    f.form->Off1Click();
    f.form->UpdateActions();
    f.form->actDevClose1->trigger();
    // Overwrites the earlier bundle. That is fine because its module list was already read into
    // memory.
    QVERIFY(f.form->Report->save(closed));
    const QByteArray later = zipEntry(closed, "modules.txt");
    QCOMPARE(later.count('\n'), 1 + 6);
    QVERIFY2(later.contains("\tOff\t") && !modules.contains("\tOff\t"), later.constData());
}

void TestAppRecord::reportBundleFails()
{
    AppFixture f;
    QVERIFY2(f.valid, qPrintable(f.error));
    // The folder "gone" is never created, so the bundle cannot be written there.
    const QString path = f.path(QStringLiteral("gone/bundle.zip"));
    f.form->Report->chooseFile = [&](const QString &) { return path; };
    f.form->mReport1->trigger();
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages[0].icon, QMessageBox::Critical);
    QVERIFY2(f.messages[0].text.startsWith(QStringLiteral("Hlášení se nepodařilo uložit: cannot write ")),
             qPrintable(f.messages[0].text));
    // The program goes on: the device still opens.
    QVERIFY(f.openDevice());
}

// The lists in the bundle are files: the same bytes whatever language the
// window shows, in the program's own Czech words.
void TestAppRecord::reportListsInEveryLanguage()
{
    AppFixture f;
    QVERIFY2(f.valid, qPrintable(f.error));
    QVERIFY(f.openDevice());
    // The handler is called directly to put known errors in the log. The first call gives the row
    // with address 3 that is checked below in both languages.
    f.form->ZKSusb1->OnError(f.form->ZKSusb1, 141, 3);
    f.form->ZKSusb1->OnError(f.form->ZKSusb1, 21, 255);
    // Module 20 switched off through the list's popup.
    QTreeWidget *list = f.form->ListView1;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).trimmed() == QLatin1String("20"))
            list->setCurrentItem(list->topLevelItem(i));
    f.form->Off1Click();
    const QString czech = f.path(QStringLiteral("cs.zip"));
    const QString english = f.path(QStringLiteral("en.zip"));
    QVERIFY(f.form->Report->save(czech));
    f.form->SetLanguage(AppLanguage::Lang::English);
    // Delivers the queued language events now, so the window is already in English when the next
    // line checks it. Without that check, equal files could simply mean that the language never
    // changed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(f.form->lvErrMesage1->topLevelItem(0)->text(1), QStringLiteral("Module not communicating  address: 3"));
    QVERIFY(f.form->Report->save(english));
    // Czech is restored before the file contents are compared, because a failed check would return
    // and leave English set for whatever runs next.
    AppLanguage::apply(AppLanguage::Lang::Czech);

    const QByteArray errors = zipEntry(czech, "errlog.txt");
    QVERIFY2(errors.contains("Err ID\tChybová zpráva\tčas"), errors.constData());
    QVERIFY2(errors.contains("\tModul nekomunikuje  addresa: 3\t"), errors.constData());
    QVERIFY2(errors.contains("\tNelze spustit komunikaci ZKS\t"), errors.constData());
    // Compares whole files, so headings, messages and times all have to match.
    QCOMPARE(zipEntry(english, "errlog.txt"), errors);
    const QByteArray modules = zipEntry(czech, "modules.txt");
    QVERIFY2(modules.startsWith("Adresa\tTyp\t"), modules.constData());
    QVERIFY2(modules.contains("\tOff\t"), modules.constData());
    QCOMPARE(zipEntry(english, "modules.txt"), modules);
}

QTEST_MAIN(TestAppRecord)
#include "tst_app_record.moc"
