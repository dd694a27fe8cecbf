/*
 * Drives a real note field with simulated keys and focus changes, then checks what reaches the
 * store. Text goes from the field into the page model at once and into the store later, when the
 * fixture's clock is advanced or focus leaves. The fixture's store and clock are shared by the
 * page and the tests, so a test can also write a note behind the field's back. Clock steps and
 * focus moves are followed by a settle before results are read.
 */
#include "today/day_note_field.h"
#include "today/today_page_model.h"

#include "today_fixture.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace tavlin {
namespace {

using namespace std::chrono_literals;
using testsupport::eventually;
using testsupport::settle;

const LocalDate kFriday{2026, 3, 6};
const QString kDayNote = QStringLiteral("day_note");

// A window with the note field and another field to move the focus to.
class DayNoteFieldTest : public testsupport::TodayFixture {
protected:
    // The base fixture comes first because the page is built from its model and clock. Focus is
    // requested only once the window is shown and active, since the tests type straight away and
    // expect the field to hold focus.
    void SetUp() override {
        TodayFixture::SetUp();
        page_ = std::make_unique<TodayPageModel>(model_.get(), clock_);
        page_->show();
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        field_ = new DayNoteField(page_.get());
        other_ = new QLineEdit;
        layout->addWidget(field_);
        layout->addWidget(other_);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        settle();
        field_->setFocus();
        settle();
    }
    void TearDown() override {
        // Reverse order of construction: the window deletes the field, which was given a raw
        // pointer to the page, so the page must outlive it.
        window_.reset();
        page_.reset();
        TodayFixture::TearDown();
    }
    QString stored() const {
        const auto note = store_->dayNote(kFriday);
        // The marker keeps a missing note distinct from one saved with empty text.
        return note ? note->text : QStringLiteral("<none>");
    }

    std::unique_ptr<TodayPageModel> page_;
    std::unique_ptr<QWidget> window_;
    // Owned by the window through its layout, as is the other field; both pointers dangle once the
    // window is reset.
    DayNoteField* field_ = nullptr;
    QLineEdit* other_ = nullptr;
};

TEST_F(DayNoteFieldTest, TypingSavesAfterTheDelayOnce) {
    ASSERT_TRUE(page_->isNoteFocused());
    QTest::keyClicks(field_, QStringLiteral("evening"));
    EXPECT_EQ(page_->note(), QStringLiteral("evening"));
    // One step short of the delay: 699 ms writes nothing, and 1 ms more makes 700 and gives the
    // single write.
    clock_.advance(699ms);
    settle();
    EXPECT_EQ(writesOf(kDayNote), 0);
    clock_.advance(1ms);
    settle();
    EXPECT_EQ(stored(), QStringLiteral("evening"));
    EXPECT_EQ(writesOf(kDayNote), 1);
}

TEST_F(DayNoteFieldTest, LeavingTheFieldOrCtrlReturnSavesAtOnce) {
    QTest::keyClicks(field_, QStringLiteral("one"));
    QTest::keyClick(field_, Qt::Key_Return, Qt::ControlModifier);
    settle();
    EXPECT_EQ(stored(), QStringLiteral("one"));
    EXPECT_EQ(field_->toPlainText(), QStringLiteral("one"));  // Ctrl+Return adds no line

    QTest::keyClicks(field_, QStringLiteral(" two"));
    other_->setFocus();
    settle();
    EXPECT_FALSE(page_->isNoteFocused());
    EXPECT_EQ(stored(), QStringLiteral("one two"));
    EXPECT_EQ(writesOf(kDayNote), 2);
    // Well past the 700 ms delay, so a save still pending from the typing would show up as a third
    // write.
    clock_.advance(2s);
    settle();
    EXPECT_EQ(writesOf(kDayNote), 2);
}

TEST_F(DayNoteFieldTest, AStoredNoteShowsOnlyWhileTheFieldIsNotFocused) {
    QTest::keyClicks(field_, QStringLiteral("mine"));
    store_->setDayNote(kFriday, QStringLiteral("с телефона"));
    EXPECT_TRUE(eventually([&] { return page_->storedNote() == QStringLiteral("с телефона"); }));
    EXPECT_EQ(field_->toPlainText(), QStringLiteral("mine"));
    // Losing focus saves the typed text over the newer stored note, so the last edit wins.
    other_->setFocus();
    settle();
    EXPECT_EQ(stored(), QStringLiteral("mine"));

    store_->setDayNote(kFriday, QStringLiteral("снова с телефона"));
    EXPECT_TRUE(eventually([&] { return field_->toPlainText() == QStringLiteral("снова с телефона"); }));
    // Showing it is not typing: nothing is written back.
    const int writes = writesOf(kDayNote);
    clock_.advance(2s);
    settle();
    EXPECT_EQ(writesOf(kDayNote), writes);
}

TEST_F(DayNoteFieldTest, GrowsFromThreeToTwelveLines) {
    const auto typeLines = [this](int count) {
        for (int line = 0; line < count; ++line) {
            QTest::keyClick(field_, Qt::Key_Return);
            QTest::keyClicks(field_, QString::number(line));
        }
    };
    const int three = field_->sizeHint().height();
    QTest::keyClicks(field_, QStringLiteral("0"));
    typeLines(2);  // three lines: still the least height
    EXPECT_EQ(field_->sizeHint().height(), three);
    typeLines(2);  // five lines
    EXPECT_EQ(field_->sizeHint().height() - three, 2 * field_->fontMetrics().lineSpacing());
    // 1 + 2 + 2 + 10 makes fifteen lines, but growth stops at 12 - 3 = 9 line spacings above the
    // least height.
    typeLines(10);  // fifteen lines: no taller than twelve
    EXPECT_EQ(field_->sizeHint().height() - three, 9 * field_->fontMetrics().lineSpacing());
}

}  // namespace
}  // namespace tavlin
