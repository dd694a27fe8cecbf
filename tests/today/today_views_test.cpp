#include "app/screen_registry.h"
#include "app/view_kit/application_style.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/text_styles.h"
#include "items/item_list_view.h"
#include "store/shared_container.h"
#include "today/day_note_field.h"
#include "today/inbox_page_model.h"
#include "today/inbox_view.h"
#include "today/today_page_model.h"
#include "today/today_view.h"

#include "support/fake_window.h"
#include "support/reading_contrast.h"
#include "support/schemes.h"
#include "today_fixture.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <cmath>

namespace tavlin {
namespace {

using testsupport::contrastRatio;

using testsupport::berlinInstant;
using testsupport::eventually;
using testsupport::FakeWindow;
using testsupport::settle;

const LocalDate kViewsFriday{2026, 3, 6};

class InboxViewTest : public testsupport::TodayFixture {
protected:
    void TearDown() override {
        view_.reset();
        TodayFixture::TearDown();
    }
    void open() {
        view_ = std::make_unique<InboxView>(model_.get());
        view_->resize(600, 500);
        view_->show();
    }
    Item captured(const char* title, int minute) {
        return makeItem(QString::fromUtf8(title), ItemKind::note, ItemTiming::none(), true,
                        berlinInstant(2026, 3, 6, 9, minute));
    }
    QStringList rowTitles() const {
        QStringList out;
        for (const ItemRowEntry& row : view_->list()->rows()->rows()) out << row.occurrence.stored().title;
        return out;
    }
    std::unique_ptr<InboxView> view_;
};

TEST_F(InboxViewTest, NeitherReviewNorEmptyStateBeforeTheFirstListThenTheEmptyState) {
    open();
    EXPECT_FALSE(view_->reviewButton()->isVisible());
    EXPECT_FALSE(view_->emptyState()->isVisible());
    ASSERT_TRUE(eventually([&] { return view_->page()->isLoaded(); }));
    EXPECT_TRUE(view_->emptyState()->isVisible());
    EXPECT_FALSE(view_->reviewButton()->isVisible());
    EXPECT_FALSE(view_->list()->isVisible());
}

TEST_F(InboxViewTest, RowsNewestFirstAndTheReviewButtonAsksForTheReview) {
    captured("старое", 0);
    captured("новое", 5);
    open();
    ASSERT_TRUE(eventually([&] { return view_->list()->rows()->rowCount() == 2; }));
    EXPECT_EQ(rowTitles(), (QStringList{QStringLiteral("новое"), QStringLiteral("старое")}));
    EXPECT_TRUE(view_->reviewButton()->isVisible());
    EXPECT_FALSE(view_->emptyState()->isVisible());
    EXPECT_EQ(view_->reviewButton()->accessibleName(), QStringLiteral("Разобрать 2 записи"));
    EXPECT_EQ(view_->list()->rows()->entry(0).detail, ItemRow::Detail::created);

    QTest::mouseClick(view_->reviewButton(), Qt::LeftButton);
    EXPECT_TRUE(model_->reviewRequested());
}

// The review card's second line reads on the card's tint (its strongest pixel at least 4.5:1 from the card), in
// the light and the dark scheme.
TEST_F(InboxViewTest, TheReviewCardsSecondLineReadsInBothSchemes) {
    captured("старое", 0);
    captured("новое", 5);
    const QPalette before = QApplication::palette();
    const auto themes = testsupport::bothSchemes();
    for (const testsupport::Scheme& theme : themes) {
        SCOPED_TRACE(theme.name);
        QApplication::setPalette(theme.palette);
        open();
        ASSERT_TRUE(eventually([&] { return view_->reviewButton()->isVisible(); }));
        settle();
        QLabel* line = nullptr;
        for (QLabel* label : view_->reviewButton()->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("По одной, решение в одно касание")) line = label;
        ASSERT_NE(line, nullptr);
        const QImage image = view_->grab().toImage();
        const QRect area(line->mapTo(view_.get(), QPoint()), line->size());
        const QColor card = image.pixelColor(area.topLeft());
        double best = 1.0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, contrastRatio(image.pixelColor(x, y), card));
        EXPECT_GE(best, 4.5);
        view_.reset();
    }
    QApplication::setPalette(before);
}

// Coming back to the inbox of a window shows the rows it was left with and their review button at once (no
// empty state, no blank screen while the store is read), then the entries captured meanwhile.
TEST_F(InboxViewTest, BuiltAgainInTheSameWindowItShowsItsLastRowsAtOnceThenTheStoresValue) {
    captured("старое", 0);
    captured("новое", 5);
    FakeWindow window(*model_);
    auto first = std::make_unique<InboxView>(model_.get(), &window);
    first->show();
    ASSERT_TRUE(eventually([&] { return first->list()->rows()->rowCount() == 2; }));
    first.reset();

    captured("свежее", 9);
    view_ = std::make_unique<InboxView>(model_.get(), &window);
    EXPECT_EQ(rowTitles(), (QStringList{QStringLiteral("новое"), QStringLiteral("старое")}));
    view_->show();
    EXPECT_TRUE(view_->reviewButton()->isVisible());
    EXPECT_FALSE(view_->emptyState()->isVisible());
    ASSERT_TRUE(eventually([&] { return view_->list()->rows()->rowCount() == 3; }));
    EXPECT_EQ(rowTitles(), (QStringList{QStringLiteral("свежее"), QStringLiteral("новое"), QStringLiteral("старое")}));

    // Another window remembers nothing of this one.
    FakeWindow other(*model_);
    InboxView apart(model_.get(), &other);
    EXPECT_EQ(apart.list()->rows()->rowCount(), 0);
}

TEST_F(InboxViewTest, TheDeleteKeyDeletesWithoutAskingAndOffersUndo) {
    const Item entry = captured("лишнее", 0);
    open();
    ASSERT_TRUE(eventually([&] { return view_->list()->rows()->rowCount() == 1; }));
    view_->list()->setFocus();
    view_->list()->setCurrentIndex(view_->list()->model()->index(0, 0));
    QTest::keyClick(view_->list(), Qt::Key_Delete);
    ASSERT_TRUE(eventually([&] { return view_->page()->showsEmptyState(); }));
    EXPECT_FALSE(store_->item(entry.id).has_value());
    ASSERT_TRUE(model_->undoOffer().has_value());
    EXPECT_EQ(model_->undoOffer()->message, QStringLiteral("Удалено: «лишнее»"));
}

// Inbox rows are item rows like every other list's: the done circle in the title style's size (about 20 pixels at
// the usual text size) and, at the trailing edge, the entry's kind symbol in its colour.
TEST_F(InboxViewTest, RowsCarryTheirKindSymbolAndTheUsualDoneCircle) {
    makeItem(QStringLiteral("Идея"), ItemKind::note, ItemTiming::none(), true, berlinInstant(2026, 3, 6, 9, 0));
    makeItem(QStringLiteral("Позвонить"), ItemKind::reminder, ItemTiming::none(), true,
             berlinInstant(2026, 3, 6, 9, 1));
    open();
    ASSERT_TRUE(eventually([&] { return view_->list()->rows()->rowCount() == 2; }));
    settle();
    ItemListView* list = view_->list();
    const QImage picture = list->viewport()->grab().toImage().scaled(list->viewport()->size());
    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const ItemKind kind = view_->list()->rows()->entry(row).occurrence.stored().kind;
        SCOPED_TRACE(kind == ItemKind::note ? "note" : "reminder");
        const std::vector<ItemRow::Symbol>& icons = list->rows()->icons(row);
        ASSERT_FALSE(icons.empty());
        EXPECT_EQ(icons.back().name, kind == ItemKind::note ? QStringLiteral("note.text") : QStringLiteral("bell"));

        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualRect(index);
        option.font = list->font();
        const ItemRowGeometry g = list->rowDelegate()->geometry(option, index, false);
        EXPECT_EQ(g.done.width(), QFontMetrics(textStyleFont(TextStyle::title, list->font())).height());
        EXPECT_GE(g.done.width(), 18);
        ASSERT_EQ(g.icons.size(), icons.size());

        // The kind symbol is painted in its colour where the geometry puts it.
        const QColor tint = kind == ItemKind::note ? Palette::note() : Palette::accent();
        const QRect symbol = g.icons.back();
        int tinted = 0;
        for (int y = symbol.top(); y <= symbol.bottom(); ++y) {
            for (int x = symbol.left(); x <= symbol.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (std::abs(c.red() - tint.red()) + std::abs(c.green() - tint.green()) +
                        std::abs(c.blue() - tint.blue()) <
                    60)
                    ++tinted;
            }
        }
        EXPECT_GT(tinted, 8);
    }
}

