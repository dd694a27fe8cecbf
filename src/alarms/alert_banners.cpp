/*
 * Works out what two alarm banners say, as plain values with no widget involved. For alarms that
 * have not reached the phone, the monitor's problems are reduced to distinct items, which supply
 * the heading's count and the title rows. For reminders on this computer, one pass over the
 * statuses and the two permissions settle which parts show. Nothing is kept between calls.
 */
#include "alarms/alert_banners.h"

#include "app/localized.h"

#include <algorithm>

namespace tavlin {

namespace UndeliveredAlarmsBanner {

std::vector<EntityID> itemIds(const std::vector<AlarmDelivery::Problem>& problems) {
    std::vector<EntityID> ids;
    for (const auto& problem : problems) {
        // Several problems can name one item; keeping its first occurrence preserves the order, so
        // problems of A, B, A give A, B.
        if (std::find(ids.begin(), ids.end(), problem.itemId) == ids.end()) ids.push_back(problem.itemId);
    }
    return ids;
}

QString heading(size_t itemCount, const QString& code) {
    if (itemCount == 1) return localizedIn(code, "Важная запись ещё не дошла до iPhone");
    return localizedIn(code, "Важные записи ещё не дошли до iPhone: %1").arg(qulonglong(itemCount));
}

std::vector<Row> rows(const std::vector<EntityID>& itemIds, const QHash<EntityID, Item>& items) {
    std::vector<Row> result;
    // The limit bounds the position, not the number of rows: for ids A, B, C, D with B missing
    // from `items`, the rows are A and C, and D is not moved up.
    for (size_t i = 0; i < itemIds.size() && i < rowLimit; ++i) {
        const auto found = items.find(itemIds[i]);
        if (found != items.end()) result.push_back(Row{itemIds[i], found->title});
    }
    return result;
}

QString footnote(const QString& code) {
    return localizedIn(code,
                       "Будильник поставится, когда на iPhone откроют Velmora. До этого он не зазвонит на iPhone.");
}

}  // namespace UndeliveredAlarmsBanner

AlertProblems AlertProblems::of(const std::vector<ReminderAlertStatus>& problems,
                                std::optional<PermissionState> notifications, std::optional<PermissionState> alarms,
                                const QString& code) {
    AlertProblems banner;
    bool anyNoPermission = false;
    for (const auto& status : problems) {
        if (status.state == AlertState::noPermission) {
            anyNoPermission = true;
        } else {
            ++banner.otherProblems;
        }
    }
    const bool engine = notifications.has_value() && alarms.has_value();
    const bool undecided =
        engine && !problems.empty() && anyNoPermission &&
        (*notifications == PermissionState::notDetermined || *alarms == PermissionState::notDetermined);
    // An absent permission compares unequal to any value, so without an engine neither one counts
    // as denied.
    const bool notificationsDenied = notifications == PermissionState::denied;
    const bool alarmsDenied = alarms == PermissionState::denied;

    // A denial wins over a question: with notifications denied and alarms not determined, the
    // request stays hidden and the section shows. Other problems do not hide the request, so both
    // can be visible.
    banner.permissionRequest = undecided && !notificationsDenied && !alarmsDenied;
    banner.problemsSection = notificationsDenied || alarmsDenied || banner.otherProblems >= 1;
    if (banner.problemsSection) {
        if (notificationsDenied) banner.lines << localizedIn(code, "Уведомления выключены — напоминания не придут.");
        if (alarmsDenied) banner.lines << localizedIn(code, "Будильники запрещены — важные дела не зазвонят.");
        if (banner.otherProblems >= 1) {
            banner.lines << localizedIn(code, "Не удалось поставить напоминаний: %1. Подробности — в записи.")
                                .arg(banner.otherProblems);
        }
        banner.settingsFootnote = notificationsDenied;
        banner.openSettings = notificationsDenied || alarmsDenied;
    }
    return banner;
}

}  // namespace tavlin
