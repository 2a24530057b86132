// "Zařízení → Uložit hlášení…": one .zip for whoever helps with a problem.
// Its menu entry, the file dialog and what goes in; the main window only
// places the entry and says what its pages hold.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QWidget;
namespace zks {
class Session;
}

class AppReport : public QObject {
    Q_OBJECT

public:
    // The ErrLog rows and the module list as the window shows them.
    struct Pages {
        std::function<QStringList()> errLog;
        std::function<QStringList()> modules;
    };
    AppReport(QWidget *window, zks::Session &session, const QString &program, Pages pages);

    QAction *action() const { return action_; }
    // Asks where the bundle goes (suggested name in); empty: cancelled. Tests replace it.
    std::function<QString(const QString &suggested)> chooseFile;
    // The menu entry: asks, then saves.
    void ask();
    // Writes the bundle to path and says where, or what went wrong.
    bool save(const QString &path);

private:
    QWidget *window_;
    zks::Session &session_;
    QString program_;
    Pages pages_;
    QAction *action_;
};
