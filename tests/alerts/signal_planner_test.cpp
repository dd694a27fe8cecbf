#include <gtest/gtest.h>

#include <random>

#include "alerts/signal_tavlin.h"
#include "scheduling/items.h"
#include "scheduling/recurrence.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

constexpr double kPlanWindow = 604800;
constexpr double kOneDay = 86400;

// One person's reminders, edited one change at a time while time passes: the planner that keeps its
// decisions must give, after every step, the plan a planning from nothing gives.
class EditedReminders {
public:
    EditedReminders(uint32_t seed, bool alarmsAvailable, SignalBudget budget)
        : random_(seed), alarmsAvailable_(alarmsAvailable), budget_(budget) {}

    SignalPlan full() const {
        return SignalTavlin::plan(items_, reminders_, exceptions_, daysOff_, settings_, now_, calendar_, kPlanWindow,
                                  budget_, alarmsAvailable_);
    }
    // Planned by `planner`; told, when `hinted`, which items changed since its last call.
    SignalPlan kept(SignalTavlin::SignalPlanner& planner, bool hinted) {
        SignalPlan plan =
            planner.plan(items_, reminders_, exceptions_, daysOff_, settings_, now_, calendar_, kPlanWindow, budget_,
                         alarmsAvailable_, hinted ? std::optional(changed_) : std::nullopt);
        changed_.clear();
        return plan;
    }

    // One change a person or the passing time makes; returns what it was, for the failure message.
    QString step() {
        switch (pick(14)) {
            case 0:
            case 1:
                return addItem(false);
            case 2:
                return addItem(true);
            case 3:
                return addReminder();
            case 4:
                return retitle();
            case 5:
                return retime();
            case 6:
                return tick();
            case 7:
                return removeSomething();
            case 8:
                return except();
            case 9:
                return alarm();
            case 10:
                return dayOff();
            case 11:
                return pick(8) == 0 ? settings() : pass(60 * (1 + pick(120)));
            case 12:
                return pass(3600 * (1 + pick(40)));
            default:
                return pick(10) == 0 ? pass(-3600) : pass(kOneDay * (1 + pick(3)));
        }
    }

    // A second reminder with the identifier of an earlier one (a store never holds one), and its removal.
    QString twin() {
        if (reminders_.empty()) return QStringLiteral("no reminder to twin");
        Reminder copy = reminders_[size_t(pick(int(reminders_.size())))];
        copy.trigger = ReminderTrigger::offset(-5 * pick(30) - 1);
        twinAt_ = reminders_.size();
        reminders_.push_back(copy);
        changed_.insert(copy.itemId);
        return QStringLiteral("twin");
    }
    // A reminder leaves the list, as a deleted one leaves the store's inputs.
    QString erase() {
        if (reminders_.empty()) return QStringLiteral("no reminder to erase");
        const size_t at = size_t(pick(int(reminders_.size())));
        changed_.insert(reminders_[at].itemId);
        reminders_.erase(reminders_.begin() + std::ptrdiff_t(at));
        if (twinAt_ && *twinAt_ == at)
            twinAt_.reset();
        else if (twinAt_ && *twinAt_ > at)
            --*twinAt_;
        return QStringLiteral("erase");
    }
    // A plain note: an item without a reminder, which leaves every decision standing.
    QString note() {
        Item item = makeItem(nextItem_++, ItemTiming::none(), std::nullopt);
        item.kind = ItemKind::note;
        items_.push_back(item);
        changed_.insert(item.id);
        lastNote_ = items_.size() - 1;
        return QStringLiteral("note");
    }
    // Right after a note, a change of the note that does touch a reminder: one given to it, or one moved to it from
    // another item (as many reminders as before).
    QString remindNote() {
        if (!lastNote_) return QStringLiteral("no note to remind");
        changed_.insert(items_[*lastNote_].id);
        reminders_.push_back(reminderOf(items_[*lastNote_]));
        return QStringLiteral("a reminder for the note");
    }
    QString moveToNote() {
        if (!lastNote_ || reminders_.empty()) return QStringLiteral("no reminder to move to the note");
        Reminder& moved = reminders_[size_t(pick(int(reminders_.size())))];
        changed_.insert(moved.itemId);
        changed_.insert(items_[*lastNote_].id);
        moved.itemId = items_[*lastNote_].id;
        return QStringLiteral("a reminder moved to the note");
    }
    QString untwin() {
        if (twinAt_) {
            changed_.insert(reminders_[*twinAt_].itemId);
            reminders_.erase(reminders_.begin() + std::ptrdiff_t(*twinAt_));
        }
        twinAt_.reset();
        return QStringLiteral("untwin");
    }

private:
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
    Instant around() { return now_ + 60.0 * (pick(60 * 24 * 20) - 60 * 24 * 3); }
    // An item about to be changed.
    Item* anyItem() {
        if (items_.empty()) return nullptr;
        Item* item = &items_[size_t(pick(int(items_.size())))];
        changed_.insert(item->id);
        return item;
    }

