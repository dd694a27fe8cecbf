/*
 * Runs typed phrases through `QuickCapture::capture` and checks both the returned result and what
 * the store then holds. The fixture builds an `AppModel` over an in-memory store, and the store
 * and the capture share one fixed time, `now_`. Its `capture` helper starts the coroutine and
 * waits for the result, so the tests read as plain sequential code. The last test swaps in a model
 * whose start-up failed.
 */
#include "app/quick_capture.h"
#include "app/app_model.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "support/fixed_calendars.h"
#include "support/wait_until.h"

namespace tavlin {
namespace {

using testsupport::berlin;
using Status = QuickCapture::Result::Status;

class QuickCaptureTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        AppModel::Opened opened{TavlinStore::inMemory([this] { return now_; }),
                                AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt};
        model_ = std::make_unique<AppModel>(std::move(opened));
        model_->setConsole([this](const QString& line) { console_ << line; });
    }
    void TearDown() override {
        // Workers and queued tasks finish here, while the model and the fixture's state still
        // exist.
        testsupport::settle();
        LanguageFixture::TearDown();
    }
    QuickCapture::Result capture(AppModel& model, const QString& phrase) {
        std::optional<QuickCapture::Result> result;
        // The lambda captures nothing: a coroutine's parameters are kept in its frame, but
        // captures would die with this temporary closure at its first suspension.
        [](AppModel* m, QString p, Instant now, std::optional<QuickCapture::Result>* out) -> QCoro::Task<void> {
            const Calendar calendar = berlin();
            *out = co_await QuickCapture::capture(m, p, calendar, now);
        }(&model, phrase, now_, &result);
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
        // After a timeout the expectation above has already failed the test, so the `ignored`
        // given here cannot make it pass.
        return result.value_or(QuickCapture::Result{Status::ignored, QStringLiteral("never finished"), std::nullopt});
    }

    Instant now_ = *berlin().instant(2026, 3, 10, 8, 0);
    std::unique_ptr<AppModel> model_;
    QStringList console_;
};

TEST_F(QuickCaptureTest, APhraseWithoutATimeGoesToTheInbox) {
    const auto result = capture(*model_, QStringLiteral("  купить молоко \n"));
    ASSERT_EQ(result.status, Status::saved);
    EXPECT_EQ(result.confirmation, QStringLiteral("Добавлено во Входящие"));
    const auto item = model_->store()->item(*result.itemId);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->inInbox);
    EXPECT_EQ(item->timing, ItemTiming::none());
    EXPECT_TRUE(model_->store()->reminders(item->id).empty());
}

// The phrase stays Russian while the interface is English: only the confirmation follows the
// chosen language.
TEST_F(QuickCaptureTest, APhraseWithADateAndTimeIsScheduledWithItsReminder) {
    choose(AppLanguage::en);
    const auto result = capture(*model_, QStringLiteral("позвонить маме завтра в 9"));
    ASSERT_EQ(result.status, Status::saved);
    EXPECT_TRUE(result.confirmation.startsWith(QStringLiteral("Added: ")));
    EXPECT_GT(result.confirmation.size(), QStringLiteral("Added: ").size());
    const auto item = model_->store()->item(*result.itemId);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->inInbox);
    EXPECT_EQ(item->timing.kind(), ItemTiming::Case::at);
    EXPECT_EQ(model_->store()->reminders(item->id).size(), 1u);
}

// All four phrases go to the same store, so one look at the inbox afterwards covers them all.
TEST_F(QuickCaptureTest, NothingToCaptureStoresNothingAndSaysNothing) {
    for (const QString& phrase : {QString(), QStringLiteral("   "), QStringLiteral("\n\n"), QStringLiteral("\t")}) {
        EXPECT_EQ(capture(*model_, phrase).status, Status::ignored);
    }
    EXPECT_TRUE(model_->store()->inboxItems().empty());
    EXPECT_FALSE(model_->errorMessage());
}

TEST_F(QuickCaptureTest, WithoutAStoreTheCaptureFailsWithTheStartUpMessage) {
    AppModel broken(AppModel::failed(std::make_exception_ptr(std::runtime_error("disk gone"))));
    const auto result = capture(broken, QStringLiteral("купить молоко"));
    EXPECT_EQ(result.status, Status::failed);
    // Checked first because two empty optionals would compare equal below.
    ASSERT_TRUE(broken.errorMessage());
    EXPECT_EQ(broken.errorMessage(), broken.startupError());
}

}  // namespace
}  // namespace tavlin
