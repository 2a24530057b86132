// Shared fixture of the GUI tests: a fresh working folder, the virtual
// adapter as the only device, a TForm1, and a recorder that answers message
// boxes and counts beeps without a modal loop.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <memory>

#include "app/Unit1.h"
#include "sim/zkssim.h"

struct RecordedMessage {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QMessageBox::StandardButtons buttons;
};

class AppFixture {
public:
    // layoutText: contents of a layout file for the virtual adapter; empty
    // for the built-in default layout. With createForm false the test can
    // prepare the working folder (app.ini, data/) first and call
    // createForm() itself.
    explicit AppFixture(const QString &layoutText = QString(), bool createForm = true);
    ~AppFixture();

    AppFixture(const AppFixture &) = delete;
    AppFixture &operator=(const AppFixture &) = delete;

    void createForm();

    // Path of a file in the working folder.
    QString path(const QString &name) const;
    // Writes a file in the working folder (code page 1250 is not needed for ASCII).
    void writeFile(const QString &name, const QByteArray &bytes) const;

    // Clicks "Otevřít" and waits until the scan has finished (AfterOpen came).
    bool openDevice(int timeoutMs = 10000);
    // Clicks "Spustit" and waits for Running.
    bool startBus(int timeoutMs = 10000);

    // Texts of the recorded message boxes, oldest first.
    QStringList messageTexts() const;

    bool valid = false;        // working folder and simulation ready
    QString error;             // why not
    QTemporaryDir dir;
    QString oldCwd;
    std::unique_ptr<zkssim::Simulation> sim;
    std::unique_ptr<zks::Session> session;   // made with the form, outlives it
    std::unique_ptr<TForm1> form;

    QList<RecordedMessage> messages;
    // Answers given to the next message boxes; when empty, defaultAnswer.
    std::deque<int> answers;
    int defaultAnswer = QMessageBox::Ok;
    int beeps = 0;
    int terminations = 0;      // TForm1::TerminateApp calls
};
