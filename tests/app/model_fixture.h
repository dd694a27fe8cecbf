#pragma once

#include "app/app_model.h"
#include "language_fixture.h"
#include "platform/manual_clock.h"
#include "qt_environment.h"
#include "store/tavlin_store.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tavlin::testsupport {

// Runs the event loop until `condition` holds (true) or a generous bound passes (false): for store values that
// arrive from the store's own reader threads.
inline bool eventually(const std::function<bool()>& condition, int boundMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > boundMs) return false;
        settle();
        QThread::yieldCurrentThread();
    }
    return true;
}

// An application model on an in-memory store whose clock the test gives, its attachments in the
// sandbox and the lines it writes to its console kept; in Russian unless a test chooses otherwise.
class OpenedModelFixture : public LanguageFixture {
protected:
    // For a test's SetUp, after LanguageFixture's.
    void openModel(TavlinStore::Clock storeClock) {
        store_.emplace(TavlinStore::inMemory(std::move(storeClock)));
        model_ = std::make_unique<AppModel>(
            AppModel::Opened{*store_, AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt});
        model_->setConsole([this](const QString& line) { console_ << line; });
    }
    void TearDown() override {
        settle();
        model_.reset();
        LanguageFixture::TearDown();
    }

    std::optional<TavlinStore> store_;
    std::unique_ptr<AppModel> model_;
    QStringList console_;
};

// An in-memory store behind an application model, a manual clock in Berlin (Friday 6 March 2026, 12:00 unless
// moved; the store's own clock starts there and moves a second per reading) and a sandboxed home for the user
// defaults, in Russian unless a test chooses otherwise.
class ModelFixture : public OpenedModelFixture {
protected:
    static QDateTime start() { return QDateTime(QDate(2026, 3, 6), QTime(12, 0), QTimeZone("Europe/Berlin")).toUTC(); }

    void SetUp() override {
        LanguageFixture::SetUp();
        auto seconds = std::make_shared<std::atomic<int>>(0);
        const Instant base = Instant::fromUnixSeconds(start().toMSecsSinceEpoch() / 1000.0);
        openModel([seconds, base] { return base + double(seconds->fetch_add(1)); });
    }

    ManualClock clock_{start(), QTimeZone("Europe/Berlin")};
};

}  // namespace tavlin::testsupport
