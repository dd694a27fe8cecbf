/*
 * Follows an error message from the model to the message box and back. A message set on the model,
 * directly or by a failed store operation, opens a box under a test window; closing the box clears
 * the message, and clearing the message closes the box. The later tests look inside the box at
 * Qt's own labels, and at its contrast in both colour schemes together with the two questions
 * about unsaved changes. Checks made after a close or a store operation first call settle().
 */
#include "app/view_kit/error_alert.h"
#include "app/view_kit/discard_question.h"
#include "support/screen_contrast.h"
#include "view_kit_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>

namespace tavlin {
namespace {

class ErrorAlertTest : public testsupport::ViewKitFixture {
protected:
    // The base fixture goes first because the alert is built on its model_. The window is shown
    // before the alert exists, so a box opens over a visible window.
    void SetUp() override {
        ViewKitFixture::SetUp();
        window_ = std::make_unique<QWidget>();
        window_->resize(600, 400);
        window_->show();
        alert_ = new ErrorAlert(*model_, window_.get());
    }
    // Reverses SetUp: the window goes while the model is still there, since the alert attached to
    // it was given a reference to that model.
    void TearDown() override {
        window_.reset();
        ViewKitFixture::TearDown();
    }
    // Searches the window's whole tree and counts hidden boxes too, so a closed box that was not
    // deleted still shows up in the number.
    int openBoxes() const { return window_->findChildren<QMessageBox*>().size(); }

    std::unique_ptr<QWidget> window_;
    ErrorAlert* alert_ = nullptr;
};

TEST_F(ErrorAlertTest, OneAlertShowsTheNewestMessageAsWritten) {
    EXPECT_EQ(alert_->box(), nullptr);
    model_->setErrorMessage(QStringLiteral("Первая ошибка."));
    QMessageBox* box = alert_->box();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Ошибка"));
    EXPECT_EQ(alert_->message(), QStringLiteral("Первая ошибка."));
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("OK"));

    const QString markup = QStringLiteral("Не найдено: <img src=file:///etc/hostname>");
    model_->setErrorMessage(markup);
    // The second message must reuse the open box: the same pointer is expected, with new text in
    // it.
    EXPECT_EQ(alert_->box(), box);
    EXPECT_EQ(alert_->message(), markup);
    // This is the object name Qt itself gives the label with the informative text; the label is
    // not reachable through QMessageBox's public interface.
    auto* shown = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText) << "the message is never read as markup";
    testsupport::settle();
    EXPECT_EQ(openBoxes(), 1);
}

TEST_F(ErrorAlertTest, ClosingClearsTheMessageAndTheSameMessageShowsAgain) {
    model_->setErrorMessage(QStringLiteral("Не получилось."));
    ASSERT_NE(alert_->box(), nullptr);
    alert_->box()->buttons().first()->click();
    testsupport::settle();
    // Tests the optional for having no value, which differs from holding an empty string.
    EXPECT_FALSE(model_->errorMessage());
    EXPECT_EQ(alert_->box(), nullptr);
    EXPECT_EQ(openBoxes(), 0);

    // The text equals the dismissed one on purpose: a repeated failure has to be shown again, not
    // be taken for old news.
    model_->setErrorMessage(QStringLiteral("Не получилось."));
    ASSERT_NE(alert_->box(), nullptr);
    EXPECT_TRUE(alert_->box()->isVisible());
    EXPECT_EQ(alert_->message(), QStringLiteral("Не получилось."));
}

TEST_F(ErrorAlertTest, AnEmptyMessageStillShowsTheAlertAndEscapeDismissesIt) {
    // An empty QString is still a message, so the box must open; std::nullopt is what stands for
    // no error.
    model_->setErrorMessage(QString());
    ASSERT_NE(alert_->box(), nullptr);
    EXPECT_TRUE(alert_->message().isEmpty());
    // Dismisses the dialog without a click on its button; the model must be cleared on this path
    // as well.
    alert_->box()->reject();
    testsupport::settle();
    EXPECT_FALSE(model_->errorMessage());
}

TEST_F(ErrorAlertTest, AMessageClearedElsewhereClosesTheAlert) {
    model_->setErrorMessage(QStringLiteral("Нет связи с сервером. Проверьте интернет."));
    ASSERT_NE(alert_->box(), nullptr);
    model_->setErrorMessage(std::nullopt);
    testsupport::settle();
    EXPECT_EQ(alert_->box(), nullptr);
}

