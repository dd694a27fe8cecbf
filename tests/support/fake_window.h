#pragma once

#include "app/screen_registry.h"

#include <QStringList>

#include <optional>

namespace tavlin::testsupport {

// A main window as the screens see it: its model, an open action that records what it opened, the inspected
// occurrence and a week calendar.
class FakeWindow : public WindowContext {
public:
    explicit FakeWindow(AppModel& model) : model_(model) {
        openItem_.open = [this](const Occurrence& occurrence) { opened << occurrence.id(); };
        openItem_.close = [] {};
    }
    AppModel& model() const override { return model_; }
    const OpenItemAction& openItem() const override { return openItem_; }
    std::optional<QString> inspectedId() const override { return inspected_; }
    CalendarMode calendarMode() const override { return CalendarMode::week; }
    void inspect(std::optional<QString> id) {
        inspected_ = std::move(id);
        Q_EMIT inspectedIdChanged();
    }

    QStringList opened;

private:
    AppModel& model_;
    OpenItemAction openItem_;
    std::optional<QString> inspected_;
};

}  // namespace tavlin::testsupport
