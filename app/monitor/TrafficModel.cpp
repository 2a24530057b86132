/*
 * Shows the bus history held in a store as a table that can be paused and filtered, and writes it
 * out as text or CSV. Rows are known by the store's sequence numbers: without a filter they are
 * one unbroken range, with a filter an ascending list of matches. sync() moves these to the
 * store's bounds, first removing rows the store has dropped, then adding new ones unless paused.
 * Cells take their meaning from caches in the GUI's language, while saved and copied lines decode
 * each row afresh.
 */
#include "app/monitor/TrafficModel.h"

#include "app/AppLanguage.h"
#include "app/AppPalette.h"
#include "app/AppSaveFile.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <iterator>

#ifdef Q_OS_UNIX
#include <ctime>
#endif

namespace zksapp {

QString shownMeaning(const zks::Decoded &decoded)
{
    if (decoded.errorCode < 0)
        return decoded.text;
    // Only the decoder's wording of the error is swapped for the GUI's; whatever else the text
    // says around it stays.
    const QString own = zks::errorText(uint16_t(decoded.errorCode));
    QString text = decoded.text;
    return text.replace(own, AppLanguage::errorText(uint16_t(decoded.errorCode)));
}

namespace {

// A row shows this many bytes of a long run of discarded bytes; files get all.
constexpr int ShownHexBytes = 64;

// "hh:mm:ss.zzz" of a wall-clock stamp in local time, for a cell on screen.
// A local QDateTime asks the system to look at its time zone file again for
// every cell painted; localtime_r reads the zone once and applies its rules.
QString shownWallTime(int64_t ms)
{
#ifdef Q_OS_UNIX
    // Rounds down for stamps before 1970 too: -1 ms gives second -1 and 999 ms, where plain
    // division would give second 0 and -1 ms.
    const time_t secs = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    tm local{};
    if (::localtime_r(&secs, &local)) {
        const int msec = int(ms - int64_t(secs) * 1000);
        char buf[40];
        // tm_sec may be 60 in a leap second, which is shown as 59. The clamp below keeps the
        // length within the buffer whatever snprintf returns.
        const int n = std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), msec);
        return QString::fromLatin1(buf, std::clamp(n, 0, int(sizeof buf) - 1));
    }
#endif
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("hh:mm:ss.zzz"));
}

