// Parses the example phrases over and over: the mean time per phrase over all of them, and the
// phrase that takes longest on average. The parser runs on every keystroke, so the mean should stay
// well under 20 microseconds. The anchor is chrono-node (installed by scripts/install-deps --bench) parsing the same
// phrases with the same reference time: ours should be at least ten times faster.
// Then a person's phrases (as people type them: about 28 characters and 5 words, Russian and English), each
// pass over them parsing each phrase against another "now" of a dozen (days, times of day and zones, some on a
// clock change), ours and chrono-node alternated over several rounds (each side's mean is the median of its
// rounds): ours should be at least ten times faster there too.
// Then the same phrases with every timed parse against a "now" in a stretch of its zone's offset that no parse of
// the process had before (half-years walked over many zones), which the parser finds afresh instead of in the
// stretches it keeps: chrono-node parses the same phrases against the same "now"s, alternated with ours, and
// ours should be at least ten times faster there as well.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <vector>
#include "median.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include "../alternation.h"
#include "entry/phrase_parser.h"
#include "records/calendar.h"

namespace {

const char* const kPhrases[] = {
    // Whole phrases.
    "Купить хлеб завтра в 9 утра",
    "Позвонить маме завтра в 18:30",
    "Позвонить маме в 18:30",
    "каждый понедельник спортзал",
    "встреча завтра в 10 на 2 часа",
    "wake me up at 6:30",
    "встреча на 2 часа",
    "напомни мне купить молоко",
    "Напомни мне",
    "remind me to call mom",
    "завтра завтра",
    ", . —",
    "!!!",
    "Купить ёлку",
    "позвонить завтра в",
    "положить в сумку зонт завтра",
    "завтра напомни мне купить хлеб",
    "Позвонить врачу, важно",
    // Clock and relative times.
    "в 9",
    "в 9 вечера",
    "в 7 утра",
    "в 12 ночи",
    "в 3 ночи",
    "в 5 дня",
    "в 12 дня",
    "в 5 часов",
    "в 5 часов вечера",
    "at 7 o'clock",
    "в час",
    "в час ночи",
    "at час",
    "в полдень",
    "midnight",
    "10:30",
    "10.30",
    "в 10.30",
    "9:5",
    "25:00",
    "в 24",
    "7pm",
    "7 pm",
    "12am",
    "12 pm",
    "13 pm",
    "0am",
    "7:30p.m.",
    "купить 5 яблок",
    "в 5 минут",
    "в 5 мая",
    "в пять",
    "в двадцать",
    "через 15 минут",
    "через час",
    "in an hour",
    "in half an hour",
    "через полчаса",
    "через 1,5 часа",
    "через полторы минуты",
    "через 2 часа",
    "через 168 часов",
    "через 169 часов",
    "в 11 ночи",
    "в 10 ночи",
    // Dates.
    "в пятницу",
    "в среду",
    "во вторник",
    "к пятнице",
    "пятницу",
    "на пятницу",
    "friday",
    "fri",
    "on fri",
    "в следующую среду",
    "next friday",
    "this friday",
    "эту пятницу",
    "next monday",
    "завтра",
    "на послезавтра",
    "tonight",
    "the day after tomorrow",
    "5 мая",
    "14 мая",
    "5 мая 2025 года",
    "5 мая 1999",
    "29 февраля",
    "the 5th of may",
    "may 5th",
    "may 5, 2030",
    "05.06",
    "05.05",
    "05.05.25",
    "на 10.05",
    "31.02",
    "5/5",
    "в 10.05",
    "5-го",
    "14-го числа",
    "the 5th",
    "5",
    "31-го",
    "через 2 недели",
    "in a week",
    "через месяц",
    "через полтора месяца",
    "до 5 мая",
    "до завтра",
    // Durations and alarms.
    "на 2 часа",
    "на 2 часа 30 минут",
    "на 2 часа и 30 минут",
    "на 2 часа и",
    "на 2ч 30мин",
    "на час",
    "на час 15 минут",
    "на полчаса",
    "на полтора часа",
    "на полторы минуты",
    "for half an hour",
    "for an hour",
    "for an hour and a half",
    "for an hour and 30 minutes",
    "for a couple of hours",
    "на 90 минут",
    "на 1,5 часа",
    "на 1.5 минуты",
    "на пять минут",
    "на 24 часа",
    "на 25 часов",
    "на 0 минут",
    "на 1ч30мин",
    "на 1ч30м",
    "на 2",
    "будильник на 7 утра",
    "разбуди меня в 6:30",
    "с будильником",
    "with an alarm",
    "with alarm",
    "с мамой",
    "в 9 будильник на 7",
    "будильник на 7",
    // Repeats.
    "ежедневно",
    "daily",
    "еженедельно",
    "weekly",
    "ежемесячно",
    "monthly",
    "ежегодно",
    "yearly",
    "annually",
    "ежемесячно 5-го числа",
    "ежемесячно 5 числа",
    "monthly on the 5th",
    "ежемесячно 5",
    "каждый день",
    "every day",
    "каждую неделю",
    "each week",
    "каждый месяц 15-го",
    "каждый год",
    "every year",
    "каждые 2 недели",
    "every 2 weeks",
    "каждые три дня",
    "every other day",
    "every 3 months on the 1st",
    "каждые 100 дней",
    "каждые 1 день",
    "every other monday",
    "каждый понедельник",
    "every monday",
    "every mon",
    "каждую среду и пятницу",
    "каждый вторник и в четверг",
    "every friday, monday and wednesday",
    "каждый понедельник и",
    "каждый будний день",
    "every weekday",
    "каждые выходные",
    "every weekend",
    "каждое 5-е число",
    "every 15th",
    "каждое 5 число",
    "по будням",
    "по выходным",
    "по понедельникам",
    "по средам и пятницам",
    "on wednesdays and fridays",
    "по пятницам, вторникам",
    "по понедельникам и по средам",
    "5-го числа каждого месяца",
    "on the 5th of every month",
    "5th each month",
    "понедельникам",
    "mondays",
    "каждые 2 недели в понедельник",
    "каждый понедельник, среду",
    "каждый понедельник среду",
    "по средам и средам",
};

// Phrases as people type them into the new-entry field.
const char* const kPersonPhrases[] = {
    "встреча с Аней в четверг в 15:30 у кафе",
    "купить молоко и хлеб по дороге домой",
    "позвонить маме завтра вечером",
    "забрать посылку на почте в субботу",
    "стоматолог во вторник в 11 утра",
    "оплатить интернет до 25 числа",
    "день рождения Пети 12 июня",
    "сдать отчёт начальнику в пятницу",
    "спортзал каждый понедельник в 7",
    "полить цветы через 3 дня",
    "записаться к врачу на той неделе",
    "выгулять собаку в 6 вечера",
    "купить подарок Лене до субботы",
    "созвон с командой завтра в 10:00",
    "платить за квартиру 1 числа",
    "забрать детей из школы в 14:30",
    "выключить духовку через 40 минут",
    "встреча с клиентом в среду в 16",
    "такси в аэропорт на 5 утра",
    "отнести костюм в химчистку завтра",
    "обед с Серёжей в пятницу в час",
    "поменять масло в машине в мае",
    "проверить почту через полчаса",
    "йога по вторникам и четвергам",
    "купить билеты на концерт",
    "позвонить в банк в понедельник",
    "ужин у родителей в воскресенье",
    "продлить страховку до 30 апреля",
    "зайти в аптеку после работы",
    "таблетки в 9 вечера ежедневно",
    "отправить документы бухгалтеру",
    "парикмахер в субботу в 12:15",
    "столик в ресторане на пятницу на 8",
    "купить корм коту послезавтра",
    "разбуди меня завтра в 6:45",
    "совещание на 2 часа в четверг",
    "вернуть книгу в библиотеку 3 марта",
    "поздравить бабушку 15 мая",
    "написать Игорю про выходные",
    "выносить мусор каждый вторник",
    "футбол в среду в 19:30",
    "презентация к понедельнику",
    "цветы маме на 8 марта",
    "починить кран на кухне",
    "поливать рассаду каждые 2 дня",
    "встретить Олю на вокзале в 17:40",
    "оплатить штраф через неделю",
    "записать сына на плавание",
    "машину на ТО 20 числа",
    "английский каждую среду в 18",
    "забрать анализы в пятницу",
    "перезвонить Диме через 2 часа",
    "купить батарейки для пульта",
    "собрание жильцов 18 ноября в 19",
    "подать заявление до конца месяца",
    "зарядка завтра в 7 утра",
    "кино с Машей в субботу вечером",
    "отправить открытку тёте Гале",
    "завтрак с коллегами в 9:30",
    "мастер придёт в четверг в 10",
    "лампочки и клей в хозяйственном",
    "экзамен по вождению 7 октября",
    "забрать пальто из ателье",
    "лекарства каждый вечер в 10",
    "пробежка по выходным в 8 утра",
    "call the dentist next tuesday at 9am",
    "pick up dry cleaning on friday",
    "lunch with Sam tomorrow at noon",
    "pay the electricity bill by the 15th",
    "standup every weekday at 9:30",
    "buy milk and eggs on the way home",
    "mom's birthday dinner on june 12",
    "take out the trash every thursday",
    "book flights to Lisbon this weekend",
    "gym with Alex monday at 6pm",
    "renew passport before march",
    "water the plants every other day",
    "meeting with the landlord at 4pm",
    "send the invoice to Karen tomorrow",
    "doctor next wednesday at 10:15",
    "call grandma on sunday afternoon",
    "return library books by friday",
    "oil change in two weeks",
    "piano lesson every saturday at 11",
    "submit expense report by monday",
    "walk the dog at 7 tonight",
    "pick up the kids at 3pm",
    "wake me up tomorrow at 6:15",
    "haircut on thursday at 5:30pm",
    "dinner reservation friday at 8pm",
    "finish the slides by noon",
    "stretch in 45 minutes",
    "vet appointment for Max on the 3rd",
    "cancel the gym next month",
    "parents evening on may 21",
    "check the oven in 20 minutes",
    "yoga tuesdays and thursdays at 7",
    "buy a gift for Jenny before saturday",
    "review with Tom on oct 3 at 2pm",
    "pay rent on the 1st of every month",
    "coffee with Priya tomorrow morning",
    "call the plumber about the leak",
    "vitamins every morning at 8",
    "movie night with friends saturday",
    "order contact lenses this week",
    "conference call at 11am for an hour",
    "mow the lawn on sunday morning",
    "update the budget tonight",
    "pick up Anna at the airport at 10:40pm",
    "flu shot next week",
    "reply to the school email in an hour",
};

// The "now" of the person's phrases: each pass over them gives each phrase the next of these.
struct Now {
    int year, month, day, hour, minute;
    const char* zone;
};
const Now kNows[] = {
    {2025, 5, 14, 10, 0, "Europe/Moscow"},     {2025, 3, 30, 1, 30, "Europe/Berlin"},
    {2025, 11, 2, 23, 45, "America/New_York"}, {2025, 12, 31, 18, 0, "Asia/Tokyo"},
    {2026, 2, 28, 7, 10, "Europe/London"},     {2025, 8, 9, 13, 5, "Asia/Yekaterinburg"},
    {2025, 10, 26, 2, 30, "Europe/Berlin"},    {2026, 1, 5, 21, 0, "America/Los_Angeles"},
    {2025, 6, 21, 5, 55, "Asia/Kolkata"},      {2025, 9, 1, 12, 0, "Australia/Sydney"},
    {2026, 4, 15, 16, 20, "Europe/Moscow"},    {2025, 7, 4, 9, 0, "America/Chicago"},
};
// The "now" of the first phrases.
const Now kFixedNow = {2025, 5, 14, 10, 0, "Europe/Moscow"};

// The zones over which the cold row walks: each changes its clocks twice a year for most of the years walked.
const char* const kWalkedZones[] = {
    "Europe/Berlin",      "Europe/Paris",     "Europe/London",     "Europe/Madrid",       "Europe/Rome",
    "Europe/Amsterdam",   "Europe/Warsaw",    "Europe/Kyiv",       "Europe/Helsinki",     "Europe/Athens",
    "Europe/Lisbon",      "Europe/Dublin",    "Europe/Prague",     "Europe/Vienna",       "Europe/Stockholm",
    "Europe/Riga",        "Europe/Vilnius",   "Europe/Tallinn",    "Europe/Chisinau",     "Europe/Moscow",
    "Europe/Minsk",       "America/New_York", "America/Chicago",   "America/Denver",      "America/Los_Angeles",
    "America/Toronto",    "America/Halifax",  "America/Anchorage", "America/Mexico_City", "America/Santiago",
    "America/Asuncion",   "America/Havana",   "America/Sao_Paulo", "Australia/Sydney",    "Australia/Melbourne",
    "Australia/Adelaide", "Australia/Hobart", "Pacific/Auckland",  "Asia/Jerusalem",      "Asia/Beirut",
    "Asia/Tehran",        "Africa/Cairo",
};

tavlin::Calendar calendarOf(const Now& now) {
    return *tavlin::Calendar::named(QString::fromLatin1(now.zone));
}
tavlin::Instant instantOf(const Now& now, const tavlin::Calendar& calendar) {
    return *calendar.instant(now.year, now.month, now.day, now.hour, now.minute);
}

QString anchorScript() {
    const QByteArray sourceEnv = qgetenv("VELMORA_SOURCE_DIR");
    return sourceEnv.isEmpty() ? QStringLiteral(VELMORA_BENCH_SOURCE_DIR "/phrase_anchor.js")
                               : QString::fromLocal8Bit(sourceEnv) + QStringLiteral("/bench/entry/phrase_anchor.js");
}

QString anchorPackage() {
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const QString cacheDir =
        cache.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : QString::fromLocal8Bit(cache);
    return cacheDir + QStringLiteral("/velmora/chrono-node-2.10.3/package");
}

bool anchorInstalled() {
    return QFileInfo::exists(anchorPackage() + QStringLiteral("/package.json")) && QFileInfo::exists(anchorScript());
}

// The mean time per phrase in microseconds that chrono-node prints for `input` (the phrases, one a line, after
// the "now" line of the varied and walked modes), or a negative number when it fails.
double runAnchor(const QString& reference, int rounds, const QByteArray& input) {
    QProcess node;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"),
                       QStringLiteral("Europe/Moscow"));  // the fixed reference time's zone, as ours
    node.setProcessEnvironment(environment);
    node.start(QStringLiteral("node"), {anchorScript(), anchorPackage(), reference, QString::number(rounds)});
    if (!node.waitForStarted()) {
        std::printf("chrono-node anchor: node could not be started\n");
        return -1;
    }
    node.write(input);
    node.closeWriteChannel();
    if (!node.waitForFinished(300000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
        std::printf("chrono-node anchor failed: %s\n", node.readAllStandardError().constData());
        return -1;
    }
    bool ok = false;
    const double micros = QString::fromUtf8(node.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? micros : -1;
}

// chrono-node's mean time per phrase in microseconds, or a negative number when Node.js or the library is missing.
double anchorMicros(const std::vector<QString>& phrases) {
    if (!anchorInstalled()) {
        std::printf("chrono-node anchor: not installed (scripts/install-deps --bench installs it)\n");
        return -1;
    }
    QByteArray input;
    for (const QString& phrase : phrases) input += phrase.toUtf8() + '\n';
    return runAnchor(QStringLiteral("2025-05-14T10:00:00+03:00"), 300, input);
}

std::vector<QString> personPhraseList() {
    std::vector<QString> phrases;
    for (const char* text : kPersonPhrases) phrases.push_back(QString::fromUtf8(text));
    return phrases;
}

// A "now" as chrono-node's reference reads it: "instant|offset minutes;".
QByteArray anchorNow(const tavlin::Calendar& calendar, tavlin::Instant instant) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(instant.unixSeconds()), QTimeZone::utc());
    return at.toString(Qt::ISODate).toUtf8() + '|' + QByteArray::number(calendar.timeZone().offsetFromUtc(at) / 60) +
           ';';
}

