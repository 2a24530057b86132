// The table model over the session's history of bus messages: a view of
// it that may be paused and filtered.
#pragma once

#include "driver/ZKSusb.h"
#include "driver/zksdecode.h"
#include "session/TrafficStore.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <algorithm>
#include <deque>

namespace zksapp {

// A decoded message's meaning as the monitor shows it: an error packet's
// message in the GUI's language. Files get the decoder's text as it is.
QString shownMeaning(const zks::Decoded &decoded);

using zks::RowDir;
using zks::TrafficRow;
using zks::TrafficStore;

// The monitor's filter: the text is looked for in the meaning as the monitor
// shows it.
struct TrafficFilter : zks::TrafficFilter {
    TrafficFilter() { meaning = shownMeaning; }
};

class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColTime, ColWall, ColDir, ColModule, ColKind, ColText, ColHex, ColumnCount };

    // A view of store, which outlives it.
    explicit TrafficModel(TrafficStore &store, QObject *parent = nullptr);

    TrafficStore &store() { return store_; }
    const TrafficStore &store() const { return store_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // Headers and names again after a language change.
    void retranslate();

    // Brings the rows up to the store: new rows (unless paused), dropped ones.
    void sync();
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    // Rows captured but not shown because of the pause.
    uint64_t heldBack() const { return store_.endSeq() - shownEnd_; }
    void setFilter(const TrafficFilter &filter);
    const TrafficFilter &filter() const { return filter_; }
    void clear();

    uint64_t seqOfRow(int row) const;
    int rowOfSeq(uint64_t seq) const;   // -1 when not shown

    QString kindName(zks::MsgKind kind) const;
    QString dirName(RowDir dir) const;

    // A line of text, or a CSV record, of one row as saved and copied.
    QString textLine(uint64_t seq) const;
    QString csvLine(uint64_t seq) const;
    static QString csvHeader();
    // All rows of the store, or only those shown; UTF-8.
    bool save(const QString &path, bool shownOnly, bool csv, QString *error) const;

private:
    bool identity() const { return !filter_.active(); }

    TrafficStore &store_;
    TrafficFilter filter_;
    std::deque<uint64_t> index_;   // shown seqs when a filter is active
    uint64_t shownFirst_ = 0;      // identity mode: the rows shown are [shownFirst_, shownEnd_)
    uint64_t shownEnd_ = 0;
    uint64_t scanned_ = 0;         // filtered mode: store rows tested up to here
    bool paused_ = false;
    mutable uint64_t cachedSeq_ = UINT64_MAX;
    mutable zks::Decoded cached_;
    // Meanings as shown, by what decides them: on a running bus most
    // packets come again unchanged, and decoding is most of a row's cost.
    struct MeaningKey {
        uint8_t dir = 0, type = 0;
        int16_t addr = -1;
        uint16_t len = 0;
        uint8_t bytes[8] = {};
        bool operator==(const MeaningKey &o) const
        {
            return dir == o.dir && type == o.type && addr == o.addr && len == o.len && std::equal(bytes, bytes + 8, o.bytes);
        }
        friend size_t qHash(const MeaningKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.dir, k.type, k.addr, k.len, qHashBits(k.bytes, sizeof k.bytes));
        }
    };
    QString meaningOf(uint64_t seq) const;
    mutable QHash<MeaningKey, QString> meanings_;
    // The names as shown, looked up once per language, not for every cell.
    void cacheNames();
    QString dirNames_[4];
    QString kindNames_[zks::MsgKindCount];
};

} // namespace zksapp
