// The monitor's history of bus messages and the table model over it.
//
// The store keeps raw bytes and a few classifying fields per message (about
// 40 bytes); texts are decoded only for the rows a view shows, a filter
// tests or a file gets. Oldest messages go first when the history is full.
#pragma once

#include "driver/ZKSusb.h"
#include "driver/zksdecode.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>

namespace zksapp {

// A decoded message's meaning as the monitor shows it: an error packet's
// message in the GUI's language. Files get the decoder's text as it is.
QString shownMeaning(const zks::Decoded &decoded);

enum class RowDir : uint8_t { Out = 0, In = 1, Discarded = 2, Note = 3 };

struct TrafficRow {
    int64_t us = 0;          // since Open
    int64_t wallMs = 0;      // wall clock, ms since the epoch
    uint32_t extra = 0;      // index of the long bytes or note text, when len > 8 or a note
    uint16_t len = 0;
    RowDir dir = RowDir::Out;
    zks::MsgKind kind = zks::MsgKind::Error;
    uint8_t type = 0;        // type code of the module when captured
    int16_t addr = -1;
    uint8_t bytes[8] = {};
};

class TrafficStore {
public:
    static constexpr size_t DefaultMaxRows = 1'000'000;
    static constexpr size_t DefaultMaxBytes = 96u << 20;

    void setLimits(size_t maxRows, size_t maxBytes);
    void append(RowDir dir, const uint8_t *bytes, uint32_t count, int64_t us, int64_t wallMs, const zks::Decoded &d, uint8_t type);
    void appendNote(const QString &text, int64_t us, int64_t wallMs);
    void clear();

    uint64_t firstSeq() const { return first_; }
    uint64_t endSeq() const { return first_ + rows_.size(); }
    size_t size() const { return rows_.size(); }
    uint64_t dropped() const { return dropped_; }
    size_t memoryBytes() const { return rows_.size() * sizeof(TrafficRow) + extraBytes_; }
    const TrafficRow &row(uint64_t seq) const { return rows_[size_t(seq - first_)]; }
    QByteArray bytes(uint64_t seq) const;
    QString noteText(uint64_t seq) const;
    zks::Decoded decode(uint64_t seq) const;
    // First row of the newest session (stamps restart at each Open) at or after us.
    uint64_t seqAtOrAfter(int64_t us) const;

private:
    void push(const TrafficRow &r, QByteArray extra);
    void trim();

    std::deque<TrafficRow> rows_;
    std::deque<QByteArray> extras_;
    uint64_t extrasFirst_ = 0;
    uint64_t first_ = 0;
    uint64_t dropped_ = 0;
    uint64_t sessionStart_ = 0;
    size_t extraBytes_ = 0;
    size_t maxRows_ = DefaultMaxRows;
    size_t maxBytes_ = DefaultMaxBytes;
};

struct TrafficFilter {
    bool dirs[3] = {true, true, true};     // out, in, discarded; notes always pass
    bool kinds[zks::MsgKindCount] = {true, true, true, true, true, true, true, true};
    QList<QPair<int, int>> modules;        // inclusive ranges; empty: every row
    QString text;                          // in the decoded text, case-insensitive

    bool active() const;
    bool matches(const TrafficStore &store, uint64_t seq) const;
    // "5", "1-127", "3, 12, 160-175"; false (and *error) for anything else.
    static bool parseModules(const QString &text, QList<QPair<int, int>> &out, QString *error);
};

class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColTime, ColWall, ColDir, ColModule, ColKind, ColText, ColHex, ColumnCount };

    explicit TrafficModel(QObject *parent = nullptr);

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

    TrafficStore store_;
    TrafficFilter filter_;
    std::deque<uint64_t> index_;   // shown seqs when a filter is active
    uint64_t shownFirst_ = 0;      // identity mode: the rows shown are [shownFirst_, shownEnd_)
    uint64_t shownEnd_ = 0;
    uint64_t scanned_ = 0;         // filtered mode: store rows tested up to here
    bool paused_ = false;
    mutable uint64_t cachedSeq_ = UINT64_MAX;
    mutable zks::Decoded cached_;
};

} // namespace zksapp
