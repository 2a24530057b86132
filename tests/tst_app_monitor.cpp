// The bus monitor window: capture, filters, pause, bounded history, saving,
// notes, search and the statistics tab; and how the main window reaches it.
#include "app/AppLanguage.h"
#include "app/monitor/MonitorWindow.h"
#include "app/monitor/TrafficView.h"
#include "tests/support/AppFixture.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PaintCounter.h"
#include "tests/support/found_diskfull.h"

#include "driver/links/ScriptedLink.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QStaticText>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>

using zksapp::TrafficFilter;
using zksapp::TrafficModel;

namespace {

struct Msg {
    TTrafficDir dir;
    const char *hex;
    int64_t us;
};

// A short session: the scan, a configuration, an output, data, an error, a
// broken packet and what was thrown away after it.
const Msg kSession[] = {
    {TTrafficDir::Out, "C9 01", 0},
    {TTrafficDir::In, "F0 00 01 00 09 14 00 0B", 1000},
    {TTrafficDir::In, "A1 03 40 1A 41 00 00 0B", 1000},
    {TTrafficDir::In, "A1 0C 60 15 41 00 00 0B", 1000},
    {TTrafficDir::Out, "D7 03 40 01 00 00 40 00", 5000},
    {TTrafficDir::Out, "E5 14 9A 08 00 4A", 150000},
    {TTrafficDir::In, "75 03 05 00 41 00 00 0B", 200000},
    {TTrafficDir::In, "C0 0C 8D 00 00 00 00 0B", 250000},
    {TTrafficDir::In, "75 03 05 00 41 00 00 0A", 300500},
    {TTrafficDir::InDiscarded, "75 0C 01 00 41 00 00 0B", 300500},
};

const int64_t kBase = QDateTime(QDate(2026, 12, 23), QTime(12, 0)).toMSecsSinceEpoch();

// A window on a session whose messages the test feeds itself.
class Monitor {
public:
    Monitor() { session.wallClockMs = [this] { return kBase + now / 1000; }; }
    void feed(TTrafficDir dir, const char *hex, int64_t us)
    {
        const QByteArray b = zks::fromHex(hex);
        now = us;
        session.capture(dir, reinterpret_cast<const uint8_t *>(b.constData()), uint32_t(b.size()), us);
    }
    void feedSession()
    {
        for (const Msg &m : kSession)
            feed(m.dir, m.hex, m.us);
        w.refresh();
    }
    QStringList shownTexts()
    {
        QStringList out;
        TrafficModel *m = w.trafficModel();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, TrafficModel::ColText).data().toString();
        return out;
    }
    template <class T> T *child(const char *name) { return w.findChild<T *>(QLatin1String(name)); }
    // Shown wide enough for every column.
    bool shown()
    {
        w.resize(1000, 600);
        w.show();
        return QTest::qWaitForWindowExposed(&w);
    }
    QString state() { return child<QLabel>("lblMonitorState")->text(); }

    zkstest::EngineFixture engine;
    zks::Session session{*engine.zks};
    MonitorWindow w{nullptr, session};
    int64_t now = 0;
};

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<unreadable>");
}

} // namespace

class TestAppMonitor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsShowEveryColumn();
    void filters_data();
    void filters();
    void badModuleFilterKeepsTheLastGoodOne();
    void pauseHoldsTheViewWhileCaptureGoesOn();
    void boundedHistoryDropsTheOldestAndSaysSo();
    void saveTextAndCsv();
    void fullDiskSaveSaysWhy_data();
    void fullDiskSaveSaysWhy();
    void searchMovesTheSelection_data();
    void searchMovesTheSelection();
    void notesCopyAndSearch();
    void selectMomentLiftsPauseAndFiltersOnlyWhenNeeded();
    void statisticsFromLiveTraffic();
    void mainWindowOpensOneMonitor();
    void monitorOpenedLateShowsTheWholeSession();
    void followsTheLanguage();
    void followingPaintsWhatChanged();
    void cellTextsLookAsLaidOut_data();
    void cellTextsLookAsLaidOut();
    void cellPicturesLookAsDrawn();
    void stateLabelRepaintsAlone();
    void floodRefreshesOnceASecond();
};

void TestAppMonitor::rowsShowEveryColumn()
{
    Monitor m;
    m.feedSession();
    TrafficModel *model = m.w.trafficModel();
    QCOMPARE(model->rowCount(), int(std::size(kSession)));
    QStringList row;
    for (int c = 0; c < TrafficModel::ColumnCount; ++c)
        row << model->index(5, c).data().toString();
    QCOMPARE(row, (QStringList{"150.000", "12:00:00.150", "→ odesláno", "20", "výstupy", "module 20: outputs 0008 (on: 3)",
                               "E5 14 9A 08 00 4A"}));
    // The scan taught the decoder that module 3 has inputs.
    QCOMPARE(model->index(6, TrafficModel::ColText).data().toString(),
             QStringLiteral("module 3: inputs 0005 (on: 0 2), status 41 00 (ok)"));
    QCOMPARE(model->index(9, TrafficModel::ColDir).data().toString(), QStringLiteral("← zahozeno"));
    QCOMPARE(model->index(9, TrafficModel::ColKind).data().toString(), QStringLiteral("chyba"));
}

