#pragma once

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include "alerts/planned_signal.h"
#include "records/entity_id.h"
#include "records/instant.h"

namespace tavlin {

// One signal a scheduler holds pending.
struct ScheduledSignal {
    EntityID id;
    std::optional<Instant> fireDate;  // the next delivery, as far as the scheduler can tell
    bool isActive = false;            // an active signal is never cancelled
    bool operator==(const ScheduledSignal&) const = default;
};

// What a scheduler reports when it cannot do what it was asked.
class SchedulerError : public std::runtime_error {
public:
    enum class Case { noPermission, limitReached, failed };
    static SchedulerError noPermission() { return SchedulerError(Case::noPermission, QStringLiteral("noPermission")); }
    static SchedulerError limitReached() { return SchedulerError(Case::limitReached, QStringLiteral("limitReached")); }
    static SchedulerError failed(const QString& message) { return SchedulerError(Case::failed, message); }
    Case kind() const { return kind_; }
    const QString& message() const { return message_; }
    bool operator==(const SchedulerError& other) const { return kind_ == other.kind_ && message_ == other.message_; }

private:
    SchedulerError(Case kind, const QString& message)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}
    Case kind_;
    QString message_;
};

// The outcome of arming one needed signal.
class SignalResult {
public:
    enum class Case { armed, noPermission, limit, failed };
    static SignalResult armed() { return SignalResult(Case::armed, {}); }
    static SignalResult noPermission() { return SignalResult(Case::noPermission, {}); }
    static SignalResult limit() { return SignalResult(Case::limit, {}); }
    static SignalResult failed(const QString& message) { return SignalResult(Case::failed, message); }
    Case kind() const { return kind_; }
    const QString& message() const { return message_; }  // the reason of `failed`
    bool operator==(const SignalResult&) const = default;

private:
    SignalResult(Case kind, QString message) : kind_(kind), message_(std::move(message)) {}
    Case kind_;
    QString message_;
};

// What one reconcile run did.
struct ReconcileReport {
    QHash<EntityID, SignalResult> results;  // one per distinct needed identifier
    std::vector<EntityID> added;            // scheduled in this run, in order
    std::vector<EntityID> removed;          // cancelled in this run, in listing order
    QHash<EntityID, QString> cancelFailures;
    bool operator==(const ReconcileReport&) const = default;
};

// A scheduler of signals the system delivers. Every operation may fail, as a rule with SchedulerError.
class SignalScheduler {
public:
    virtual ~SignalScheduler() = default;
    // Makes sure signals may be delivered, asking the person where the scheduler's rules allow it.
    virtual QCoro::Task<void> authorize() = 0;
    // The pending signals that belong to alert planning (recognised by their identifiers).
    virtual QCoro::Task<std::vector<ScheduledSignal>> currentSignals() = 0;
    // Hands one signal over under its id; afterwards currentSignals() lists it.
    virtual QCoro::Task<void> schedule(PlannedSignal signal) = 0;
    virtual QCoro::Task<void> cancel(EntityID id) = 0;
};

// Brings the signals a scheduler holds pending in line with the signals a plan needs, by identifier alone.
namespace Reconciler {

// One listing, then the cancellations of pending signals no longer needed (active ones are left alone), then
// at most one authorisation (only when a needed signal is missing), then the scheduling of the missing ones,
// stopping at the first refusal for permission or limit. Each call is awaited before the next. Never fails:
// every failure ends up in the report.
QCoro::Task<ReconcileReport> reconcile(std::vector<PlannedSignal> needed, SignalScheduler& scheduler);

// The text recorded for a failure: the message of a `failed` scheduler error, the case name of the others,
// the description of any other error.
QString describe(const std::exception_ptr& error);

}  // namespace Reconciler

}  // namespace tavlin
