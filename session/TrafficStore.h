// The monitor's history of bus messages, kept by the session from the start.
//
// The store keeps raw bytes and a few classifying fields per message (about
// 40 bytes); texts are decoded only for the rows a view shows, a filter
// tests or a file gets. When the history is full, its oldest hundredth goes.
#pragma once

#include "driver/zksdecode.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace zks {

enum class RowDir : uint8_t { Out = 0, In = 1, Discarded = 2, Note = 3 };

struct TrafficRow {
    int64_t us = 0;          // since Open
    int64_t wallMs = 0;      // wall clock, ms since the epoch
    uint32_t extra = 0;      // index of the long bytes or note text, when len > 8 or a note
    uint16_t len = 0;
    RowDir dir = RowDir::Out;
    MsgKind kind = MsgKind::Error;
    uint8_t type = 0;        // type code of the module when captured
    int16_t addr = -1;
    uint8_t bytes[8] = {};
};

class TrafficStore {
public:
    static constexpr size_t DefaultMaxRows = 1'000'000;
    static constexpr size_t DefaultMaxBytes = 96u << 20;

    void setLimits(size_t maxRows, size_t maxBytes);
    void append(RowDir dir, const uint8_t *bytes, uint32_t count, int64_t us, int64_t wallMs, const Decoded &d, uint8_t type);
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
    Decoded decode(uint64_t seq) const;
    // First row of the newest session (stamps restart at each Open) at or after us.
    uint64_t seqAtOrAfter(int64_t us) const;
    // First message of the module at or after seq (a packet it sent or a
    // frame sent to it); seq itself when there is none.
    uint64_t seqOfModule(uint64_t seq, int module) const;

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

// Which rows a view shows. The text is looked for in the meaning as given by
// `meaning` (the decoder's own words when unset), so the rule does not
// depend on a window's language.
struct TrafficFilter {
    using Meaning = QString (*)(const Decoded &decoded);
    bool dirs[3] = {true, true, true};     // out, in, discarded; notes always pass
    bool kinds[MsgKindCount] = {true, true, true, true, true, true, true, true};
    QList<QPair<int, int>> modules;        // inclusive ranges; empty: every row
    QString text;                          // in the decoded text, case-insensitive
    Meaning meaning = nullptr;

    bool active() const;
    bool matches(const TrafficStore &store, uint64_t seq) const;
    // "5", "1-127", "3, 12, 160-175"; false (and *error) for anything else.
    static bool parseModules(const QString &text, QList<QPair<int, int>> &out, QString *error);
};

} // namespace zks
