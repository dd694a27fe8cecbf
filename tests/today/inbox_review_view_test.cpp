#include "today/inbox_review_view.h"
#include "app/screen_registry.h"
#include "app/view_kit/line_limited_label.h"

#include "today_fixture.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <future>
#include <optional>
#include <thread>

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
    QPushButton* button(const QString& text) const {
        for (QPushButton* b : view_->findChildren<QPushButton*>()) {
            if (b->isVisible() && b->text() == text) return b;
        }
        return nullptr;
    }
    bool showsLabel(const QString& text) const {
        for (QLabel* label : view_->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == text) return true;
        }
        return false;
    }
    QString current() const { return review()->current() ? review()->current()->title : QStringLiteral("<end>"); }

    std::unique_ptr<InboxReviewView> view_;
    QList<EntityID> ids_;
};

// Whether activated before its card is filled (the fixture) or after, the sheet itself holds the focus: no button
// shows a focus ring in one opening and not in another, and the keys 1 to 4 act at once.
TEST_F(InboxReviewViewTest, TheSheetItselfHoldsTheFocusWhateverTheOrderOfOpening) {
    auto focused = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none";
    };
    EXPECT_EQ(QApplication::focusWidget(), view_.get()) << focused();
    view_.reset();
    InboxReviewView later(model_.get(), clock_);
    later.show();
    ASSERT_TRUE(eventually([&] { return later.review()->current().has_value(); }));
    settle();
    QApplication::setActiveWindow(&later);
    ASSERT_TRUE(eventually([&] { return QApplication::activeWindow() == &later; }));
    EXPECT_EQ(QApplication::focusWidget(), &later) << focused();
    QTest::keyClick(&later, Qt::Key_3);
    EXPECT_EQ(later.review()->mode(), ReviewPanel::list);
}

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

    // 4 writes at once; while it is written the keys do nothing. The store's writer is kept busy meanwhile, so
    // the write cannot end before the keys are pressed.
    std::promise<void> entered;
    std::promise<void> release;
    std::thread busy([&] {
        store_->writer().write([&](Database&) {
            entered.set_value();
            release.get_future().wait();
        });
    });
    entered.get_future().wait();
    QTest::keyClick(view_.get(), Qt::Key_4);
    EXPECT_TRUE(review()->isWorking());
    QTest::keyClick(view_.get(), Qt::Key_1);
    EXPECT_FALSE(review()->mode().has_value());
    release.set_value();
    busy.join();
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

// The end screen: the check-circle symbol drawn over the title (not a "✓" typed in the text's colour), and "Готово"
// standing apart from the description as the screen's one action, not pressed against it.
TEST_F(InboxReviewViewTest, TheEndScreenShowsItsSymbolAndSetsItsButtonApart) {
    for (const char* next : {"B", "<end>"}) {
        QTest::keyClick(view_.get(), Qt::Key_4);
        ASSERT_TRUE(eventually([&] { return current() == QString::fromUtf8(next); }));
    }
    ASSERT_TRUE(eventually([&] { return showsLabel(QStringLiteral("Входящие пусты")); }));
    settle();
    QLabel* title = nullptr;
    QLabel* caption = nullptr;
    QLabel* mark = nullptr;
    for (QLabel* label : view_->findChildren<QLabel*>()) {
        if (!label->isVisible()) continue;
        EXPECT_NE(label->text(), QStringLiteral("✓"));
        if (label->text() == QStringLiteral("Входящие пусты")) title = label;
        if (label->text() == QStringLiteral("Всё разобрано. До завтра.")) caption = label;
        if (!label->pixmap().isNull()) mark = label;
    }
    ASSERT_TRUE(title && caption && mark);
    EXPECT_GE(mark->pixmap().deviceIndependentSize().height(), 40);
    EXPECT_LT(mark->geometry().bottom(), title->geometry().top());
    QPushButton* done = button(QStringLiteral("Готово"));
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->isDefault());
    EXPECT_GE(done->geometry().top() - caption->geometry().bottom(), 12);
}

// The calendar panel's free-slot chips carry a day and a time range: each shows its whole text, one slot a row,
// in a review window narrower than three of them side by side.
TEST_F(InboxReviewViewTest, FreeSlotChipsAreNeverNarrowerThanTheirText) {
    view_->resize(440, 700);
    QTest::keyClick(view_.get(), Qt::Key_2);
    ASSERT_EQ(review()->mode(), ReviewPanel::calendar);
    const auto chips = [&] {
        QList<QPushButton*> found;
        for (QPushButton* b : view_->findChildren<QPushButton*>()) {
            if (b->isVisible() && b->text().startsWith(QStringLiteral("Свободно\n"))) found << b;
        }
        return found;
    };
    ASSERT_TRUE(eventually([&] { return chips().size() >= 2; }));
    settle();
    for (QPushButton* chip : chips()) {
        SCOPED_TRACE(chip->text().toStdString());
        EXPECT_GE(chip->width(), chip->sizeHint().width());
        EXPECT_LE(chip->mapTo(view_.get(), QPoint(chip->width(), 0)).x(), view_->width());
    }
}

