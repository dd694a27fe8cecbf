/*
 * Compares the needed signals with the scheduler's listing by id, cancels what is left over and
 * schedules what is missing. Each scheduler call has its own try block, so one failure is turned
 * into a result or a text in the report and the run goes on. A refusal that would meet the
 * remaining signals too is kept in `blocking` and recorded for them without further calls.
 */
#include "alerts/reconciler.h"

#include <QSet>

namespace tavlin::Reconciler {
namespace {

// Only a missing permission and a reached limit keep their own case; any other error becomes
// `failed` with its description.
SignalResult resultOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SchedulerError& e) {
        switch (e.kind()) {
            case SchedulerError::Case::noPermission:
                return SignalResult::noPermission();
            case SchedulerError::Case::limitReached:
                return SignalResult::limit();
            case SchedulerError::Case::failed:
                break;
        }
    } catch (...) {
    }
    return SignalResult::failed(describe(error));
}

}  // namespace

QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SchedulerError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QCoro::Task<ReconcileReport> reconcile(std::vector<PlannedSignal> needed, SignalScheduler& scheduler) {
    ReconcileReport report;
    // These point into `needed`, which the coroutine owns as a by-value parameter, so they hold
    // across the awaits as long as the vector is not changed.
    std::vector<const PlannedSignal*> kept;
    QSet<EntityID> neededIds;
    for (const auto& signal : needed) {
        // Of signals sharing an id the first is kept, which gives one result per id.
        if (neededIds.contains(signal.id)) continue;
        neededIds.insert(signal.id);
        kept.push_back(&signal);
    }

    std::vector<ScheduledSignal> listed;
    std::exception_ptr listingError;
    try {
        listed = co_await scheduler.currentSignals();
    } catch (...) {
        listingError = std::current_exception();
    }
    // Without a listing nothing can be told apart as pending or missing, so nothing is cancelled
    // or scheduled and every needed signal is reported as failed.
    if (listingError) {
        const QString message = describe(listingError);
        for (const auto* signal : kept) report.results.insert(signal->id, SignalResult::failed(message));
        co_return report;
    }

    QSet<EntityID> pendingIds;
    // Active signals count as pending too, so a needed one is reported armed and not scheduled
    // twice.
    for (const auto& signal : listed) pendingIds.insert(signal.id);

    for (const auto& signal : listed) {
        if (neededIds.contains(signal.id) || signal.isActive) continue;
        std::exception_ptr failure;
        try {
            co_await scheduler.cancel(signal.id);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            report.cancelFailures.insert(signal.id, describe(failure));
        else
            report.removed.push_back(signal.id);
    }

    std::optional<SignalResult> blocking;
    const bool missing =
        std::any_of(kept.begin(), kept.end(), [&](const PlannedSignal* s) { return !pendingIds.contains(s->id); });
    if (missing) {
        std::exception_ptr failure;
        try {
            co_await scheduler.authorize();
        } catch (...) {
            failure = std::current_exception();
        }
        // Here any failure blocks, a plain `failed` included, whereas in the loop below only
        // permission and limit do.
        if (failure) blocking = resultOf(failure);
    }

    for (const auto* signal : kept) {
        // Checked before `blocking`, so signals already pending stay armed even when authorisation
        // fails.
        if (pendingIds.contains(signal->id)) {
            report.results.insert(signal->id, SignalResult::armed());
            continue;
        }
        if (blocking) {
            report.results.insert(signal->id, *blocking);
            continue;
        }
        std::exception_ptr failure;
        try {
            co_await scheduler.schedule(*signal);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            report.results.insert(signal->id, SignalResult::armed());
            report.added.push_back(signal->id);
            continue;
        }
        const SignalResult result = resultOf(failure);
        report.results.insert(signal->id, result);
        // If B, C and D are missing and C meets the limit, B stays armed and D gets `limit`
        // without being tried; had C merely failed, D would still be scheduled.
        if (result.kind() == SignalResult::Case::noPermission || result.kind() == SignalResult::Case::limit)
            blocking = result;
    }
    co_return report;
}

}  // namespace tavlin::Reconciler
