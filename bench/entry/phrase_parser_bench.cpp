// Parses the example phrases over and over: the mean time per phrase over all of them, and the
// phrase that takes longest on average. The parser runs on every keystroke, so the mean should stay
// well under 20 microseconds. The anchor is chrono-node (installed by scripts/install-deps --bench) parsing the same
// phrases with the same reference time: ours should be at least ten times faster.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "entry/phrase_parser.h"
#include "records/calendar.h"

namespace {

const char* const kPhrases[] = {
    // Whole phrases.
    "Купить хлеб завтра в 9 утра", "Позвонить маме завтра в 18:30", "Позвонить маме в 18:30",
    "каждый понедельник спортзал", "встреча завтра в 10 на 2 часа", "wake me up at 6:30", "встреча на 2 часа",
    "напомни мне купить молоко", "Напомни мне", "remind me to call mom", "завтра завтра", ", . —", "!!!",
    "Купить ёлку", "позвонить завтра в", "положить в сумку зонт завтра", "завтра напомни мне купить хлеб",
    "Позвонить врачу, важно",
    // Clock and relative times.
    "в 9", "в 9 вечера", "в 7 утра", "в 12 ночи", "в 3 ночи", "в 5 дня", "в 12 дня", "в 5 часов",
    "в 5 часов вечера", "at 7 o'clock", "в час", "в час ночи", "at час", "в полдень", "midnight", "10:30", "10.30",
    "в 10.30", "9:5", "25:00", "в 24", "7pm", "7 pm", "12am", "12 pm", "13 pm", "0am", "7:30p.m.",
    "купить 5 яблок", "в 5 минут", "в 5 мая", "в пять", "в двадцать", "через 15 минут", "через час",
    "in an hour", "in half an hour", "через полчаса", "через 1,5 часа", "через полторы минуты", "через 2 часа",
    "через 168 часов", "через 169 часов", "в 11 ночи", "в 10 ночи",
    // Dates.
    "в пятницу", "в среду", "во вторник", "к пятнице", "пятницу", "на пятницу", "friday", "fri", "on fri",
    "в следующую среду", "next friday", "this friday", "эту пятницу", "next monday", "завтра", "на послезавтра",
    "tonight", "the day after tomorrow", "5 мая", "14 мая", "5 мая 2025 года", "5 мая 1999", "29 февраля",
    "the 5th of may", "may 5th", "may 5, 2030", "05.06", "05.05", "05.05.25", "на 10.05", "31.02", "5/5",
    "в 10.05", "5-го", "14-го числа", "the 5th", "5", "31-го", "через 2 недели", "in a week", "через месяц",
    "через полтора месяца", "до 5 мая", "до завтра",
    // Durations and alarms.
    "на 2 часа", "на 2 часа 30 минут", "на 2 часа и 30 минут", "на 2 часа и", "на 2ч 30мин", "на час",
    "на час 15 минут", "на полчаса", "на полтора часа", "на полторы минуты", "for half an hour", "for an hour",
    "for an hour and a half", "for an hour and 30 minutes", "for a couple of hours", "на 90 минут", "на 1,5 часа",
    "на 1.5 минуты", "на пять минут", "на 24 часа", "на 25 часов", "на 0 минут", "на 1ч30мин", "на 1ч30м", "на 2",
    "будильник на 7 утра", "разбуди меня в 6:30", "с будильником", "with an alarm", "with alarm", "с мамой",
    "в 9 будильник на 7", "будильник на 7",
    // Repeats.
    "ежедневно", "daily", "еженедельно", "weekly", "ежемесячно", "monthly", "ежегодно", "yearly", "annually",
    "ежемесячно 5-го числа", "ежемесячно 5 числа", "monthly on the 5th", "ежемесячно 5", "каждый день",
    "every day", "каждую неделю", "each week", "каждый месяц 15-го", "каждый год", "every year", "каждые 2 недели",
    "every 2 weeks", "каждые три дня", "every other day", "every 3 months on the 1st", "каждые 100 дней",
    "каждые 1 день", "every other monday", "каждый понедельник", "every monday", "every mon",
    "каждую среду и пятницу", "каждый вторник и в четверг", "every friday, monday and wednesday",
    "каждый понедельник и", "каждый будний день", "every weekday", "каждые выходные", "every weekend",
    "каждое 5-е число", "every 15th", "каждое 5 число", "по будням", "по выходным", "по понедельникам",
    "по средам и пятницам", "on wednesdays and fridays", "по пятницам, вторникам", "по понедельникам и по средам",
    "5-го числа каждого месяца", "on the 5th of every month", "5th each month", "понедельникам", "mondays",
    "каждые 2 недели в понедельник", "каждый понедельник, среду", "каждый понедельник среду", "по средам и средам",
};

// chrono-node's mean time per phrase in microseconds, or a negative number when Node.js or the library is missing.
double anchorMicros(const std::vector<QString>& phrases) {
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const QString cacheDir = cache.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : QString::fromLocal8Bit(cache);
    const QString package = cacheDir + QStringLiteral("/velmora/chrono-node-2.10.3/package");
    const QByteArray sourceEnv = qgetenv("VELMORA_SOURCE_DIR");
    const QString script = sourceEnv.isEmpty() ? QStringLiteral(VELMORA_BENCH_SOURCE_DIR "/phrase_anchor.js")
                                               : QString::fromLocal8Bit(sourceEnv) + QStringLiteral("/bench/entry/phrase_anchor.js");
    if (!QFileInfo::exists(package + QStringLiteral("/package.json")) || !QFileInfo::exists(script)) {
        std::printf("chrono-node anchor: not installed (scripts/install-deps --bench installs it)\n");
        return -1;
    }
    QProcess node;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Moscow"));  // the reference time's zone, as ours
    node.setProcessEnvironment(environment);
    node.start(QStringLiteral("node"), {script, package, QStringLiteral("2025-05-14T10:00:00+03:00"), QStringLiteral("300")});
    if (!node.waitForStarted()) {
        std::printf("chrono-node anchor: node could not be started\n");
        return -1;
    }
    QByteArray input;
    for (const QString& phrase : phrases) input += phrase.toUtf8() + '\n';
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

}  // namespace

int main() {
    using Clock = std::chrono::steady_clock;
    const tavlin::Calendar calendar = *tavlin::Calendar::named(QStringLiteral("Europe/Moscow"));
    const tavlin::Instant now = *calendar.instant(2025, 5, 14, 10, 0);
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
    return 0;
}
