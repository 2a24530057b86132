// The English interface beside the Czech one: choosing the language, the
// catalogue against the sources, every window and dialog walked in both
// languages (texts fit their controls, no Czech left in English), and the
// Czech interface unchanged by a round trip through English.
#include "app/AppDialogs.h"
#include "app/AppLanguage.h"
#include "app/AppText.h"
#include "app/Other_edit.h"
#include "app/TRadioGroup.h"
#include "app/Unit_uni_edit.h"
#include "app/frm_devSelect.h"
#include "app/frm_scomCode.h"
#include "app/moduletest/ModuleTestWindow.h"
#include "app/monitor/MonitorWindow.h"
#include "app/timeline/TimelineCanvas.h"
#include "app/timeline/TimelineWindow.h"
#include "tests/support/AppFixture.h"
#include "tests/support/TextFit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QtTest>
#include <functional>

using AppLanguage::Lang;

Q_DECLARE_METATYPE(Lang)

namespace {

// Delivers the language change to every window now, and nothing else (no
// bus tick runs in between).
void switchTo(TForm1 *form, Lang lang)
{
    form->SetLanguage(lang);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

QTreeWidgetItem *rowOf(TForm1 *form, int addr)
{
    for (int i = 0; i < form->ListView1->topLevelItemCount(); ++i)
        if (form->ListView1->topLevelItem(i)->text(0).trimmed().toInt() == addr)
            return form->ListView1->topLevelItem(i);
    return nullptr;
}

template <class Dialog>
Dialog *openModuleDialog(TForm1 *form, int addr)
{
    QTreeWidgetItem *row = rowOf(form, addr);
    if (!row)
        return nullptr;
    form->ListView1->setCurrentItem(row);
    form->ListView1DblClick();
    for (Dialog *d : form->findChildren<Dialog *>())
        if (d->isVisible())
            return d;
    return nullptr;
}

// Each page, each module kind on "Stav", and every dialog, shown in turn;
// visit() sees the window and where the walk is.
void walk(TForm1 *form, const std::function<void(QWidget *window, const QString &where)> &visit)
{
    form->ShowDiagnostics();
    QTabWidget *pages = form->PageControl1;
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QWidget *page = pages->currentWidget();
        if (page != form->TabSheet2) {
            visit(form, page->objectName());
            continue;
        }
        for (int m = 0; m < form->ComboBox1->count(); ++m) {
            form->ComboBox1->setCurrentIndex(m);
            form->ComboBox1Click();
            visit(form, page->objectName() + QLatin1Char('_') + QString::number(form->SelectedModule));
        }
    }
    pages->setCurrentWidget(form->TabSheet1);

    // The windows beside the main one, each of their tabs in turn.
    auto visitWindow = [&](QWidget *w, const QString &name) {
        w->show();
        const QList<QTabWidget *> tabs = w->findChildren<QTabWidget *>();
        if (tabs.isEmpty())
            visit(w, name);
        for (QTabWidget *t : tabs)
            for (int i = 0; i < t->count(); ++i) {
                t->setCurrentIndex(i);
                visit(w, name + QLatin1Char('_') + QString::number(i));
            }
        w->hide();
    };
    form->mMonitor1->trigger();
    visitWindow(form->monitorWindow(), QStringLiteral("Monitor"));
    // "Průběh" once per kind of lanes: in/out, regulator, potentiometer.
    form->mTimeline1->trigger();
    TimelineWindow *timeline = form->timelineWindow();
    for (uint8_t module : {3, 130, 160}) {
        timeline->showModule(module);
        visit(timeline, QStringLiteral("Timeline_") + QString::number(module));
    }
    timeline->hide();

    // "Test modulu": chosen, blinking an output for the user's answer, and its protocol.
    form->mModuleTest1->trigger();
    ModuleTestWindow *test = form->moduleTestWindow();
    test->showModule(20);
    visit(test, QStringLiteral("ModuleTest"));
    if (test->startTest()) {
        QTRY_VERIFY(test->test()->waitingForAnswer());
        visit(test, QStringLiteral("ModuleTest_blink"));
        test->test()->cancel();
        visit(test, QStringLiteral("ModuleTest_protocol"));
    } else {
        QTest::qFail("the module test did not start", __FILE__, __LINE__);
    }
    test->hide();

    form->frmDevSelect1->FillDeviceList();
    form->frmDevSelect1->show();
    visit(form->frmDevSelect1, QStringLiteral("frmDevSelect1"));
    form->frmDevSelect1->hide();

    form->frmScomCode1->show();
    visit(form->frmScomCode1, QStringLiteral("frmScomCode1"));
    form->frmScomCode1->hide();

    form->ModuleDialogsModal = false;
    if (auto *d = openModuleDialog<TForm4_modul>(form, 3)) {
        visit(d, QStringLiteral("Form4_modul"));
        d->reject();
    } else {
        QTest::qFail("no settings dialog for module 3", __FILE__, __LINE__);
    }
    if (auto *d = openModuleDialog<TOther_modul>(form, 130)) {
        visit(d, QStringLiteral("Other_modul"));
        d->reject();
    } else {
        QTest::qFail("no settings dialog for module 130", __FILE__, __LINE__);
    }
}

// The messages a user can meet in a session, through the fixture's recorder.
void provokeMessages(AppFixture &f)
{
    TForm1 *form = f.form.get();
    form->actDevClose1Execute();                          // still running
    form->mExit1Click();                                  // still running
    form->ZKSusb1->OnError(form->ZKSusb1, 4, 255);        // unplugged (box and row)
    form->ZKSusb1->OnError(form->ZKSusb1, 141, 3);        // module error with its address
    for (int n = 0; n < 8; ++n)                           // an output that is no Scom output
        if (!form->ZKSusb1->IsScomPort(REVUvev::MakePortAddr(form->SelectedModule, uint8_t(n)))) {
            form->btnScom1Click(form->btnScom[n]);
            break;
        }
}

QString textsOf(const QMap<QString, QString> &texts, const std::function<bool(const QString &, const QString &)> &pick)
{
    QStringList out;
    for (auto it = texts.begin(); it != texts.end(); ++it)
        if (pick(it.key(), it.value()))
            out << it.key() + QStringLiteral(" = \"") + it.value() + QLatin1Char('"');
    return out.join(QLatin1Char('\n'));
}

// The name of Czech in its own language stays so in the English menu.
bool isAutonym(const QString &key)
{
    return key.contains(QLatin1String("mLangCs1/"));
}

} // namespace