// chrono-node's input: the line of "now"s, then the phrases, one a line.
QByteArray anchorInput(const QByteArray& nowLine, const std::vector<QString>& phrases) {
    QByteArray input = nowLine + '\n';
    for (const QString& phrase : phrases) input += phrase.toUtf8() + '\n';
    return input;
}

// Each side's mean per phrase, the median of its rounds (no anchor when chrono-node is missing or failed).
struct Medians {
    double ours = 0;
    std::optional<double> anchor;
};

// Ours and, when it is installed, chrono-node alternated over `rounds` rounds: each side is given the round and
// returns its mean per phrase (chrono-node a negative number when it fails).
Medians alternate(int rounds, const std::function<double(int)>& ours, const std::function<double(int)>& anchor) {
    std::vector<double> oursMeans, anchorMeans;
    const auto runOurs = [&](int round) { oursMeans.push_back(ours(round)); };
    const auto runAnchorSide = [&](int round) {
        if (const double micros = anchor(round); micros > 0) anchorMeans.push_back(micros);
    };
    const bool withAnchor = anchorInstalled();
    for (int round = 0; round < rounds; ++round) {
        if (withAnchor)
            tavlin::bench::runAlternated(round, {[&] { runOurs(round); }, [&] { runAnchorSide(round); }});
        else
            runOurs(round);
    }
    if (withAnchor && anchorMeans.size() != size_t(rounds))
        std::printf("chrono-node anchor failed in %zu of %d rounds\n", size_t(rounds) - anchorMeans.size(), rounds);
    Medians medians{tavlin::bench::median(oursMeans), {}};
    if (anchorMeans.size() == size_t(rounds)) medians.anchor = tavlin::bench::median(anchorMeans);
    return medians;
}

