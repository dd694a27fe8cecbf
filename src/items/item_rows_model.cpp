/*
 * Serves item rows to Qt views and turns a whole new row list into remove, move, insert and change
 * signals, so that views can carry the current row along instead of starting over. rows_, cache_
 * and ids_ are parallel: index i in each belongs to one row, and a structural change must touch
 * all three before its end call. Second lines and icons are worked out on first read and dropped
 * when the row changes or moves, or the language changes. open and toggleDone hand the row's
 * occurrence to the AppModel.
 */
#include "items/item_rows_model.h"

#include "app/language_state.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace tavlin {

ItemRowsModel::ItemRowsModel(AppModel* model, QObject* parent) : QAbstractListModel(parent), model_(model) {
    connect(&LanguageState::shared(), &LanguageState::codeChanged, this, &ItemRowsModel::forgetTexts);
}

// Clears before signalling, because views may read the rows again while handling dataChanged and
// must then get newly formatted texts.
void ItemRowsModel::forgetTexts() {
    currentContext_.reset();
    for (Cache& cache : cache_) cache = {};
    if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

const QString& ItemRowsModel::idAt(size_t row) const {
    QString& id = ids_[row];
    // A null string marks an id not built yet; it is filled on first request and reused by later
    // lookups.
    if (id.isNull()) id = rows_[row].occurrence.id();
    return id;
}

int ItemRowsModel::rowOf(const QString& occurrenceId) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (idAt(i) == occurrenceId) return static_cast<int>(i);
    }
    return -1;
}

namespace {

// The same occurrence, told without building id texts: equal item ids and original starts give equal ids.
bool sameOccurrence(const Occurrence& a, const Occurrence& b) {
    return a.stored().id == b.stored().id && a.original == b.original;
}

}  // namespace

void ItemRowsModel::replaceRow(size_t row, ItemRowEntry&& entry) {
    // An equal entry keeps its cached texts and sends no signal, so setting the same rows again
    // causes no repaint.
    if (rows_[row] == entry) return;
    // Compared before the move below overwrites the old occurrence.
    const bool sameId = sameOccurrence(rows_[row].occurrence, entry.occurrence);
    rows_[row] = std::move(entry);
    cache_[row] = {};
    if (!sameId) ids_[row] = QString();
    const int at = static_cast<int>(row);
    Q_EMIT dataChanged(index(at), index(at));
}