// Fixed words for saved and copied lines, the same in every GUI language; dirName() gives the
// translated ones for the table.
const char *dirWord(RowDir d)
{
    switch (d) {
    case RowDir::Out: return "out";
    case RowDir::In: return "in";
    case RowDir::Discarded: return "discarded";
    case RowDir::Note: return "note";
    }
    return "";
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a "b" becomes "a ""b""".
QString csvField(const QString &s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n'))
        && !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

// ---- model ------------------------------------------------------------------

TrafficModel::TrafficModel(TrafficStore &store, QObject *parent) : QAbstractTableModel(parent), store_(store) { cacheNames(); }

void TrafficModel::cacheNames()
{
    for (int d = 0; d < 4; ++d)
        dirNames_[d] = dirName(RowDir(d));
    for (int k = 0; k < zks::MsgKindCount; ++k)
        kindNames_[k] = kindName(zks::MsgKind(k));
}

int TrafficModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Without a filter index_ stays empty, and the count comes from the range alone.
    return int(identity() ? shownEnd_ - shownFirst_ : index_.size());
}

int TrafficModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

// With shownFirst_ at 100, row 5 is message 105. The row is not checked here, so it must be below
// rowCount().
uint64_t TrafficModel::seqOfRow(int row) const { return identity() ? shownFirst_ + uint64_t(row) : index_[size_t(row)]; }

int TrafficModel::rowOfSeq(uint64_t seq) const
{
    if (identity())
        return seq >= shownFirst_ && seq < shownEnd_ ? int(seq - shownFirst_) : -1;
    // index_ is filled in ascending order, which this binary search relies on.
    const auto it = std::lower_bound(index_.begin(), index_.end(), seq);
    return it != index_.end() && *it == seq ? int(it - index_.begin()) : -1;
}

QString TrafficModel::kindName(zks::MsgKind kind) const
{
    switch (kind) {
    case zks::MsgKind::Data: return tr("data");
    case zks::MsgKind::Status: return tr("stav");
    case zks::MsgKind::CmdRate: return tr("CMD/s");
    case zks::MsgKind::Scan: return tr("scan");
    case zks::MsgKind::Config: return tr("konfigurace");
    case zks::MsgKind::Outputs: return tr("výstupy");
    case zks::MsgKind::Error: return tr("chyba");
    case zks::MsgKind::Adapter: return tr("adaptér");
    }
    return {};
}

QString TrafficModel::dirName(RowDir dir) const
{
    switch (dir) {
    case RowDir::Out: return tr("→ odesláno");
    case RowDir::In: return tr("← přijato");
    case RowDir::Discarded: return tr("← zahozeno");
    case RowDir::Note: return tr("poznámka");
    }
    return {};
}

QVariant TrafficModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const uint64_t seq = seqOfRow(index.row());
    const TrafficRow &r = store_.row(seq);
    if (role == Qt::ForegroundRole) {
        // Notes blue, errors red, in a shade that reads on the palette's base.
        const QPalette pal = QGuiApplication::palette();
        if (r.dir == RowDir::Note)
            return QBrush(AppPalette::meaning(pal, QColor(0, 0, 160), QColor(130, 160, 255)));
        if (r.kind == zks::MsgKind::Error)
            return QBrush(AppPalette::meaning(pal, QColor(190, 0, 0), QColor(255, 110, 110)));
        return {};
    }
    if (role == Qt::TextAlignmentRole)
        return index.column() == ColTime || index.column() == ColModule ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case ColTime: return QString::number(double(r.us) / 1000.0, 'f', 3);
    case ColWall: return shownWallTime(r.wallMs);
    case ColDir: return size_t(r.dir) < std::size(dirNames_) ? dirNames_[size_t(r.dir)] : QString();
    case ColModule: return r.addr >= 0 ? QString::number(r.addr) : QString();
    case ColKind:
        return r.dir == RowDir::Note || size_t(r.kind) >= std::size(kindNames_) ? QString() : kindNames_[size_t(r.kind)];
    case ColText: return meaningOf(seq);
    case ColHex: {
        const QByteArray b = store_.bytes(seq);
        // The cell is cut and the tooltip is not: of 100 bytes the cell shows 64 and an ellipsis,
        // the tooltip all 100.
        const int n = role == Qt::DisplayRole ? std::min<int>(int(b.size()), ShownHexBytes) : int(b.size());
        QString hex = zks::hexBytes(reinterpret_cast<const uint8_t *>(b.constData()), n);
        if (n < b.size())
            hex += QStringLiteral(" …");
        return hex;
    }
    default: return {};
    }
}

QString TrafficModel::meaningOf(uint64_t seq) const
{
    // A view asks for the same row's text more than once, so the last row answered is tried first,
    // then the meanings kept by content.
    if (cachedSeq_ == seq)
        return cached_.text;
    const TrafficRow &r = store_.row(seq);
    // Only a message that fits whole in the row's own array can be a key. That array must be no
    // longer than the key's 8 bytes; the unused ones stay zero, so equal messages compare equal.
    const bool keyed = r.dir != RowDir::Note && r.len <= sizeof r.bytes;
    MeaningKey key;
    if (keyed) {
        key.dir = uint8_t(r.dir);
        key.type = r.type;
        key.addr = r.addr;
        key.len = r.len;
        std::copy(r.bytes, r.bytes + r.len, key.bytes);
        const auto it = meanings_.constFind(key);
        if (it != meanings_.constEnd()) {
            cachedSeq_ = seq;
            // A hit replaces the text alone; the other fields of cached_ may still belong to an
            // earlier row, so only the text may be read from it.
            cached_.text = *it;
            return *it;
        }
    }
    cached_ = store_.decode(seq);
    cached_.text = shownMeaning(cached_);
    cachedSeq_ = seq;
    if (keyed) {
        // Bounds the memory by starting again from empty, at the cost of decoding the current
        // messages once more.
        if (meanings_.size() >= 4096)
            meanings_.clear();
        meanings_.insert(key, cached_.text);
    }
    return cached_.text;
}

