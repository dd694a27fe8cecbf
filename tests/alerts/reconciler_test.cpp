/*
 * Checks how Reconciler::reconcile brings the signals a scheduler holds in line with the planned
 * ones, judged by the exact order of its calls and by the report it returns. Each table row
 * prepares a fresh ScriptedScheduler, plans signals by number and compares both with the expected
 * values. Small numbers stand for identifiers: reconcilerSid turns a number into one and name
 * turns it back for the call list. A second test pins the texts Reconciler::describe gives for
 * exceptions.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <map>
#include <optional>

#include "alerts/reconciler.h"
#include "support/core_application.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

EntityID reconcilerSid(int n) {
    return EntityID::nameBased(QStringLiteral("signal %1").arg(n));
}
// Searches 0 to 19 for the number behind an identifier, so signal numbers in the table must stay
// in that range. Other identifiers come back as full text, which makes an unexpected one visible
// in the call list.
QString name(const EntityID& id) {
    for (int n = 0; n < 20; ++n)
        if (reconcilerSid(n) == id) return QString::number(n);
    return id.string();
}

// The reminder identifier r comes from another name than the signal's, so cancelling or scheduling
// by the wrong one would log a long identifier instead of a number.
PlannedSignal needed(int n) {
    const EntityID r = EntityID::nameBased(QStringLiteral("reminder %1").arg(n));
    return PlannedSignal{reconcilerSid(n),
                         SignalChannel::notification,
                         ReminderLevel::notify,
                         SignalSchedule::once(Instant{1000.0 * n}),
                         SignalSource::reminder({r, r, "t", ItemTiming::none(), std::nullopt}),
                         0};
}

// A scheduler that follows a script and writes down every call, in order.
class ScriptedScheduler : public SignalScheduler {
public:
    std::vector<ScheduledSignal> pending;
    std::optional<SchedulerError> listingFails;
    std::optional<SchedulerError> authorizeFails;
    std::map<int, SchedulerError> scheduleFails;  // by signal number
    std::map<int, SchedulerError> cancelFails;
    QStringList calls;

    QCoro::Task<void> authorize() override {
        // Logged before the scripted throw, so a refused attempt still counts as a call. The
        // co_return makes this a coroutine, so the error surfaces when the task is awaited.
        calls << "authorize";
        if (authorizeFails) throw *authorizeFails;
        co_return;
    }
    QCoro::Task<std::vector<ScheduledSignal>> currentSignals() override {
        calls << "list";
        if (listingFails) throw *listingFails;
        co_return pending;
    }
    QCoro::Task<void> schedule(PlannedSignal signal) override {
        calls << "schedule " + name(signal.id);
        // name gives the number as text and toInt turns it back into the map key: signal 2 is
        // looked up under 2. After a scripted failure nothing is added to pending.
        if (const auto f = scheduleFails.find(name(signal.id).toInt()); f != scheduleFails.end()) throw f->second;
        pending.push_back({signal.id, signal.fireDate(), false});
        co_return;
    }
    QCoro::Task<void> cancel(EntityID id) override {
        calls << "cancel " + name(id);
        if (const auto f = cancelFails.find(name(id).toInt()); f != cancelFails.end()) throw f->second;
        std::erase_if(pending, [&](const ScheduledSignal& s) { return s.id == id; });
        co_return;
    }
};

ScheduledSignal pendingSignal(int n, bool active = false) {
    return {reconcilerSid(n), std::nullopt, active};
}

// The defaults let a row leave out trailing fields, which then demand that part of the report to
// be empty.
struct Expected {
    QStringList calls;
    std::map<int, SignalResult> results = {};
    std::vector<int> added = {};
    std::vector<int> removed = {};
    std::map<int, QString> cancelFailures = {};
};

ReconcileReport reportOf(const Expected& e) {
    ReconcileReport r;
    for (const auto& [n, result] : e.results) r.results.insert(reconcilerSid(n), result);
    for (int n : e.added) r.added.push_back(reconcilerSid(n));
    for (int n : e.removed) r.removed.push_back(reconcilerSid(n));
    for (const auto& [n, text] : e.cancelFailures) r.cancelFailures.insert(reconcilerSid(n), text);
    return r;
}

struct Case {
    const char* what;
    std::vector<int> needed;
    std::function<void(ScriptedScheduler&)> script;
    Expected expected;
};

// Scheduling errors differ in reach. With 1 to 4 needed and limitReached thrown for 2, signal 1 is
// armed, while 3 and 4 get the limit result without a schedule call; noPermission stops the rest
// likewise. "disk full" on 1 marks only 1, and 2 is still scheduled.
TEST(Reconciler, CallSequencesAndReports) {
    const auto armed = SignalResult::armed();
    const Case cases[] = {
        {"nothing needed, nothing pending", {}, [](auto&) {}, {{"list"}}},
        {"nothing needed, stale ones cancelled, active one kept",
         {},
         [](auto& s) {
             s.pending = {pendingSignal(1), pendingSignal(2, true), pendingSignal(3)};
         },
         {{"list", "cancel 1", "cancel 3"}, {}, {}, {1, 3}}},
        {"duplicates scheduled once",
         {1, 1, 2},
         [](auto&) {},
         {{"list", "authorize", "schedule 1", "schedule 2"}, {{1, armed}, {2, armed}}, {1, 2}}},
        {"all pending: no authorisation",
         {1, 2},
         [](auto& s) {
             // Listed in the reverse of the needed order, which must not matter. Both count as
             // armed but not as added, since nothing was scheduled.
             s.pending = {pendingSignal(2), pendingSignal(1)};
         },
         {{"list"}, {{1, armed}, {2, armed}}}},
        {"failed listing fails every needed signal with its text",
         {1, 2, 1},
         [](auto& s) {
             s.listingFails = SchedulerError::failed("centre unavailable");
             // Signal 5 would be stale, but the failed listing keeps it unseen, so no cancel call
             // is expected.
             s.pending = {pendingSignal(5)};
         },
         {{"list"},
          {{1, SignalResult::failed("centre unavailable")}, {2, SignalResult::failed("centre unavailable")}}}},
        {"no permission: pending ones armed, missing ones refused without scheduling",
         {1, 2, 3},
         [](auto& s) {
             // Signal 9 is cancelled before permission is asked for, so the refusal does not hold
             // that up. Signal 2 is already pending and needs no permission.
             s.pending = {pendingSignal(2), pendingSignal(9)};
             s.authorizeFails = SchedulerError::noPermission();
         },
         {{"list", "cancel 9", "authorize"},
          {{1, SignalResult::noPermission()}, {2, armed}, {3, SignalResult::noPermission()}},
          {},
          {9}}},
        {"authorisation failing otherwise blocks with its text",
         {1},
         [](auto& s) { s.authorizeFails = SchedulerError::failed("no dialog"); },
         {{"list", "authorize"}, {{1, SignalResult::failed("no dialog")}}}},
        {"limit reached on the second of four",
         {1, 2, 3, 4},
         [](auto& s) { s.scheduleFails.emplace(2, SchedulerError::limitReached()); },
         {{"list", "authorize", "schedule 1", "schedule 2"},
          {{1, armed}, {2, SignalResult::limit()}, {3, SignalResult::limit()}, {4, SignalResult::limit()}},
          {1}}},
        {"refused for permission while scheduling stops the rest",
         {1, 2, 3},
         [](auto& s) { s.scheduleFails.emplace(1, SchedulerError::noPermission()); },
         {{"list", "authorize", "schedule 1"},
          {{1, SignalResult::noPermission()}, {2, SignalResult::noPermission()}, {3, SignalResult::noPermission()}}}},
        {"another failure marks only that signal",
         {1, 2},
         [](auto& s) { s.scheduleFails.emplace(1, SchedulerError::failed("disk full")); },
         {{"list", "authorize", "schedule 1", "schedule 2"},
          {{1, SignalResult::failed("disk full")}, {2, armed}},
          {2}}},
        {"failed cancellation is recorded and the run goes on",
         {1},
         [](auto& s) {
             // The failed 7 lands in cancelFailures, not in removed; 8 is still cancelled and 1
             // still scheduled.
             s.pending = {pendingSignal(7), pendingSignal(8)};
             s.cancelFails.emplace(7, SchedulerError::failed("busy"));
         },
         {{"list", "cancel 7", "cancel 8", "authorize", "schedule 1"}, {{1, armed}}, {1}, {8}, {{7, "busy"}}}},
    };
    for (const auto& c : cases) {
        ScriptedScheduler scheduler;
        c.script(scheduler);
        std::vector<PlannedSignal> planned;
        for (int n : c.needed) planned.push_back(needed(n));
        const ReconcileReport report = await(Reconciler::reconcile(planned, scheduler));
        EXPECT_EQ(scheduler.calls, c.expected.calls) << c.what;
        EXPECT_EQ(report, reportOf(c.expected)) << c.what;
    }
}

// Permission and limit errors give a fixed word, a failed one its own text, and another standard
// exception its what().
TEST(Reconciler, Describe) {
    EXPECT_EQ(Reconciler::describe(std::make_exception_ptr(SchedulerError::noPermission())), "noPermission");
    EXPECT_EQ(Reconciler::describe(std::make_exception_ptr(SchedulerError::limitReached())), "limitReached");
    EXPECT_EQ(Reconciler::describe(std::make_exception_ptr(SchedulerError::failed("x y"))), "x y");
    EXPECT_EQ(Reconciler::describe(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
}

}  // namespace
