// Layouts of the virtual adapter: which modules sit on the bus and how they
// behave, the adapter's own settings and faults at given times. INI text.
#pragma once

#include "sim/simmodule.h"

#include <QList>
#include <QString>

namespace zkssim {

struct FaultAt {
    int64_t atMs = 0;
    QString command;   // a console command (VirtualAdapter::execute)
    int line = 0;
};

struct Layout {
    QString serial = QStringLiteral("ZKS03001");
    uint8_t fwMajor = 0, fwMinor = 9, fwRelease = 20;
    bool splitRandom = true;   // hand the host the byte stream in arbitrary pieces
    uint32_t seed = 1;
    QList<Module> modules;     // ascending address
    QList<FaultAt> faults;     // ascending time
};

// Parses layout text; on failure *error reads "FILE:LINE: what is wrong".
bool parseLayout(const QString &text, const QString &fileName, Layout &layout, QString *error);
bool loadLayout(const QString &path, Layout &layout, QString *error);
// The built-in demo layout: one module of each kind, lively inputs.
Layout defaultLayout();
QString defaultLayoutText();

} // namespace zkssim