void TestAppMonitor::filters_data()
{
    QTest::addColumn<QStringList>("uncheck");   // check boxes to clear
    QTest::addColumn<QString>("modules");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");     // first bytes of the rows shown
    QTest::addColumn<bool>("later");            // a later "A1 03 ..." (scan, module 3) shows too
    QTest::newRow("nothing") << QStringList{} << "" << "" << QStringList{"C9", "F0", "A1", "A1", "D7", "E5", "75", "C0", "75", "75"} << true;
    QTest::newRow("sent only") << QStringList{"chkDirIn", "chkDirDiscarded"} << "" << "" << QStringList{"C9", "D7", "E5"} << false;
    QTest::newRow("received, not discarded") << QStringList{"chkDirOut", "chkDirDiscarded"} << "" << ""
                                             << QStringList{"F0", "A1", "A1", "75", "C0", "75"} << true;
    QTest::newRow("module 3") << QStringList{} << "3" << "" << QStringList{"A1", "D7", "75"} << true;
    QTest::newRow("modules 10-20") << QStringList{} << "10-20" << "" << QStringList{"A1", "E5", "C0"} << false;
    QTest::newRow("list and range") << QStringList{} << "20, 1-3" << "" << QStringList{"A1", "D7", "E5", "75"} << true;
    QTest::newRow("errors only") << QStringList{"chkKind_data", "chkKind_status", "chkKind_cmdrate", "chkKind_scan",
                                                "chkKind_config", "chkKind_outputs", "chkKind_adapter"}
                                 << "" << "" << QStringList{"C0", "75", "75"} << false;
    QTest::newRow("no scan, no adapter") << QStringList{"chkKind_scan", "chkKind_adapter"} << "" << ""
                                         << QStringList{"D7", "E5", "75", "C0", "75", "75"} << false;
    QTest::newRow("text, any case") << QStringList{} << "" << "ZKS-TTL" << QStringList{"A1"} << false;
    QTest::newRow("text and module") << QStringList{} << "3" << "status 41" << QStringList{"A1", "75"} << true;
}

void TestAppMonitor::filters()
{
    QFETCH(QStringList, uncheck);
    QFETCH(QString, modules);
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    QFETCH(bool, later);
    Monitor m;
    m.feedSession();
    for (const QString &name : uncheck) {
        QCheckBox *box = m.child<QCheckBox>(qPrintable(name));
        QVERIFY2(box, qPrintable(name));
        box->setChecked(false);
    }
    m.child<QLineEdit>("edtModules")->setText(modules);
    m.child<QLineEdit>("edtFilterText")->setText(text);
    TrafficModel *model = m.w.trafficModel();
    QStringList got;
    for (int r = 0; r < model->rowCount(); ++r)
        got << model->index(r, TrafficModel::ColHex).data().toString().left(2);
    QCOMPARE(got, shown);
    // Rows that come later go through the same filter.
    m.feed(TTrafficDir::In, "A1 03 40 1A 41 00 00 0B", 400000);
    m.w.refresh();
    QCOMPARE(model->rowCount(), int(shown.size()) + (later ? 1 : 0));
}

void TestAppMonitor::badModuleFilterKeepsTheLastGoodOne()
{
    Monitor m;
    m.feedSession();
    QLineEdit *edit = m.child<QLineEdit>("edtModules");
    edit->setText("20");
    QCOMPARE(m.shownTexts(), QStringList{"module 20: outputs 0008 (on: 3)"});
    for (const char *bad : {"20-", "x", "300", "5-3", "1-2-3"}) {
        edit->setText(bad);
        QCOMPARE(m.w.trafficModel()->rowCount(), 1);
        QVERIFY2(edit->toolTip().contains(QStringLiteral("Neplatné moduly")), bad);
    }
    edit->clear();
    QCOMPARE(m.w.trafficModel()->rowCount(), int(std::size(kSession)));
    QVERIFY(edit->toolTip().isEmpty());
}

void TestAppMonitor::pauseHoldsTheViewWhileCaptureGoesOn()
{
    Monitor m;
    m.feedSession();
    QTableView *table = m.child<QTableView>("tblTraffic");
    table->selectRow(3);
    m.child<QPushButton>("btnPause")->setChecked(true);
    for (int i = 0; i < 4; ++i)
        m.feed(TTrafficDir::Out, "C9 15", 1'000'000 + i);
    m.w.refresh();
    QCOMPARE(m.w.trafficModel()->rowCount(), int(std::size(kSession)));
    QCOMPARE(table->currentIndex().row(), 3);
    QVERIFY2(m.state().contains(QStringLiteral("pozastaveno, nových: 4")), qPrintable(m.state()));
    QCOMPARE(m.w.stats().totals().messagesOut, 7u);   // counted all the same
    m.child<QPushButton>("btnPause")->setChecked(false);
    QCOMPARE(m.w.trafficModel()->rowCount(), int(std::size(kSession)) + 4);
    QVERIFY(!m.state().contains(QStringLiteral("pozastaveno")));
}

