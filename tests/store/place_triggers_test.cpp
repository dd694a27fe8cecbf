/*
 * Checks reminders that fire at a place or on a car connection: which are active, which places are
 * offered again, what adding and deleting write to the outbox, and when observers are told. The
 * helpers build triggers from small numbers that id() turns into record ids, so expected results
 * can be written as pairs of trigger and item. Expected records are mostly read back from the
 * store rather than rebuilt by hand.
 */
#include <gtest/gtest.h>

#include "db/database_error.h"
#include "db/value_queue.h"
#include "store/occurrence_fixture.h"
#include "store/place_triggers.h"

namespace tavlin {
namespace {

using namespace testsupport;

// Longitude and radius follow the latitude: passing no latitude leaves all three empty, so a
// trigger never has half a location.
TriggerReminder place(int n, int item, const QString& name, std::optional<double> lat = 52.5) {
    TriggerReminder t;
    t.id = id(n);
    t.itemId = id(item);
    t.event = TriggerEvent::arrive;
    t.placeName = name;
    t.latitude = lat;
    t.longitude = lat ? std::optional<double>(13.4) : std::nullopt;
    t.radius = lat ? std::optional<int64_t>(150) : std::nullopt;
    return t;
}

// A trigger with neither name nor coordinates; only the event sets it apart from an empty place.
TriggerReminder car(int n, int item) {
    TriggerReminder t = place(n, item, QString(), std::nullopt);
    t.event = TriggerEvent::carplayConnect;
    return t;
}

std::vector<std::pair<EntityID, EntityID>> pairs(const std::vector<ActiveTrigger>& active) {
    std::vector<std::pair<EntityID, EntityID>> result;
    for (const ActiveTrigger& a : active) result.emplace_back(a.trigger.id, a.item.id);
    return result;
}

class PlaceTriggersTest : public StoreFeatureTest {};

TEST_F(PlaceTriggersTest, ActiveTriggersLeaveOutDoneDeletedAndMissingItems) {
    EXPECT_TRUE(store.activeTriggers().empty());
    // Item 1 stays open, 2 is done, 3 is deleted and 4 is never created. Triggers are added to all
    // four, and trigger 16 is deleted again, so just 11 and 12 remain active.
    for (int n : {1, 2, 3}) store.createItem(makeItem(n, ItemTiming::none()));
    store.setDone(id(2), true);
    store.deleteItem(id(3));
    store.addTrigger(place(11, 1, QStringLiteral("Дом")));
    store.addTrigger(car(12, 1));
    store.addTrigger(place(13, 2, QStringLiteral("Работа")));
    store.addTrigger(place(14, 3, QStringLiteral("Парк")));
    store.addTrigger(place(15, 4, QStringLiteral("Вокзал")));
    store.addTrigger(place(16, 1, QStringLiteral("Кафе")));
    store.deleteTrigger(id(16));

    const std::vector<ActiveTrigger> active = store.activeTriggers();
    EXPECT_EQ(pairs(active), (std::vector<std::pair<EntityID, EntityID>>{{id(11), id(1)}, {id(12), id(1)}}));
    EXPECT_EQ(active[0].item, *store.item(id(1)));
    EXPECT_EQ(active[1].trigger, *row<TriggerReminder>(id(12)));
    // The item's own list keeps every live trigger, whatever the item's state.
    EXPECT_EQ(store.triggers(id(2)), (std::vector<TriggerReminder>{*row<TriggerReminder>(id(13))}));
    // Deleting item 3 did not delete its trigger. Item 1 has two left because its deleted trigger
    // 16 is not listed.
    EXPECT_EQ(store.triggers(id(3)).size(), 1u);
    EXPECT_EQ(store.triggers(id(1)).size(), 2u);
}

TEST_F(PlaceTriggersTest, RecentPlacesAreTheNewestOfEachNameWithoutRegardToCase) {
    const struct {
        TriggerReminder trigger;
        Instant at;
    } added[] = {
        {place(1, 1, QStringLiteral("Дом"), 50.0), utcInstant(2026, 3, 1)},
        {place(2, 1, QStringLiteral("дОМ"), 51.0), utcInstant(2026, 3, 3)},
        {place(3, 1, QStringLiteral("Straße"), 52.0), utcInstant(2026, 3, 2)},
        {place(4, 1, QStringLiteral("STRASSE"), 53.0), utcInstant(2026, 3, 4)},  // another name once lower-cased
        {car(5, 1), utcInstant(2026, 3, 5)},
        {place(6, 1, QString(), 54.0), utcInstant(2026, 3, 6)},
        {place(7, 1, QStringLiteral("Парк"), 55.0), utcInstant(2026, 2, 1)},
    };
    // The clock is set before each add because the ranking goes by the time of the change. The
    // dates do not follow the order of insertion, so sorting by row would give a different list.
    for (const auto& a : added) {
        setClock(a.at);
        store.addTrigger(a.trigger);
    }
    setClock(utcInstant(2026, 3, 7));
    store.deleteTrigger(id(7));  // a deleted place still counts, at its deletion time

    auto names = [&](int64_t limit) {
        std::vector<std::pair<QString, double>> result;
        for (const TriggerReminder& t : store.recentPlaces(limit)) result.emplace_back(t.placeName, *t.latitude);
        return result;
    };
    // The two spellings of the first name fold together, and the newer one wins with its own
    // spelling and latitude 51. The car trigger and the unnamed place are absent although they
    // were added last. The deletion on 7 March moves the oldest place to the front.
    EXPECT_EQ(names(8), (std::vector<std::pair<QString, double>>{{QStringLiteral("Парк"), 55.0},
                                                                 {QStringLiteral("STRASSE"), 53.0},
                                                                 {QStringLiteral("дОМ"), 51.0},
                                                                 {QStringLiteral("Straße"), 52.0}}));
    EXPECT_EQ(names(2).size(), 2u);
    EXPECT_TRUE(names(0).empty());
}

TEST_F(PlaceTriggersTest, AddingAndDeletingRecordTheirChangesAndRefuseRepeats) {
    const size_t before = outbox().size();
    store.addTrigger(place(1, 9, QStringLiteral("Дом")));  // the item is not looked up
    store.deleteTrigger(id(1));
    EXPECT_EQ(outboxSince(before), (std::vector<std::string>{change("create", "trigger_reminder", id(1)),
                                                             change("delete", "trigger_reminder", id(1))}));
    // A trigger that is already deleted is reported just like one that never existed.
    expectFeatureNotFound([&] { store.deleteTrigger(id(1)); }, QStringLiteral("trigger_reminder"), id(1).string());
    expectFeatureNotFound([&] { store.deleteTrigger(id(2)); }, QStringLiteral("trigger_reminder"), id(2).string());
    // The deleted row still occupies its id, so adding the same trigger again fails in the
    // database instead of reviving it.
    EXPECT_THROW(store.addTrigger(place(1, 9, QStringLiteral("Дом"))), DatabaseError);
    // None of the three refused calls left an outbox entry; the two are from the first add and
    // delete.
    EXPECT_EQ(outbox().size(), before + 2);
    EXPECT_TRUE(row<TriggerReminder>(id(1))->deleted);
}

TEST_F(PlaceTriggersTest, ObservationsDeliverOnlyChangedTriggerLists) {
    store.createItem(makeItem(1, ItemTiming::none()));
    store.createItem(makeItem(2, ItemTiming::none()));
    ValueQueue<std::vector<ActiveTrigger>> active;
    ValueQueue<std::vector<TriggerReminder>> ofItem;
    const Observation a = store.observeActiveTriggers(immediateExecutor(), active.onValue(), active.onError());
    const Observation b = store.observeTriggers(id(1), immediateExecutor(), ofItem.onValue(), ofItem.onError());
    // Both observers first deliver the current state, here empty lists. These must be taken out
    // before the changes below can be matched to deliveries.
    ASSERT_EQ(active.next(), std::vector<ActiveTrigger>{});
    ASSERT_EQ(ofItem.next(), std::vector<TriggerReminder>{});

    store.addTrigger(place(11, 1, QStringLiteral("Дом")));
    EXPECT_EQ(active.next(), store.activeTriggers());
    EXPECT_EQ(ofItem.next(), store.triggers(id(1)));

    Item renamed = *store.item(id(2));
    renamed.title = QStringLiteral("renamed");
    store.updateItem(renamed);  // an item without triggers: both lists stay
    store.setDone(id(1), true);
    // Had renaming item 2 caused a delivery, the unchanged list with trigger 11 would come out
    // here instead of the empty one.
    EXPECT_EQ(active.next(), std::vector<ActiveTrigger>{});
    store.addTrigger(place(12, 1, QStringLiteral("Работа")));
    // Marking item 1 done did not change its own list, so the next delivery already holds triggers
    // 11 and 12. An extra one after setDone would have held 11 alone.
    EXPECT_EQ(ofItem.next(), store.triggers(id(1)));
}

}  // namespace
}  // namespace tavlin
