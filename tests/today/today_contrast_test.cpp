// The today page, the inbox and the review as painted, in both schemes: every text reads against what lies behind
// it (4.5:1), the texts the entry rows paint included, and every control's outline or chosen state stands out (3:1).
#include "today/inbox_review_view.h"
#include "today/inbox_view.h"
#include "today/today_view.h"

#include "support/item_row_contrast.h"
#include "today_fixture.h"

#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

namespace tavlin {
namespace {

using testsupport::berlinInstant;
using testsupport::eventually;
using testsupport::inBothSchemes;
using testsupport::settle;

class TodayContrastTest : public testsupport::TodayFixture {
protected:
    void SetUp() override {
        TodayFixture::SetUp();
        ReviewSession::skipped().clear();
    }
    void inInbox(const char* title, int minute) {
        makeItem(QString::fromUtf8(title), ItemKind::note, ItemTiming::none(), true,
                 berlinInstant(2026, 3, 5, 9, minute));
    }
};

// Overdue rows lie on the warning tint: their second line (the date) reads there too.
TEST_F(TodayContrastTest, TheTodayPageWithOverdueAndTimedRows) {
    makeItem(QStringLiteral("утренний звонок"), ItemKind::task,
             ItemTiming::at(berlinInstant(2026, 3, 5, 9, 0), QStringLiteral("Europe/Berlin")));
    makeItem(QStringLiteral("обед"), ItemKind::task,
             ItemTiming::at(berlinInstant(2026, 3, 6, 13, 0), QStringLiteral("Europe/Berlin")));
    inBothSchemes([&] {
        TodayView view(model_.get(), nullptr, clock_);
        view.resize(700, 700);
        view.show();
        ASSERT_TRUE(eventually([&] { return view.overdueList()->rows()->rowCount() == 1; }));
        settle();
        testsupport::expectNothingFaintWithRows(&view);
    });
}

// More entries than the page holds: its scroll bar's handle stands out from its track too.
TEST_F(TodayContrastTest, TheInbox) {
    inInbox("старое", 0);
    inInbox("новое", 5);
    for (int minute = 10; minute < 30; ++minute) inInbox("ещё одно", minute);
    inBothSchemes([&] {
        InboxView view(model_.get());
        view.resize(600, 500);
        view.show();
        ASSERT_TRUE(eventually([&] { return view.reviewButton()->isVisible(); }));
        settle();
        bool scrolls = false;
        for (QScrollBar* bar : view.findChildren<QScrollBar*>()) scrolls |= bar->isVisible();
        EXPECT_TRUE(scrolls);
        testsupport::expectNothingFaintWithRows(&view);
    });
}

// The review: its texts, its decision tiles and its bar's "Later" stand out as buttons, and its progress bar at the
// first of two entries (nothing done yet) shows a track, not an empty field.
TEST_F(TodayContrastTest, TheReviewCard) {
    inBothSchemes([&] {
        // Two entries of their own for each scheme: the review ends with both kept as notes.
        inInbox("A", 0);
        inInbox("B", 1);
        InboxReviewView view(model_.get(), clock_);
        view.show();
        ASSERT_TRUE(eventually([&] { return view.review()->current().has_value(); }));
        settle();
        testsupport::expectNothingFaint(&view);

        const QImage picture = testsupport::pictureOf(&view);
        QPushButton* later = nullptr;
        for (QPushButton* button : view.findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == QStringLiteral("Позже")) later = button;
        ASSERT_TRUE(later);
        const QRect button(later->mapTo(&view, QPoint()), later->size());
        EXPECT_GE(testsupport::edgeContrast(picture, button, testsupport::groundAround(picture, button)), 3.0);

        QProgressBar* progress = nullptr;
        for (QProgressBar* bar : view.findChildren<QProgressBar*>())
            if (bar->isVisible()) progress = bar;
        ASSERT_TRUE(progress);
        ASSERT_EQ(progress->value(), progress->minimum());
        const QRect track(progress->mapTo(&view, QPoint()), progress->size());
        const QColor inside = picture.pixelColor(track.center());
        EXPECT_GE(testsupport::contrastRatio(inside, view.palette().color(QPalette::Base)), 1.3);
        EXPECT_GE(testsupport::edgeContrast(picture, track, testsupport::groundAround(picture, track)), 3.0);

        // The calendar panel, with its free slots and the line saying the time is free.
        for (QPushButton* button : view.findChildren<QPushButton*>())
            if (button->isVisible() && button->accessibleName() == QStringLiteral("В календарь")) button->click();
        ASSERT_TRUE(eventually([&] { return view.review()->mode() == ReviewPanel::calendar; }));
        settle();
        testsupport::expectNothingFaint(&view);

        // The remind panel with its quick choices, and the list panel with the lists to move the entry to.
        const std::pair<void (InboxReviewModel::*)(), const char*> panels[] = {
            {&InboxReviewModel::openRemind, "remind panel"}, {&InboxReviewModel::openList, "list panel"}};
        for (const auto& [open, name] : panels) {
            SCOPED_TRACE(name);
            view.review()->back();
            (view.review()->*open)();
            settle();
            testsupport::expectNothingFaint(&view);
        }
        view.review()->back();
        settle();

        // Both kept as notes: the end screen; before it, the bar at "2 of 2" shows its fill apart from its track.
        ASSERT_TRUE(view.review()->pressKey(4));
        ASSERT_TRUE(eventually([&] { return view.review()->index() == 1 && !view.review()->isWorking(); }));
        settle();
        {
            SCOPED_TRACE("half done");
            const QImage half = testsupport::pictureOf(&view);
            const QRect bar(progress->mapTo(&view, QPoint()), progress->size());
            EXPECT_TRUE(testsupport::doneStandsApart(half, bar, testsupport::groundAround(half, bar)));
        }
        ASSERT_TRUE(view.review()->pressKey(4));
        ASSERT_TRUE(eventually([&] { return view.review()->isFinished(); }));
        settle();
        SCOPED_TRACE("end screen");
        testsupport::expectNothingFaint(&view);
    });
}

}  // namespace
}  // namespace tavlin