void TestAppMonitor::boundedHistoryDropsTheOldestAndSaysSo()
{
    Monitor m;
    m.w.trafficModel()->store().setLimits(4, 1 << 20);
    m.feedSession();
    QCOMPARE(m.shownTexts(), (QStringList{"module 3: inputs 0005 (on: 0 2), status 41 00 (ok)",
                                          "module 12: error 141 - Modul nekomunikuje",
                                          "bad packet: end mark 0A instead of 0B", "8 bytes discarded after a bad packet"}));
    QVERIFY2(m.state().contains(QStringLiteral("zahozeno nejstarších: 6")), qPrintable(m.state()));

    // Paused and filtered, the dropped rows leave the view as well.
    m.child<QLineEdit>("edtModules")->setText("3, 12");
    m.child<QPushButton>("btnPause")->setChecked(true);
    m.feed(TTrafficDir::Out, "C9 15", 400000);
    m.w.refresh();
    QCOMPARE(m.shownTexts(), QStringList{"module 12: error 141 - Modul nekomunikuje"});
    m.feed(TTrafficDir::Out, "C9 15", 400001);
    m.w.refresh();
    QCOMPARE(m.shownTexts(), QStringList{});

    // The memory cap counts long runs of discarded bytes too.
    Monitor big;
    big.w.trafficModel()->store().setLimits(1000, 3000);
    const QByteArray blob(2000, '\x55');
    big.session.capture(TTrafficDir::InDiscarded, reinterpret_cast<const uint8_t *>(blob.constData()), 2000, 10);
    big.session.capture(TTrafficDir::InDiscarded, reinterpret_cast<const uint8_t *>(blob.constData()), 2000, 20);
    big.w.refresh();
    QCOMPARE(big.shownTexts(), QStringList{"2000 bytes discarded after a bad packet"});
    QCOMPARE(big.w.trafficModel()->store().dropped(), 1u);
    QVERIFY(big.w.trafficModel()->index(0, TrafficModel::ColHex).data().toString().endsWith(QStringLiteral("55 55 …")));

    // A full history makes room for a hundredth of itself at once, so that
    // the view removes rows from its top once a while, not at every refresh.
    Monitor full;
    full.w.trafficModel()->store().setLimits(1000, 1 << 20);
    int removals = 0;
    QObject::connect(full.w.trafficModel(), &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
    for (int i = 0; i < 1000; ++i)
        full.feed(TTrafficDir::In, "75 03 05 00 41 00 00 0B", 1000 + i);
    full.w.refresh();
    QCOMPARE(full.w.trafficModel()->rowCount(), 1000);
    QCOMPARE(full.w.trafficModel()->store().dropped(), 0u);
    for (int i = 0; i < 100; ++i) {
        full.feed(TTrafficDir::In, "75 03 05 00 41 00 00 0B", 5000 + i);
        full.w.refresh();
        const int rows = full.w.trafficModel()->rowCount();
        QVERIFY2(rows >= 990 && rows <= 1000, qPrintable(QString::number(rows)));
    }
    // Over the limit at the 1st, 12th, ... 100th new row: 11 rows go each time.
    QCOMPARE(full.w.trafficModel()->store().dropped(), 110u);
    QCOMPARE(full.w.trafficModel()->rowCount(), 990);
    QCOMPARE(removals, 10);
}

void TestAppMonitor::saveTextAndCsv()
{
    Monitor m;
    for (int i = 4; i < 8; ++i)
        m.feed(kSession[i].dir, kSession[i].hex, kSession[i].us);
    m.now = 260000;
    m.w.addNote(QStringLiteral("kontakt \"A\", výhybka 3\nznovu"));
    m.child<QLineEdit>("edtModules")->setText("20");
    QTemporaryDir dir;
    const QString txt = dir.filePath("all.txt"), csv = dir.filePath("shown.csv");
    QVERIFY(m.w.save(txt, false, false));
    QVERIFY(m.w.save(csv, true, true));
    QCOMPARE(readAll(txt),
             QString::fromUtf8("       5.000  12:00:00.005  out          3  config   module 3: configuration, type 40 ZKS-UNI, on, cfg 00 00 40 00  [D7 03 40 01 00 00 40 00]\r\n"
                               "     150.000  12:00:00.150  out         20  outputs  module 20: outputs 0008 (on: 3)  [E5 14 9A 08 00 4A]\r\n"
                               "     200.000  12:00:00.200  in           3  data     module 3: inputs 0005 (on: 0 2), status 41 00 (ok)  [75 03 05 00 41 00 00 0B]\r\n"
                               "     250.000  12:00:00.250  in          12  error    module 12: error 141 - Modul nekomunikuje  [C0 0C 8D 00 00 00 00 0B]\r\n"
                               "     250.000  12:00:00.260  note         -  -        kontakt \"A\", výhybka 3 znovu\r\n"));
    QCOMPARE(readAll(csv), QString::fromUtf8("time_ms,wall_clock,direction,module,kind,text,hex\r\n"
                                             "150.000,2026-12-23 12:00:00.150,out,20,outputs,module 20: outputs 0008 (on: 3),E5 14 9A 08 00 4A\r\n"
                                             "250.000,2026-12-23 12:00:00.260,note,,,\"kontakt \"\"A\"\", výhybka 3 znovu\",\r\n"));
    QString error;
    QVERIFY(!m.w.save(dir.filePath("no/such/folder/x.txt"), false, false, &error));
    QVERIFY(!error.isEmpty());
}

void TestAppMonitor::fullDiskSaveSaysWhy_data()
{
    QTest::addColumn<bool>("csv");
    QTest::addColumn<int>("extraRows");
    QTest::newRow("text") << false << 0;
    QTest::newRow("CSV") << true << 0;
    QTest::newRow("text beyond one write") << false << 2000;
}

void TestAppMonitor::fullDiskSaveSaysWhy()
{
    QFETCH(bool, csv);
    QFETCH(int, extraRows);
    Monitor m;
    m.feedSession();
    for (int i = 0; i < extraRows; ++i)
        m.feed(TTrafficDir::In, "75 03 05 00 41 00 00 0B", 400000 + i);
    m.w.refresh();
    QTemporaryDir dir;
    const QString path = dir.filePath(csv ? "m.csv" : "m.txt");
    QString error;
    bool saved = true;
    {
        foundtest::DiskFull full(64);
        QVERIFY(full.active());
        saved = m.w.save(path, false, csv, &error);
    }
    QVERIFY(!saved);
    // The system's reason, as for any other failed write.
    QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    QVERIFY(!QFile::exists(path));
    // With room again the same save goes through.
    QVERIFY(m.w.save(path, false, csv, &error));
    QVERIFY(QFileInfo(path).size() > 64);
}

void TestAppMonitor::searchMovesTheSelection_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("row");
    // Matches of "41 00 00 0B": rows 2, 3, 6 and 9; the search stands on 3.
    QTest::newRow("F3") << int(Qt::Key_F3) << int(Qt::NoModifier) << 6;
    QTest::newRow("Shift+F3") << int(Qt::Key_F3) << int(Qt::ShiftModifier) << 2;
    QTest::newRow("Enter in the field") << int(Qt::Key_Return) << int(Qt::NoModifier) << 6;
}

