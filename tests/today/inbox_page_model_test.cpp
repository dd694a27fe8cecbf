/*
 * Follows an InboxPageModel from its first show() through changes in the fixture's store. A change
 * reaches the page some time after the write, so the tests wait with eventually() before they read
 * items(). Completing, removing and undoing are checked at both ends: the rows on the page and the
 * item or undo offer behind them. The attachment kinds are checked apart, as a plain function with
 * no fixture.
 */
#include "today/inbox_page_model.h"

#include "today_fixture.h"

namespace tavlin {
namespace {

using testsupport::berlinInstant;
using testsupport::eventually;
using testsupport::settle;

class InboxPageModelTest : public testsupport::TodayFixture {
protected:
    void SetUp() override {
        TodayFixture::SetUp();
        page_ = std::make_unique<InboxPageModel>(model_.get());
    }
    void TearDown() override {
        // The page was built on a raw pointer to model_, which the base TearDown takes down, so
        // the page has to go first.
        page_.reset();
        TodayFixture::TearDown();
    }
    // Adds an untimed note to the inbox, created at 9:minute Berlin time. The minute decides its
    // place in the list, so give each entry its own.
    Item captured(const char* title, int minute) {
        return makeItem(QString::fromUtf8(title), ItemKind::note, ItemTiming::none(), true,
                        berlinInstant(2026, 3, 6, 9, minute));
    }
    QStringList titles() const {
        QStringList out;
        for (const Item& item : page_->items()) out << item.title;
        return out;
    }
    std::unique_ptr<InboxPageModel> page_;
};

TEST_F(InboxPageModelTest, NothingShowsBeforeTheFirstListThenTheEmptyState) {
    // Until the first list arrives the page cannot tell whether the inbox is empty, so it claims
    // neither state.
    EXPECT_FALSE(page_->isLoaded());
    EXPECT_FALSE(page_->showsReviewButton());
    EXPECT_FALSE(page_->showsEmptyState());
    page_->show();
    ASSERT_TRUE(eventually([&] { return page_->isLoaded(); }));
    EXPECT_TRUE(page_->showsEmptyState());
    EXPECT_FALSE(page_->showsReviewButton());
}

TEST_F(InboxPageModelTest, ListsNewestFirstAndCountsThemInTheReviewButton) {
    captured("A", 0);
    captured("B", 1);
    page_->show();
    ASSERT_TRUE(eventually([&] { return page_->items().size() == 2u; }));
    EXPECT_EQ(titles(), (QStringList{u"B"_qs, u"A"_qs}));
    EXPECT_TRUE(page_->showsReviewButton());
    EXPECT_FALSE(page_->showsEmptyState());
    struct Case {
        int entries;
        AppLanguage language;
        QString text;
    };
    // Run in this order the cases need 2, 2, 1, 1 and 5 rows, so the loops below first complete
    // one entry and later add four. Russian has a different form for each of 1, 2 and 5.
    const Case cases[] = {
        {2, AppLanguage::ru, u"Разобрать 2 записи"_qs},  {2, AppLanguage::en, u"Review 2 entries"_qs},
        {1, AppLanguage::ru, u"Разобрать 1 запись"_qs},  {1, AppLanguage::en, u"Review 1 entry"_qs},
        {5, AppLanguage::ru, u"Разобрать 5 записей"_qs},
    };
    for (const Case& c : cases) {
        while (int(page_->items().size()) < c.entries) {
            const size_t before = page_->items().size();
            captured("more", int(before) + 10);
            // items() lags behind the store, so each addition is awaited; otherwise the loop would
            // see the old size and add too many. Going from 1 to 5 rows uses minutes 11 to 14.
            ASSERT_TRUE(eventually([&] { return page_->items().size() == before + 1; }));
        }
        while (int(page_->items().size()) > c.entries) {
            const size_t before = page_->items().size();
            store_->setDone(page_->items().front().id, true);
            ASSERT_TRUE(eventually([&] { return page_->items().size() == before - 1; }));
        }
        choose(c.language);
        EXPECT_EQ(page_->reviewTitle(), c.text);
    }
}

TEST_F(InboxPageModelTest, CompletingOrDeletingRemovesTheRowAndDeletingOffersUndo) {
    const Item a = captured("A", 0);
    const Item b = captured("B", 1);
    page_->show();
    ASSERT_TRUE(eventually([&] { return page_->items().size() == 2u; }));
    page_->complete(a);
    ASSERT_TRUE(eventually([&] { return page_->items().size() == 1u; }));
    EXPECT_EQ(store_->item(a.id)->status, ItemStatus::done);

    page_->remove(b);
    ASSERT_TRUE(eventually([&] { return page_->items().empty(); }));
    EXPECT_FALSE(store_->item(b.id).has_value());
    ASSERT_TRUE(model_->undoOffer().has_value());
    EXPECT_EQ(model_->undoOffer()->message, QStringLiteral("Удалено: «B»"));
    // Only the deletion of B is taken back. A stays completed, so one row returns, not two.
    model_->performUndo(*model_->undoOffer());
    settle();
    EXPECT_TRUE(eventually([&] { return page_->items().size() == 1u; }));
}

TEST_F(InboxPageModelTest, TheReviewButtonOnlyAsksForTheReview) {
    page_->requestReview();
    EXPECT_TRUE(model_->reviewRequested());
    page_->requestReview();  // still pending: nothing else changes
    EXPECT_TRUE(model_->reviewRequested());
}

TEST(InboxAttachmentKinds, EachKindOnceInTheOrderOfTheirTexts) {
    const auto of = [](std::initializer_list<AttachmentKind> kinds) {
        std::vector<Attachment> attachments;
        for (AttachmentKind kind : kinds) {
            Attachment attachment;
            attachment.kind = kind;
            attachments.push_back(attachment);
        }
        return attachments;
    };
    using K = AttachmentKind;
    // The second audio adds nothing. In the next check photo, file, audio comes out as audio,
    // file, photo, so the input order does not matter.
    EXPECT_EQ(InboxPageModel::distinctKinds(of({K::audio, K::photo, K::audio})), (std::vector<K>{K::audio, K::photo}));
    EXPECT_EQ(InboxPageModel::distinctKinds(of({K::photo, K::file, K::audio})),
              (std::vector<K>{K::audio, K::file, K::photo}));
    EXPECT_TRUE(InboxPageModel::distinctKinds({}).empty());
}

}  // namespace
}  // namespace tavlin
