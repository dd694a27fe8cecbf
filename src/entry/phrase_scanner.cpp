#include "entry/phrase_scanner.h"

#include <algorithm>

namespace tavlin::phrase {
namespace {

bool isSpace(QChar c) { return c.isSpace(); }

// Characters that continue the user-perceived character before them: a mark followed by one of
// these is not a mark on its own and stays.
bool isExtender(QChar c) {
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing: return true;
    default: return c.unicode() == 0x200C || c.unicode() == 0x200D;
    }
}

bool isTitleTrimmed(QChar c) {
    switch (c.unicode()) {
    case u' ':
    case u',':
    case u';':
    case u':':
    case u'-':
    case u'—':
    case u'–':
    case u'.': return true;
    default: return false;
    }
}

}  // namespace

Scanner::Scanner(const QString& text, Instant now, const Calendar& calendar, PhraseComponents ignoring)
    : text_(text),
      now_(now),
      calendar_(calendar),
      ignoring_(ignoring),
      today_(LocalDate::fromInstant(now, calendar)),
      todayNumber_(today_.dayNumber()),
      tokens_(tokenize(text)) {}

std::vector<Token> Scanner::tokenize(const QString& text) {
    std::vector<Token> tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && isSpace(text[i])) ++i;
        if (i >= n) break;
        qsizetype start = i;
        while (i < n && !isSpace(text[i])) ++i;
        qsizetype end = i;
        while (start < end && words::isTokenMark(text[start].unicode()) &&
               !(start + 1 < end && isExtender(text[start + 1])))
            ++start;
        while (end > start && words::isTokenMark(text[end - 1].unicode())) --end;
        if (start == end) continue;
        Token token;
        token.word = QStringView(text).mid(start, end - start).toString().toLower();
        token.word.replace(QChar(u'ё'), QChar(u'е'));
        token.info = words::lookup(token.word);
        token.range = {start, end};
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::optional<QStringView> Scanner::wordAt(int i) const {
    if (!has(i)) return std::nullopt;
    return QStringView(tokens_[i].word);
}

ParsedPhrase Scanner::parse() {
    int i = 0;
    while (i < count()) {
        const auto taken = matchAny(i);
        i += taken ? *taken : 1;
    }
    return result();
}

std::optional<int> Scanner::matchAny(int i) {
    const auto record = [&](PhraseComponent component, std::optional<int> taken) {
        if (taken) hits_.push_back({component, {i, i + *taken}});
        return taken;
    };
    if (!ignoring_.contains(PhraseComponent::repeat) && !rule_)
        if (auto n = record(PhraseComponent::repeat, matchRepeat(i))) return n;
    if (!ignoring_.contains(PhraseComponent::date) && !date_)
        if (auto n = record(PhraseComponent::date, matchDate(i))) return n;
    if (!ignoring_.contains(PhraseComponent::time) && !time_)
        if (auto n = record(PhraseComponent::time, matchTime(i))) return n;
    if (!ignoring_.contains(PhraseComponent::duration) && !duration_)
        if (auto n = record(PhraseComponent::duration, matchDuration(i))) return n;
    if (!ignoring_.contains(PhraseComponent::alarm)) {
        if (auto n = record(PhraseComponent::alarm, matchAlarm(i))) {
            if (alarmTime_) {
                const TokenSpan span = *alarmTime_;
                hits_.push_back({PhraseComponent::time, span});
                alarmTime_.reset();
                return span.end - i;
            }
            return n;
        }
    }
    return std::nullopt;
}

