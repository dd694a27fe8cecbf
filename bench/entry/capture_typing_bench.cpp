// Typing into the new-entry sheet: every keystroke changes the phrase, and the sheet reads it again (through
// its parse cache), builds the chips and marks the highlighted line, all on the GUI thread. Each benchmark
// types a phrase of the given length one character at a time; the figure is the time per keystroke, which
// should stay well under 5 ms for phrases up to 300 characters.
#include <benchmark/benchmark.h>

#include "app/app_model.h"
#include "app/language_state.h"
#include "app/time_texts.h"
#include "entry/capture/entry_chips.h"
#include "entry/capture/new_entry_sheet_model.h"

#include <QApplication>
#include <QTemporaryDir>

namespace tavlin {
namespace {

QString phraseOf(int length) {
    const QString words = QStringLiteral(
        "Встреча с архитектором по проекту дома и обсуждение сметы с подрядчиком завтра в 10 на 30 минут "
        "с будильником каждый понедельник, взять с собой чертежи, образцы плитки и список вопросов по кухне ");
    QString phrase;
    while (phrase.size() < length) phrase += words;
    return phrase.left(length);
}

struct Sheet {
    Sheet() : store(TavlinStore::inMemory([] { return Instant{800000000}; })) {
        model = std::make_unique<AppModel>(
            AppModel::Opened{store, AttachmentFiles(folder.path() + QStringLiteral("/attachments")), std::nullopt});
        const Calendar calendar = *Calendar::named(QStringLiteral("Europe/Berlin"));
        sheet = std::make_unique<NewEntrySheetModel>(
            *model, NewEntrySheetModel::Options{},
            NewEntryEnvironment{[] { return Instant{800000000}; }, calendar, &EntityID::generate});
    }
    QTemporaryDir folder;
    TavlinStore store;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<NewEntrySheetModel> sheet;
};

// One keystroke: the text changes, then everything the sheet shows is rebuilt from the new resolution.
void keystroke(NewEntrySheetModel& sheet, const QString& text, const TextContext& context) {
    sheet.setText(text);
    const EntryDraft::Resolved& resolved = sheet.resolved();
    benchmark::DoNotOptimize(EntryChips::chips(resolved, sheet.environment().clock(), context));
    benchmark::DoNotOptimize(sheet.highlighted(resolved.parsed));
    benchmark::DoNotOptimize(sheet.title());
    benchmark::DoNotOptimize(sheet.footer());
    benchmark::DoNotOptimize(sheet.canSave());
}

void BM_TypingKeystroke(benchmark::State& state) {
    Sheet sheet;
    const QString phrase = phraseOf(int(state.range(0)));
    const TextContext context{LanguageState::shared().locale(), sheet.sheet->calendar()};
    int64_t keystrokes = 0;
    for (auto _ : state) {
        for (qsizetype length = 1; length <= phrase.size(); ++length)
            keystroke(*sheet.sheet, phrase.left(length), context);
        keystrokes += phrase.size();
        sheet.sheet->setText(QString());
    }
    state.counters["per_keystroke"] =
        benchmark::Counter(double(keystrokes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TypingKeystroke)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// The same keystroke on the longest phrase, measured one at a time (the last character of 300).
void BM_LastKeystrokeOf300(benchmark::State& state) {
    Sheet sheet;
    const QString phrase = phraseOf(300);
    const TextContext context{LanguageState::shared().locale(), sheet.sheet->calendar()};
    bool odd = false;
    for (auto _ : state) {
        keystroke(*sheet.sheet, odd ? phrase : phrase.left(299), context);
        odd = !odd;
    }
}
BENCHMARK(BM_LastKeystrokeOf300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavlin

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
