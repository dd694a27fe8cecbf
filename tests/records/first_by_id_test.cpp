#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <vector>

#include "records/first_by_id.h"
#include "records/reminder.h"

using namespace tavlin;

namespace {

EntityID id(int n) {
    return *EntityID::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

Reminder reminder(int n, int minutes) {
    Reminder r;
    r.id = id(n);
    r.trigger = ReminderTrigger::offset(minutes);
    return r;
}

// A list in identifier order is searched by halving, any other through a table: both find the first record of an
// identifier in the list's order, and nothing for an identifier it lacks.
TEST(FirstById, FindsTheFirstRecordOfAnIdentifierWhateverTheOrder) {
    struct Case {
        const char* what;
        std::vector<Reminder> list;
    };
    const Case cases[] = {
        {"in identifier order", {reminder(1, -1), reminder(2, -2), reminder(2, -3), reminder(5, -4)}},
        {"out of order", {reminder(5, -4), reminder(2, -2), reminder(1, -1), reminder(2, -3)}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FirstById<Reminder> byId(c.list);
        for (const int n : {0, 1, 2, 3, 5, 6}) {
            const auto first =
                std::find_if(c.list.begin(), c.list.end(), [&](const Reminder& r) { return r.id == id(n); });
            const Reminder* found = byId.find(id(n));
            if (first == c.list.end()) {
                EXPECT_EQ(found, nullptr) << n;
            } else {
                EXPECT_EQ(found, &*first) << n;
            }
        }
    }
}

}  // namespace
