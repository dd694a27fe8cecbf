#include "today/inbox_review_view.h"

#include "today_fixture.h"

#include <QPushButton>
#include <QTest>

namespace tavlin {
namespace {

using testsupport::berlinInstant;
using testsupport::eventually;
using testsupport::settle;

class InboxReviewViewTest : public testsupport::TodayFixture {
protected:
    void SetUp() override {
        TodayFixture::SetUp();
        ReviewSession::skipped().clear();
        for (const char* title : {"A", "B"}) {
            ids_ << makeItem(QString::fromUtf8(title), ItemKind::note, ItemTiming::none(), true,
                     berlinInstant(2026, 3, 5, 9, title[0] - 'A'))
                        .id;
        }
        view_ = std::make_unique<InboxReviewView>(model_.get(), clock_);
        view_->show();
        QApplication::setActiveWindow(view_.get());
        ASSERT_TRUE(eventually([&] { return review()->current().has_value(); }));
    }
    void TearDown() override {
        view_.reset();
        TodayFixture::TearDown();
    }
    InboxReviewModel* review() const { return view_->review(); }
    QString current() const { return review()->current() ? review()->current()->title : QStringLiteral("<end>"); }

    std::unique_ptr<InboxReviewView> view_;
    QList<EntityID> ids_;
};

TEST_F(InboxReviewViewTest, DigitKeysPressTheDecisionsOnlyWhileTheyAreShown) {
    EXPECT_EQ(view_->windowTitle(), QStringLiteral("Разбор 1 из 2"));
    QTest::keyClick(view_.get(), Qt::Key_1);
    EXPECT_EQ(review()->mode(), ReviewPanel::remind);
    for (Qt::Key key : {Qt::Key_2, Qt::Key_3, Qt::Key_4}) {
        QTest::keyClick(view_.get(), key);
        EXPECT_EQ(review()->mode(), ReviewPanel::remind) << key;
    }
    review()->back();
    QTest::keyClick(view_.get(), Qt::Key_2);
    EXPECT_EQ(review()->mode(), ReviewPanel::calendar);
    review()->back();
    QTest::keyClick(view_.get(), Qt::Key_3);
    EXPECT_EQ(review()->mode(), ReviewPanel::list);
    review()->back();

    // 4 writes at once; while it is written the keys do nothing.
    QTest::keyClick(view_.get(), Qt::Key_4);
    EXPECT_TRUE(review()->isWorking());
    QTest::keyClick(view_.get(), Qt::Key_1);
    EXPECT_FALSE(review()->mode().has_value());
    settle();
    EXPECT_EQ(store_->inboxItems().size(), 1u);
    EXPECT_EQ(current(), QStringLiteral("B"));
    EXPECT_EQ(view_->windowTitle(), QStringLiteral("Разбор 2 из 2"));
}

TEST_F(InboxReviewViewTest, ReturnInTheRemindPanelWritesTheChosenInstant) {
    QTest::keyClick(view_.get(), Qt::Key_1);
    const Instant chosen = review()->remindAt();
    QTest::keyClick(view_.get(), Qt::Key_Return);
    settle();
    const Item written = *store_->item(ids_[0]);
    EXPECT_EQ(written.kind, ItemKind::reminder);
    EXPECT_EQ(written.timing, ItemTiming::at(chosen, QStringLiteral("Europe/Berlin")));
    EXPECT_FALSE(written.inInbox);
    EXPECT_EQ(current(), QStringLiteral("B"));
}

TEST_F(InboxReviewViewTest, EscapeClosesTheReviewWithoutWriting) {
    const int writes = writesOf(QStringLiteral("item"));
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    EXPECT_FALSE(view_->isVisible());
    settle();
    EXPECT_EQ(writesOf(QStringLiteral("item")), writes);
}

}  // namespace
}  // namespace tavlin
