// "Nahrávat komunikaci" on "Nastavení": every session from Open to Close goes
// to zkslog/*.zksrec through the session's recorder. The choice is kept in
// app.ini and takes effect at the next Open; a session being recorded goes
// on to its Close.
#pragma once

#include <QObject>
#include <QString>

class QCheckBox;
class QWidget;
namespace zks {
class Session;
}

class AppRecording : public QObject {
    Q_OBJECT

public:
    // Puts its check box on page, checked as app.ini says; program names
    // the recordings' writer.
    AppRecording(QWidget *page, zks::Session &session, const QString &program);

    QCheckBox *checkBox() const { return box_; }
    void retranslate();
    // The component is about to open / has closed.
    void sessionOpening();
    void sessionClosed();

private:
    void store();

    zks::Session &session_;
    QCheckBox *box_;
};
