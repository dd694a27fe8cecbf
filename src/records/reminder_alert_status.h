#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "records/alert_ack.h"
#include "records/entity_id.h"
#include "records/enum_text.h"
#include "records/occurrence_start.h"
#include "records/syncable.h"

namespace tavlin {

// What became of one alert on this device. The first six cases match AlertAckStatus.
enum class AlertState { armed, deferred, dayOff, noPermission, limit, failed, fired };

template <>
struct EnumTexts<AlertState> {
    static constexpr std::string_view typeName = "AlertState";
    static constexpr std::array cases{
        std::pair{AlertState::armed, std::string_view{"armed"}},
        std::pair{AlertState::deferred, std::string_view{"deferred"}},
        std::pair{AlertState::dayOff, std::string_view{"day_off"}},
        std::pair{AlertState::noPermission, std::string_view{"no_permission"}},
        std::pair{AlertState::limit, std::string_view{"limit"}},
        std::pair{AlertState::failed, std::string_view{"failed"}},
        std::pair{AlertState::fired, std::string_view{"fired"}},
    };
};

// noPermission, limit and failed.
bool isProblem(AlertState state);
// The acknowledgement status of the same text; none for `fired`.
std::optional<AlertAckStatus> toAckStatus(AlertState state);

// This device's local status of one alert (never synchronised; table `alert_status`, keyed by
// reminder and occurrence, the empty text standing for no occurrence).
struct ReminderAlertStatus {
    EntityID reminderId;
    EntityID itemId;
    std::optional<OccurrenceStart> occurrence;
    QString deviceId;
    QString channel;  // a SignalChannel text: "notification" or "alarm"
    std::optional<Instant> fireAt;
    std::optional<EntityID> signalId;
    AlertState state = AlertState::armed;  // JSON key "status"
    QString reason;
    Instant updatedAt;

    // "<reminder id>|<occurrence key>", nothing after the bar without an occurrence.
    QString id() const;

    // "occurrence_start" is written as "" when absent (never null).
    QJsonObject toJSON() const;
    // A "signal_id" that is not a UUID reads as absent. An "occurrence_start" that is missing,
    // null or "" reads as no occurrence; any other text that is not an occurrence key fails with
    // "Invalid occurrence start: <text>" rather than reading as no occurrence, which would give the
    // row the identity of another.
    static ReminderAlertStatus fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    // Reads one stored row; no value for a row whose occurrence key does not parse (such a row is
    // skipped). Other failures throw as fromJSON does.
    static std::optional<ReminderAlertStatus> fromStoredRow(const QJsonValue& json, const QStringList& codingPath = {});

    // Whether the two say the same: every field but the write time.
    bool sameContent(const ReminderAlertStatus& other) const;
    bool operator==(const ReminderAlertStatus& other) const;
};

size_t qHash(const ReminderAlertStatus& status, size_t seed = 0) noexcept;

// What comparing with a set of statuses needs of them, in a fraction of their room: each one's key and a hash
// of its content (every field sameContent compares), one per key, in key order. Content the hash keeps the
// same counts as unchanged: the odds of an edit doing so are about one in 2^64.
class AlertStatusDigests {
public:
    struct Row {
        EntityID reminderId;
        std::optional<OccurrenceStart> occurrence;
        size_t content = 0;
    };

    AlertStatusDigests() = default;
    // The first status of each key.
    static AlertStatusDigests of(const std::vector<ReminderAlertStatus>& statuses);
    // Rows already in key order, one per key.
    static AlertStatusDigests ofRows(std::vector<Row> rows) {
        AlertStatusDigests digests;
        digests.rows_ = std::move(rows);
        return digests;
    }
    static size_t contentOf(const ReminderAlertStatus& status);

    const std::vector<Row>& rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

}  // namespace tavlin