class TestAppI18n : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { AppLanguage::apply(Lang::Czech); }

    void chooseLanguage_data();
    void chooseLanguage();
    void errorTextsByCode();
    void qtCatalogueFollows();
    void catalogueComplete();
    void walkFits_data();
    void walkFits();
    void roundTripKeepsCzech();
    void menuSwitchesAndStores();
    void unwritableSettingsStillSwitch();
    void openFailureBoxInEnglish();
    void monitorErrorRowsInEnglish();
    void badLangOption();
};

void TestAppI18n::chooseLanguage_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("system");
    QTest::addColumn<Lang>("expected");
    QTest::newRow("first start, English system") << "" << "" << "en_GB" << Lang::English;
    QTest::newRow("first start, US English") << "" << "" << "en_US" << Lang::English;
    QTest::newRow("first start, Czech system") << "" << "" << "cs_CZ" << Lang::Czech;
    // Every language but Czech reads English better.
    QTest::newRow("first start, German system") << "" << "" << "de_DE" << Lang::English;
    QTest::newRow("first start, C locale") << "" << "" << "C" << Lang::English;
    QTest::newRow("first start, C.UTF-8") << "" << "" << "C.UTF-8" << Lang::English;
    QTest::newRow("first start, Slovak system") << "" << "" << "sk_SK" << Lang::English;
    QTest::newRow("broken stored value, Czech system") << "" << "klingon" << "cs_CZ" << Lang::Czech;
    QTest::newRow("stored wins over system") << "" << "cs" << "en_GB" << Lang::Czech;
    QTest::newRow("stored English") << "" << "en" << "cs_CZ" << Lang::English;
    QTest::newRow("stored with blanks, upper case") << "" << " EN " << "cs_CZ" << Lang::English;
    QTest::newRow("broken stored value") << "" << "klingon" << "en_GB" << Lang::English;
    QTest::newRow("option wins over stored") << "en" << "cs" << "cs_CZ" << Lang::English;
    QTest::newRow("option Czech") << "cs" << "en" << "en_GB" << Lang::Czech;
}