void TestAppMonitor::searchMovesTheSelection()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, row);
    Monitor m;
    m.feedSession();
    m.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m.w));
    m.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m.w));
    auto *find = m.child<QLineEdit>("edtFind");
    find->setText("41 00 00 0B");
    QVERIFY(m.w.findNext());
    QVERIFY(m.w.findNext());
    QTableView *table = m.child<QTableView>("tblTraffic");
    QCOMPARE(table->currentIndex().row(), 3);
    find->setFocus();
    QTest::keyClick(find, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(table->currentIndex().row(), row);
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), row);
    // Ctrl+C in the list copies the one row found.
    QApplication::clipboard()->clear();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied, m.w.trafficModel()->textLine(m.w.trafficModel()->seqOfRow(row)));
    QVERIFY(!copied.contains(QLatin1Char('\n')));
}

void TestAppMonitor::notesCopyAndSearch()
{
    Monitor m;
    m.feedSession();
    m.now = 300600;
    m.w.addNote(QStringLiteral("výhybka 3 nepřehodila"));
    TrafficModel *model = m.w.trafficModel();
    const int last = model->rowCount() - 1;
    QCOMPARE(model->index(last, TrafficModel::ColDir).data().toString(), QStringLiteral("poznámka"));
    QCOMPARE(model->index(last, TrafficModel::ColText).data().toString(), QStringLiteral("výhybka 3 nepřehodila"));
    // A note stays visible whatever the filters hide.
    m.child<QCheckBox>("chkDirIn")->setChecked(false);
    m.child<QLineEdit>("edtModules")->setText("99");
    QCOMPARE(m.shownTexts(), QStringList{"výhybka 3 nepřehodila"});
    m.child<QLineEdit>("edtModules")->clear();
    m.child<QCheckBox>("chkDirIn")->setChecked(true);

    // Search goes forward from the current row, wraps, and goes back.
    QTableView *table = m.child<QTableView>("tblTraffic");
    m.child<QLineEdit>("edtFind")->setText("zks-ttl");
    QVERIFY(m.w.findNext());
    QCOMPARE(table->currentIndex().row(), 3);
    m.child<QLineEdit>("edtFind")->setText("41 00 00 0B");   // raw bytes are searched too
    QVERIFY(m.w.findNext());
    QCOMPARE(table->currentIndex().row(), 6);
    QVERIFY(m.w.findNext(true));
    QCOMPARE(table->currentIndex().row(), 3);
    m.child<QLineEdit>("edtFind")->setText("nothing like it");
    QVERIFY(!m.w.findNext());

    table->selectionModel()->clearSelection();
    table->selectRow(5);
    table->selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(m.w.selectedText(),
             QStringLiteral("       1.000  12:00:00.001  in           -  adapter  firmware version 0.9.20  [F0 00 01 00 09 14 00 0B]\n"
                            "     150.000  12:00:00.150  out         20  outputs  module 20: outputs 0008 (on: 3)  [E5 14 9A 08 00 4A]"));
}

