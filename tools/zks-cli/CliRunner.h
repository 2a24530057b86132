// Runs script commands against one component and prints what it reports.
#pragma once

#include "tools/zks-cli/CliScript.h"

#include "driver/ZKSusb.h"
#include "driver/zksdecode.h"

#include <QString>
#include <QStringList>
#include <memory>

class QEventLoop;
class REVUvev;

namespace zks {
class Session;
}

namespace zkscli {

class CliRunner {
public:
    // Binds the session's component's events; they print while the runner lives.
    explicit CliRunner(zks::Session &session);
    ~CliRunner();
    CliRunner(const CliRunner &) = delete;
    CliRunner &operator=(const CliRunner &) = delete;

    // Runs one command to its end; the waits run the event loop, so the
    // component's timer ticks only inside them.
    void execute(const Command &c);
    // End of the script: stop if running, close if open.
    void finish();
    // Prints a traffic line for every message on the wire.
    void setTrace(bool on) { trace_ = on; }
    // A command could not be carried out (a configuration that could not be saved, a report not written).
    bool failed() const { return failed_; }
    // Records every session to path (the second one to NAME_2.zksrec, ...).
    void recordTo(const QString &path);

private:
    void waitOpen(const Command &c);
    void runFor(int ms);
    void note(const Command &c, const QString &text);
    void printModules();
    QStringList moduleLines() const;
    void writeReport(const Command &c);
    QString sessionFile() const;
    void printConfig(uint8_t addr);
    void printChange();
    void runTest(const Command &c);
    bool isOutputModule(uint8_t addr) const;

    void onMessage(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us, const zks::Decoded &d);

    zks::Session &session_;
    REVUvev &zks_;
    bool trace_ = false;
    bool failed_ = false;
    QEventLoop *openLoop_ = nullptr;   // a `wait open` in progress
    bool openError_ = false;
    QStringList errors_;   // every error of the run, for a report
    QString recordPath_;
    int sessions_ = 0;
    bool recording_ = false;
};

} // namespace zkscli