void TestAppI18n::chooseLanguage()
{
    QFETCH(QString, option);
    QFETCH(QString, stored);
    QFETCH(QString, system);
    QFETCH(Lang, expected);
    QCOMPARE(AppLanguage::choose(option, stored, QLocale(system)), expected);
}

// Czech: byte for byte the component's text. English: a translation of
// every code the component knows, with no Czech letter left.
void TestAppI18n::errorTextsByCode()
{
    QStringList untranslated;
    for (int code = 0; code <= 300; ++code)
        QCOMPARE(AppLanguage::errorText(uint16_t(code)), REVUvev::GetErrMsg(uint16_t(code)));
    AppLanguage::apply(Lang::English);
    for (int code = 0; code <= 300; ++code) {
        const QString en = AppLanguage::errorText(uint16_t(code));
        if (en == REVUvev::GetErrMsg(uint16_t(code)) || textfit::hasCzechLetters(en))
            untranslated << QString::number(code) + QStringLiteral(": ") + en;
    }
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1Char('\n'))));
    // The component itself does not follow the GUI.
    QCOMPARE(REVUvev::GetErrMsg(4), QStringLiteral("Zařízení ZKS-USB bylo odpojeno"));
}

// Qt's standard button texts follow the choice too.
void TestAppI18n::qtCatalogueFollows()
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(QDir(dir).filePath(QStringLiteral("qtbase_cs.qm"))))
        QSKIP("Qt's Czech catalogue is not installed");
    AppLanguage::apply(Lang::Czech);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Zrušit"));
    AppLanguage::apply(Lang::English);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    QCOMPARE(QCoreApplication::translate("TForm1", "Stav"), QStringLiteral("Status"));
    AppLanguage::apply(Lang::Czech);
    QCOMPARE(QCoreApplication::translate("TForm1", "Stav"), QStringLiteral("Stav"));
}

// lupdate over the sources into a copy of the catalogue: every text the
// sources have must come out with a finished translation.
void TestAppI18n::catalogueComplete()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString ts = tmp.filePath(QStringLiteral("zks-test_en.ts"));
    QVERIFY(QFile::copy(QStringLiteral(ZKS_TS_FILE), ts));
    QProcess lupdate;
    lupdate.start(QStringLiteral(ZKS_LUPDATE_PATH),
                  {QStringLiteral("-silent"), QStringLiteral("-no-obsolete"), QStringLiteral("-locations"),
                   QStringLiteral("none"), QStringLiteral("@") + QStringLiteral(ZKS_I18N_SOURCES_LST),
                   QStringLiteral("-ts"), ts});
    QVERIFY(lupdate.waitForFinished(60000));
    QCOMPARE(lupdate.exitCode(), 0);

    QFile file(ts);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString context, source;
    QStringList open;
    int messages = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            ++messages;
            const bool unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            const QString text = xml.readElementText();
            if (unfinished || text.isEmpty() || textfit::hasCzechLetters(text))
                open << context + QStringLiteral(": ") + source;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(messages > 100);
    QVERIFY2(open.isEmpty(), qPrintable(QStringLiteral("not translated:\n") + open.join(QLatin1Char('\n'))));
}

void TestAppI18n::walkFits_data()
{
    QTest::addColumn<Lang>("lang");
    QTest::newRow("cs") << Lang::Czech;
    QTest::newRow("en") << Lang::English;
}

