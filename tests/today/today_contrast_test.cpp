// The today page, the inbox and the review as painted, in both schemes: every text reads against what lies behind
// it (4.5:1), the texts the entry rows paint included, and every control's outline or chosen state stands out (3:1).
#include "today/inbox_review_view.h"
#include "today/inbox_view.h"
#include "today/today_view.h"

#include "support/item_row_contrast.h"
#include "today_fixture.h"

#include <QProgressBar>
#include <QPushButton>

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

TEST_F(TodayContrastTest, TheInbox) {
    inInbox("старое", 0);
    inInbox("новое", 5);
    inBothSchemes([&] {
        InboxView view(model_.get());
        view.resize(600, 500);
        view.show();
        ASSERT_TRUE(eventually([&] { return view.reviewButton()->isVisible(); }));
        settle();
        testsupport::expectNothingFaintWithRows(&view);
    });
}

// The review: its texts, its decision tiles and its bar's "Later" stand out as buttons, and its progress bar at the
// first of two entries (nothing done yet) shows a track, not an empty field.
TEST_F(TodayContrastTest, TheReviewCard) {
    inInbox("A", 0);
    inInbox("B", 1);
    inBothSchemes([&] {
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
    });
}

}  // namespace
}  // namespace tavlin