void TestAppMonitor::selectMomentLiftsPauseAndFiltersOnlyWhenNeeded()
{
    Monitor m;
    m.feed(TTrafficDir::Out, "C9 15", 900000);   // an earlier session
    m.feedSession();
    QTableView *table = m.child<QTableView>("tblTraffic");
    m.w.selectMoment(150000);
    QCOMPARE(table->currentIndex().row(), 6);       // the output frame, not the earlier session
    m.w.selectMoment(150001);
    QCOMPARE(table->currentIndex().row(), 7);       // the first row after

    // A filter that shows the row stays; one that hides it goes.
    m.child<QLineEdit>("edtModules")->setText("3");
    m.w.selectMoment(200000);
    QCOMPARE(m.child<QLineEdit>("edtModules")->text(), QStringLiteral("3"));
    QCOMPARE(m.w.trafficModel()->index(table->currentIndex().row(), TrafficModel::ColHex).data().toString(),
             QStringLiteral("75 03 05 00 41 00 00 0B"));
    m.w.selectMoment(250000);
    QVERIFY(m.child<QLineEdit>("edtModules")->text().isEmpty());
    QCOMPARE(table->currentIndex().row(), 8);

    // Paused: a moment already shown keeps the pause, a newer one lifts it.
    m.child<QPushButton>("btnPause")->setChecked(true);
    m.feed(TTrafficDir::Out, "C9 15", 500000);
    m.w.selectMoment(1000);
    QVERIFY(m.child<QPushButton>("btnPause")->isChecked());
    m.w.selectMoment(450000);
    QVERIFY(!m.child<QPushButton>("btnPause")->isChecked());
    QCOMPARE(table->currentIndex().row(), int(std::size(kSession)) + 1);
}

void TestAppMonitor::statisticsFromLiveTraffic()
{
    zkstest::EngineFixture f;
    QVERIFY(f.valid());
    int64_t now = 0;
    f.zks->MonoClockUs = [&] { return now; };
    zks::Session session(*f.zks);
    MonitorWindow w(nullptr, session);
    f.runWith({{3, 0x40}, {20, 0x50}});   // the window sees only what follows
    now = 2'000'000;
    f.feed(zkstest::EngineFixture::packet(0x75, 3, 0x05, 0x00, 0x41, 0x00));
    f.feed(zkstest::EngineFixture::packet(0x75, 3, 0x04, 0x00, 0x41, 0x00));
    f.feed(zkstest::EngineFixture::packet(0xC0, 3, 141));
    f.feed(zkstest::EngineFixture::packet(0xC0, 3, 142));
    f.feed(zkstest::EngineFixture::packet(0x75, 3, 0x00, 0x00, 0x41, 0x00));
    f.feed(zkstest::EngineFixture::packet(0xF0, 0x00, 0x15, 0x01, 0x2C));
    f.feed(zkstest::EngineFixture::packet(0x75, 3, 0x00, 0x00, 0x41, 0x00, 0x00, 0x0A));
    f.tick();
    f.zks->SetOutput(20 * 16 + 3, true);
    f.tick();
    now = 3'500'000;
    w.refresh();
    w.findChild<QTabWidget *>("tabMonitor")->setCurrentIndex(1);
    zksapp::StatsModel *s = w.statsModel();
    QCOMPARE(s->rowCount(), 2);
    QStringList row3, row20;
    for (int c = 0; c < zksapp::StatsModel::ColumnCount; ++c) {
        row3 << s->index(0, c).data().toString();
        row20 << s->index(1, c).data().toString();
    }
    // Found, three data packets and two errors (the broken one is the bus's);
    // its outputs went back after the return; one edge, none across the drop-out.
    QCOMPARE(row3, (QStringList{"3", "ZKS-UNI", "6", "1", "141×1, 142×1", "1", "1", "1500", "0:1"}));
    QCOMPARE(row20, (QStringList{"20", "ZKS-UNI out", "1", "1", "", "0", "0", "3500", ""}));
    const QString bus = w.findChild<QLabel *>("lblBusStats")->text();
    QVERIFY2(bus.contains(QStringLiteral("chybné pakety: 1")) && bus.contains(QStringLiteral("CMD/s: 300")), qPrintable(bus));

    // "Vynulovat": the counts start again, every module stays listed (the
    // output module silent since too), and what is known stays known.
    w.findChild<QPushButton *>("btnStatsReset")->click();
    QCOMPARE(s->rowCount(), 2);
    QCOMPARE(s->index(0, zksapp::StatsModel::ColPackets).data().toString(), QStringLiteral("0"));
    QCOMPARE(s->index(1, zksapp::StatsModel::ColHeard).data().toString(), QStringLiteral("3500"));
    now = 4'000'000;
    f.feed(zkstest::EngineFixture::packet(0x75, 3, 0x01, 0x00, 0x41, 0x00));   // port 0 rises again
    f.feed(zkstest::EngineFixture::packet(0x73, 20, 0x41, 0x00));   // a status packet of the output module
    f.tick();
    now = 4'250'000;
    w.refresh();
    w.refresh();
    QCOMPARE(s->rowCount(), 2);
    row3.clear();
    row20.clear();
    for (int c = 0; c < zksapp::StatsModel::ColumnCount; ++c) {
        row3 << s->index(0, c).data().toString();
        row20 << s->index(1, c).data().toString();
    }
    QCOMPARE(row3, (QStringList{"3", "ZKS-UNI", "1", "0", "", "0", "0", "250", "0:1"}));
    // Any packet of a module is word of it, a status packet too.
    QCOMPARE(row20, (QStringList{"20", "ZKS-UNI out", "1", "0", "", "0", "0", "250", ""}));
    QVERIFY2(w.findChild<QLabel *>("lblBusStats")->text().contains(QStringLiteral("CMD/s: 300")),
             qPrintable(w.findChild<QLabel *>("lblBusStats")->text()));
}

