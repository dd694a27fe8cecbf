/*
 * Drives RunEnd through an Environment whose callbacks only count, record or report a set value,
 * so a run can "end" without ending the test process. A test adds windows, asks for an end by
 * ask(), signal(), now() or a quit event, and answers the windows by hand. The answer travels back
 * through the callback handed to letGo(), and the recorded codes, lines and counters show whether
 * the run ended or went on. The later tests add the alarm case, with a real message box and key
 * presses.
 */
#include "shell/run_end.h"
#include "app/view_kit/question.h"
#include "app/view_kit/unsaved_work.h"
#include "qt_environment.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace tavlin {
namespace {

using testsupport::settle;

// A window holding unsaved work whose question waits until the test answers it.
class AskingWindow : public QWidget, public UnsavedWork {
public:
    explicit AskingWindow(bool holdsWork) : holdsWork_(holdsWork) {}
    // With no work held, done runs inside this call; otherwise it is kept and the asker waits
    // until answer(). The count rises either way, so a test can tell a window that was passed over
    // from one that agreed at once.
    void letGo(std::function<void(bool)> done) override {
        ++asked;
        if (!holdsWork_) return done(true);
        done_ = std::move(done);
    }
    // The exchange empties done_ before the callback runs, so asking() is already false inside it
    // and a repeated answer() does nothing.
    void answer(bool letGo) {
        if (auto done = std::exchange(done_, nullptr)) done(letGo);
    }
    bool asking() const { return static_cast<bool>(done_); }
    int asked = 0;

private:
    bool holdsWork_;
    std::function<void(bool)> done_;
};

class RunEndTest : public ::testing::Test {
protected:
    RunEnd::Environment environment() {
        RunEnd::Environment environment;
        // The list is built anew at each call from windows_, so windows added after end was
        // constructed are seen and destroyed ones are not.
        environment.windows = [this] {
            std::vector<QWidget*> windows;
            for (const auto& window : windows_) windows.push_back(window.get());
            return windows;
        };
        environment.ending = [this] { ++endings; };
        // Counts the call whether or not anything rings; the returned flag is read at that moment,
        // so a test must set ringing before it asks for the end.
        environment.asking = [this] {
            ++steppedBack;
            return ringing;
        };
        environment.calledOff = [this] { ++cameBack; };
        // Only records the code. Execution continues after an end, which is what lets a test catch
        // a second one as an extra element.
        environment.exit = [this](int code) { codes.push_back(code); };
        environment.console = [this](const QString& line) { console << line; };
        environment.log = [this](const QString& line) { log << line; };
        return environment;
    }
    AskingWindow& add(bool holdsWork) {
        windows_.push_back(std::make_unique<AskingWindow>(holdsWork));
        windows_.back()->show();
        return *windows_.back();
    }
    // Ended once, with this line on the console and in the log and this code.
    void expectEnded(const QString& line, int code = 0) {
        EXPECT_TRUE(end.ended());
        // Whole lists are compared, so an end carried out twice fails here even if both times gave
        // the same code and line.
        EXPECT_EQ(codes, std::vector<int>{code});
        EXPECT_EQ(endings, 1);
        EXPECT_EQ(console, QStringList{line});
        EXPECT_EQ(log, QStringList{line});
    }

