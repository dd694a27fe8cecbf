/*
 * Checks how the store finds or creates the list for birthdays through one setting that holds the
 * list's id. ensureBirthdaysList() creates list and setting together when no setting row exists;
 * otherwise it returns what the row resolves to, even if that is nothing. birthdaysListId() does
 * the same lookup without creating anything. Outbox and row counts show whether a call wrote.
 */
#include <gtest/gtest.h>

#include "store/birthdays_list.h"
#include "store/store_feature_fixture.h"

namespace tavlin {
namespace {

using namespace testsupport;

class BirthdaysListTest : public StoreFeatureTest {
protected:
    TavlinList list(int n, int64_t sort) {
        return store.createList(
            TavlinList{id(n), QStringLiteral("list %1").arg(n), QStringLiteral("list.bullet"), {}, sort, {}, false});
    }
    void setSetting(const JSONValue& value) { store.setSetting(TavlinStore::birthdaysListSetting, value); }
};

TEST_F(BirthdaysListTest, TheFirstCallCreatesTheListAndItsSettingOnceForTheStore) {
    const size_t before = outbox().size();
    const std::optional<EntityID> created = store.ensureBirthdaysList(QStringLiteral("Дни рождения"));
    ASSERT_TRUE(created);
    const TavlinList stored = *row<TavlinList>(*created);
    EXPECT_EQ(stored, (TavlinList{*created, QStringLiteral("Дни рождения"), QStringLiteral("gift"), QString(), 1,
                                  clockNow(), false}));
    EXPECT_EQ(store.setting(QStringLiteral("default_list.birthdays"))->value, JSONValue(created->string()));
    // The list is queued before the setting that refers to it.
    EXPECT_EQ(outboxSince(before),
              (std::vector<std::string>{change("create", "list", *created),
                                        change("create", "setting", QStringLiteral("default_list.birthdays"))}));

    // Another title neither renames the list nor creates a second one.
    EXPECT_EQ(store.ensureBirthdaysList(QStringLiteral("Birthdays")), created);
    EXPECT_EQ(store.birthdaysListId(), created);
    EXPECT_EQ(outbox().size(), before + 2);
    EXPECT_EQ(rows<TavlinList>().size(), 1u);
}

TEST_F(BirthdaysListTest, TheNewListFollowsTheLargestSortOfTheLiveLists) {
    list(1, 3);
    list(2, 7);
    list(3, 12);
    store.deleteList(id(3));
    // The deleted list with sort 12 does not count, so the largest is 7 and the new list gets 8.
    // Without any list the first test gets 1.
    EXPECT_EQ(row<TavlinList>(*store.ensureBirthdaysList(QStringLiteral("Дни рождения")))->sort, 8);
}

TEST_F(BirthdaysListTest, TheSettingResolvesOnlyToALiveListAndIsNeverReplaced) {
    list(1, 1);
    list(2, 2);
    store.deleteList(id(2));
    // The id is read without regard to case. A deleted or missing list, text that is no id, a
    // number and null all resolve to nothing.
    const struct {
        const char* what;
        JSONValue value;
        std::optional<EntityID> expected;
    } cases[] = {
        {"a live list", JSONValue(id(1).string()), id(1)},
        {"a live list in upper case", JSONValue(id(1).string().toUpper()), id(1)},
        {"a deleted list", JSONValue(id(2).string()), std::nullopt},
        {"a missing list", JSONValue(id(3).string()), std::nullopt},
        {"no identifier", JSONValue("birthdays"), std::nullopt},
        {"a number", JSONValue(1), std::nullopt},
        {"null", JSONValue(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setSetting(c.value);
        // Taken after setSetting(), so that its own entry is not counted against the two calls
        // below.
        const size_t before = outbox().size();
        EXPECT_EQ(store.birthdaysListId(), c.expected);
        // An unusable setting still blocks creation: the result is empty and no new list appears.
        // The row count of 2 includes the deleted list.
        EXPECT_EQ(store.ensureBirthdaysList(QStringLiteral("Дни рождения")), c.expected);
        EXPECT_EQ(outbox().size(), before);
        EXPECT_EQ(rows<TavlinList>().size(), 2u);
    }
}

TEST_F(BirthdaysListTest, ADeletedSettingRowStillNamesTheList) {
    list(1, 1);
    setSetting(JSONValue(id(1).string()));
    // Deleting the setting leaves its row and value, and the lookup still reads them, so no second
    // list is created.
    store.deleteSetting(TavlinStore::birthdaysListSetting);
    EXPECT_EQ(store.birthdaysListId(), id(1));
    EXPECT_EQ(store.ensureBirthdaysList(QStringLiteral("Дни рождения")), id(1));
    EXPECT_EQ(rows<TavlinList>().size(), 1u);
}

}  // namespace
}  // namespace tavlin