// Example: from A B C D to A C E D, head and tail are both 1. B is removed, C then already stands
// at 1 and is only refreshed, and E goes in at 2. An empty new list leaves nothing wanted, so the
// old rows go in one run.
void ItemRowsModel::setRows(std::vector<ItemRowEntry> rows) {
    if (rows_.empty()) {
        if (rows.empty()) return;
        beginInsertRows({}, 0, static_cast<int>(rows.size()) - 1);
        // Room for later rows, so that the next value rarely moves every row to a new block.
        rows_.reserve(rows.size() + rows.size() / 4 + 8);
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        cache_.assign(rows_.size(), Cache{});
        ids_.assign(rows_.size(), QString());
        endInsertRows();
        return;
    }
    // The rows that stay in place at both ends are told apart without id texts; only the rows between
    // them are diffed by id.
    size_t head = 0;
    while (head < rows_.size() && head < rows.size() && sameOccurrence(rows_[head].occurrence, rows[head].occurrence))
        ++head;
    // The tail is bounded by what the head left over, so no row is counted twice: for two
    // identical lists of 5 rows, head is 5 and tail is 0.
    size_t tail = 0;
    while (tail < rows_.size() - head && tail < rows.size() - head &&
           sameOccurrence(rows_[rows_.size() - 1 - tail].occurrence, rows[rows.size() - 1 - tail].occurrence))
        ++tail;
    for (size_t i = 0; i < head; ++i) replaceRow(i, std::move(rows[i]));
    // Counted from the end, since a tail row has different indexes in the two lists when their
    // lengths differ.
    for (size_t k = 0; k < tail; ++k) replaceRow(rows_.size() - 1 - k, std::move(rows[rows.size() - 1 - k]));

    const size_t oldEnd = rows_.size() - tail, newEnd = rows.size() - tail;
    QHash<QString, size_t> wanted;
    wanted.reserve(static_cast<qsizetype>(newEnd - head));
    std::vector<QString> newIds(rows.size());
    for (size_t i = head; i < newEnd; ++i) {
        newIds[i] = rows[i].occurrence.id();
        wanted.insert(newIds[i], i);
    }

    // 1. Rows that go, removed in runs from the end.
    for (size_t end = oldEnd; end > head;) {
        // Going backwards keeps the indexes still to be checked valid after a removal.
        if (wanted.contains(idAt(end - 1))) {
            --end;
            continue;
        }
        size_t first = end - 1;
        while (first > head && !wanted.contains(idAt(first - 1))) --first;
        // Qt needs the begin call before the data changes and takes an inclusive last row; `end`
        // is exclusive, hence the minus one.
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end) - 1);
        rows_.erase(rows_.begin() + static_cast<long>(first), rows_.begin() + static_cast<long>(end));
        cache_.erase(cache_.begin() + static_cast<long>(first), cache_.begin() + static_cast<long>(end));
        ids_.erase(ids_.begin() + static_cast<long>(first), ids_.begin() + static_cast<long>(end));
        endRemoveRows();
        end = first;
    }
    // 2. Walk the new order between the ends: keep, move up or insert each row in its place.
    const size_t shownEnd = rows_.size() - tail;
    // Only membership is asked of this table; the stored positions go out of date once a row moves
    // or is inserted.
    QHash<QString, size_t> shown;
    shown.reserve(static_cast<qsizetype>(shownEnd - head));
    for (size_t i = head; i < shownEnd; ++i) shown.insert(idAt(i), i);
    for (size_t i = head; i < newEnd; ++i) {
        const int at = static_cast<int>(i);
        // The bound keeps the comparison off the tail, whose rows are already in place.
        if (i < rows_.size() - tail && idAt(i) == newIds[i]) {
            replaceRow(i, std::move(rows[i]));
            continue;
        }
        int from = -1;
        if (shown.contains(newIds[i])) {
            // Positions after `i` may have shifted: look from here onwards.
            for (size_t j = i + 1; j < rows_.size() - tail; ++j) {
                if (idAt(j) == newIds[i]) {
                    from = static_cast<int>(j);
                    break;
                }
            }
        }
        // Rows before `i` are final, so a kept row can only come from further down. Moving row 4
        // to 1 shifts rows 1 to 3 down by one.
        if (from > at) {
            beginMoveRows({}, from, from, {}, at);
            const auto move = [&](auto& list) {
                std::rotate(list.begin() + at, list.begin() + from, list.begin() + from + 1);
            };
            move(rows_);
            move(ids_);
            cache_.erase(cache_.begin() + from);
            cache_.insert(cache_.begin() + at, Cache{});
            endMoveRows();
            // The move brought the old entry along; the new one replaces it after endMoveRows, so
            // the change signal does not fall inside the move.
            replaceRow(i, std::move(rows[i]));
            continue;
        }
        // A new row; runs of new rows go in with one insertion.
        size_t last = i;
        while (last + 1 < newEnd && !shown.contains(newIds[last + 1])) ++last;
        const long count = static_cast<long>(last - i + 1);
        beginInsertRows({}, at, static_cast<int>(last));
        // Growing to about twice the size keeps repeated insertions from reallocating each time:
        // 40 rows at full capacity plus 1 new row reserve 81.
        if (rows_.size() + static_cast<size_t>(count) > rows_.capacity())
            rows_.reserve(2 * rows_.size() + static_cast<size_t>(count));
        rows_.insert(rows_.begin() + at, std::make_move_iterator(rows.begin() + at),
                     std::make_move_iterator(rows.begin() + at + count));
        cache_.insert(cache_.begin() + at, static_cast<size_t>(count), Cache{});
        ids_.insert(ids_.begin() + at, newIds.begin() + at, newIds.begin() + at + count);
        endInsertRows();
        // The loop's own increment then steps past the run just inserted.
        i = last;
    }
}