// Both sides' means and, with chrono-node's, the row of `operation`.
void printRow(const char* operation, const Medians& medians) {
    std::printf("ours, mean per phrase:         %8.3f us\n", medians.ours);
    if (!medians.anchor) return;
    std::printf("chrono-node, mean per phrase:  %8.3f us (%.1f times ours)\n", *medians.anchor,
                *medians.anchor / medians.ours);
    std::printf("row: %s (anchor chrono-node) | %.3f | %.3f | us | anchor >= 10x\n", operation, medians.ours,
                *medians.anchor);
}

// The person's phrases against the varied "now": ours and chrono-node alternated over `rounds` rounds, each
// side's mean per phrase (the median of its rounds) printed with a row line.
void personPhrases(int rounds) {
    const std::vector<QString> phrases = personPhraseList();
    double characters = 0, words = 0;
    for (const QString& phrase : phrases) {
        characters += phrase.size();
        words += phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    }
    std::vector<tavlin::Calendar> calendars;
    std::vector<tavlin::Instant> instants;
    QByteArray nowLine;
    for (const Now& now : kNows) {
        calendars.push_back(calendarOf(now));
        instants.push_back(instantOf(now, calendars.back()));
        nowLine += anchorNow(calendars.back(), instants.back());
    }
    const QByteArray input = anchorInput(nowLine, phrases);

    // Pass p gives phrase k the "now" (k + p) modulo their number, on both sides.
    constexpr int kPasses = 2000, kAnchorPasses = 60;
    size_t checksum = 0;
    const Medians medians = alternate(
        rounds,
        [&](int) {
            const auto start = std::chrono::steady_clock::now();
            for (int pass = 0; pass < kPasses; ++pass)
                for (size_t k = 0; k < phrases.size(); ++k) {
                    const size_t n = (k + size_t(pass)) % instants.size();
                    const tavlin::ParsedPhrase parsed =
                        tavlin::PhraseParser::parse(phrases[k], instants[n], calendars[n]);
                    checksum += static_cast<size_t>(parsed.title.size() + parsed.fragments.size());
                }
            const auto micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start);
            return micros.count() / (double(phrases.size()) * kPasses);
        },
        [&](int) { return runAnchor(QStringLiteral("varied"), kAnchorPasses, input); });
    std::printf(
        "\na person's phrases: %zu (%.1f characters, %.1f words on average), against %zu \"now\"s in turn, "
        "%d rounds alternated (checksum %zu)\n",
        phrases.size(), characters / double(phrases.size()), words / double(phrases.size()), instants.size(), rounds,
        checksum);
    printRow("phrase parsing, a person's phrases against a varied now", medians);
}

