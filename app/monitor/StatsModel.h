// The statistics tab's table: one row per module the traffic named.
#pragma once

#include "session/zksstats.h"

#include <QAbstractTableModel>
#include <functional>
#include <vector>

namespace zksapp {

class StatsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColModule, ColType, ColPackets, ColFrames, ColErrors, ColDropOuts, ColReturns, ColHeard, ColEdges, ColumnCount };

    StatsModel(const zks::BusStats &stats, const zks::TrafficDecoder &decoder, std::function<int64_t()> nowUs,
               QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // Headers and names again after a language change.
    void retranslate();

    // Takes the figures in; rows come and go only when the set of modules changed.
    void refresh();
    int addressOfRow(int row) const { return rows_.at(size_t(row)); }

private:
    const zks::BusStats &stats_;
    const zks::TrafficDecoder &decoder_;
    std::function<int64_t()> nowUs_;
    std::vector<int> rows_;
    int64_t now_ = 0;
};

} // namespace zksapp
