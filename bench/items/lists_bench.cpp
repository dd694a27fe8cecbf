// The item lists and the lists section at scale: a list of 10,000 items (first paint after the value arrives,
// a scroll, an edit elsewhere applied), the open counts of every list over 100,000 items, and a reorder of 200
// lists in one transaction. Prints the median of several rounds, in milliseconds.
#include "items/item_list_view.h"
#include "items/list_contents_model.h"
#include "items/lists_page_model.h"
#include "items/row_texts.h"
#include "store/core_queries.h"
#include "store/field_edits.h"
#include "store/item_writes.h"
#include "store/store_bench_support.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <future>
#include <utility>

using namespace tavlin;
using tavlin::bench::idNumber;
using tavlin::bench::median;
using tavlin::bench::timed;

namespace {

// Times item lists at three levels: a view over one large list, the observed counts of open items,
// and a bulk change of list positions. Each part builds its own in-memory stores, whose clock is
// fixed at the instant returned here, so the generated data is the same in every run. The list
// part hands values straight to the contents model and never writes them to the store, while the
// counts part goes through the store's observation. The shared timing helper gives seconds, which
// are multiplied by 1000 where a duration is recorded.
Instant base() {
    return *Calendar::utc().instant(2026, 3, 6, 9, 0);
}

// Items take turns in kind, status and timing by index, so the rows in view differ from each
// other. Odd items are timed, one hour further from the base per index; even ones are whole-day
// entries whose day, 1 + i % 28, stays valid in March. Durations, given to tasks only, stay
// between 30 and 119 minutes.
std::vector<Item> listItems(const EntityID& listId, int count) {
    std::vector<Item> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Item item;
        item.id = idNumber(i + 1);
        item.listId = listId;
        item.kind = static_cast<ItemKind>(i % 3);
        item.title = QStringLiteral("Запись номер %1 с длинным заголовком").arg(i);
        item.status = i % 4 == 0 ? ItemStatus::done : ItemStatus::open;
        item.timing = i % 2 ? ItemTiming::at(base() + 3600.0 * i, QStringLiteral("Europe/Berlin"))
                            : ItemTiming::allDay(LocalDate{2026, 3, 1 + i % 28});
        item.durationMin = item.kind == ItemKind::task ? std::optional<int64_t>(30 + i % 90) : std::nullopt;
        item.sort = i;
        item.createdAt = base() + i;
        items.push_back(item);
    }
    return items;
}

double paintMs(ItemListView& view) {
    // The image is allocated before the clock starts, so only the painting is measured.
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    return timed(1, [&] { view.viewport()->render(&image); }) * 1000;
}

void listOfTenThousand() {
    QTemporaryDir files;
    AppModel model(
        AppModel::Opened{TavlinStore::inMemory([] { return base(); }), AttachmentFiles(files.path()), std::nullopt});
    TavlinList list;
    list.id = idNumber(900000);
    list.title = QStringLiteral("Большой список");
    const std::vector<Item> items = listItems(list.id, 10000);

    std::vector<double> firstPaint, scrollPaint, edit;
    for (int round = 0; round < 7; ++round) {
        ListContentsModel contents(&model, list);
        // The view shows rows owned by the contents model, so it is declared second and destroyed
        // first.
        ItemListView view(contents.rows());
        view.resize(480, 800);
        view.show();
        QCoreApplication::processEvents();
        // First paint: the value arrives, the rows are built, the visible rows are painted.
        firstPaint.push_back(timed(1,
                                   [&] {
                                       contents.applyItems(items);
                                       QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
                                       // Item views normally put off their layout until the event
                                       // loop runs. Asking for it here brings that work into the
                                       // measured time and gives the scroll bar its real range for
                                       // the step that follows.
                                       view.doItemsLayout();
                                       view.viewport()->render(&image);
                                   }) *
                             1000);
        // A scroll to the middle paints only the rows in view.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
        scrollPaint.push_back(paintMs(view));
        // An edit elsewhere: one item's title changes and the next value arrives.
        std::vector<Item> next = items;
        // Each round changes another item, 5000 to 5006, in a fresh copy of the list. The copy is
        // made outside the measurement, which covers taking in the new value and no painting.
        next[size_t(5000 + round)].title = QStringLiteral("изменено");
        edit.push_back(timed(1, [&] { contents.applyItems(next); }) * 1000);
    }
    std::printf(
        "list of 10,000 items: first paint %.2f ms, scroll paint %.2f ms, edit applied %.2f ms "
        "(formatters cached: %d)\n",
        median(firstPaint), median(scrollPaint), median(edit), cachedDateFormats());
}