// The stretch between two of the zone's transitions that holds `instant`, as a key. The parser keeps no stretch
// wider than that, so a parse in a stretch no earlier parse of the process had finds its offset afresh.
QByteArray stretchKey(const tavlin::Calendar& calendar, tavlin::Instant instant) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(std::floor(instant.unixSeconds())), QTimeZone::utc());
    const QTimeZone::OffsetData previous = calendar.timeZone().previousTransition(at);
    return calendar.timeZone().id() + '@' +
           (previous.atUtc.isValid() ? QByteArray::number(previous.atUtc.toMSecsSinceEpoch()) : QByteArray("-"));
}

struct WalkedNow {
    size_t calendar;  // in the walked zones
    tavlin::Instant instant;
};

// One "now" in each stretch of the walked zones, in winter and in summer from 1980 to 2037, that none of `seen`
// lies in, in an order shuffled once for all.
std::vector<WalkedNow> walkedNows(const std::vector<tavlin::Calendar>& calendars, std::set<QByteArray> seen) {
    std::vector<WalkedNow> nows;
    for (int year = 1980; year <= 2037; ++year)
        for (int half = 0; half < 2; ++half)
            for (size_t z = 0; z < calendars.size(); ++z) {
                const int spread = year + int(z);
                const auto instant = calendars[z].instant(year, 1 + 6 * half + spread % 2, 1 + (spread * 7) % 28,
                                                          spread % 24, (spread * 13) % 60);
                if (instant && seen.insert(stretchKey(calendars[z], *instant)).second) nows.push_back({z, *instant});
            }
    std::shuffle(nows.begin(), nows.end(), std::mt19937(20251215));
    return nows;
}

