/*
 * Presents the per-module bus figures as table rows, reading them from statistics and a decoder it
 * only refers to, so both must outlive it. refresh() settles which module addresses have a row and
 * the time that ages are measured against. data() then turns a row into its address and reads the
 * counters as they are at that moment. A view learns of new figures only through the signals
 * refresh() sends.
 */
#include "app/monitor/StatsModel.h"

#include "driver/zksmodulekinds.h"

#include <QStringList>

namespace zksapp {

StatsModel::StatsModel(const zks::BusStats &stats, const zks::TrafficDecoder &decoder, std::function<int64_t()> nowUs,
                       QObject *parent)
    : QAbstractTableModel(parent), stats_(stats), decoder_(decoder), nowUs_(std::move(nowUs))
{
}

int StatsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int StatsModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

void StatsModel::refresh()
{
    // One clock reading serves every row, so ages within a refresh can be compared with each
    // other.
    now_ = nowUs_ ? nowUs_() : 0;
    std::vector<int> rows;
    for (int a = 0; a < 256; ++a)
        if (stats_.seen(a))
            rows.push_back(a);
    // Addresses are gathered in ascending order, so unequal lists mean a changed set: {3, 7}
    // becoming {3, 5, 7} resets the table. A reset costs views their selection, hence plain
    // dataChanged while the set stays the same.
    if (rows != rows_) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    } else if (!rows_.empty()) {
        Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, ColumnCount - 1));
    }
}

QVariant StatsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == ColType || index.column() == ColErrors || index.column() == ColEdges
                   ? QVariant() : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const int a = rows_[size_t(index.row())];
    const zks::ModuleStats &m = stats_.module(a);
    switch (index.column()) {
    case ColModule: return a;
    case ColType: {
        const char *name = zks::proto::typeName(decoder_.typeOf(a));
        return name ? QString::fromLatin1(name) : QString();
    }
    case ColPackets: return qulonglong(m.packets);
    case ColFrames: return qulonglong(m.frames);
    // Code 5 counted twice and code 9 once read "5×2, 9×1".
    case ColErrors: {
        QStringList parts;
        for (const auto &e : m.errors)
            parts << QStringLiteral("%1×%2").arg(e.first).arg(e.second);
        return parts.join(QStringLiteral(", "));
    }
    case ColDropOuts: return qulonglong(m.dropOuts);
    case ColReturns: return qulonglong(m.returns);
    case ColHeard: {
        const int64_t ms = stats_.sinceHeardMs(a, now_);
        // A negative age is no age, and is shown as a dash.
        return ms < 0 ? QStringLiteral("–") : QString::number(ms);
    }
    case ColEdges: {
        QStringList parts;
        // Ports without edges are left out: 4 on port 0 and 1 on port 3 give "0:4 3:1".
        for (int i = 0; i < 16; ++i)
            if (m.edges[size_t(i)])
                parts << QStringLiteral("%1:%2").arg(i).arg(m.edges[size_t(i)]);
        return parts.join(QLatin1Char(' '));
    }
    default: return {};
    }
}

QVariant StatsModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColModule: return tr("Modul");
    case ColType: return tr("Typ");
    case ColPackets: return tr("Přijato paketů");
    case ColFrames: return tr("Odesláno rámců");
    case ColErrors: return tr("Chyby (kód×počet)");
    case ColDropOuts: return tr("Výpadky");
    case ColReturns: return tr("Návraty");
    case ColHeard: return tr("Naposledy slyšen [ms]");
    case ColEdges: return tr("Hrany vstupů (port:počet)");
    default: return {};
    }
}

void StatsModel::retranslate()
{
    // Texts are looked up at each request, so announcing the change is enough. An empty table has
    // no last row to name in dataChanged.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

} // namespace zksapp