// Every page (each module kind on "Stav"), every dialog and the messages of
// a session: every visible text fits its control; in English none holds a
// Czech letter. ZKS_SHOTS=folder keeps a picture of each step.
void TestAppI18n::walkFits()
{
    QFETCH(Lang, lang);
    AppFixture f;
    QVERIFY2(f.valid, qPrintable(f.error));
    TForm1 *form = f.form.get();
    switchTo(form, lang);
    form->show();
    QVERIFY(f.openDevice());
    QVERIFY(f.startBus());
    QTRY_VERIFY_WITH_TIMEOUT(form->PanelText(2) != form->tr("CMD/s: %1").arg(0), 10000);

    const QString shots = qEnvironmentVariable("ZKS_SHOTS");
    QStringList problems;
    int visited = 0;
    walk(form, [&](QWidget *window, const QString &where) {
        ++visited;
        QCoreApplication::processEvents();
        if (!shots.isEmpty())
            window->grab().save(QDir(shots).filePath(AppLanguage::code(lang) + QLatin1Char('_') + where + ".png"));
        for (const QString &o : textfit::overflows(window))
            problems << where + QStringLiteral(": ") + o;
        if (auto *timeline = qobject_cast<TimelineWindow *>(window)) {
            // Lane labels are painted into the canvas's label column.
            const QFontMetrics fm(timeline->canvas()->font());
            QVERIFY(!timeline->canvas()->lanes().empty());
            for (const TimelineCanvas::Lane &lane : timeline->canvas()->lanes()) {
                if (fm.horizontalAdvance(lane.label) > TimelineCanvas::LabelWidth - 8)
                    problems << where + QStringLiteral(": lane \"") + lane.label + QStringLiteral("\" too wide");
                if (lang == Lang::English && textfit::hasCzechLetters(lane.label))
                    problems << where + QStringLiteral(": Czech lane \"") + lane.label + QLatin1Char('"');
            }
        }
        if (lang == Lang::English) {
            const QString czech = textsOf(textfit::visibleTexts(window), [](const QString &k, const QString &v) {
                return !isAutonym(k) && textfit::hasCzechLetters(v);
            });
            if (!czech.isEmpty())
                problems << where + QStringLiteral(": Czech left:\n") + czech;
        }
    });
    // Each page, "Stav" once per module kind of the layout, the monitor's two
    // pages, three timelines, the module test three times, four dialogs.
    QCOMPARE(form->ComboBox1->count(), 6);
    QCOMPARE(visited, form->PageControl1->count() - 1 + 6 + 2 + 3 + 3 + 4);
    problems.removeDuplicates();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

    provokeMessages(f);
    QVERIFY(f.messages.size() >= 4);
    if (lang == Lang::English) {
        for (const QString &m : f.messageTexts())
            QVERIFY2(!textfit::hasCzechLetters(m), qPrintable(m));
    }
}