void openCounts() {
    const TavlinStore store = TavlinStore::inMemory([] { return base(); });
    std::vector<TavlinList> lists;
    for (int l = 0; l < 50; ++l) {
        TavlinList list;
        list.id = idNumber(800000 + l);
        list.title = QStringLiteral("Список %1").arg(l);
        list.sort = l;
        store.createList(list);
    }
    // All items are created inside one write call instead of one call each, which keeps the
    // preparation short.
    store.write([&](Database& database) {
        for (int i = 0; i < 100000; ++i) {
            Item item;
            item.id = idNumber(i + 1);
            // Every tenth item belongs to no list. Item 20 has none, item 21 goes to list 800021.
            // Since 50 is a multiple of 10, the lists ending in 00, 10, 20, 30 and 40 never
            // receive an item, which leaves 45 of the 50 with counts.
            item.listId = i % 10 ? std::optional(idNumber(800000 + i % 50)) : std::nullopt;
            item.kind = static_cast<ItemKind>(i % 3);
            item.title = QStringLiteral("x");
            item.status = i % 3 == 0 ? ItemStatus::done : ItemStatus::open;
            item.createdAt = base();
            ItemWrites::create(database, store.clock(), item);
        }
    });
    // From the request to the first value (the fetch runs on the store's reader).
    const auto measure = [&] {
        std::vector<double> rounds;
        std::map<EntityID, int64_t> counts;
        for (int round = 0; round < 9; ++round) {
            rounds.push_back(timed(1,
                                   [&] {
                                       // Declared before the observation, so it is destroyed after
                                       // it and the callback cannot meet a dead promise. A new
                                       // observation each round makes every round wait for a first
                                       // value of its own.
                                       std::promise<void> arrived;
                                       bool first = true;
                                       Observation observation =
                                           store.observeOpenItemCounts(immediateExecutor(), [&](const auto& value) {
                                               counts = value;
                                               // A promise accepts a value once and throws on the
                                               // second, so only the first delivery sets it. The
                                               // counts are stored before that, which makes them
                                               // complete when the wait returns.
                                               if (std::exchange(first, false)) arrived.set_value();
                                           });
                                       arrived.get_future().wait();
                                   }) *
                             1000);
            // Checks the last delivered value against the number of lists that hold open items, so
            // a wrong or empty result does not pass as a fast one.
            if (counts.size() != 45) std::printf("unexpected count of lists: %zu\n", counts.size());
        }
        return std::pair(median(rounds), counts);
    };
    // The query alone, read directly.
    const auto query = [&] {
        std::vector<double> rounds;
        for (int round = 0; round < 9; ++round) {
            rounds.push_back(
                timed(1, [&] { store.read([](Database& database) { return Queries::openItemCounts(database); }); }) *
                1000);
        }
        return median(rounds);
    };
    // Both measurements with the index must come first, because the index is dropped below and not
    // created again. The counts are kept to compare the two results.
    const auto [with, countsWith] = measure();
    const double queryWith = query();
    // The same store as it was before the index of open items by list (schema v10) existed.
    store.write([](Database& database) { database.execute(QStringLiteral("DROP INDEX item_status_list")); });
    const auto [without, countsWithout] = measure();
    const double queryWithout = query();
    std::printf(
        "open counts of 45 lists over 100,000 items (request to first value): without the index %.2f ms, "
        "with it %.2f ms%s; the query alone: %.2f ms, %.2f ms\n",
        without, with, countsWith == countsWithout ? "" : " (COUNTS DIFFER)", queryWithout, queryWith);
}

void reorderTwoHundred() {
    std::vector<double> rounds;
    QTemporaryDir files;
    for (int round = 0; round < 9; ++round) {
        // A fresh store each round, so the lists start again from positions 0 to 199 and every
        // round has the same changes to write.
        AppModel model(AppModel::Opened{TavlinStore::inMemory([] { return base(); }), AttachmentFiles(files.path()),
                                        std::nullopt});
        const TavlinStore& store = *model.store();
        std::vector<TavlinList> lists;
        for (int l = 0; l < 200; ++l) {
            TavlinList list;
            list.id = idNumber(700000 + l);
            list.title = QStringLiteral("Список %1").arg(l);
            list.sort = l;
            lists.push_back(store.createList(list));
        }
        // The last list moved to the top: every position changes, all 200 written in one transaction.
        std::vector<std::pair<EntityID, int64_t>> positions;
        positions.emplace_back(lists.back().id, 0);
        // List 199 already took position 0, and lists 0 to 198 each move down by one: list 0 to 1,
        // list 198 to 199. The positions stay unique and without gaps.
        for (int l = 0; l < 199; ++l) positions.emplace_back(lists[size_t(l)].id, l + 1);
        rounds.push_back(timed(1, [&] { FieldEdits::setListPositions(store, positions); }) * 1000);
    }
    std::printf("reorder of 200 lists in one transaction: %.2f ms\n", median(rounds));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    listOfTenThousand();
    openCounts();
    reorderTwoHundred();
    return 0;
}