void TestAppMonitor::mainWindowOpensOneMonitor()
{
    AppFixture app;
    QVERIFY2(app.valid, qPrintable(app.error));
    QAction *item = app.form->findChild<QAction *>("mMonitor1");
    QVERIFY(item);
    QCOMPARE(item->text().remove(QLatin1Char('&')), QStringLiteral("Monitor sběrnice"));
    QVERIFY(app.form->mDevice1->actions().contains(item));
    item->trigger();
    MonitorWindow *w = app.form->monitorWindow();
    QVERIFY(w->isVisible());
    QVERIFY(w->isWindow());
    QCOMPARE(app.form->findChildren<MonitorWindow *>().size(), 1);
    QVERIFY(app.openDevice());
    w->refresh();
    QVERIFY(w->trafficModel()->rowCount() > 2);
    QCOMPARE(w->trafficModel()->index(0, TrafficModel::ColText).data().toString(), QStringLiteral("firmware version request"));
    QCOMPARE(app.form->monitorWindow(), w);
}

// The session captures from the program's start: a monitor first opened
// after "Otevřít" and "Spustit" shows every message from the open on,
// decoded with the module kinds the scan told, and the statistics with the
// kinds and the input edges counted before it existed.
void TestAppMonitor::monitorOpenedLateShowsTheWholeSession()
{
    AppFixture app(QStringLiteral("[module 3]\nkind = UNI\ninput0 = toggle 100\n"
                                  "[module 160]\nkind = POT\npot0 = sweep 600\n"));
    QVERIFY2(app.valid, qPrintable(app.error));
    QVERIFY(app.openDevice());
    QVERIFY(app.startBus());
    const zks::Session &session = app.form->session();
    QTRY_VERIFY_WITH_TIMEOUT(session.stats().module(3).edges[0] >= 2, 20000);
    QVERIFY(app.form->findChildren<MonitorWindow *>().isEmpty());

    app.form->mMonitor1->trigger();
    MonitorWindow *w = app.form->monitorWindow();
    QVERIFY(w->isVisible());
    TrafficModel *model = w->trafficModel();
    QVERIFY(model->rowCount() > 10);
    QCOMPARE(model->index(0, TrafficModel::ColText).data().toString(), QStringLiteral("firmware version request"));
    bool inputs = false, positions = false;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString text = model->index(r, TrafficModel::ColText).data().toString();
        if (model->index(r, TrafficModel::ColKind).data().toString() != QStringLiteral("data"))
            continue;
        inputs = inputs || text.startsWith(QStringLiteral("module 3: inputs "));
        positions = positions || text.startsWith(QStringLiteral("module 160: positions "));
        QVERIFY2(!text.contains(QStringLiteral(": data ")), qPrintable(text));   // never undecoded
    }
    QVERIFY(inputs);
    QVERIFY(positions);

    w->findChild<QTabWidget *>("tabMonitor")->setCurrentIndex(1);
    zksapp::StatsModel *stats = w->statsModel();
    QMap<QString, QStringList> rows;
    for (int r = 0; r < stats->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < zksapp::StatsModel::ColumnCount; ++c)
            cells << stats->index(r, c).data().toString();
        rows.insert(cells.first(), cells);
    }
    QCOMPARE(rows.value("3").value(1), QStringLiteral("ZKS-UNI"));
    QCOMPARE(rows.value("160").value(1), QStringLiteral("ZKS-POT"));
    QVERIFY2(rows.value("3").last().startsWith(QStringLiteral("0:")), qPrintable(rows.value("3").join('|')));
}

// Texts of the window and of its rows switch with the language; what the
// decoder says (as files and zks-cli show it) stays as it is.
void TestAppMonitor::followsTheLanguage()
{
    Monitor m;
    m.feedSession();
    TrafficModel *model = m.w.trafficModel();
    const QString czechError = model->index(7, TrafficModel::ColText).data().toString();   // shown, so kept
    AppLanguage::apply(AppLanguage::Lang::English);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);   // posted to every window
    const QString englishError = model->index(7, TrafficModel::ColText).data().toString();
    const QStringList english{m.w.windowTitle(), m.child<QPushButton>("btnPause")->text(),
                              m.child<QCheckBox>("chkKind_outputs")->text(),
                              model->headerData(TrafficModel::ColTime, Qt::Horizontal, Qt::DisplayRole).toString(),
                              model->index(5, TrafficModel::ColDir).data().toString(),
                              model->index(5, TrafficModel::ColText).data().toString()};
    AppLanguage::apply(AppLanguage::Lang::Czech);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(english, (QStringList{"Bus monitor", "Pause", "outputs", "Time [ms]", "→ sent", "module 20: outputs 0008 (on: 3)"}));
    QCOMPARE(m.w.windowTitle(), QStringLiteral("Monitor sběrnice"));
    QCOMPARE(m.child<QPushButton>("btnPause")->text(), QStringLiteral("Pozastavit"));
    // An error's meaning is in the language shown, also when it was shown before.
    QVERIFY2(englishError != czechError, qPrintable(englishError));
    QCOMPARE(model->index(7, TrafficModel::ColText).data().toString(), czechError);
}