QVariant TrafficModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColTime: return tr("Čas [ms]");
    case ColWall: return tr("Hodiny");
    case ColDir: return tr("Směr");
    case ColModule: return tr("Modul");
    case ColKind: return tr("Druh");
    case ColText: return tr("Význam");
    case ColHex: return tr("Data");
    default: return {};
    }
}

void TrafficModel::sync()
{
    const uint64_t first = store_.firstSeq();
    const uint64_t end = store_.endSeq();
    if (identity()) {
        // With rows 10 to 49 shown and the store now starting at 20, 10 rows go. Had it started at
        // 60, the minimum stops at 50 and exactly the 40 shown rows go.
        const uint64_t gone = std::min(first, shownEnd_) > shownFirst_ ? std::min(first, shownEnd_) - shownFirst_ : 0;
        if (gone) {
            beginRemoveRows({}, 0, int(gone) - 1);
            shownFirst_ += gone;
            endRemoveRows();
        }
        if (shownEnd_ < first)
            shownFirst_ = shownEnd_ = first;   // everything shown was dropped during a pause
        if (!paused_ && shownEnd_ < end) {
            // The bounds move only between the begin and end calls, as rowCount() is computed from
            // them and must still give the old count here.
            beginInsertRows({}, rowCount(), rowCount() + int(end - shownEnd_) - 1);
            shownEnd_ = end;
            endInsertRows();
        }
        return;
    }
    size_t gone = 0;
    // The list is ascending, so dropped messages are all at its front.
    while (gone < index_.size() && index_[gone] < first)
        ++gone;
    if (gone) {
        beginRemoveRows({}, 0, int(gone) - 1);
        index_.erase(index_.begin(), index_.begin() + std::ptrdiff_t(gone));
        endRemoveRows();
    }
    // Dropped rows can no longer be tested, so scanning goes on from the first one kept. Raising
    // shownEnd_ as well keeps heldBack() from counting dropped rows during a pause.
    scanned_ = std::max(scanned_, first);
    shownEnd_ = std::max(shownEnd_, first);
    if (paused_)
        return;
    std::vector<uint64_t> fresh;
    // Matches are collected before any signal, since beginInsertRows() needs their number. Rows
    // that did not match count as scanned too and are not tested again.
    for (uint64_t s = scanned_; s < end; ++s)
        if (filter_.matches(store_, s))
            fresh.push_back(s);
    scanned_ = shownEnd_ = end;
    if (!fresh.empty()) {
        beginInsertRows({}, rowCount(), rowCount() + int(fresh.size()) - 1);
        index_.insert(index_.end(), fresh.begin(), fresh.end());
        endInsertRows();
    }
}

void TrafficModel::setPaused(bool paused)
{
    // A pause stops new rows only; sync() goes on removing dropped ones. Lifting it catches up at
    // once.
    paused_ = paused;
    if (!paused_)
        sync();
}

void TrafficModel::setFilter(const TrafficFilter &filter)
{
    beginResetModel();
    filter_ = filter;
    index_.clear();
    const uint64_t first = store_.firstSeq();
    // The end of what was shown is kept rather than moved to the store's end, so a filter changed
    // during a pause still shows the moment of the pause. Later rows come with the next sync()
    // that is not paused.
    shownEnd_ = std::max(shownEnd_, first);
    shownFirst_ = first;
    if (filter_.active()) {
        for (uint64_t s = first; s < shownEnd_; ++s)
            if (filter_.matches(store_, s))
                index_.push_back(s);
    }
    scanned_ = shownEnd_;
    endResetModel();
}

void TrafficModel::clear()
{
    beginResetModel();
    store_.clear();
    index_.clear();
    // Read after the store was cleared: all bounds meet at its end, so the table is empty and
    // whatever comes next is new. The last row's cache is forgotten because it goes by number;
    // meanings_ goes by content and stays valid.
    shownFirst_ = shownEnd_ = scanned_ = store_.endSeq();
    cachedSeq_ = UINT64_MAX;
    endResetModel();
}