// The card is as tall as the panel it shows, whichever it is: at the review's own size nothing scrolls, and the
// calendar panel's start and duration fields begin at one edge.
TEST_F(InboxReviewViewTest, TheCardIsAsTallAsItsShownPanelAndItsFieldsAlign) {
    // Lists enough to make the list panel the tallest: the others do not take its height.
    for (int i = 1; i <= 8; ++i) {
        TavlinList list;
        list.id = EntityID::generate(store_->now() + i);
        list.title = QStringLiteral("Список %1").arg(i);
        store_->createList(list);
    }
    const struct Case {
        const char* name;
        std::optional<Qt::Key> key;
        std::optional<ReviewPanel> mode;
    } cases[] = {
        {"decisions", std::nullopt, std::nullopt},
        {"remind", Qt::Key_1, ReviewPanel::remind},
        {"calendar", Qt::Key_2, ReviewPanel::calendar},
        {"list", Qt::Key_3, ReviewPanel::list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_ = std::make_unique<InboxReviewView>(model_.get(), clock_);
        view_->show();
        ASSERT_TRUE(eventually([&] { return review()->current().has_value(); }));
        // The digits are the window's shortcuts: they act once it is the active window.
        QApplication::setActiveWindow(view_.get());
        ASSERT_TRUE(eventually([&] { return QApplication::activeWindow() == view_.get(); }));
        if (c.key) QTest::keyClick(view_.get(), *c.key);
        ASSERT_EQ(review()->mode(), c.mode);
        settle();
        QScrollArea* scroll = nullptr;
        for (QScrollArea* candidate : view_->findChildren<QScrollArea*>())
            if (candidate->isVisible()) scroll = candidate;
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        // A panel is as tall as its own rows need, not stretched to a taller panel's height.
        if (c.mode) {
            QWidget* panel = button(QStringLiteral("Назад"))->parentWidget();
            const int need =
                panel->hasHeightForWidth() ? panel->heightForWidth(panel->width()) : panel->sizeHint().height();
            EXPECT_LE(panel->height(), need + 1);
        }
        if (c.mode == ReviewPanel::calendar) {
            QDateTimeEdit* start = nullptr;
            QComboBox* length = nullptr;
            for (QDateTimeEdit* field : view_->findChildren<QDateTimeEdit*>())
                if (field->isVisible()) start = field;
            for (QComboBox* field : view_->findChildren<QComboBox*>())
                if (field->isVisible()) length = field;
            ASSERT_TRUE(start && length);
            EXPECT_EQ(start->mapTo(view_.get(), QPoint()).x(), length->mapTo(view_.get(), QPoint()).x());
            EXPECT_EQ(start->width(), length->width());
        }
    }
}

// After decisions made in the remind panel (whose "Готово" was the default), the end screen's bar has no
// "Позже" and Return presses its "Готово"; Escape closes it as well.
TEST_F(InboxReviewViewTest, TheEndScreenClosesOnReturnAndHasNoLaterInItsBar) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        if (key == Qt::Key_Escape) {
            makeItem(QStringLiteral("C"), ItemKind::note, ItemTiming::none(), true, berlinInstant(2026, 3, 5, 10, 0));
            view_ = std::make_unique<InboxReviewView>(model_.get(), clock_);
            view_->show();
            QApplication::setActiveWindow(view_.get());
            ASSERT_TRUE(eventually([&] { return review()->current().has_value(); }));
        }
        EXPECT_TRUE(button(QStringLiteral("Позже")));
        while (review()->current()) {
            const QString before = current();
            QTest::keyClick(view_.get(), Qt::Key_1);
            QTest::keyClick(view_.get(), Qt::Key_Return);
            ASSERT_TRUE(eventually([&] { return current() != before; }));
        }
        ASSERT_TRUE(eventually([&] { return showsLabel(QStringLiteral("Входящие пусты")); }));
        EXPECT_EQ(button(QStringLiteral("Позже")), nullptr);
        QSignalSpy finished(view_.get(), &QDialog::finished);
        QTest::keyClick(view_.get(), key);
        settle();
        EXPECT_FALSE(view_->isVisible());
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST_F(InboxReviewViewTest, EscapeClosesTheReviewWithoutWriting) {
    const int writes = writesOf(QStringLiteral("item"));
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    EXPECT_FALSE(view_->isVisible());
    settle();
    EXPECT_EQ(writesOf(QStringLiteral("item")), writes);
}

TEST_F(InboxReviewViewTest, PhotosShowTheirStoredImageOrThePlaceholder) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(40, 30, QImage::Format_RGB32).save(&buffer, "PNG");
    const QString stored = model_->files()->store(png).sha256;
    // A well-formed hash of a stored file, and a synced text that is no hash at all.
    for (const QString& hash : {stored, QStringLiteral("../../outside")}) {
        Attachment photo;
        photo.id = EntityID::generate(store_->now());
        photo.itemId = ids_[0];
        photo.kind = AttachmentKind::photo;
        photo.sha256 = hash;
        photo.mime = QStringLiteral("image/png");
        photo.filename = QStringLiteral("photo.png");
        store_->addAttachment(photo);
    }
    const auto thumbnails = [&] {
        std::vector<QLabel*> found;
        for (QLabel* label : view_->findChildren<QLabel*>()) {
            if (label->isVisible() && label->size() == QSize(96, 96)) found.push_back(label);
        }
        return found;
    };
    ASSERT_TRUE(eventually([&] { return thumbnails().size() == 2u; }));
    const auto shown = thumbnails();
    const int withImage =
        int(std::count_if(shown.begin(), shown.end(), [](QLabel* l) { return !l->pixmap().isNull(); }));
    const int placeholders =
        int(std::count_if(shown.begin(), shown.end(), [](QLabel* l) { return l->text() == QStringLiteral("▧"); }));
    EXPECT_EQ(withImage, 1);
    EXPECT_EQ(placeholders, 1);
}