// The person's phrases, every timed parse against a "now" in a stretch no parse of the process had before: ours
// and chrono-node (the same phrases against the same "now"s) alternated over `rounds` rounds, each round with
// "now"s of its own, each side's mean per phrase (the median of its rounds) printed with a row line.
void coldPersonPhrases(int rounds) {
    const std::vector<QString> phrases = personPhraseList();
    std::vector<tavlin::Calendar> calendars;
    for (const char* zone : kWalkedZones) calendars.push_back(*tavlin::Calendar::named(QString::fromLatin1(zone)));
    // The stretches of the earlier rows' "now"s are kept already.
    std::set<QByteArray> seen;
    const tavlin::Calendar fixed = calendarOf(kFixedNow);
    seen.insert(stretchKey(fixed, instantOf(kFixedNow, fixed)));
    for (const Now& now : kNows) {
        const tavlin::Calendar calendar = calendarOf(now);
        seen.insert(stretchKey(calendar, instantOf(now, calendar)));
    }
    const std::vector<WalkedNow> nows = walkedNows(calendars, seen);

    // Pass p of a round gives phrase k the round's "now" p * (the number of phrases) + k, on both sides.
    constexpr int kPasses = 4;
    const size_t perRound = phrases.size() * kPasses;
    if (nows.size() < perRound * size_t(rounds)) {
        std::printf("\ncold row: only %zu stretches not seen before, %zu needed\n", nows.size(),
                    perRound * size_t(rounds));
        return;
    }
    size_t checksum = 0;
    const Medians medians = alternate(
        rounds,
        [&](int round) {
            const WalkedNow* first = nows.data() + perRound * size_t(round);
            const auto start = std::chrono::steady_clock::now();
            for (int pass = 0; pass < kPasses; ++pass)
                for (size_t k = 0; k < phrases.size(); ++k) {
                    const WalkedNow& now = first[size_t(pass) * phrases.size() + k];
                    const tavlin::ParsedPhrase parsed =
                        tavlin::PhraseParser::parse(phrases[k], now.instant, calendars[now.calendar]);
                    checksum += static_cast<size_t>(parsed.title.size() + parsed.fragments.size());
                }
            const auto micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start);
            return micros.count() / double(perRound);
        },
        [&](int round) {
            QByteArray nowLine;
            for (size_t n = perRound * size_t(round); n < perRound * size_t(round + 1); ++n)
                nowLine += anchorNow(calendars[nows[n].calendar], nows[n].instant);
            return runAnchor(QStringLiteral("walked"), kPasses, anchorInput(nowLine, phrases));
        });
    std::printf(
        "\na person's phrases, each timed parse against a \"now\" in a stretch of its zone's offset that no "
        "parse had before: %zu parses a round over %zu zones (%zu such stretches found), %d rounds alternated "
        "(checksum %zu)\n",
        perRound, calendars.size(), nows.size(), rounds, checksum);
    printRow("phrase parsing, a person's phrases, each against a now in a stretch not seen before", medians);
}

}  // namespace

