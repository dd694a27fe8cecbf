/*
 * Builds a fresh application model for each test, with the store's clock fixed at 09:00 UTC on 6
 * March 2026, and takes it down in reverse order.
 */
#pragma once

#include "app/app_model.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "support/fixed_calendars.h"
#include "support/wait_until.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace tavlin::testsupport {

// A model over an empty in-memory store, its console kept, in Russian.
class ViewKitFixture : public LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        store_.emplace(TavlinStore::inMemory([] { return utcInstant(2026, 3, 6, 9, 0); }));
        model_ = std::make_unique<AppModel>(
            AppModel::Opened{*store_, AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt});
        model_->setConsole([this](const QString& line) { console_ << line; });
    }
    // The model must go here: its console callback writes to console_, which is declared after
    // model_ and so would be destroyed before it.
    void TearDown() override {
        settle();
        model_.reset();
        LanguageFixture::TearDown();
    }

    std::optional<TavlinStore> store_;
    std::unique_ptr<AppModel> model_;
    QStringList console_;
};

}  // namespace tavlin::testsupport
