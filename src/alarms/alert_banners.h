#pragma once

#include "alerts/reminder_engine.h"
#include "alerts/undelivered_alarms.h"
#include "records/item.h"
#include "records/reminder_alert_status.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tavlin {

// The warning of important entries whose alarms have not reached the phone: the distinct items of the
// monitor's problems, a heading with their count, rows for the first three the monitor knows the title of.
namespace UndeliveredAlarmsBanner {

enum class Style { listSection, bar };
inline constexpr size_t rowLimit = 3;

struct Row {
    EntityID itemId;
    QString title;
    bool operator==(const Row&) const = default;
};

// The problems' items, each once, in the problems' order.
std::vector<EntityID> itemIds(const std::vector<AlarmDelivery::Problem>& problems);
// The singular heading for one item, else the count of items.
QString heading(size_t itemCount, const QString& languageCode);
// The first three ids, skipping (but still counting) those `items` lacks.
std::vector<Row> rows(const std::vector<EntityID>& itemIds, const QHash<EntityID, Item>& items);
QString footnote(const QString& languageCode);

}  // namespace UndeliveredAlarmsBanner

// The banner of why reminders would not reach the person on this computer: a permission never asked for,
// a permission denied, or reminders that could not be scheduled.
struct AlertProblems {
    bool permissionRequest = false;  // "Разрешите уведомления…" with "Разрешить"
    bool problemsSection = false;
    QStringList lines;              // the problem lines, in order
    bool settingsFootnote = false;  // where the notification setting is
    bool openSettings = false;      // "Открыть настройки"
    int64_t otherProblems = 0;
    bool operator==(const AlertProblems&) const = default;

    // Without an engine both permissions are absent: only the count of other problems can show a section.
    static AlertProblems of(const std::vector<ReminderAlertStatus>& problems,
                            std::optional<PermissionState> notifications, std::optional<PermissionState> alarms,
                            const QString& languageCode);
    bool visible() const { return permissionRequest || problemsSection; }
};

}  // namespace tavlin
