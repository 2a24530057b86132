// "Monitor sběrnice": every message on the bus, decoded, in a separate
// resizable window, and the statistics per module and for the bus.
//
// A view of the session, which captures from the start whether or not the
// window was ever made; the views catch up only while the window is visible.
#pragma once

#include "app/monitor/StatsModel.h"
#include "app/monitor/TrafficModel.h"
#include "session/Session.h"

#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
namespace zksapp {
class TrafficView;
}

class MonitorWindow : public QWidget {
    Q_OBJECT
public:
    MonitorWindow(QWidget *parent, zks::Session &session);

    zksapp::TrafficModel *trafficModel() { return model_; }
    zksapp::StatsModel *statsModel() { return statsModel_; }
    const zks::BusStats &stats() const { return session_.stats(); }
    // Brings the views up to what has been captured (the refresh timer does this while shown).
    void refresh();
    void addNote(const QString &text);
    bool save(const QString &path, bool shownOnly, bool csv, QString *error = nullptr);
    // Selected rows as text lines, as they go to the clipboard.
    QString selectedText() const;
    // Next (or previous) row from the current one whose text or bytes contain the search text.
    bool findNext(bool backwards = false);

public Q_SLOTS:
    // Selects and shows the first row at or after this time of the current
    // session, of that module when one is given (the message that made a
    // change of it); lifts the pause or the filters only when they hide it.
    void selectMoment(qint64 usSinceOpen, int module = -1);

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    // Sets texts now and again at every language change.
    void onLanguage(std::function<void()> setTexts);
    void buildTrafficPage(QWidget *page);
    void buildStatsPage(QWidget *page);
    void applyFilter();
    void resetFilterControls();
    void updateStateLabel();
    // The pace of the timer's refreshes from the rows the last one brought.
    void paceRefresh(int fresh);
    void updateStats();
    void askNote();
    void askSave(bool shownOnly, bool csv);
    void copySelection();

    zks::Session &session_;
    zksapp::TrafficModel *model_ = nullptr;
    zksapp::StatsModel *statsModel_ = nullptr;

    QTabWidget *tabs_ = nullptr;
    zksapp::TrafficView *table_ = nullptr;
    QTableView *statsTable_ = nullptr;
    QPushButton *pause_ = nullptr;
    QCheckBox *dirBoxes_[3] = {};
    QCheckBox *kindBoxes_[zks::MsgKindCount] = {};
    QLineEdit *modules_ = nullptr;
    QLineEdit *filterText_ = nullptr;
    QLineEdit *find_ = nullptr;
    QLabel *state_ = nullptr;
    QLabel *busStats_ = nullptr;
    QTimer *timer_ = nullptr;
    int statsCountdown_ = 0;
    bool follow_ = true;
    std::vector<std::function<void()>> texts_;
};