    Reminder reminderOf(const Item& item) {
        Reminder reminder;
        reminder.id = fixedId(20000 + nextReminder_++);
        reminder.itemId = item.id;
        reminder.trigger = pick(6) == 0 ? ReminderTrigger::at(around()) : ReminderTrigger::offset(-5 * pick(30));
        reminder.level = pick(3) == 0 ? ReminderLevel::alarm : ReminderLevel::notify;
        return reminder;
    }

    QString addItem(bool repeating) {
        const Instant start = around();
        const ItemTiming timing = pick(3) == 0 ? ItemTiming::allDay(LocalDate::fromInstant(start, calendar_))
                                               : ItemTiming::at(start, QStringLiteral("Europe/Berlin"));
        std::optional<QString> rule;
        if (repeating) {
            static const char* rules[] = {"FREQ=DAILY", "FREQ=WEEKLY", "FREQ=DAILY;COUNT=4", "FREQ=DAILY;INTERVAL=3"};
            rule = QString::fromLatin1(rules[pick(4)]);
        }
        Item item = makeItem(nextItem_++, timing, rule);
        items_.push_back(item);
        reminders_.push_back(reminderOf(item));
        changed_.insert(item.id);
        return QStringLiteral("add %1").arg(rule.value_or(QStringLiteral("one-off")));
    }
    QString addReminder() {
        if (Item* item = anyItem()) reminders_.push_back(reminderOf(*item));
        return QStringLiteral("add a reminder");
    }
    QString retitle() {
        if (Item* item = anyItem()) item->title += QStringLiteral("!");
        return QStringLiteral("retitle");
    }
    QString retime() {
        if (Item* item = anyItem()) item->timing = ItemTiming::at(around(), QStringLiteral("Europe/Berlin"));
        return QStringLiteral("move");
    }
    QString tick() {
        if (Item* item = anyItem())
            item->status = item->status == ItemStatus::done ? ItemStatus::open : ItemStatus::done;
        return QStringLiteral("tick");
    }
    QString removeSomething() {
        if (pick(2) == 0) {
            if (Item* item = anyItem()) item->deleted = true;
            return QStringLiteral("delete an item");
        }
        if (!reminders_.empty()) {
            Reminder& reminder = reminders_[size_t(pick(int(reminders_.size())))];
            reminder.deleted = true;
            changed_.insert(reminder.itemId);
        }
        return QStringLiteral("delete a reminder");
    }
    // Ticks, skips or moves one coming occurrence of a series.
    QString except() {
        std::vector<const Item*> series;
        for (const Item& item : items_)
            if (item.rrule) series.push_back(&item);
        if (series.empty()) return QStringLiteral("no series");
        const Item& item = *series[size_t(pick(int(series.size())))];
        const LocalDate today = LocalDate::fromInstant(now_, calendar_);
        const auto coming = Recurrence::expand({item}, {}, today.plus(-1), today.plus(9), calendar_);
        if (coming.empty()) return QStringLiteral("no occurrence");
        const std::optional<OccurrenceStart> original = coming[size_t(pick(int(coming.size())))].original;
        if (!original) return QStringLiteral("no occurrence");
        OccurrenceException exception = exceptionFor(item, *original);
        const int kind = pick(3);
        exception.done = kind == 0;
        exception.skipped = kind == 1;
        if (kind == 2) exception.moved = ItemTiming::at(around(), QStringLiteral("Europe/Berlin"));
        std::erase_if(exceptions_, [&](const OccurrenceException& e) { return e.id == exception.id; });
        exceptions_.push_back(exception);
        changed_.insert(item.id);
        return QStringLiteral("exception %1").arg(kind);
    }
    QString alarm() {
        if (!reminders_.empty()) {
            Reminder& reminder = reminders_[size_t(pick(int(reminders_.size())))];
            reminder.level = reminder.level == ReminderLevel::alarm ? ReminderLevel::notify : ReminderLevel::alarm;
            changed_.insert(reminder.itemId);
        }
        return QStringLiteral("level");
    }
    QString dayOff() {
        const LocalDate day = LocalDate::fromInstant(now_, calendar_).plus(pick(9));
        if (!daysOff_.remove(day)) daysOff_.insert(day);
        return QStringLiteral("day off");
    }
    QString settings() {
        settings_.allDayTime = ClockTime(7 + pick(5), 0);
        return QStringLiteral("settings");
    }
    QString pass(double seconds) {
        now_ = now_ + seconds;
        return QStringLiteral("time %1 s").arg(seconds);
    }