class TodayViewTest : public testsupport::TodayFixture {
protected:
    void TearDown() override {
        view_.reset();
        TodayFixture::TearDown();
    }
    void open() {
        view_ = std::make_unique<TodayView>(model_.get(), nullptr, clock_);
        view_->resize(700, 700);
        view_->show();
    }
    std::unique_ptr<TodayView> view_;
};

TEST_F(TodayViewTest, OverdueRowsOfferReschedulingAndTheEmptyDayLineGoes) {
    open();
    // The empty-day line waits for the day's first read, which comes from a reader thread.
    ASSERT_TRUE(eventually([&] { return view_->page()->isLoaded(); }));
    settle();
    EXPECT_TRUE(view_->emptyDayLine()->isVisible());
    EXPECT_FALSE(view_->overdueList()->isVisible());
    EXPECT_TRUE(view_->noteField()->isVisible());

    const Item late = makeItem(QStringLiteral("утренний звонок"), ItemKind::task,
                               ItemTiming::at(berlinInstant(2026, 3, 5, 9, 0), QStringLiteral("Europe/Berlin")));
    ItemListView* overdue = view_->overdueList();
    ASSERT_TRUE(eventually([&] { return overdue->rows()->rowCount() == 1; }));
    EXPECT_TRUE(overdue->isVisible());
    EXPECT_FALSE(view_->emptyDayLine()->isVisible());
    EXPECT_EQ(overdue->rows()->entry(0).detail, ItemRow::Detail::dateTime);
    const std::vector<RowAction> actions = overdue->rowDelegate()->hoverActions(0);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].title, QStringLiteral("Перенести…"));
    Q_EMIT overdue->rowDelegate()->actionTriggered(0, actions[0].id);
    ASSERT_TRUE(model_->presented().has_value());
    EXPECT_EQ(model_->presented()->id(), Presented::reschedule(Occurrence(late)).id());
}

