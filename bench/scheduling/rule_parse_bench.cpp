// Reading a stored rule text: RRule::fromString over 10,000 texts of the expansion benchmark's mix (daily,
// weekly on several days, monthly by day and by ordinal weekday, yearly; some with an interval, an end date or a
// count), each read in turn, beside libical's parser of the same texts, the two alternated over rounds.
//
//   bench_scheduling_rule_parse [--rounds N]
#include <libical/ical.h>
#include "median.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "alternation.h"
#include "scheduling/rrule.h"

using namespace tavlin;

namespace {

// Builds the same texts on every run, since the seed is fixed. The index picks the family by its
// remainder modulo 5, so each family gets 2,000 of the 10,000, and further remainders of the same
// index decide which rules carry extra parts.
std::vector<std::string> ruleTexts() {
    std::mt19937 random(11);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const char* weekdays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    std::vector<std::string> texts;
    for (int i = 0; i < 10000; ++i) {
        std::string rule;
        switch (i % 5) {
            case 0:
                rule = i % 3 == 0 ? "FREQ=DAILY;INTERVAL=2" : "FREQ=DAILY";
                break;
            case 1: {
                // The three days always differ: b lies 1 to 3 days after a and c 1 or 2 after b,
                // so c is at most 5 days past a and cannot wrap round to it. With a = 5 and steps
                // 3 and 2, b = 1 and c = 3: SA,TU,TH.
                const int a = pick(0, 6), b = (a + pick(1, 3)) % 7, c = (b + pick(1, 2)) % 7;
                rule = std::string("FREQ=WEEKLY;BYDAY=") + weekdays[a] + "," + weekdays[b] + "," + weekdays[c];
                if (i % 4 == 1) rule += ";INTERVAL=2";
                break;
            }
            case 2:
                // -1 is the month's last day; 1 to 28 exist in every month.
                rule = "FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(i % 4 == 0 ? -1 : pick(1, 28));
                break;
            case 3:
                rule = std::string("FREQ=MONTHLY;BYDAY=") + (i % 4 == 0 ? "-1" : std::to_string(pick(1, 4))) +
                       weekdays[pick(0, 6)];
                break;
            default:
                rule = i % 2 == 0 ? "FREQ=YEARLY"
                                  : "FREQ=YEARLY;BYMONTH=" + std::to_string(pick(1, 12)) +
                                        ";BYMONTHDAY=" + std::to_string(pick(1, 28));
        }
        // Remainder 5 modulo 10 falls only on daily rules, half ending on a date and half at a UTC
        // time: index 15 gives FREQ=DAILY;INTERVAL=2;UNTIL=20251115T120000Z.
        if (i % 10 == 5) rule += i % 20 == 5 ? ";UNTIL=20251115" : ";UNTIL=20251115T120000Z";
        // Remainder 7 falls only on the monthly rules by day, so no text has both UNTIL and COUNT,
        // which the standard forbids together.
        if (i % 10 == 7) rule += ";COUNT=" + std::to_string(pick(20, 500));
        texts.push_back(rule);
    }
    return texts;
}

using tavlin::bench::median;

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    // Stops one short of the end so that a value always follows; a trailing --rounds without one
    // is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rounds") rounds = std::stoi(argv[i + 1]);

    const std::vector<std::string> texts = ruleTexts();
    // Converted before any timer starts, so the conversion is not charged to our side.
    std::vector<QString> stored;  // as the store hands them over
    for (const auto& text : texts) stored.push_back(QString::fromStdString(text));

    std::vector<double> ours, ical;
    // Successful parses, summed over all rounds and checked after the last one.
    size_t read = 0, icalRead = 0;
    for (int round = 0; round < rounds; ++round) {
        bench::runAlternated(round, {
                                        [&] {
                                            QElapsedTimer timer;
                                            timer.start();
                                            for (const QString& text : stored)
                                                read += RRule::fromString(text).has_value();
                                            // One sample per round: nanoseconds per text, so a
                                            // pass of 5 ms over 10,000 texts gives 500.
                                            ours.push_back(double(timer.nsecsElapsed()) / double(stored.size()));
                                        },
                                        [&] {
                                            QElapsedTimer timer;
                                            timer.start();
                                            for (const std::string& text : texts)
                                                icalRead += icalrecurrencetype_from_string(text.c_str()).freq !=
                                                            ICAL_NO_RECURRENCE;
                                            ical.push_back(double(timer.nsecsElapsed()) / double(texts.size()));
                                        },
                                    });
    }
    // Both sides must have accepted every text in every round, 150,000 at the default 15; a parser
    // that rejects a rule early would otherwise look fast.
    if (read != icalRead || read != texts.size() * size_t(rounds)) {
        std::fprintf(stderr, "bench_scheduling_rule_parse: the sides read %zu and %zu of %zu rules\n", read, icalRead,
                     texts.size() * size_t(rounds));
        return 1;
    }
    // The limit is only printed: a slower median does not change the exit status.
    std::printf(
        "row: read a stored rule text (RRule::fromString, 10,000 texts; anchor: libical's parser) | %.0f | %.0f | "
        "ns | < 1000\n",
        median(ours), median(ical));
    return 0;
}
