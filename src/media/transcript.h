#pragma once

#include "entry/capture/attachment_draft.h"  // TranscriptIssue

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace tavlin {

// TranscriptIssue (why a voice note has no transcript) comes with the attachment draft. `modelDownloading` and
// `offline` do not arise on this desktop (models are installed with the system, never fetched), but the texts
// know them.

// The sentence shown for an issue (a string-table key, Russian); no issue reads as `failed`.
QString transcriptIssueKey(std::optional<TranscriptIssue> issue);

// The result of one transcription: the cleaned text (never empty) or why there is none.
struct TranscriptOutcome {
    std::variant<QString, TranscriptIssue> value;

    static TranscriptOutcome text(QString text) { return {std::move(text)}; }
    static TranscriptOutcome missing(TranscriptIssue issue) { return {issue}; }
    const QString* transcript() const { return std::get_if<QString>(&value); }
    std::optional<TranscriptIssue> issue() const {
        if (const auto* found = std::get_if<TranscriptIssue>(&value)) return *found;
        return std::nullopt;
    }
    bool operator==(const TranscriptOutcome&) const = default;
};

namespace Transcript {

// The recognition locale of an interface language code: "ru_RU" for exactly "ru", else "en_US".
QString localeFor(const QString& languageCode);

// The words of `text` joined by single spaces; none when no word is left.
std::optional<QString> collapse(const QString& text);

}  // namespace Transcript

// Hands the first of possibly many answers of a recogniser (from any thread) to one waiting future; later
// answers are dropped. Thread-safe.
class ResumeOnce {
public:
    ResumeOnce();
    // The future the caller awaits: the final text, or none when recognition failed.
    QFuture<std::optional<QString>> future() const;
    // True for the call that resumed the caller.
    bool resume(std::optional<QString> text);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tavlin