// The day is read from the view's making on; a view whose window is not shown once the event loop runs (a start
// in the background) reads nothing more, however the day changes, until the window shows. (The read begun at the
// making may land or not before it stops: the event loop's first turn decides.)
TEST_F(TodayViewTest, AViewWhoseWindowIsNotShownReadsTheDayOnlyOnceItShows) {
    view_ = std::make_unique<TodayView>(model_.get(), nullptr, clock_);
    QCoreApplication::processEvents();
    makeItem(QStringLiteral("утренний звонок"), ItemKind::task,
             ItemTiming::at(berlinInstant(2026, 3, 5, 9, 0), QStringLiteral("Europe/Berlin")));
    EXPECT_FALSE(eventually([&] { return view_->overdueList()->rows()->rowCount() > 0; }, 400));

    view_->resize(700, 700);
    view_->show();
    ASSERT_TRUE(eventually([&] { return view_->overdueList()->rows()->rowCount() == 1; }));
    EXPECT_TRUE(view_->page()->isLoaded());
}

// The button an overdue row always shows reads on its tinted ground in both themes, in the warning colour (it
// was the done green, 2.7:1 on the light overdue row).
TEST_F(TodayViewTest, TheOverdueRowsRescheduleButtonReadsInBothThemes) {
    const testsupport::DesktopSchemeReset reset;
    makeItem(QStringLiteral("утренний звонок"), ItemKind::task,
             ItemTiming::at(berlinInstant(2026, 3, 5, 9, 0), QStringLiteral("Europe/Berlin")));
    for (const auto& [scheme, name] : testsupport::bothDesktopSchemes()) {
        SCOPED_TRACE(name);
        AppearanceState::shared().setDesktopScheme(scheme);
        open();
        ItemListView* overdue = view_->overdueList();
        ASSERT_TRUE(eventually([&] { return overdue->rows()->rowCount() == 1; }));
        settle();
        const QModelIndex index = overdue->model()->index(0, 0);
        QStyleOptionViewItem option;
        option.initFrom(overdue);
        option.rect = overdue->visualRect(index);
        option.font = overdue->font();
        const ItemRowGeometry g = overdue->rowDelegate()->geometry(option, index, true);
        ASSERT_EQ(g.actions.size(), 1u);
        // The whole screen is grabbed: the row's tint is laid over the window behind the list.
        const QImage picture = view_->grab().toImage().scaled(view_->size());
        const QRect button = g.actions[0].translated(overdue->viewport()->mapTo(view_.get(), QPoint(0, 0)));
        EXPECT_GE(testsupport::readingContrast(picture, button.adjusted(2, 2, -2, -2)), 4.5);
        const QColor ground = testsupport::groundOf(picture, button);
        EXPECT_GT(ground.red(), ground.green());
    }
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The first frames come before the store's first answer: a day with entries must not flash the empty-day line
// (nor headers without their rows) while it is being read.
TEST_F(TodayViewTest, ADayWithEntriesNeverPaintsTheEmptyDayLineBeforeItsRows) {
    makeItem(QStringLiteral("обед"), ItemKind::task,
             ItemTiming::at(berlinInstant(2026, 3, 6, 13, 0), QStringLiteral("Europe/Berlin")));
    view_ = std::make_unique<TodayView>(model_.get(), nullptr, clock_);
    PaintCounter empty(view_->emptyDayLine());
    view_->resize(700, 700);
    view_->show();
    QCoreApplication::processEvents();  // the first frame
    EXPECT_FALSE(view_->emptyDayLine()->isVisible());
    ASSERT_TRUE(eventually([&] { return view_->page()->sections().timed.size() == 1u; }));
    settle();
    EXPECT_EQ(empty.paints, 0);
    EXPECT_FALSE(view_->emptyDayLine()->isVisible());
}

// Records where a widget stands, in its window, each time it is painted.
class PaintPlaces : public QObject {
public:
    explicit PaintPlaces(QWidget* watched) : watched_(watched) { watched->installEventFilter(this); }
    std::vector<QPoint> places;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) places.push_back(watched_->mapTo(watched_->window(), QPoint(0, 0)));
        return false;
    }