int main() {
    using Clock = std::chrono::steady_clock;
    const tavlin::Calendar calendar = calendarOf(kFixedNow);
    const tavlin::Instant now = instantOf(kFixedNow, calendar);
    std::vector<QString> phrases;
    for (const char* phrase : kPhrases) phrases.push_back(QString::fromUtf8(phrase));

    // Warm-up: the word tables are built on first use.
    size_t checksum = 0;
    for (const QString& phrase : phrases) checksum += tavlin::PhraseParser::parse(phrase, now, calendar).title.size();

    // Each phrase parsed kRounds times in a row, timed as one batch: its mean.
    constexpr int kRounds = 5000;
    std::vector<double> mean(phrases.size(), 0.0);
    double sum = 0;
    for (size_t k = 0; k < phrases.size(); ++k) {
        const auto start = Clock::now();
        for (int round = 0; round < kRounds; ++round) {
            const tavlin::ParsedPhrase parsed = tavlin::PhraseParser::parse(phrases[k], now, calendar);
            checksum += static_cast<size_t>(parsed.title.size() + parsed.fragments.size());
        }
        const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        mean[k] = micros / kRounds;
        sum += micros;
    }
    const size_t slowest = static_cast<size_t>(std::max_element(mean.begin(), mean.end()) - mean.begin());

    // Single parses, each timed alone: the longest, and the 99.9th percentile (the longest is
    // mostly the machine's own interruptions).
    std::vector<double> singles;
    singles.reserve(phrases.size() * 200);
    for (int round = 0; round < 200; ++round) {
        for (const QString& phrase : phrases) {
            const auto start = Clock::now();
            const tavlin::ParsedPhrase parsed = tavlin::PhraseParser::parse(phrase, now, calendar);
            singles.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            checksum += static_cast<size_t>(parsed.fragments.size());
        }
    }
    std::sort(singles.begin(), singles.end());

    std::printf("phrases: %zu, rounds: %d (checksum %zu)\n", phrases.size(), kRounds, checksum);
    std::printf("mean per phrase:            %8.3f us\n", sum / (static_cast<double>(phrases.size()) * kRounds));
    std::printf("slowest phrase, its mean:   %8.3f us  \"%s\"\n", mean[slowest], kPhrases[slowest]);
    std::printf("single parse, 99.9th pct:   %8.3f us\n", singles[singles.size() * 999 / 1000]);
    std::printf("single parse, longest:      %8.3f us\n", singles.back());

    const double ours = sum / (static_cast<double>(phrases.size()) * kRounds);
    const double anchor = anchorMicros(phrases);
    if (anchor > 0) {
        std::printf("chrono-node, mean per phrase: %8.3f us (%.1f times ours)\n", anchor, anchor / ours);
        std::printf("row: phrase parsing, mean per phrase (anchor chrono-node) | %.3f | %.3f | us | anchor >= 10x\n",
                    ours, anchor);
    }
    personPhrases(5);
    coldPersonPhrases(5);
    return 0;
}