QString TrafficModel::textLine(uint64_t seq) const
{
    const TrafficRow &r = store_.row(seq);
    const QByteArray b = store_.bytes(seq);
    // Positive widths align right, negative ones left; "discarded" fills its 9 exactly. The
    // decoded text must be the last argument: a "%1" within it would otherwise be replaced by a
    // later one.
    QString line = QStringLiteral("%1  %2  %3  %4  %5  %6")
                       .arg(QString::number(double(r.us) / 1000.0, 'f', 3), 12)
                       .arg(QDateTime::fromMSecsSinceEpoch(r.wallMs).toString(QStringLiteral("hh:mm:ss.zzz")))
                       .arg(QLatin1String(dirWord(r.dir)), -9)
                       .arg(r.addr >= 0 ? QString::number(r.addr) : QStringLiteral("-"), 3)
                       .arg(QLatin1String(r.dir == RowDir::Note ? "-" : zks::kindWord(r.kind)), -7)
                       .arg(store_.decode(seq).text);
    if (!b.isEmpty())
        line += QStringLiteral("  [") + zks::hexBytes(reinterpret_cast<const uint8_t *>(b.constData()), int(b.size()))
                + QLatin1Char(']');
    return line;
}

QString TrafficModel::csvHeader() { return QStringLiteral("time_ms,wall_clock,direction,module,kind,text,hex"); }

QString TrafficModel::csvLine(uint64_t seq) const
{
    const TrafficRow &r = store_.row(seq);
    const QByteArray b = store_.bytes(seq);
    // The fields must keep the order and number of those in csvHeader(). A missing module or a
    // note's kind stays an empty field, so the columns do not shift.
    return QStringList{QString::number(double(r.us) / 1000.0, 'f', 3),
                       QDateTime::fromMSecsSinceEpoch(r.wallMs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                       QLatin1String(dirWord(r.dir)),
                       r.addr >= 0 ? QString::number(r.addr) : QString(),
                       r.dir == RowDir::Note ? QString() : QLatin1String(zks::kindWord(r.kind)),
                       csvField(store_.decode(seq).text),
                       zks::hexBytes(reinterpret_cast<const uint8_t *>(b.constData()), int(b.size()))}
        .join(QLatin1Char(','));
}

bool TrafficModel::save(const QString &path, bool shownOnly, bool csv, QString *error) const
{
    AppSaveFile file(path);
    QByteArray chunk;
    bool ok = file.open();
    auto line = [&](const QString &s) {
        chunk += s.toUtf8();
        chunk += "\r\n";
        // Lines are gathered and written about 64 KiB at a time. A failed write clears ok, which
        // ends the loops below at the next row.
        if (chunk.size() > (1 << 16)) {
            ok = ok && file.write(chunk);
            chunk.clear();
        }
    };
    if (ok && csv)
        line(csvHeader());
    auto one = [&](uint64_t s) { line(csv ? csvLine(s) : textLine(s)); };
    if (ok && shownOnly) {
        for (int r = 0, n = rowCount(); ok && r < n; ++r)
            one(seqOfRow(r));
    } else if (ok) {
        for (uint64_t s = store_.firstSeq(); ok && s < store_.endSeq(); ++s)
            one(s);
    }
    // Writes what is left of the last chunk; only a successful commit() counts as saved. A failed
    // open() or write skips to the lines below, where the reason is read after the closing
    // commit().
    if (ok && file.write(chunk) && file.commit())
        return true;
    file.commit();   // nothing half-written is left
    if (error)
        *error = file.reason();
    return false;
}

void TrafficModel::retranslate()
{
    // Both caches and the names must be renewed before the signals, since a view may ask for cells
    // while handling them and would get the old language back.
    cachedSeq_ = UINT64_MAX; // its meaning was shown in the old language
    meanings_.clear();
    cacheNames();
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

} // namespace zksapp
