/*
 * Checks how StoreObservation brings values and errors from another thread to the GUI thread, and
 * when it drops them. Each call of the function made by opener() adds a FakeStream to streams_, so
 * the size of that list counts the openings. A stream passes its calls to the executor it was
 * given, and they stay queued until settle() lets the GUI thread run. The tests use that gap to
 * change the key or stop the view while something is still on its way.
 */
#include "app/store_observation.h"
#include "language_fixture.h"
#include "qt_environment.h"

#include <thread>

namespace tavlin {
namespace {

using testsupport::settle;

// A store stream driven by the test: values and errors arrive from another thread through the executor.
struct FakeStream {
    Executor executor;
    std::function<void(const int&)> onValue;
    std::function<void(std::exception_ptr)> onError;
    QString parameter;

    // The thread is joined, so on return the call has been handed to the executor but not yet
    // applied. The queued call holds its own copy of the callback and does not need the stream any
    // more.
    void deliver(int value) {
        std::thread([this, value] { executor([onValue = onValue, value] { onValue(value); }); }).join();
    }
    // Takes the same path as deliver(). Nothing here ends the stream, so a test can fail it twice
    // or deliver after a failure.
    void fail() {
        std::thread([this] {
            executor([onError = onError] { onError(std::make_exception_ptr(std::runtime_error("stream broke"))); });
        }).join();
    }
};

class StoreObservationTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        // The clock gives a default Instant, as these tests never look at the time.
        AppModel::Opened opened{TavlinStore::inMemory([] { return Instant{}; }),
                                AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt};
        model_ = std::make_unique<AppModel>(std::move(opened));
        model_->setConsole([this](const QString& line) { console_ << line; });
    }
    void TearDown() override {
        // Runs what is still queued while the model and the context object exist.
        settle();
        LanguageFixture::TearDown();
    }
    // Opens a new fake stream each time, reading `parameter_` as it is at that moment.
    StoreObservation<int>::Open opener() {
        return [this](const TavlinStore&, Executor executor, std::function<void(const int&)> onValue,
                      std::function<void(std::exception_ptr)> onError) {
            streams_.push_back(std::make_unique<FakeStream>(FakeStream{executor, onValue, onError, parameter_}));
            // The empty Observation has no tie to the fake, so a replaced or stopped stream can
            // still deliver. Dropping such late calls is then up to StoreObservation alone.
            return Observation();
        };
    }
    StoreObservation<int> observation() {
        return StoreObservation<int>(model_.get(), &context_, [this](const int& value) {
            applied_.push_back(value);
            // Once false it stays false, so a single call on a wrong thread is enough to fail the
            // check.
            appliedOnGuiThread_ = appliedOnGuiThread_ && QThread::currentThread() == context_.thread();
        });
    }

    std::unique_ptr<AppModel> model_;
    QObject context_;
    QStringList console_;
    QString parameter_ = QStringLiteral("2026-03-06");
    std::vector<std::unique_ptr<FakeStream>> streams_;
    std::vector<int> applied_;
    bool appliedOnGuiThread_ = true;
};

TEST_F(StoreObservationTest, SameKeyKeepsTheStreamAndValuesArriveOnTheGuiThread) {
    auto view = observation();
    view.observe(QStringLiteral("0"), opener());
    // Same key, so this opener is not called and the first stream goes on.
    view.observe(QStringLiteral("0"), opener());
    ASSERT_EQ(streams_.size(), 1u);
    streams_[0]->deliver(1);
    streams_[0]->deliver(2);
    EXPECT_TRUE(applied_.empty());  // applied only when the GUI thread runs
    settle();
    EXPECT_EQ(applied_, (std::vector<int>{1, 2}));
    EXPECT_TRUE(appliedOnGuiThread_);
}

TEST_F(StoreObservationTest, KeyChangeRestartsWithTheInputsOfThatMoment) {
    auto view = observation();
    view.observe(QStringLiteral("2026-03-06"), opener());
    streams_[0]->deliver(1);
    settle();
    streams_[0]->deliver(99);  // still queued when the key changes
    parameter_ = QStringLiteral("2026-03-07");
    view.observe(QStringLiteral("2026-03-07"), opener());
    ASSERT_EQ(streams_.size(), 2u);
    EXPECT_EQ(streams_[1]->parameter, QStringLiteral("2026-03-07"));
    streams_[1]->deliver(7);
    settle();
    // The 1 was applied before the key changed and 7 comes from the new stream. The 99 was sent by
    // the old one and must not appear, though it was queued first.
    EXPECT_EQ(applied_, (std::vector<int>{1, 7}));
}

TEST_F(StoreObservationTest, ErrorIsReportedOnceAndEndsTheObservation) {
    auto view = observation();
    view.observe(QStringLiteral("0"), opener());
    streams_[0]->fail();
    streams_[0]->fail();
    streams_[0]->deliver(5);
    settle();
    // All three calls were queued before the first ran. The first failure ends the observation, so
    // the second failure and the value 5 are dropped.
    EXPECT_EQ(console_.size(), 1);
    EXPECT_EQ(console_.value(0), QStringLiteral("Tavlin error: stream broke"));
    EXPECT_TRUE(model_->errorMessage().has_value());
    EXPECT_TRUE(applied_.empty());
    EXPECT_FALSE(view.isRunning());
    // Showing the view again starts a fresh observation, even with the same key.
    view.observe(QStringLiteral("0"), opener());
    EXPECT_EQ(streams_.size(), 2u);
    streams_[1]->deliver(6);
    settle();
    EXPECT_EQ(applied_, std::vector<int>{6});
}

// The error is already queued when the view stops, so the check has to happen when the queued call
// runs, not when it is sent.
TEST_F(StoreObservationTest, ErrorAfterTheViewWentAwayIsNotReported) {
    auto view = observation();
    view.observe(QStringLiteral("0"), opener());
    streams_[0]->fail();  // in flight
    view.stop();
    settle();
    EXPECT_TRUE(console_.isEmpty());
    EXPECT_FALSE(model_->errorMessage().has_value());
}

TEST_F(StoreObservationTest, WithoutAStoreNothingIsOpened) {
    // This model has no store to observe, so observe() must return without calling the opener.
    AppModel failed(AppModel::failed(nullptr));
    StoreObservation<int> view(&failed, &context_, [](const int&) {});
    view.observe(QStringLiteral("0"), opener());
    EXPECT_TRUE(streams_.empty());
    EXPECT_FALSE(view.isRunning());
}

}  // namespace
}  // namespace tavlin
