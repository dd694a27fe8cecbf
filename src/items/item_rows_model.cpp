#include "items/item_rows_model.h"

#include "app/language_state.h"

#include <QHash>

namespace tavlin {

ItemRowsModel::ItemRowsModel(AppModel* model, QObject* parent)
    : QAbstractListModel(parent), model_(model), context_([] { return TextContext::current(); }) {
    connect(&LanguageState::shared(), &LanguageState::codeChanged, this, &ItemRowsModel::forgetTexts);
}

void ItemRowsModel::setTextContext(std::function<TextContext()> context) {
    context_ = std::move(context);
    forgetTexts();
}

void ItemRowsModel::forgetTexts() {
    currentContext_.reset();
    for (Cache& cache : cache_) cache = {};
    if (!rows_.empty()) emit dataChanged(index(0), index(rowCount() - 1));
}

int ItemRowsModel::rowOf(const QString& occurrenceId) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].occurrence.id() == occurrenceId) return static_cast<int>(i);
    }
    return -1;
}

void ItemRowsModel::setRows(std::vector<ItemRowEntry> rows) {
    QHash<QString, int> wanted;
    wanted.reserve(static_cast<qsizetype>(rows.size()));
    std::vector<QString> newIds;
    newIds.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        newIds.push_back(rows[i].occurrence.id());
        wanted.insert(newIds.back(), static_cast<int>(i));
    }
    std::vector<QString> ids;
    ids.reserve(rows_.size());
    for (const auto& row : rows_) ids.push_back(row.occurrence.id());

    // 1. Rows that go, removed in runs from the end.
    for (int i = static_cast<int>(ids.size()) - 1; i >= 0;) {
        if (wanted.contains(ids[static_cast<size_t>(i)])) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !wanted.contains(ids[static_cast<size_t>(first - 1)])) --first;
        beginRemoveRows({}, first, i);
        rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
        cache_.erase(cache_.begin() + first, cache_.begin() + i + 1);
        ids.erase(ids.begin() + first, ids.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }
    // 2. Walk the new order: keep, move up or insert each row in its place.
    QHash<QString, int> shown;
    for (size_t i = 0; i < ids.size(); ++i) shown.insert(ids[i], static_cast<int>(i));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int at = static_cast<int>(i);
        if (i < ids.size() && ids[i] == newIds[i]) {
            if (!(rows_[i] == rows[i])) {
                rows_[i] = std::move(rows[i]);
                cache_[i] = {};
                emit dataChanged(index(at), index(at));
            }
            continue;
        }
        const auto found = shown.constFind(newIds[i]);
        int from = -1;
        if (found != shown.constEnd()) {
            // Positions after `i` may have shifted: look from the remembered place onwards.
            for (size_t j = i + 1; j < ids.size(); ++j) {
                if (ids[j] == newIds[i]) {
                    from = static_cast<int>(j);
                    break;
                }
            }
        }
        if (from > at) {
            beginMoveRows({}, from, from, {}, at);
            ItemRowEntry moved = std::move(rows_[static_cast<size_t>(from)]);
            rows_.erase(rows_.begin() + from);
            cache_.erase(cache_.begin() + from);
            ids.erase(ids.begin() + from);
            rows_.insert(rows_.begin() + at, std::move(moved));
            cache_.insert(cache_.begin() + at, Cache{});
            ids.insert(ids.begin() + at, newIds[i]);
            endMoveRows();
            if (!(rows_[i] == rows[i])) {
                rows_[i] = std::move(rows[i]);
                emit dataChanged(index(at), index(at));
            }
            continue;
        }
        // A new row; runs of new rows go in with one insertion.
        size_t last = i;
        while (last + 1 < rows.size() && !shown.contains(newIds[last + 1])) ++last;
        beginInsertRows({}, at, static_cast<int>(last));
        for (size_t k = i; k <= last; ++k) {
            rows_.insert(rows_.begin() + static_cast<long>(k), std::move(rows[k]));
            cache_.insert(cache_.begin() + static_cast<long>(k), Cache{});
            ids.insert(ids.begin() + static_cast<long>(k), newIds[k]);
        }
        endInsertRows();
        i = last;
    }
}

void ItemRowsModel::followWindow(WindowContext& window) {
    setOpenItem(window.openItem());
    setInspectedId(window.inspectedId());
    connect(&window, &WindowContext::inspectedIdChanged, this,
            [this, context = &window] { setInspectedId(context->inspectedId()); });
}

void ItemRowsModel::setInspectedId(std::optional<QString> id) {
    if (id == inspectedId_) return;
    const int before = inspectedId_ ? rowOf(*inspectedId_) : -1;
    inspectedId_ = std::move(id);
    const int after = inspectedId_ ? rowOf(*inspectedId_) : -1;
    for (int row : {before, after}) {
        if (row >= 0) emit dataChanged(index(row), index(row), {InspectedRole});
    }
}

QString ItemRowsModel::subtitle(int row) const {
    Cache& cache = cache_.at(static_cast<size_t>(row));
    if (!cache.subtitle) {
        if (!currentContext_) currentContext_ = context_();
        const ItemRowEntry& e = entry(row);
        cache.subtitle = ItemRow::subtitle(e.occurrence, e.detail, *currentContext_);
    }
    return *cache.subtitle;
}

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
        return occurrence.item.title;
    case Qt::AccessibleTextRole: {
        const QString second = subtitle(row);
        return second.isEmpty() ? occurrence.item.title : occurrence.item.title + QStringLiteral(", ") + second;
    }
    case OccurrenceIdRole:
        return occurrence.id();
    case SubtitleRole:
        return subtitle(row);
    case DoneRole:
        return occurrence.item.status == ItemStatus::done;
    case SeriesRole:
        return ItemRow::isSeriesRow(occurrence);
    case InspectedRole:
        return inspectedId_ && *inspectedId_ == occurrence.id();
    case DoneLabelRole:
        return doneControl(row).accessibleName;
    default:
        return {};
    }
}

}  // namespace tavlin