    std::mt19937 random_;
    bool alarmsAvailable_;
    SignalBudget budget_;
    std::vector<Item> items_;
    std::vector<Reminder> reminders_;
    std::vector<OccurrenceException> exceptions_;
    QSet<LocalDate> daysOff_;
    AlertSettings settings_ = AlertSettings{10, ClockTime(9, 0), true, ClockTime(21, 0)};
    Instant now_ = wall("Europe/Berlin", 2025, 3, 28, 22, 30);  // the clocks go forward two days later
    Calendar calendar_ = berlin();
    int nextItem_ = 1;
    int nextReminder_ = 1;
    std::optional<size_t> twinAt_;
    std::optional<size_t> lastNote_;  // in `items_`
    QSet<EntityID> changed_;          // the items changed since the planner's last call
};

struct EditCase {
    uint32_t seed;
    bool alarmsAvailable;
    SignalBudget budget;
    bool hinted;  // the planner is told which items changed
};

class SignalPlannerTest : public ::testing::TestWithParam<EditCase> {};

void expectTheFullPlan(EditedReminders& reminders, SignalTavlin::SignalPlanner& planner, bool hinted, int n,
                       const QString& change) {
    const SignalPlan full = reminders.full();
    const SignalPlan kept = reminders.kept(planner, hinted);
    ASSERT_EQ(kept.plannedSignals, full.plannedSignals) << "step " << n << ": " << qPrintable(change);
    ASSERT_EQ(kept.outcomes, full.outcomes) << "step " << n << ": " << qPrintable(change);
    ASSERT_EQ(kept.late, full.late) << "step " << n << ": " << qPrintable(change);
}

TEST_P(SignalPlannerTest, GivesAfterEveryChangeThePlanOfAFullPlanning) {
    const EditCase edit = GetParam();
    EditedReminders reminders(edit.seed, edit.alarmsAvailable, edit.budget);
    SignalTavlin::SignalPlanner planner;
    for (int n = 0; n < 400; ++n) {
        const QString change = reminders.step();
        ASSERT_NO_FATAL_FAILURE(expectTheFullPlan(reminders, planner, edit.hinted, n, change));
    }
}

// Reminders leave the list (as deleted ones leave the store's inputs), and an identifier is repeated for a while:
// the planner still gives the full plan, and what it keeps between calls holds nothing of what left.
TEST_P(SignalPlannerTest, RemindersLeavingTheListAndARepeatedIdentifierLeaveNoTrace) {
    const EditCase edit = GetParam();
    EditedReminders reminders(edit.seed, edit.alarmsAvailable, edit.budget);
    SignalTavlin::SignalPlanner planner;
    for (int n = 0; n < 160; ++n) {
        QString change;
        if (n % 40 == 20)
            change = reminders.twin();
        else if (n % 40 == 30)
            change = reminders.untwin();
        else if (n % 4 == 3)
            change = reminders.erase();
        else
            change = reminders.step();
        ASSERT_NO_FATAL_FAILURE(expectTheFullPlan(reminders, planner, edit.hinted, n, change));
    }
}

// A plain note before every other change: the planner gives after the note the plan it gave before, and after the
// change that follows (one touching the note's reminders, or any other, time passing included) the full plan again.
TEST_P(SignalPlannerTest, AfterAPlainNoteTheNextChangeIsStillPlanned) {
    const EditCase edit = GetParam();
    EditedReminders reminders(edit.seed, edit.alarmsAvailable, edit.budget);
    SignalTavlin::SignalPlanner planner;
    for (int n = 0; n < 300; ++n) {
        QString change;
        if (n % 2 == 0)
            change = reminders.note();
        else if (n % 6 == 1)
            change = reminders.remindNote();
        else if (n % 6 == 3)
            change = reminders.moveToNote();
        else
            change = reminders.step();
        ASSERT_NO_FATAL_FAILURE(expectTheFullPlan(reminders, planner, edit.hinted, n, change));
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, SignalPlannerTest,
                         ::testing::Values(EditCase{1, false, SignalBudget{60, 30}, false},
                                           EditCase{2, true, SignalBudget{6, 3}, false},
                                           EditCase{3, false, SignalBudget{4, 0}, false},
                                           EditCase{4, false, SignalBudget{60, 30}, true},
                                           EditCase{5, true, SignalBudget{6, 3}, true}));

}  // namespace
