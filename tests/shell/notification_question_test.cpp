// The question whether Velmora may notify, as the shell puts it: one non-modal box, over the main window once that
// is in front or at once over the window it was asked from, whose answer reaches every asker.
#include "shell/notification_question.h"
#include "qt_environment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace tavlin {
namespace {

using testsupport::settle;

using Answers = std::vector<std::optional<bool>>;

class NotificationQuestionTest : public ::testing::Test {
protected:
    void SetUp() override {
        main_->resize(400, 300);
        question_ = std::make_unique<NotificationQuestion>([this] { return main_.get(); });
    }
    void TearDown() override {
        question_.reset();
        main_.reset();
        settle();
    }
    void bringMainToFront() {
        main_->show();
        main_->activateWindow();
        QApplication::setActiveWindow(main_.get());
        settle();
    }
    // The shown question, wherever it stands.
    static QMessageBox* box() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("notificationQuestion") && window->isVisible())
                return qobject_cast<QMessageBox*>(window);
        return nullptr;
    }
    static int boxes() {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("notificationQuestion")) ++count;
        return count;
    }
    // Lets the box closed go too (a closed box deletes itself later).
    static void settleAndDelete() {
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
    std::function<void(std::optional<bool>)> into(Answers& answers) {
        return [&answers](std::optional<bool> answer) { answers.push_back(answer); };
    }

    std::unique_ptr<QWidget> main_ = std::make_unique<QWidget>();
    std::unique_ptr<NotificationQuestion> question_;
};

// What ends the question, and what every asker hears.
struct Ending {
    const char* name;
    enum class Step { yes, no, close, windowGoes } step;
    std::optional<bool> answer;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class NotificationQuestionEnding : public NotificationQuestionTest, public ::testing::WithParamInterface<Ending> {};

// Asked a second time while it is shown, the question stays one box, and its end reaches both askers: a button
// is an answer; the box closed, or gone with its window, is none.
TEST_P(NotificationQuestionEnding, ReachesEveryAskerOfTheOneQuestion) {
    bringMainToFront();
    Answers first, second;
    question_->ask(into(first));
    ASSERT_TRUE(box());
    question_->ask(into(second));
    settle();
    EXPECT_EQ(boxes(), 1);
    EXPECT_TRUE(first.empty());

    switch (GetParam().step) {
        case Ending::Step::yes:
            box()->button(QMessageBox::Yes)->click();
            break;
        case Ending::Step::no:
            box()->button(QMessageBox::No)->click();
            break;
        case Ending::Step::close:
            box()->close();
            break;
        case Ending::Step::windowGoes:
            main_.reset();
            break;
    }
    settleAndDelete();
    EXPECT_EQ(first, Answers{GetParam().answer});
    EXPECT_EQ(second, Answers{GetParam().answer});
    EXPECT_FALSE(question_->shown());
}

INSTANTIATE_TEST_SUITE_P(Endings, NotificationQuestionEnding,
                         ::testing::Values(Ending{"Yes", Ending::Step::yes, true},
                                           Ending{"No", Ending::Step::no, false},
                                           Ending{"Closed", Ending::Step::close, std::nullopt},
                                           Ending{"WindowGone", Ending::Step::windowGoes, std::nullopt}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// Asked from a window (the setting opened again), the question is shown over that window at once, not modal,
// also while the main window is not in front; asked without one, it waits for the main window.
TEST_F(NotificationQuestionTest, AskedFromAWindowIsShownOverItAtOnce) {
    Answers waiting;
    question_->ask(into(waiting));
    settle();
    EXPECT_FALSE(box()) << "shown before the main window came to the front";

    QWidget sheet;
    sheet.resize(300, 200);
    sheet.show();
    settle();
    Answers fromSheet;
    question_->ask(into(fromSheet), &sheet);
    ASSERT_TRUE(box());
    EXPECT_EQ(box()->parentWidget(), &sheet);
    EXPECT_EQ(box()->windowModality(), Qt::NonModal);
    EXPECT_FALSE(QApplication::activeModalWidget());

    box()->button(QMessageBox::No)->click();
    settleAndDelete();
    EXPECT_EQ(fromSheet, Answers{false});
    EXPECT_EQ(waiting, Answers{false});
    // Answered: the main window coming to the front asks nothing more.
    bringMainToFront();
    EXPECT_EQ(boxes(), 0);
}

}  // namespace
}  // namespace tavlin
