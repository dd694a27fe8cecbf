/*
 * Drives the phrase dialog with key presses and clicks, from typing through the running add to its
 * answer. The add function given to the prompt records the phrase and waits on a promise, so a
 * test can look at the prompt while the add is still running and then finish it through answer().
 * An answer with code 0 ends the entry, while code 1 leaves the field open for another try.
 */
#include "app/phrase_prompt.h"

#include "language_fixture.h"
#include "qt_environment.h"
#include "support/screen_contrast.h"

#include <QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace tavlin {
namespace {

using namespace testsupport;

// A prompt whose add answers only when the test says so, recording each phrase it was given.
class PhrasePromptTest : public LanguageFixture {
protected:
    void SetUp() override {
        // The base comes first because it chooses Russian, the language the prompt's first texts
        // are expected in.
        LanguageFixture::SetUp();
        makePrompt();
    }
    // A new prompt, shown.
    void makePrompt() {
        prompt_ = std::make_unique<PhrasePrompt>([this](QString phrase) -> QCoro::Task<CommandAnswer> {
            added_ << phrase;
            // Shared between this coroutine and answers_, so the test can still reach the promise
            // while the coroutine is suspended. Each submitted phrase gets a promise of its own.
            auto answer = std::make_shared<QPromise<CommandAnswer>>();
            answer->start();
            answers_.push_back(answer);
            QFuture<CommandAnswer> future = answer->future();
            co_return co_await future;
        });
        prompt_->show();
        settle();
    }
    // Needs a phrase already submitted, and finishes the newest promise. Settling afterwards lets
    // the waiting coroutine resume, so the prompt shows the result when this returns.
    void answer(CommandAnswer result) {
        ASSERT_FALSE(answers_.empty());
        answers_.back()->addResult(result);
        answers_.back()->finish();
        settle();
    }
    QLineEdit* field() const { return prompt_->findChild<QLineEdit*>(); }
    // Finds hidden buttons too, unlike shows(), which counts visible labels only. A button found
    // here may need its own visibility check.
    QPushButton* button(const QString& text) const {
        for (QPushButton* button : prompt_->findChildren<QPushButton*>())
            if (button->text() == text) return button;
        return nullptr;
    }
    bool shows(const QString& text) const {
        for (QLabel* label : prompt_->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text) return true;
        return false;
    }

    std::unique_ptr<PhrasePrompt> prompt_;
    QStringList added_;
    std::vector<std::shared_ptr<QPromise<CommandAnswer>>> answers_;
};

TEST_F(PhrasePromptTest, EnterAddsThePhraseOnceShowsTheAnswerAndEnterAgainCloses) {
    EXPECT_EQ(prompt_->windowTitle(), QStringLiteral("Записать в Velmora"));
    EXPECT_TRUE(shows(QStringLiteral("Что записать?")));
    EXPECT_EQ(field()->accessibleName(), QStringLiteral("Текст"));
    QPushButton* add = button(QStringLiteral("Записать"));
    ASSERT_TRUE(add);

    // Blank: nothing to add, and Enter does nothing.
    QTest::keyClicks(field(), QStringLiteral("   "));
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(added_.isEmpty());

    field()->clear();
    field()->setText(QStringLiteral("Купить хлеб"));
    EXPECT_TRUE(add->isEnabled());
    // The promise stays open from here until answer(), so the next Enter and the click fall into
    // the running add. One recorded phrase proves that both were ignored.
    QTest::keyClick(field(), Qt::Key_Return);
    // While the add runs, another Enter or click adds nothing more.
    QTest::keyClick(field(), Qt::Key_Return);
    add->click();
    EXPECT_EQ(added_, QStringList{QStringLiteral("Купить хлеб")});
    EXPECT_TRUE(prompt_->isVisible());

    answer({0, QStringLiteral("Записано во Входящие: Купить хлеб")});
    EXPECT_EQ(prompt_->answerText(), QStringLiteral("Записано во Входящие: Купить хлеб"));
    EXPECT_TRUE(shows(QStringLiteral("Записано во Входящие: Купить хлеб")));
    EXPECT_FALSE(field()->isVisible());
    QPushButton* done = button(QStringLiteral("Готово"));
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->isVisible());
    EXPECT_FALSE(add->isVisible());

