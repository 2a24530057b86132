/*
 * Bus messages and notes go into one queue of rows, numbered by a sequence that keeps counting as
 * old rows leave the front, so a view can hold a number instead of a position. Short messages sit
 * inside their row; longer ones and note texts go to a second queue kept in step with the first.
 * Each addition ends in a trim against the row and byte limits. The filter reads rows back by
 * number and decodes one only when its cheaper tests have passed.
 */
#include "session/TrafficStore.h"

#include <algorithm>
#include <iterator>

namespace zks {

namespace {

// Kept per long message or note beside its bytes: a rough QByteArray overhead.
constexpr size_t ExtraOverhead = 32;

} // namespace

// ---- store ------------------------------------------------------------------

void TrafficStore::setLimits(size_t maxRows, size_t maxBytes)
{
    // At least one row is allowed, but a byte limit smaller than one row still empties the store.
    maxRows_ = std::max<size_t>(1, maxRows);
    maxBytes_ = maxBytes;
    trim();
}

void TrafficStore::append(RowDir dir, const uint8_t *bytes, uint32_t count, int64_t us, int64_t wallMs,
                          const Decoded &d, uint8_t type)
{
    TrafficRow r;
    r.us = us;
    r.wallMs = wallMs;
    // The length field has 16 bits, so a longer message is kept only up to its first 65535 bytes.
    r.len = uint16_t(std::min<uint32_t>(count, 0xFFFF));
    r.dir = dir;
    r.kind = d.kind;
    r.type = type;
    r.addr = int16_t(d.address);
    QByteArray extra;
    if (r.len <= sizeof r.bytes)
        std::copy(bytes, bytes + r.len, r.bytes);
    else
        extra = QByteArray(reinterpret_cast<const char *>(bytes), r.len);
    push(r, std::move(extra));
}

void TrafficStore::appendNote(const QString &text, int64_t us, int64_t wallMs)
{
    TrafficRow r;
    r.us = us;
    r.wallMs = wallMs;
    r.dir = RowDir::Note;
    r.kind = MsgKind::Adapter;
    QByteArray utf8 = text.toUtf8();
    r.len = uint16_t(std::min<qsizetype>(utf8.size(), 0xFFFF));
    utf8.truncate(r.len);
    push(r, std::move(utf8));
}

void TrafficStore::push(const TrafficRow &row, QByteArray extra)
{
    TrafficRow r = row;
    const bool hasExtra = r.dir == RowDir::Note || r.len > sizeof r.bytes;
    if (hasExtra) {
        // The index counts from the first extra ever stored, so it stays valid when older ones are
        // popped; readers subtract extrasFirst_.
        r.extra = uint32_t(extrasFirst_ + extras_.size());
        extraBytes_ += size_t(extra.size()) + ExtraOverhead;
        extras_.push_back(std::move(extra));
    }
    // A stamp that goes backwards marks a new session. This must run before the row is added,
    // while endSeq() is still the number that row will get. Notes never start a session.
    if (!rows_.empty() && r.dir != RowDir::Note && r.us < rows_.back().us)
        sessionStart_ = endSeq();
    rows_.push_back(r);
    trim();
}

void TrafficStore::trim()
{
    if (rows_.size() <= maxRows_ && memoryBytes() <= maxBytes_)
        return;
    // A full history makes room for a hundredth of itself at once: a view
    // pays for every removal from its top with a walk over all its rows, so
    // one removal a while beats one at every refresh.
    const size_t rowsTo = maxRows_ - maxRows_ / 100;
    const size_t bytesTo = maxBytes_ - maxBytes_ / 100;
    // With the default limit, row 1,000,001 triggers the trim and 10,001 rows go, leaving 990,000.
    // Below 100 rows the hundredth rounds to zero, so only the excess goes.
    while (!rows_.empty() && (rows_.size() > rowsTo || memoryBytes() > bytesTo)) {
        const TrafficRow &r = rows_.front();
        // The same test as in push(): the front extra belongs to the oldest row that has one, so
        // the two queues must be popped together.
        if (r.dir == RowDir::Note || r.len > sizeof r.bytes) {
            extraBytes_ -= size_t(extras_.front().size()) + ExtraOverhead;
            extras_.pop_front();
            ++extrasFirst_;
        }
        rows_.pop_front();
        ++first_;
        ++dropped_;
    }
    // Keeps the session start inside the stored rows; seqAtOrAfter() would otherwise begin its
    // search before the front.
    sessionStart_ = std::max(sessionStart_, first_);
}

// Both counters advance by the queue sizes, so they must be updated before the queues are emptied.
void TrafficStore::clear()
{
    first_ = endSeq();   // sequence numbers are never reused
    extrasFirst_ += extras_.size();
    rows_.clear();
    extras_.clear();
    extraBytes_ = 0;
    dropped_ = 0;
    sessionStart_ = first_;
}

// seq must lie in firstSeq() to endSeq() - 1, as row() does not check it. A note gives an empty
// array.
QByteArray TrafficStore::bytes(uint64_t seq) const
{
    const TrafficRow &r = row(seq);
    if (r.dir == RowDir::Note)
        return {};
    if (r.len <= sizeof r.bytes)
        return QByteArray(reinterpret_cast<const char *>(r.bytes), r.len);
    return extras_[size_t(r.extra - extrasFirst_)];
}

QString TrafficStore::noteText(uint64_t seq) const
{
    const TrafficRow &r = row(seq);
    return r.dir == RowDir::Note ? QString::fromUtf8(extras_[size_t(r.extra - extrasFirst_)]) : QString();
}

Decoded TrafficStore::decode(uint64_t seq) const
{
    const TrafficRow &r = row(seq);
    if (r.dir == RowDir::Note)
        return Decoded{r.kind, -1, -1, noteText(seq)};
    const QByteArray b = bytes(seq);
    const auto *p = reinterpret_cast<const uint8_t *>(b.constData());
    switch (r.dir) {
    case RowDir::Out: return decodeHostMessage(p, uint32_t(b.size()));
    case RowDir::Discarded: return decodeDiscarded(uint32_t(b.size()));
    default: break;
    }
    // The table holds just this module's type as captured, so an old packet decodes the same after
    // the module table has changed.
    uint8_t types[256] = {};
    if (r.addr >= 0)
        types[r.addr] = r.type;
    return decodePacket(p, uint32_t(b.size()), types);
}

// Binary search, restricted to the newest session because stamps from earlier ones would break the
// ordering. Gives endSeq() when every row there is earlier.
uint64_t TrafficStore::seqAtOrAfter(int64_t us) const
{
    const auto begin = rows_.begin() + std::ptrdiff_t(sessionStart_ - first_);
    const auto it = std::lower_bound(begin, rows_.end(), us, [](const TrafficRow &r, int64_t t) { return r.us < t; });
    return first_ + uint64_t(it - rows_.begin());
}

uint64_t TrafficStore::seqOfModule(uint64_t seq, int module) const
{
    // A seq that has already been dropped starts at the oldest row left.
    for (uint64_t s = std::max(seq, first_); s < endSeq(); ++s) {
        const TrafficRow &r = row(s);
        if (r.addr == module && (r.dir == RowDir::In || r.dir == RowDir::Out))
            return s;
    }
    return seq;
}

// ---- filter -----------------------------------------------------------------

bool TrafficFilter::active() const
{
    return !modules.isEmpty() || !text.isEmpty() || std::find(std::begin(dirs), std::end(dirs), false) != std::end(dirs)
           || std::find(std::begin(kinds), std::end(kinds), false) != std::end(kinds);
}

bool TrafficFilter::matches(const TrafficStore &store, uint64_t seq) const
{
    const TrafficRow &r = store.row(seq);
    // Must come before the lookup below: dirs has three entries and Note would index past them.
    if (r.dir == RowDir::Note)
        return true;
    if (!dirs[int(r.dir)] || !kinds[int(r.kind)])
        return false;
    if (!modules.isEmpty()) {
        const bool in = std::any_of(modules.begin(), modules.end(),
                                    [&](const QPair<int, int> &m) { return r.addr >= m.first && r.addr <= m.second; });
        if (!in)
            return false;
    }
    if (text.isEmpty())
        return true;
    const Decoded d = store.decode(seq);
    return (meaning ? meaning(d) : d.text).contains(text, Qt::CaseInsensitive);
}

// An empty text or only commas succeeds with an empty list, which matches every row. On failure
// the list is left empty too.
bool TrafficFilter::parseModules(const QString &text, QList<QPair<int, int>> &out, QString *error)
{
    out.clear();
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        const QStringList ends = part.split(QLatin1Char('-'));
        bool ok1 = false, ok2 = false;
        const int a = ends.value(0).trimmed().toInt(&ok1);
        const int b = ends.size() == 2 ? ends.value(1).trimmed().toInt(&ok2) : a;
        // "7" gives 7 to 7. "-5" splits into an empty first part and is refused, as are "1-2-3",
        // "9-4" and "256".
        if (ends.size() > 2 || !ok1 || (ends.size() == 2 && !ok2) || a < 0 || b > 255 || a > b) {
            if (error)
                *error = part;
            out.clear();
            return false;
        }
        out.append({a, b});
    }
    return true;
}

} // namespace zks