// A following view: the texts of a screen are shaped once and drawn again
// from the cache, nothing is painted while nothing is new, and the scroll
// bars are painted only when a handle moves.
void TestAppMonitor::followingPaintsWhatChanged()
{
    Monitor m;
    QVERIFY(m.shown());
    auto *view = m.child<zksapp::TrafficView>("tblTraffic");
    QVERIFY(view);
    int64_t us = 0;
    auto feedRows = [&](int n) {
        for (int i = 0; i < n; ++i)
            m.feed(TTrafficDir::In, i % 2 ? "75 03 05 00 41 00 00 0B" : "75 04 06 00 41 00 00 0B", us += 660);
        m.w.refresh();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    feedRows(3000);
    QScrollBar *bar = view->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    const QModelIndex last = m.w.trafficModel()->index(m.w.trafficModel()->rowCount() - 1, TrafficModel::ColText);
    QVERIFY(view->viewport()->rect().contains(view->visualRect(last).center()));

    // Two modules' packets: a screen of rows needs few distinct texts.
    const int cached = view->cachedTexts();
    QVERIFY2(cached > 0 && cached < 200, qPrintable(QString::number(cached)));
    view->viewport()->repaint();
    QCOMPARE(view->cachedTexts(), cached);

    feedRows(5);   // the window's layout settles
    PaintCounter viewPaints(view->viewport());
    PaintCounter vbarPaints(bar), hbarPaints(view->horizontalScrollBar());
    QVERIFY(view->horizontalScrollBar()->isVisible());   // the columns are wider than the window
    feedRows(5);
    QTRY_VERIFY(viewPaints.count > 0);           // the new rows are drawn
    QCOMPARE(bar->value(), bar->maximum());        // still following
    // Neither bar looks any different: neither is painted.
    QCOMPARE(vbarPaints.count, 0);
    QCOMPARE(hbarPaints.count, 0);
    QVERIFY(view->cachedTexts() <= cached + 20);   // five rows of known texts, new stamps
    // Nothing new: nothing painted.
    viewPaints.count = 0;
    m.w.refresh();
    QCoreApplication::processEvents();
    QCOMPARE(viewPaints.count, 0);

    // The bar alone: a longer range with the handle at its end and of its
    // least length looks the same and is not painted; a moved handle is.
    PartScrollBar alone(Qt::Vertical);
    alone.resize(16, 400);
    alone.setRange(0, 100000);
    alone.setPageStep(30);
    alone.setValue(100000);
    alone.show();
    QVERIFY(QTest::qWaitForWindowExposed(&alone));
    QCoreApplication::processEvents();
    PaintCounter barPaints(&alone);
    for (int k = 1; k <= 5; ++k) {
        alone.setRange(0, 100000 + 750 * k);
        alone.setValue(alone.maximum());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QCOMPARE(barPaints.count, 0);
    alone.setValue(0);
    QTRY_VERIFY(barPaints.count > 0);
    barPaints.count = 0;
    alone.setPageStep(60000);   // a longer handle
    QTRY_VERIFY(barPaints.count > 0);
}

void TestAppMonitor::cellTextsLookAsLaidOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("plain");   // placed without shaping: 1 yes, 0 no, -1 as the font has it
    const QString hex = QStringLiteral("A1 7F 40 1A 41 00 FF 0B E5 14 9A 08 00 4A BC DE FA AD 2C 3D");
    QTest::newRow("time stamp") << QStringLiteral("1234567.891") << 90 << true << 1;
    QTest::newRow("time stamp, a fraction too wide") << QStringLiteral("1234567.891") << 80 << true << 1;
    QTest::newRow("clock") << QStringLiteral("23:59:07.016") << 90 << false << 1;
    QTest::newRow("module") << QStringLiteral("127") << 45 << true << 1;
    QTest::newRow("hex, kerned pairs") << hex << 390 << false << 1;
    QTest::newRow("hex, elided") << hex << 60 << false << 0;
    QTest::newRow("meaning") << QStringLiteral("module 172: positions 0:1+ 1:0- 2:2+ 3:0-, status 41 00 (ok)") << 390 << false << 1;
    QTest::newRow("kerned words") << QStringLiteral("AVA To Ty Wa LT \"Yes\" [x] {y} P. F, r. y, ~_|`") << 390 << false << 1;
    QTest::newRow("ligatures") << QStringLiteral("firmware, flag, office, waffle") << 390 << false << -1;
    QTest::newRow("Czech") << QStringLiteral("modul 20: výstupy 0008 (zap: 3)") << 390 << false << 0;
    QTest::newRow("arrow") << QStringLiteral("← přijato") << 85 << false << 0;
}

// However a cell's text is put on screen, it looks as the font lays it out:
// the same pixels as the text laid out whole, elided the same way.
void TestAppMonitor::cellTextsLookAsLaidOut()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, right);
    QFETCH(int, plain);
    zksapp::TrafficView view;
    const QFontMetrics fm = view.fontMetrics();
    const QRect room(3, 2, width, fm.height());
    auto picture = [&](auto draw) {
        QImage img(width + 6, fm.height() + 4, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(view.font());
        p.setPen(Qt::black);
        draw(p);
        return img;
    };
    bool placed = false;
    const QImage drawn = picture([&](QPainter &p) { placed = view.drawCellText(p, text, room, right); });
    if (plain >= 0)
        QCOMPARE(placed, plain == 1);
    const QImage expected = picture([&](QPainter &p) {
        QStaticText st(fm.horizontalAdvance(text) > width ? fm.elidedText(text, Qt::ElideRight, width) : text);
        st.setTextFormat(Qt::PlainText);
        st.prepare(QTransform(), view.font());
        p.drawStaticText(QPointF(right ? room.right() + 1 - st.size().width() : room.left(), room.top()), st);
    });
    QVERIFY(drawn != picture([](QPainter &) {}));   // something is drawn
    QCOMPARE(drawn, expected);
}