// A voice note's card whose long title is the note's transcript shows the title on two whole lines, the second
// ending in an ellipsis: no line is cut through at the label's top or bottom.
TEST_F(InboxReviewViewTest, ATitleThatIsTheTranscriptShowsTwoWholeLines) {
    const QString spoken = QStringLiteral(
        "Купить подарок для Анны: шарф, перчатки или книгу, которую она давно хотела прочитать, и открытку к ним");
    Item first = *store_->item(ids_[0]);
    first.title = spoken;
    store_->updateItem(first);
    Attachment voice;
    voice.id = EntityID::generate(store_->now());
    voice.itemId = ids_[0];
    voice.kind = AttachmentKind::audio;
    voice.sha256 = QStringLiteral("0000000000000000000000000000000000000000000000000000000000000000");
    voice.mime = QStringLiteral("audio/mp4");
    voice.filename = QStringLiteral("voice.m4a");
    voice.transcript = spoken;
    store_->addAttachment(voice);
    view_ = std::make_unique<InboxReviewView>(model_.get(), clock_);  // opened on the entry as it is now
    view_->resize(420, 700);
    view_->show();
    const auto title = [&]() -> LineLimitedLabel* {
        for (auto* label : view_->findChildren<LineLimitedLabel*>())
            if (label->isVisible() && label->fullText() == spoken) return label;
        return nullptr;
    };
    ASSERT_TRUE(eventually([&] { return title() != nullptr && title()->text().count(QLatin1Char('\n')) == 1; }));
    settle();
    LineLimitedLabel* label = title();
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(spoken.startsWith(lines[0]));
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    const QFontMetrics metrics(label->font());
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width());
    // The label is as tall as its two lines: nothing of them is cut off.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GE(label->height(), 2 * metrics.lineSpacing());
}

TEST_F(InboxReviewViewTest, TheListPanelOpensTheListEditorAndMovesOnlyWhenARowIsChosen) {
    QPointer<QDialog> editor;
    ScreenRegistry::shared().setListEditor([&](AppModel&, std::optional<TavlinList> list, QWidget* parent) -> QDialog* {
        EXPECT_FALSE(list.has_value());  // a new list
        editor = new QDialog(parent);
        return editor;
    });
    QTest::keyClick(view_.get(), Qt::Key_3);
    ASSERT_EQ(review()->mode(), ReviewPanel::list);
    EXPECT_TRUE(showsLabel(QStringLiteral("Списков пока нет")));

    QPushButton* newList = button(QStringLiteral("+ Новый список"));
    ASSERT_NE(newList, nullptr);
    QTest::mouseClick(newList, Qt::LeftButton);
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(review()->isCreatingList());

    // The person creates a list in the editor: it reaches the panel, the entry stays in the inbox.
    TavlinList home;
    home.id = EntityID::generate(store_->now());
    home.title = QStringLiteral("Дом");
    home.icon = QStringLiteral("house");
    store_->createList(home);
    ASSERT_TRUE(eventually([&] { return button(QStringLiteral("Дом")) != nullptr; }));
    // A row reads as a choice, as the sidebar's: the list's symbol before its title, a pointing hand over it.
    EXPECT_FALSE(button(QStringLiteral("Дом"))->icon().isNull());
    EXPECT_EQ(button(QStringLiteral("Дом"))->property("velmoraSymbol").toString(), QStringLiteral("house"));
    EXPECT_EQ(button(QStringLiteral("Дом"))->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(showsLabel(QStringLiteral("Списков пока нет")));
    EXPECT_TRUE(store_->item(ids_[0])->inInbox);
    editor->reject();
    settle();
    EXPECT_FALSE(review()->isCreatingList());
    EXPECT_EQ(review()->mode(), ReviewPanel::list);

    QTest::mouseClick(button(QStringLiteral("Дом")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return current() == QStringLiteral("B"); }));
    const Item moved = *store_->item(ids_[0]);
    EXPECT_EQ(moved.listId, home.id);
    EXPECT_FALSE(moved.inInbox);
    ScreenRegistry::shared().clear();
}

}  // namespace
}  // namespace tavlin
