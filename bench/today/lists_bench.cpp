// The today and inbox screens at scale: 10,000 entries delivered to each screen (rows built and the visible rows
// painted), then a later value with one entry changed, one gone and one new (applied on the GUI thread with
// scroll position and selection kept). Prints the median of several rounds, in milliseconds.
#include "items/item_list_view.h"
#include "store/store_bench_support.h"
#include "today/inbox_page_model.h"
#include "today/inbox_view.h"
#include "today/today_page_model.h"
#include "today/today_view.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>

using namespace tavlin;
using tavlin::bench::idNumber;
using tavlin::bench::median;
using tavlin::bench::timed;

namespace {

const QString kZone = QStringLiteral("Europe/Berlin");

Instant base() {
    return *Calendar::utc().instant(2026, 3, 6, 9, 0);
}

AppModel::Opened opened(const QTemporaryDir& files) {
    return AppModel::Opened{TavlinStore::inMemory([] { return base(); }), AttachmentFiles(files.path()), std::nullopt};
}

void render(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    widget->render(&image);
}

void inbox() {
    QTemporaryDir files;
    AppModel model(opened(files));
    std::vector<Item> items;  // newest first, as the store lists the inbox
    for (int i = 0; i < 10000; ++i) {
        Item item;
        item.id = idNumber(i + 1);
        item.kind = static_cast<ItemKind>(i % 3);
        item.title = QStringLiteral("Мысль номер %1, записанная на бегу").arg(i);
        item.inInbox = true;
        item.createdAt = base() - 60.0 * i;
        items.push_back(item);
    }
    std::vector<double> first, update;
    bool kept = true;
    for (int round = 0; round < 7; ++round) {
        InboxView view(&model);
        view.resize(700, 800);
        view.show();
        QCoreApplication::processEvents();
        first.push_back(timed(1,
                              [&] {
                                  view.page()->applyItems(items);
                                  view.list()->doItemsLayout();
                                  render(view.list()->viewport());
                              }) *
                        1000);
        ItemListView* list = view.list();
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
        list->setCurrentIndex(list->model()->index(5000, 0));
        const int scroll = list->verticalScrollBar()->value();
        std::vector<Item> next = items;
        next[size_t(4000 + round)].title = QStringLiteral("изменено");
        next.erase(next.begin() + 7000);
        Item fresh = items.front();
        fresh.id = idNumber(20000 + round);
        fresh.createdAt = base() + 60.0;
        next.insert(next.begin(), fresh);
        update.push_back(timed(1,
                               [&] {
                                   view.page()->applyItems(next);
                                   render(list->viewport());
                               }) *
                         1000);
        // One row came in above: the selection follows its entry, the view stays where it was.
        kept = kept && list->currentIndex().row() == 5001 && list->verticalScrollBar()->value() == scroll;
    }
    std::printf(
        "inbox of 10,000 entries: first paint %.2f ms, later value applied %.2f ms (scroll and selection "
        "kept: %s)\n",
        median(first), median(update), kept ? "yes" : "no");
}

// The occurrence of a one-off item, its item renamed (occurrences share their item: a new one is made).
void retitle(Occurrence& occurrence, const QString& title) {
    Item item = occurrence.item();
    item.title = title;
    occurrence = Occurrence(std::move(item));
}

void today() {
    QTemporaryDir files;
    AppModel model(opened(files));
    const Calendar calendar = *Calendar::named(kZone);
    const QDate date = QDate::currentDate();
    const Instant dayStart = *calendar.instant(date.year(), date.month(), date.day(), 0, 0);
    std::vector<Occurrence> occurrences;
    for (int i = 0; i < 10000; ++i) {
        Item item;
        item.id = idNumber(i + 1);
        item.kind = i % 2 ? ItemKind::task : ItemKind::reminder;
        item.title = QStringLiteral("Дело номер %1 на сегодня").arg(i);
        item.timing = i % 5 == 0 ? ItemTiming::at(dayStart - 86400.0 + 5.0 * i, kZone)  // overdue
                                 : ItemTiming::at(dayStart + 8.0 * i, kZone);
        item.createdAt = base();
        occurrences.push_back(Occurrence(item));
    }
    const LocalDate day = LocalDate::fromInstant(dayStart, calendar);
    std::vector<double> first, update, updateSplit, sections;
    for (int round = 0; round < 7; ++round) {
        sections.push_back(timed(1, [&] { (void)Today::sections(occurrences, day, calendar); }) * 1000);
        TodayView view(&model);
        view.resize(700, 800);
        view.show();
        QCoreApplication::processEvents();
        first.push_back(timed(1,
                              [&] {
                                  view.page()->applyOccurrences(occurrences);
                                  render(&view);
                              }) *
                        1000);
        std::vector<Occurrence> next = occurrences;
        retitle(next[size_t(4001 + round)], QStringLiteral("изменено"));
        next.erase(next.begin() + 7001);
        // As the screen takes a later value: the sections come split from the store's thread.
        TodaySections split = Today::sections(next, day, calendar);
        update.push_back(timed(1,
                               [&] {
                                   view.page()->applySections(std::move(split));
                                   render(&view);
                               }) *
                         1000);
        // The same change again, split here on the GUI thread as well.
        retitle(next[size_t(4001 + round)], QStringLiteral("изменено снова"));
        updateSplit.push_back(timed(1,
                                    [&] {
                                        view.page()->applyOccurrences(next);
                                        render(&view);
                                    }) *
                              1000);
    }
    std::printf(
        "today of 10,000 entries: first paint %.2f ms, later value applied on the GUI thread %.2f ms "
        "(split into sections off it: %.2f ms; split on it as well: %.2f ms)\n",
        median(first), median(update), median(sections), median(updateSplit));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    inbox();
    today();
    return 0;
}