// Cells copied from pictures of texts that came before look as the cells
// drawn text by text: plain and alternate rows, a selected one, an error's
// colour, texts that need shaping, a focused cell.
void TestAppMonitor::cellPicturesLookAsDrawn()
{
    Monitor m;
    QVERIFY(m.shown());
    auto *view = m.child<zksapp::TrafficView>("tblTraffic");
    QVERIFY(view);
    int64_t us = 0;
    for (int round = 0; round < 20; ++round)
        for (const Msg &msg : kSession)
            m.feed(msg.dir, msg.hex, us += 1000);
    m.w.refresh();
    QCoreApplication::processEvents();
    const int rows = m.w.trafficModel()->rowCount();
    view->selectionModel()->select(m.w.trafficModel()->index(rows - 4, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->setCurrentIndex(m.w.trafficModel()->index(rows - 2, TrafficModel::ColKind));
    view->setFocus();
    QCoreApplication::processEvents();
    const QImage first = view->viewport()->grab().toImage();
    QImage copied;
    for (int paint = 0; paint < 3; ++paint)   // seen, pictured, copied
        copied = view->viewport()->grab().toImage();
    QVERIFY(view->cellPictureBytes() > 0);
    view->setCellPictures(false);
    const QImage drawn = view->viewport()->grab().toImage();
    QCOMPARE(view->cellPictures(), 0);
    QCOMPARE(first, drawn);
    QCOMPARE(copied, drawn);
}

// The state line's new text repaints the line alone, not the window and tab
// beneath it, and it looks as a label over them would.
void TestAppMonitor::stateLabelRepaintsAlone()
{
    Monitor m;
    QVERIFY(m.shown());
    m.feedSession();
    auto *state = m.child<QLabel>("lblMonitorState");
    auto *tabs = m.child<QTabWidget>("tabMonitor");
    QVERIFY(state && tabs);
    int64_t us = 400000;
    auto newRow = [&] {
        m.feed(TTrafficDir::In, "75 03 05 00 41 00 00 0B", us += 1000);
        m.w.refresh();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    PaintCounter windowPaints(&m.w);
    for (int k = 0; k < 10; ++k) {   // the first layouts and paints pass
        windowPaints.count = 0;
        newRow();
        if (k >= 2 && windowPaints.count == 0)
            break;
    }
    windowPaints.count = 0;
    PaintCounter statePaints(state), tabPaints(tabs);
    newRow();
    QTRY_VERIFY(statePaints.count > 0);
    QCOMPARE(tabPaints.count, 0);
    QCOMPARE(windowPaints.count, 0);

    // Running and paused, in both languages: the same pixels as a label's.
    QSizePolicy keep = state->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    state->setSizePolicy(keep);
    auto looksAsALabel = [&] {
        const QRect at(state->mapTo(&m.w, QPoint(0, 0)), state->size());
        const QImage shown = m.w.grab(at).toImage();
        QLabel plain(state->parentWidget());
        plain.setGeometry(state->geometry());
        plain.setText(state->text());
        state->hide();
        plain.show();
        const QImage expected = m.w.grab(at).toImage();
        state->show();
        return shown == expected;
    };
    QVERIFY(looksAsALabel());
    m.child<QPushButton>("btnPause")->setChecked(true);
    newRow();
    QVERIFY(looksAsALabel());
    AppLanguage::apply(AppLanguage::Lang::English);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QVERIFY(state->text().startsWith(QLatin1String("Messages")));
    QVERIFY(looksAsALabel());
    AppLanguage::apply(AppLanguage::Lang::Czech);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// A following view that gets more than a screenful at each refresh catches
// up once a second; after the flood, or paused, twice a second.
void TestAppMonitor::floodRefreshesOnceASecond()
{
    Monitor m;
    QVERIFY(m.shown());
    auto *timer = m.w.findChild<QTimer *>("tmrRefresh");
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 500);
    int64_t us = 0;
    auto flood = [&] {
        for (int i = 0; i < 500; ++i)
            m.feed(TTrafficDir::In, "75 03 05 00 41 00 00 0B", us += 660);
    };
    flood();
    QTRY_COMPARE_WITH_TIMEOUT(timer->interval(), 1000, 10000);
    QVERIFY(m.state().startsWith(QStringLiteral("Zpráv: 500 ")));
    QTRY_COMPARE_WITH_TIMEOUT(timer->interval(), 500, 10000);   // nothing new

    m.child<QPushButton>("btnPause")->setChecked(true);
    flood();
    QTRY_VERIFY_WITH_TIMEOUT(m.state().contains(QStringLiteral("nových: 500")), 10000);
    QCOMPARE(timer->interval(), 500);
}

QTEST_MAIN(TestAppMonitor)
#include "tst_app_monitor.moc"