TEST_F(ErrorAlertTest, AFailedStoreOperationReachesTheAlertAsItsSentence) {
    // A freshly generated id that was not stored, so setDone has no entry to find and the
    // operation fails.
    const EntityID missing = EntityID::generate(testsupport::utcInstant(2026, 3, 6, 9, 0));
    model_->perform([missing](const TavlinStore& store) { store.setDone(missing, true); });
    testsupport::settle();
    ASSERT_NE(alert_->box(), nullptr);
    EXPECT_EQ(alert_->message(), QStringLiteral("Эта запись уже удалена — возможно, на другом устройстве."));
}

// The alert reads as one: a bold title line "Ошибка" over the message, the application's symbol beside them
// (not the stock warning sign), and a message label wide enough that a sentence does not wrap word by word.
TEST_F(ErrorAlertTest, TheAlertHasATitleLineTheApplicationsSymbolAndRoomForItsText) {
    const QString sentence =
        QStringLiteral("Что-то пошло не так. Попробуйте ещё раз, а если повторится — перезапустите Velmora.");
    model_->setErrorMessage(sentence);
    testsupport::settle();
    QMessageBox* box = alert_->box();
    ASSERT_NE(box, nullptr);
    auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Ошибка"));
    EXPECT_TRUE(title->isVisible());
    EXPECT_GE(title->font().weight(), QFont::DemiBold);

    EXPECT_EQ(box->icon(), QMessageBox::NoIcon) << "no stock warning sign";
    const QImage shown = box->iconPixmap().toImage();
    // Comes before the comparison because two null images are equal, and a missing symbol on both
    // sides would pass.
    ASSERT_FALSE(shown.isNull());
    // The symbol is requested at the window's pixel ratio, since images of different pixel sizes
    // are unequal.
    EXPECT_EQ(shown, ErrorAlert::applicationSymbol(64, window_->devicePixelRatioF()).toImage());

    auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->wordWrap());
    // At most three lines for this sentence, and the whole text inside the label.
    const QFontMetrics metrics(message->font());
    // Wraps the sentence at the label's real width; the height of 10000 is just ample room. With a
    // line spacing of 17, for example, the limit below is 51: three lines fit, while four would
    // need 68.
    const QRect needed = metrics.boundingRect(QRect(0, 0, message->width(), 10000), Qt::TextWordWrap, sentence);
    EXPECT_LE(needed.height(), 3 * metrics.lineSpacing());
    EXPECT_LE(needed.height(), message->height());
    EXPECT_GT(title->geometry().top(), -1);
    EXPECT_LT(title->geometry().bottom(), message->geometry().top()) << "the title line stands above the message";
}

// The alert and the questions about unsaved changes as painted in both schemes: their title lines, messages and
// buttons read (4.5:1), the buttons stand out (3:1).
TEST_F(ErrorAlertTest, TheAlertAndTheQuestionsReadInBothSchemes) {
    testsupport::inBothSchemes([&] {
        model_->setErrorMessage(QStringLiteral("Нет связи с сервером. Проверьте интернет."));
        testsupport::settle();
        ASSERT_NE(alert_->box(), nullptr);
        testsupport::expectNothingFaint(alert_->box());
        // The box is closed within the round, so that the model has no message left when the other
        // scheme sets the same one again.
        alert_->box()->reject();
        testsupport::settle();
        // The two questions take callbacks of different types; wrapping the calls in std::function
        // lets one loop handle both. The callbacks do nothing because only the look of the boxes
        // is tested.
        const std::pair<std::function<QMessageBox*()>, const char*> questions[] = {
            {[&] { return askDiscardChanges(window_.get(), [](bool) {}); }, "discard changes"},
            {[&] { return askSaveChanges(window_.get(), [](UnsavedAnswer) {}); }, "save changes"},
        };
        for (const auto& [ask, name] : questions) {
            SCOPED_TRACE(name);
            QMessageBox* question = ask();
            testsupport::settle();
            testsupport::expectNothingFaint(question);
            // The question is closed before the next one opens, so two boxes do not stand over the
            // window together.
            question->reject();
            testsupport::settle();
        }
    });
}

}  // namespace
}  // namespace tavlin