    // The key goes to the done button, as the field is hidden by now. The dialog closes as
    // accepted and the phrase count stays at 1.
    QTest::keyClick(done, Qt::Key_Return);
    EXPECT_FALSE(prompt_->isVisible());
    EXPECT_EQ(prompt_->result(), QDialog::Accepted);
    EXPECT_EQ(added_.size(), 1);
}

TEST_F(PhrasePromptTest, EscapeClosesWithoutAdding) {
    field()->setText(QStringLiteral("Купить хлеб"));
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_FALSE(prompt_->isVisible());
    EXPECT_EQ(prompt_->result(), QDialog::Rejected);
    EXPECT_TRUE(added_.isEmpty());
}

TEST_F(PhrasePromptTest, AFailedAddKeepsThePhraseForAnotherTry) {
    field()->setText(QStringLiteral("Купить хлеб"));
    QTest::keyClick(field(), Qt::Key_Return);
    // Code 1 is a failure: its message appears, but the field stays visible and enabled with its
    // text, so Enter alone can send the phrase again.
    answer({1, QStringLiteral("Не удалось открыть данные")});
    EXPECT_TRUE(shows(QStringLiteral("Не удалось открыть данные")));
    EXPECT_TRUE(field()->isVisible());
    EXPECT_TRUE(field()->isEnabled());
    EXPECT_EQ(field()->text(), QStringLiteral("Купить хлеб"));
    ASSERT_TRUE(button(QStringLiteral("Записать")));
    EXPECT_TRUE(button(QStringLiteral("Записать"))->isEnabled());

    // The retry calls the add function a second time, so the phrase is recorded twice and the next
    // answer() finishes the second promise.
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(added_, (QStringList{QStringLiteral("Купить хлеб"), QStringLiteral("Купить хлеб")}));
    answer({0, QStringLiteral("Записано во Входящие: Купить хлеб")});
    EXPECT_FALSE(field()->isVisible());
}

TEST_F(PhrasePromptTest, SpeaksTheChosenLanguage) {
    // The application announces a new language to every window, as the shell does when it is chosen.
    const auto announce = [](AppLanguage language) {
        // The choice precedes the event, so that a window rebuilding its texts on LanguageChange
        // already finds the new language. sendEvent delivers before it returns, which lets the
        // event live on the stack.
        LanguageState::shared().choose(language);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        settle();
    };
    announce(AppLanguage::en);
    EXPECT_EQ(prompt_->windowTitle(), QStringLiteral("Add to Velmora"));
    EXPECT_TRUE(shows(QStringLiteral("What to note?")));
    EXPECT_EQ(field()->accessibleName(), QStringLiteral("Text"));
    EXPECT_TRUE(button(QStringLiteral("Add")));
    EXPECT_TRUE(button(QStringLiteral("Cancel")));
    announce(AppLanguage::ru);
    EXPECT_EQ(prompt_->windowTitle(), QStringLiteral("Записать в Velmora"));
}

// The prompt as painted in both schemes, empty and with its answer: its texts read (4.5:1), its field and buttons
// stand out (3:1).
TEST_F(PhrasePromptTest, ThePromptReadsInBothSchemes) {
    inBothSchemes([&] {
        // An answered prompt has hidden its field, so each scheme needs a fresh one to be checked
        // while empty.
        makePrompt();
        expectNothingFaint(prompt_.get());
        QTest::keyClicks(field(), QStringLiteral("milk tomorrow"));
        QTest::keyClick(field(), Qt::Key_Return);
        answer({0, QStringLiteral("Added: milk")});
        ASSERT_TRUE(shows(QStringLiteral("Added: milk")));
        // Marks failures of the second check only, telling them from those of the empty prompt.
        SCOPED_TRACE("answered");
        expectNothingFaint(prompt_.get());
    });
}

}  // namespace
}  // namespace tavlin