void ItemRowsModel::followWindow(WindowContext& window) {
    setOpenItem(window.openItem());
    setInspectedId(window.inspectedId());
    // The window is the sender, so Qt drops the connection when it is destroyed and the captured
    // pointer is not used afterwards.
    connect(&window, &WindowContext::inspectedIdChanged, this,
            [this, context = &window] { setInspectedId(context->inspectedId()); });
}

void ItemRowsModel::setInspectedId(std::optional<QString> id) {
    if (id == inspectedId_) return;
    // The old row is looked up before the id is overwritten; only the rows losing and gaining the
    // mark are repainted, and -1 means the id is not in the list.
    const int before = inspectedId_ ? rowOf(*inspectedId_) : -1;
    inspectedId_ = std::move(id);
    const int after = inspectedId_ ? rowOf(*inspectedId_) : -1;
    for (int row : {before, after}) {
        if (row >= 0) Q_EMIT dataChanged(index(row), index(row), {InspectedRole});
    }
}

QString ItemRowsModel::subtitle(int row) const {
    Cache& cache = cache_.at(static_cast<size_t>(row));
    if (!cache.subtitle) {
        // One context serves the rows until forgetTexts drops it, so it is not fetched again for
        // each row.
        if (!currentContext_) currentContext_ = TextContext::current();
        const ItemRowEntry& e = entry(row);
        cache.subtitle = ItemRow::subtitle(e.occurrence, e.detail, *currentContext_);
    }
    return *cache.subtitle;
}

// The reference points into cache_, so it must not be held across setRows or a language change.
const std::vector<ItemRow::Symbol>& ItemRowsModel::icons(int row) const {
    Cache& cache = cache_.at(static_cast<size_t>(row));
    if (!cache.icons) {
        const ItemRowEntry& e = entry(row);
        cache.icons = ItemRow::icons(e.occurrence, e.attachmentKinds);
    }
    return *cache.icons;
}

void ItemRowsModel::open(int row) const {
    if (!model_ || row < 0 || row >= rowCount()) return;
    model_->open(entry(row).occurrence, openItem_ ? &*openItem_ : nullptr);
}

void ItemRowsModel::toggleDone(int row) const {
    if (!model_ || row < 0 || row >= rowCount()) return;
    const Occurrence& occurrence = entry(row).occurrence;
    // ItemListView's Ctrl+D arrives here without a series check of its own, so this test keeps a
    // whole series from being toggled.
    if (ItemRow::isSeriesRow(occurrence)) return;
    model_->toggleDone(occurrence);
}

int ItemRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ItemRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int row = index.row();
    const Occurrence& occurrence = entry(row).occurrence;
    switch (role) {
        case Qt::DisplayRole:
        case TitleRole:
            return occurrence.stored().title;
        case Qt::AccessibleTextRole: {
            const QString second = subtitle(row);
            return second.isEmpty() ? occurrence.stored().title
                                    : occurrence.stored().title + QStringLiteral(", ") + second;
        }
        case OccurrenceIdRole:
            return occurrence.id();
        case SubtitleRole:
            return subtitle(row);
        case DoneRole:
            return occurrence.status() == ItemStatus::done;
        case SeriesRole:
            return ItemRow::isSeriesRow(occurrence);
        case InspectedRole:
            // Compared on each read, so a row that arrives after its id was set still shows as
            // inspected.
            return inspectedId_ && *inspectedId_ == occurrence.id();
        case DoneLabelRole:
            return doneControl(row).accessibleName;
        default:
            return {};
    }
}

}  // namespace tavlin