// Open, running, a module chosen, an error listed, settings chosen: after
// cs -> en -> cs every text of every control is what it was, and nothing of
// the session was lost on the way.
void TestAppI18n::roundTripKeepsCzech()
{
    AppFixture f;
    QVERIFY2(f.valid, qPrintable(f.error));
    TForm1 *form = f.form.get();
    form->show();
    form->radioZksSpeed->setItemIndex(2);
    form->radioZksScanSpeed->setItemIndex(3);
    QVERIFY(f.openDevice());
    QVERIFY(f.startBus());
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    form->ComboBox1->setCurrentIndex(0);
    form->ComboBox1Click();
    QTRY_VERIFY_WITH_TIMEOUT(form->lblScomCode[0]->text().startsWith(QLatin1String("Code: ")), 10000);
    form->ZKSusb1->OnError(form->ZKSusb1, 141, 3);
    form->ShowDiagnostics();
    form->ModuleDialogsModal = false;
    auto *dialog = openModuleDialog<TForm4_modul>(form, 3);
    QVERIFY(dialog);
    form->mMonitor1->trigger();
    QVERIFY(form->monitorWindow() && form->monitorWindow()->isVisible());
    form->mTimeline1->trigger();
    form->timelineWindow()->showModule(3);
    auto laneLabels = [form] {
        QStringList out;
        for (const TimelineCanvas::Lane &lane : form->timelineWindow()->canvas()->lanes())
            out << lane.label;
        return out;
    };
    const QStringList lanes = laneLabels();
    // The silence warning in the status bar, as the component reports it.
    form->ZKSusb1->AdapterSilent = true;
    form->ZKSusb1->OnSilence(form->ZKSusb1);
    const uint8_t selected = form->SelectedModule;
    const QString log = form->Memo1->toPlainText();

    const QMap<QString, QString> czech = textfit::allTexts(form);
    QCOMPARE(czech.value(QStringLiteral("Form1/PageControl1/tab1")), QStringLiteral("Stav"));
    switchTo(form, Lang::English);
    const QMap<QString, QString> english = textfit::allTexts(form);
    QCOMPARE(english.value(QStringLiteral("Form1/PageControl1/tab1")), QStringLiteral("Status"));
    QVERIFY(laneLabels() != lanes);
    QCOMPARE(form->PanelText(3), QStringLiteral("Adapter not responding"));
    const QStringList statusBar = textfit::overflows(form->StatusBar1);
    QVERIFY2(statusBar.isEmpty(), qPrintable(statusBar.join(QLatin1Char('\n'))));
    QCOMPARE(english.keys(), czech.keys());
    const QString errorRow = textsOf(english, [](const QString &k, const QString &) {
        return k.contains(QLatin1String("lvErrMesage1/row0/1"));
    });
    QVERIFY2(errorRow.endsWith(QLatin1String("Module not communicating  address: 3\"")), qPrintable(errorRow));
    QVERIFY(english.value(QStringLiteral("Form1/Form4_modul/windowTitle")).startsWith(QLatin1String("module addr:3")));
    switchTo(form, Lang::Czech);
    const QMap<QString, QString> back = textfit::allTexts(form);

    QCOMPARE(back.keys(), czech.keys());
    QCOMPARE(laneLabels(), lanes);
    const QString changed = textsOf(back, [&](const QString &k, const QString &v) { return czech.value(k) != v; });
    QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("changed by the round trip:\n") + changed));

    QVERIFY(form->ZKSusb1->Opened);
    QVERIFY(form->ZKSusb1->Running);
    QCOMPARE(form->SelectedModule, selected);
    QCOMPARE(form->radioZksSpeed->itemIndex(), 2);
    QCOMPARE(form->radioZksScanSpeed->itemIndex(), 3);
    QVERIFY(dialog->isVisible());
    QVERIFY(form->monitorWindow()->isVisible());
    QCOMPARE(form->PageControl1->currentWidget(), form->tsXram1);
    // The Log page keeps the component's lines as they came.
    QVERIFY(form->Memo1->toPlainText().startsWith(log));
}

// "Jazyk" switches at once, keeps the choice in app.ini, and marks it.
void TestAppI18n::menuSwitchesAndStores()
{
    AppFixture f;
    QVERIFY2(f.valid, qPrintable(f.error));
    TForm1 *form = f.form.get();
    QCOMPARE(form->mLanguage1->title().remove(QLatin1Char('&')), QStringLiteral("Jazyk"));
    QVERIFY(form->mLangCs1->isChecked());
    QVERIFY(!QFile::exists(f.path(QStringLiteral("app.ini"))));

    form->mLangEn1->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(AppLanguage::current(), Lang::English);
    QCOMPARE(form->mLanguage1->title().remove(QLatin1Char('&')), QStringLiteral("Language"));
    QCOMPARE(form->actDevOpen1->text().remove(QLatin1Char('&')), QStringLiteral("Open"));
    QCOMPARE(form->lblModuleCnt->text(), QStringLiteral("Modules detected: 0"));
    QVERIFY(form->mLangEn1->isChecked() && !form->mLangCs1->isChecked());
    QCOMPARE(AppLanguage::stored(), QStringLiteral("en"));
    QVERIFY(f.messages.isEmpty());

    form->mLangCs1->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(form->actDevOpen1->text().remove(QLatin1Char('&')), QStringLiteral("Otevřít"));
    QCOMPARE(AppLanguage::stored(), QStringLiteral("cs"));
    QFile ini(f.path(QStringLiteral("app.ini")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), QByteArray("[Main_app]\r\nlang=cs\r\n"));
}