ParsedPhrase Scanner::result() const {
    ParsedPhrase parsed;
    const int n = count();

    // 1. A duration counts only with a clock time.
    std::vector<Hit> hits;
    hits.reserve(hits_.size());
    for (const Hit& hit : hits_)
        if (time_ || hit.component != PhraseComponent::duration) hits.push_back(hit);
    if (time_) parsed.durationMin = duration_;

    // 2. Consumed tokens.
    std::vector<char> recognised(static_cast<size_t>(n), 0);
    for (const Hit& hit : hits)
        for (int p = hit.span.start; p < hit.span.end; ++p) recognised[static_cast<size_t>(p)] = 1;
    std::vector<char> consumed = recognised;

    // 3. Fillers in front of a recognised part, or ending the phrase right after one.
    for (int p = 0; p < n; ++p) {
        if (recognised[p] || !words::in(tokens_[p].info, WordList::Fillers)) continue;
        if ((p + 1 < n && recognised[p + 1]) || (p == n - 1 && p > 0 && recognised[p - 1])) consumed[p] = 1;
    }

    // 4. A leading request ("напомни мне", "remind me to") among the words left.
    std::vector<int> remaining;
    for (int p = 0; p < n; ++p)
        if (!consumed[p]) remaining.push_back(p);
    if (remaining.size() >= 2) {
        const QString& first = tokens_[remaining[0]].word;
        const QString& second = tokens_[remaining[1]].word;
        size_t request = 0;
        if (words::in(tokens_[remaining[0]].info, WordList::RemindVerbs) && second == u"мне") {
            request = 2;
        } else if (first == u"remind" && second == u"me") {
            request = remaining.size() >= 3 && tokens_[remaining[2]].word == u"to" ? 3 : 2;
        }
        if (request > 0 && remaining.size() > request)
            for (size_t k = 0; k < request; ++k) consumed[remaining[k]] = 1;
    }

    // 5. The text with the consumed tokens cut out; what stands between tokens stays.
    QString titleText;
    titleText.reserve(text_.size());
    qsizetype cursor = 0;
    for (int p = 0; p < n; ++p) {
        if (!consumed[p]) continue;
        titleText += QStringView(text_).mid(cursor, tokens_[p].range.start - cursor);
        cursor = tokens_[p].range.end;
    }
    titleText += QStringView(text_).mid(cursor);
    parsed.title = tidy(titleText);

    // 7. The date: stated, or the day a relative time lands on, or today for a time or a rule.
    if (date_) {
        parsed.date = date_;
    } else if (relativeDate_) {
        parsed.date = relativeDate_;
        parsed.dateIsImplicit = true;
    } else if (time_ || rule_) {
        parsed.date = today_;
        parsed.dateIsImplicit = true;
    }

    // 8. Whether that day at that time already lies before the parse instant.
    if (parsed.date && !rule_ && time_) {
        const Instant at = calendar_.instant(parsed.date->year, parsed.date->month, parsed.date->day, time_->hour(),
                                             time_->minute())
                               .value_or(parsed.date->startOfDay(calendar_));
        parsed.timeHasPassed = at < now_;
    }

    // 9. Fragments in the order of their first token (stable: alarm then its time).
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.span.start < b.span.start; });
    parsed.fragments.reserve(static_cast<qsizetype>(hits.size()));
    for (const Hit& hit : hits)
        parsed.fragments.push_back(
            {hit.component, {tokens_[hit.span.start].range.start, tokens_[hit.span.end - 1].range.end}});

    parsed.time = time_;
    parsed.rule = rule_;
    parsed.alarm = alarm_;
    return parsed;
}

QString Scanner::tidy(const QString& text) {
    QString result = text.simplified();
    result.replace(QStringLiteral(" ,"), QStringLiteral(","));
    result.replace(QStringLiteral(",,"), QStringLiteral(","));
    qsizetype start = 0;
    qsizetype end = result.size();
    while (start < end && isTitleTrimmed(result[start])) ++start;
    while (end > start && isTitleTrimmed(result[end - 1])) --end;
    result = result.mid(start, end - start);
    if (result.isEmpty()) return result;
    // The first user-perceived character: one code point and what extends it.
    qsizetype firstEnd = result[0].isHighSurrogate() && result.size() > 1 ? 2 : 1;
    while (firstEnd < result.size() && isExtender(result[firstEnd])) ++firstEnd;
    return result.left(firstEnd).toUpper() + result.mid(firstEnd);
}

}  // namespace tavlin::phrase
