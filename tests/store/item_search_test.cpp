/*
 * Checks how a search query is split into words, how text is folded, and which items match in what
 * order. The two plain tests call words and folded directly without a store, while the fixture
 * tests save items through add and compare the ids that search returns. A match needs each query
 * word in the folded title or body.
 */
#include <gtest/gtest.h>

#include "core_store_fixture.h"
#include "store/item_search.h"

namespace tavlin {
namespace {

using testsupport::CoreStoreTest;

TEST(ItemSearchWords, SplitAtEveryWhiteSpaceCharacter) {
    EXPECT_TRUE(ItemSearch::words(QStringLiteral("   ")).isEmpty());
    EXPECT_TRUE(ItemSearch::words(QString()).isEmpty());
    // Besides tab and line feed, the separators are the no-break space, the em space and the
    // ideographic space. Leading and trailing white space yields no empty words.
    EXPECT_EQ(ItemSearch::words(QString::fromUtf8(" a\tb\u00a0c\u2003d\u3000e\n")),
              (QStringList{"a", "b", "c", "d", "e"}));
}

TEST(ItemSearchFolding, FoldsCaseAndDiacritics) {
    struct Case {
        const char* text;
        const char* folded;
    };
    // The last two cases write the accented letter as one character and as a letter plus the
    // combining accent U+0301; both must fold to "cafe". The breve of "Й" is dropped in the same
    // way, giving "и".
    const Case cases[] = {
        {"ЁЛКА", "елка"},
        {"Йогурт", "иогурт"},
        {"Café", "cafe"},
        {"CAFE\u0301", "cafe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ItemSearch::folded(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded));
    }
}

class ItemSearchTest : public CoreStoreTest {
protected:
    void add(int n, const char* title, const char* body = "", bool done = false) {
        createItem(n, ItemKind::note, [&](Item& i) {
            i.title = QString::fromUtf8(title);
            i.body = QString::fromUtf8(body);
        });
        // Done is set by a second write after creation, as a user would do it, and not through the
        // initial fields.
        if (done) store.setDone(id(n), true);
    }
    // Keeps the order of the results, so a comparison checks the ranking as well as the matches.
    std::vector<EntityID> search(const char* query, int64_t limit = 50) {
        std::vector<EntityID> result;
        for (const auto& item : store.searchItems(QString::fromUtf8(query), limit)) result.push_back(item.id);
        return result;
    }
};

TEST_F(ItemSearchTest, MatchesEveryWordAcrossTitleAndBody) {
    add(1, "купить ёлку", "и игрушки");
    add(2, "купить хлеб");
    add(3, "Report", "for the MEETING");
    add(4, "report");
    // Query and title both fold to "елку", so neither the capitals nor the missing dots matter.
    EXPECT_EQ(search("ЕЛКУ"), std::vector{id(1)});
    EXPECT_EQ(search("игрушки купить"), std::vector{id(1)});  // title and body, any order
    // A repeated query word need not occur twice in the item. Item 1 contains "купить" but not
    // "хлеб", so it drops out.
    EXPECT_EQ(search("купить купить хлеб"), std::vector{id(2)});
    EXPECT_EQ(search("meeting REPORT"), std::vector{id(3)});
    EXPECT_EQ(search("ёлку\nи"), std::vector{id(1)});  // a line feed in the query only separates words
    EXPECT_TRUE(search("ёлкуи").empty());              // no word spans title and body
    EXPECT_TRUE(search("   ").empty());
}

TEST_F(ItemSearchTest, OpenBeforeDoneThenLaterEditsFirstAndTheLimit) {
    add(1, "plan a");
    add(2, "plan b");
    add(3, "plan c", "", true);  // edited last, but done
    add(4, "plan d");
    createItem(5, ItemKind::task, [](Item& i) { i.title = QStringLiteral("plan e"); });
    store.deleteItem(id(5));
    // The open items come newest edit first (4, 2, 1), then the done item 3. Item 5 also matches
    // "plan" but is deleted.
    EXPECT_EQ(search("plan"), (std::vector{id(4), id(2), id(1), id(3)}));
    EXPECT_EQ(search("plan", 2), (std::vector{id(4), id(2)}));
    EXPECT_TRUE(search("plan", 0).empty());
}

TEST_F(ItemSearchTest, AQueryWithoutWordsDoesNotReadTheDatabase) {
    // A damaged row makes every read of items fail; a blank query still answers at once.
    add(1, "x");
    store.write([&](Database& db) { db.execute(QStringLiteral("UPDATE item SET kind = 'spaceship'")); });
    EXPECT_TRUE(store.searchItems(QStringLiteral(" \t "), 10).empty());
    // Proves that the damage works: a real word has to read the row and fails, so the blank query
    // above cannot have read it.
    EXPECT_ANY_THROW(store.searchItems(QStringLiteral("x"), 10));
}

}  // namespace
}  // namespace tavlin
