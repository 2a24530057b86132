// Cost of one log line: the stamp, the code page and the append to the day's
// file (opened, written and closed for every line). Beside it, the same line
// written the plain Qt way (a local QDateTime and a QFile per line) as the
// reference the component's writer is measured against.
#include "driver/ZKSusb.h"
#include "driver/ini/cp1250.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/benchmain.h"

namespace {

const QString kText = QStringLiteral("Data IN:  - 75 05 FF FF 41 00 00 0B");

void BM_WriteLogLine(benchmark::State &state)
{
    QTemporaryDir dir;
    REVUvev z;
    z.LogFileName = dir.filePath(QStringLiteral("2026_12_24.log"));
    int64_t bytes = 0;
    z.OnLog = [&](REVUvev *, const QString &line) { bytes += line.size() + 2; };
    for (auto _ : state)
        z.WriteLog(kText);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteLogLine);

void BM_WriteLogLine_QtReference(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2026_12_24.log"));
    int64_t bytes = 0;
    for (auto _ : state) {
        const QString line = QDateTime::currentDateTime().time().toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ') + kText;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write(zks::cp1250::encode(line) + "\r\n");
            file.close();
        }
        bytes += line.size() + 2;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteLogLine_QtReference);

} // namespace

int main(int argc, char **argv) { return runBenchmarks<QCoreApplication>(argc, argv); }