// A folder in place of app.ini: the user is told, and the language changes anyway.
void TestAppI18n::unwritableSettingsStillSwitch()
{
    AppFixture f;
    QVERIFY2(f.valid, qPrintable(f.error));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("app.ini")));
    f.form->mLangEn1->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages.first().icon, QMessageBox::Critical);
    QCOMPARE(f.form->actDevOpen1->text().remove(QLatin1Char('&')), QStringLiteral("Open"));
    QVERIFY(f.form->mLangEn1->isChecked());
}

// Error 2 names the port and why: in English in the box, in Czech on the Log
// page, as the component logged it.
void TestAppI18n::openFailureBoxInEnglish()
{
    AppFixture f;
    QVERIFY2(f.valid, qPrintable(f.error));
    TForm1 *form = f.form.get();
    switchTo(form, Lang::English);
    const QString path = f.path(QStringLiteral("no-such-tty"));
    form->ZKSusb1->UsbSerial = path;
    form->actDevOpen1Execute();
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages.first().text,
             QStringLiteral("Error 2  Cannot open the ZKS-USB adapter, it is not connected\n\nCannot open port %1: not found")
                 .arg(path));
    QVERIFY(form->Memo1->toPlainText().contains(QStringLiteral("Port %1 nelze otevřít: nenalezen").arg(path)));
    QCOMPARE(form->ZKSusb1->OpenFailureText, QStringLiteral("Port %1 nelze otevřít: nenalezen").arg(path));
}

// An error packet's meaning in the monitor: the message in the GUI's
// language, also for the text filter; a saved file keeps the decoder's words.
void TestAppI18n::monitorErrorRowsInEnglish()
{
    AppFixture f;
    QVERIFY2(f.valid, qPrintable(f.error));
    TForm1 *form = f.form.get();
    MonitorWindow *monitor = form->monitorWindow();
    const uint8_t packet[8] = {0xC0, 0x05, 141, 0x00, 0x00, 0x00, 0x00, 0x0B};
    f.session->capture(TTrafficDir::In, packet, 8, 1000);
    monitor->show();
    monitor->refresh();
    zksapp::TrafficModel *model = monitor->trafficModel();
    QCOMPARE(model->rowCount(), 1);
    const QModelIndex meaning = model->index(0, zksapp::TrafficModel::ColText);
    QCOMPARE(meaning.data().toString(), QStringLiteral("module 5: error 141 - Modul nekomunikuje"));

    switchTo(form, Lang::English);
    QCOMPARE(meaning.data().toString(), QStringLiteral("module 5: error 141 - Module not communicating"));
    zksapp::TrafficFilter filter;
    filter.text = QStringLiteral("not communicating");
    QVERIFY(filter.matches(model->store(), model->store().firstSeq()));
    const QString saved = f.path(QStringLiteral("traffic.txt"));
    QVERIFY(monitor->save(saved, false, false));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(QStringLiteral("error 141 - Modul nekomunikuje")));
}

void TestAppI18n::badLangOption()
{
#ifdef ZKS_TEST_PATH
    for (const QStringList &args : {QStringList{QStringLiteral("--lang"), QStringLiteral("de")},
                                    QStringList{QStringLiteral("--lang=")}, QStringList{QStringLiteral("--lang")}}) {
        QProcess p;
        p.start(QStringLiteral(ZKS_TEST_PATH), args);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 2);
        // The message names the option and what it takes.
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains("--lang needs"), err.constData());
    }
#else
    QSKIP("zks-test is not built");
#endif
}

QTEST_MAIN(TestAppI18n)
#include "tst_app_i18n.moc"
