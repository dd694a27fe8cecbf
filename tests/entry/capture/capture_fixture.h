/*
 * Gives capture tests a model on an in-memory store and two separate clocks: one that the store
 * reads, and one that the sheet reads and the test moves with setNow(). A test opens a sheet model
 * with open() or openWith(), or hands environment() to a widget it builds itself over model_.
 * SetUp() has to run first, since it makes both store and model.
 */
#pragma once

#include "app/app_model.h"
#include "app/language_fixture.h"
#include "app/qt_environment.h"
#include "entry/capture/new_entry_sheet_model.h"
#include "support/await.h"
#include "support/fixed_calendars.h"

#include <memory>

namespace tavlin::testsupport {

// A new-entry sheet over an application model on an in-memory store, with Berlin as the device calendar and a
// clock the test sets. The clock starts on Monday 9 March 2026, 10:20 in Berlin.
class CaptureFixture : public LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        // The store's clock goes up by 1 at each reading, whatever now_ says: base, base + 1, base
        // + 2.
        auto ticks = std::make_shared<int>(0);
        const Instant base = utcInstant(2026, 3, 1);
        store_.emplace(TavlinStore::inMemory([ticks, base] { return base + double((*ticks)++); }));
        model_ = std::make_unique<AppModel>(
            AppModel::Opened{*store_, AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt});
        model_->setConsole([this](const QString& line) { console_ << line; });
    }
    void TearDown() override {
        // Settles while sheet and model still exist, then drops the sheet before the model it was
        // built on.
        settle();
        sheet_.reset();
        model_.reset();
        LanguageFixture::TearDown();
    }

    static Instant berlinAt(int64_t month, int64_t day, int64_t hour, int64_t minute = 0, int64_t second = 0) {
        return *berlin().instant(2026, month, day, hour, minute, double(second));
    }
    void setNow(Instant instant) { *now_ = instant; }

    NewEntryEnvironment environment() const {
        // The lambda shares the instant itself, so setNow() also moves the clock of a sheet that
        // is already open.
        return NewEntryEnvironment{[now = now_] { return *now; }, calendar_, &EntityID::generate};
    }
    NewEntrySheetModel& open(NewEntrySheetModel::Options options = {}) {
        // Replaces the former sheet, so a reference from an earlier call dangles.
        sheet_ = std::make_unique<NewEntrySheetModel>(*model_, std::move(options), environment());
        return *sheet_;
    }
    NewEntrySheetModel& openWith(const QString& text) {
        NewEntrySheetModel::Options options;
        options.text = text;
        return open(std::move(options));
    }

    static AttachmentDraft attachment(AttachmentKind kind, const QString& filename) {
        // The counter outlives the single test, so each draft's id is generated from another
        // instant.
        static int counter = 0;
        return AttachmentDraft{EntityID::generate(Instant{double(++counter)}),
                               kind,
                               StoredFile{QString(64, QLatin1Char('a')), 10},
                               QStringLiteral("application/pdf"),
                               filename,
                               std::nullopt,
                               std::nullopt,
                               std::nullopt};
    }

    const Calendar calendar_ = berlin();
    std::shared_ptr<Instant> now_ = std::make_shared<Instant>(berlinAt(3, 9, 10, 20));
    std::optional<TavlinStore> store_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<NewEntrySheetModel> sheet_;
    QStringList console_;
};

}  // namespace tavlin::testsupport