private:
    QWidget* watched_;
};

// The account loads after the day has been read (the sign-in hint came 35-65 ms after the first content and
// pushed everything down): the day's rows and the note are first painted where they stay, whether the hint
// then shows, stays away, or the account never answers in time. On a device where the account answered before,
// that answer stands in and the day is painted without waiting for the account.
TEST_F(TodayViewTest, TheContentIsFirstPaintedWhereItStaysWhenTheSignInHintArrives) {
    const struct {
        const char* name;
        const char* remembered;                   // the last answer on this device; none: never answered here
        std::optional<AccountPresence> presence;  // none: the account does not answer
        bool hint;
        bool paintedBeforeTheAnswer;
    } cases[] = {
        {"signed out", nullptr, AccountPresence::signedOut, true, false},
        {"signed in", nullptr, AccountPresence::signedIn, false, false},
        {"no answer", nullptr, std::nullopt, false, false},
        {"signed out as last time", "signedOut", AccountPresence::signedOut, true, true},
        {"signed in as last time", "signedIn", AccountPresence::signedIn, false, true},
        {"signed in last time, no answer", "signedIn", std::nullopt, false, true},
    };
    makeItem(QStringLiteral("обед"), ItemKind::task,
             ItemTiming::at(berlinInstant(2026, 3, 6, 13, 0), QStringLiteral("Europe/Berlin")));
    const QString key = QString::fromLatin1(TodayPageModel::lastPresenceKey);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.remembered)
            SharedContainer::standardDefaults()->setValue(key, QString::fromLatin1(row.remembered));
        else
            SharedContainer::standardDefaults()->remove(key);
        view_ = std::make_unique<TodayView>(model_.get(), nullptr, clock_);
        view_->page()->awaitAccountPresence();
        PaintPlaces note(view_->noteField());
        PaintPlaces rows(view_->timedList()->viewport());
        view_->resize(700, 700);
        view_->show();
        ASSERT_TRUE(eventually([&] { return view_->page()->sections().timed.size() == 1u; }));
        settle();  // the day is read; the account has not answered yet
        EXPECT_EQ(!rows.places.empty(), row.paintedBeforeTheAnswer);
        if (row.presence)
            view_->page()->setAccountPresence(*row.presence);
        else
            clock_.advance(TodayPageModel::presenceWait);
        settle();
        ASSERT_TRUE(view_->noteField()->isVisible());
        EXPECT_EQ(view_->signInHint()->isVisible(), row.hint);
        const QPoint finalNote = view_->noteField()->mapTo(view_.get(), QPoint(0, 0));
        const QPoint finalRows = view_->timedList()->viewport()->mapTo(view_.get(), QPoint(0, 0));
        ASSERT_FALSE(note.places.empty());
        ASSERT_FALSE(rows.places.empty());
        for (const QPoint& place : note.places) EXPECT_EQ(place, finalNote);
        for (const QPoint& place : rows.places) EXPECT_EQ(place, finalRows);
        view_.reset();
    }
    SharedContainer::standardDefaults()->remove(key);
}

TEST_F(TodayViewTest, ClosingTheScreenSavesTheTypedNote) {
    open();
    settle();
    view_->page()->editNote(QStringLiteral("итог"));
    view_.reset();
    settle();
    const auto note = store_->dayNote(kViewsFriday);
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->text, QStringLiteral("итог"));
}

}  // namespace
}  // namespace tavlin