    std::vector<std::unique_ptr<AskingWindow>> windows_;
    bool ringing = false;
    int steppedBack = 0;
    int cameBack = 0;
    int endings = 0;
    std::vector<int> codes;
    QStringList console;
    QStringList log;
    // Must stay the last member: environment() runs in its initializer and its lambdas use the
    // members above, which are built first and destroyed after it.
    RunEnd end{environment()};
};

TEST_F(RunEndTest, WithNothingUnsavedAnAskedEndEndsAtOnce) {
    AskingWindow& clean = add(false);
    end.ask(QStringLiteral("Quit"));
    settle();
    EXPECT_EQ(clean.asked, 1);
    expectEnded(QStringLiteral("ending: Quit"));
}

TEST_F(RunEndTest, EachWindowAsksInTurnAndTheEndGoesOnOnceAllLetGo) {
    AskingWindow& sheet = add(true);
    AskingWindow& window = add(true);
    end.ask(QStringLiteral("Quit"));
    settle();
    EXPECT_TRUE(sheet.asking());
    EXPECT_EQ(window.asked, 0) << "two questions at once";
    EXPECT_TRUE(end.waiting());
    sheet.answer(true);
    settle();
    EXPECT_TRUE(window.asking());
    EXPECT_FALSE(end.ended());
    window.answer(true);
    settle();
    expectEnded(QStringLiteral("ending: Quit"));
}

TEST_F(RunEndTest, CancelKeepsTheRunAndALaterEndAsksAgain) {
    AskingWindow& sheet = add(true);
    AskingWindow& window = add(false);
    end.ask(QStringLiteral("Quit"));
    settle();
    sheet.answer(false);
    settle();
    EXPECT_FALSE(end.ended());
    EXPECT_FALSE(end.waiting());
    // The refusal by the first window ends the round, so the second is not even asked, though it
    // would have let go at once.
    EXPECT_EQ(window.asked, 0);
    EXPECT_TRUE(console.isEmpty());
    EXPECT_TRUE(codes.empty());

    end.signal(SIGTERM);
    settle();
    // One asking from the cancelled quit and one from the signal: the earlier refusal is not
    // remembered.
    EXPECT_EQ(sheet.asked, 2);
    sheet.answer(true);
    settle();
    expectEnded(QStringLiteral("ending: SIGTERM (log-out, shut-down or kill)"));
}

TEST_F(RunEndTest, ASecondSignalWhileAQuestionWaitsEndsAtOnceAndAnotherQuitDoesNot) {
    AskingWindow& sheet = add(true);
    end.signal(SIGTERM);
    settle();
    ASSERT_TRUE(sheet.asking());
    end.ask(QStringLiteral("Quit"));
    settle();
    EXPECT_FALSE(end.ended());
    EXPECT_EQ(sheet.asked, 1);
    end.signal(SIGINT);
    // Checked without settle(), so the end has to happen inside signal() itself.
    expectEnded(QStringLiteral("ending: SIGINT (Ctrl+C), again while a question waited (unsaved work dropped)"));
    // A late answer changes nothing.
    sheet.answer(true);
    settle();
    EXPECT_EQ(codes.size(), 1u);
}

TEST_F(RunEndTest, AWindowThatGoesWhileItAsksHoldsNothingAnyMore) {
    add(true);
    end.ask(QStringLiteral("Quit"));
    settle();
    // Destroys the window together with its stored callback, which is therefore never called; the
    // end has to go on without an answer.
    windows_.clear();
    settle();
    expectEnded(QStringLiteral("ending: Quit"));
}

TEST_F(RunEndTest, AnEndAtOnceAsksNothingAndKeepsItsCode) {
    AskingWindow& sheet = add(true);
    // No settle() before the checks: the end is complete when now() returns, and 75 reaches exit
    // unchanged.
    end.now(QStringLiteral("the data folder is gone"), 75);
    EXPECT_EQ(sheet.asked, 0);
    expectEnded(QStringLiteral("ending: the data folder is gone"), 75);
    end.ask(QStringLiteral("Quit"));
    end.signal(SIGTERM);
    EXPECT_EQ(codes.size(), 1u);
}

TEST_F(RunEndTest, EveryQuitAskedOfTheApplicationBecomesAnAskedEnd) {
    AskingWindow& sheet = add(true);
    end.takeQuits();
    QEvent quit(QEvent::Quit);
    EXPECT_TRUE(QCoreApplication::sendEvent(QCoreApplication::instance(), &quit));
    settle();
    EXPECT_TRUE(sheet.asking());
    sheet.answer(true);
    settle();
    expectEnded(QStringLiteral("ending: Quit"));
}

TEST_F(RunEndTest, WhatRingsStepsBackWhileAnEndAsksAndComesBackWhenTheRunGoesOn) {
    ringing = true;
    AskingWindow& sheet = add(true);
    end.ask(QStringLiteral("Quit"));
    settle();
    EXPECT_EQ(steppedBack, 1);
    ASSERT_TRUE(sheet.asking());
    sheet.answer(false);
    settle();
    EXPECT_EQ(cameBack, 1);
    EXPECT_FALSE(end.keysHeld());

    end.signal(SIGTERM);
    settle();
    // ringing is still true, so the second end steps back again, making 2, while cameBack stays at
    // the 1 from the refusal.
    EXPECT_EQ(steppedBack, 2);
    sheet.answer(true);
    settle();
    EXPECT_EQ(cameBack, 1) << "an end that goes on brings nothing back";
    expectEnded(QStringLiteral("ending: SIGTERM (log-out, shut-down or kill)"));
}

// A window whose question at an end has a default button, as a save question has.
class QuestionWindow : public QWidget, public UnsavedWork {
public:
    // Both lambdas share one callback through the shared pointer. The escape choice has no action
    // of its own, so a refusal is reported through dismissed.
    void letGo(std::function<void(bool)> done) override {
        auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
        question = ask(this, {.title = QStringLiteral("Сохранить запись?"),
                              .choices = {{.title = QStringLiteral("Сохранить"),
                                           .role = QMessageBox::AcceptRole,
                                           .action = [answer] { (*answer)(true); },
                                           .isDefault = true},
                                          {.title = QStringLiteral("Вернуться к записи"),
                                           .role = QMessageBox::RejectRole,
                                           .isEscape = true}},
                              .dismissed = [answer] { (*answer)(false); }});
    }
    // Turns null once the box is deleted, which is how the test below tells an answered question
    // from an open one.
    QPointer<QMessageBox> question;
};

TEST_F(RunEndTest, AKeyThatStopsTheAlarmAnswersNoQuestionOfAnEndAskedWhileItRang) {
    // (rang when the end was asked, keys pressed in the question, whether the end went on)
    const struct {
        bool rang;
        std::vector<Qt::Key> keys;
        bool ended;
    } cases[] = {
        {false, {Qt::Key_Return}, true},
        {true, {Qt::Key_Return}, false},
        {true, {Qt::Key_Enter, Qt::Key_Space}, false},
        // Once the person moved among its buttons the keys are theirs again.
        {true, {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Return}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rang " << c.rang << ", keys " << c.keys.size());
        ringing = c.rang;
        bool ended = false;
        // Starts from the fixture's callbacks, then replaces windows and exit with ones bound to
        // this case's locals. The this-> is needed because the new variable hides the method of
        // the same name.
        RunEnd::Environment environment = this->environment();
        auto window = std::make_unique<QuestionWindow>();
        window->show();
        environment.windows = [&] { return std::vector<QWidget*>{window.get()}; };
        environment.exit = [&](int) { ended = true; };
        RunEnd runEnd(environment);
        runEnd.signal(SIGTERM);
        settle();
        ASSERT_TRUE(window->question);
        EXPECT_EQ(runEnd.keysHeld(), c.rang);
        for (const Qt::Key key : c.keys) {
            // Looked up again for every key, since Tab and Backtab move the focus. In the last
            // case the first Return is ignored, Tab and Backtab lead away and back, and the second
            // Return presses the default button.
            QWidget* focused = window->question ? window->question->focusWidget() : nullptr;
            QTest::keyClick(focused ? focused : window->question.data(), key);
            settle();
        }
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(bool(window->question), !c.ended);
        // Where the keys were ignored the box is still open; rejecting it gives the refusal, after
        // which the keys must no longer be held.
        if (window->question) window->question->reject();
        settle();
        EXPECT_FALSE(runEnd.keysHeld());
        // The copied callbacks still write to the fixture's lists, so they are emptied before the
        // next case.
        console.clear();
        log.clear();
    }
}

}  // namespace
}  // namespace tavlin
