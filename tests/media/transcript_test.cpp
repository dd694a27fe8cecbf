/*
 * Checks how recognized speech becomes a transcript or an issue. The first tests call plain
 * functions that tidy text, pick a locale and pick the sentence for an issue; the later ones drive
 * whole runs against a scripted recognizer. QCoro::waitFor keeps the event loop going until a
 * run's coroutine ends, so its outcome and the run's state can be read on the next line.
 */
#include "media/transcript_run.h"
#include "media_fakes.h"
#include "qt_environment.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::ScriptedRecognizer;

TEST(TranscriptCollapse, JoinsWordsWithSingleSpaces) {
    // No-break space, em space and CRLF count as whitespace like a plain blank. Text with nothing
    // else in it gives nullopt, not an empty string, so callers can tell "no words" apart.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"  two    words\n", QStringLiteral("two words")},
        {"\tone\u00a0\u2003two\r\nthree ", QStringLiteral("one two three")},
        {"word", QStringLiteral("word")},
        {"   \n\t ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Transcript::collapse(text), expected) << text.toStdString();
}

TEST(TranscriptCollapse, LocaleFollowsTheInterfaceLanguage) {
    EXPECT_EQ(Transcript::localeFor("ru"), "ru_RU");
    EXPECT_EQ(Transcript::localeFor("en"), "en_US");
    // Only the bare code "ru" selects Russian: a code with a region is not cut down to its
    // language and gets the English default, as an empty one does.
    EXPECT_EQ(Transcript::localeFor("ru-RU"), "en_US");
    EXPECT_EQ(Transcript::localeFor(""), "en_US");
}

TEST(TranscriptCollapse, EveryIssueHasItsSentence) {
    // Having no issue gives the same sentence as a failure, so the result is never blank.
    EXPECT_EQ(transcriptIssueKey(std::nullopt), "Расшифровка недоступна");
    EXPECT_EQ(transcriptIssueKey(TranscriptIssue::failed), "Расшифровка недоступна");
    EXPECT_EQ(transcriptIssueKey(TranscriptIssue::noSpeech), "В записи не найдено слов");
    EXPECT_EQ(transcriptIssueKey(TranscriptIssue::languageUnsupported),
              "Язык не поддерживается для расшифровки на этом устройстве");
    EXPECT_EQ(transcriptIssueKey(TranscriptIssue::noPermission), "Нет разрешения на распознавание речи");
}

struct RunCase {
    const char* name;
    QString language;
    // Given in this order within one recognition; nullopt stands for an error. The first answer
    // settles the outcome, whether text or error.
    std::vector<std::optional<QString>> answers;
    SpeechRecognizer::Support support;
    TranscriptOutcome expected;
    // Whether the recording should reach the recognizer at all; false where the language or the
    // support state already rules it out.
    bool decoded;
};

TEST(TranscriptRunOutcomes, EachSituationGivesItsOutcome) {
    const RunCase cases[] = {
        {"russian has no model",
         "ru",
         {QStringLiteral("never used")},
         SpeechRecognizer::Support::supported,
         TranscriptOutcome::missing(TranscriptIssue::languageUnsupported),
         false},
        {"english text",
         "en",
         {QStringLiteral("  buy   milk\n")},
         SpeechRecognizer::Support::supported,
         TranscriptOutcome::text("buy milk"),
         true},
        {"blank result",
         "en",
         {QStringLiteral(" \n ")},
         SpeechRecognizer::Support::supported,
         TranscriptOutcome::missing(TranscriptIssue::noSpeech),
         true},
        {"error",
         "en",
         {std::nullopt},
         SpeechRecognizer::Support::supported,
         TranscriptOutcome::missing(TranscriptIssue::failed),
         true},
        {"answers twice: first wins",
         "en",
         {QStringLiteral("first"), std::nullopt, QStringLiteral("second")},
         SpeechRecognizer::Support::supported,
         TranscriptOutcome::text("first"),
         true},
        {"error then text: error wins",
         "en",
         {std::nullopt, QStringLiteral("late")},
         SpeechRecognizer::Support::supported,
         TranscriptOutcome::missing(TranscriptIssue::failed),
         true},
        {"model not usable",
         "en",
         {QStringLiteral("x")},
         SpeechRecognizer::Support::unavailable,
         TranscriptOutcome::missing(TranscriptIssue::failed),
         false},
    };
    for (const RunCase& c : cases) {
        ScriptedRecognizer recognizer;
        recognizer.answers = c.answers;
        recognizer.supportedState = c.support;
        TranscriptRun run(recognizer, [&c] { return c.language; });
        std::vector<bool> runningSeen;
        // Connected without a receiver object, the lambda runs directly inside the emission, so it
        // reads the state exactly as it is at each change.
        QObject::connect(&run, &TranscriptRun::runningChanged, [&] {
            runningSeen.push_back(run.running());
            if (run.running()) {
                EXPECT_EQ(run.issue(), std::nullopt) << c.name;
            }
        });
        const TranscriptOutcome outcome = QCoro::waitFor(run.run(QStringLiteral("/recordings/a.m4a")));
        EXPECT_EQ(outcome, c.expected) << c.name;
        EXPECT_EQ(run.issue(), c.expected.issue()) << c.name;
        EXPECT_FALSE(run.running()) << c.name;
        // Refused cases must also go through true and then false, with no repeated signal. The
        // extra parentheses keep the comma in the braces from splitting the macro's arguments.
        EXPECT_EQ(runningSeen, (std::vector<bool>{true, false})) << c.name;
        // Counts requests, not answers: the case with three answers still expects 1.
        EXPECT_EQ(recognizer.recognized.size(), c.decoded ? 1u : 0u) << c.name;
        testsupport::settle();
    }
}

// Both recordings go through the same run object, since only a reused one can carry an old issue
// over.
TEST(TranscriptRunOutcomes, AnIssueOfAnEarlierRunIsClearedByText) {
    ScriptedRecognizer recognizer;
    TranscriptRun run(recognizer, [] { return QStringLiteral("en"); });
    recognizer.answers = {QStringLiteral("")};
    QCoro::waitFor(run.run(QStringLiteral("/a.m4a")));
    // Proves an issue was really set; otherwise the final nullopt check would also pass on a run
    // that never stored one.
    EXPECT_EQ(run.issue(), TranscriptIssue::noSpeech);
    recognizer.answers = {QStringLiteral("call mum")};
    EXPECT_EQ(QCoro::waitFor(run.run(QStringLiteral("/a.m4a"))), TranscriptOutcome::text("call mum"));
    EXPECT_EQ(run.issue(), std::nullopt);
    testsupport::settle();
}

}  // namespace
}  // namespace tavlin
