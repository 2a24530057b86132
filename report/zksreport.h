// The report bundle: one .zip with what someone else needs to look into a
// problem (settings, configuration, recent logs, the newest recording, the
// error list, the module list, versions). Only files inside the working
// folder go in; a link that leads out of it is left out.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zks {

struct ReportInput {
    QString workDir;            // holds app.ini, data/zkscfg.ini, zkslog/
    QString program, driver, firmware;
    QStringList errLog;         // one row per line
    QStringList modules;        // one module per line
    QDateTime now = QDateTime::currentDateTime();
};

struct ReportResult {
    QStringList entries;        // names inside the zip, in order
    QStringList leftOut;        // "zkslog/x.log: outside the working folder"
};

// Writes the bundle to zipPath (replaced whole, never half-written). False and
// a clear *error when it cannot be written; nothing is left at zipPath then.
bool writeReport(const ReportInput &in, const QString &zipPath, ReportResult *result, QString *error);

// The folder of the working folder where module test protocols are kept.
inline constexpr char ProtocolFolder[] = "protokoly";
// How many of the newest protocols (each as HTML and PDF) a bundle takes.
constexpr int ReportProtocols = 5;

// "zks-hlaseni-2026_12_23_194005.zip"
QString defaultReportName(const QDateTime &now);

// The version file's text: program, driver, adapter firmware, Qt, OS.
QString reportVersionText(const ReportInput &in);

} // namespace zks
