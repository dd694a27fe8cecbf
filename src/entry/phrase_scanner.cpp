#include "entry/phrase_scanner.h"

#include <algorithm>

namespace tavlin::phrase {
namespace {

// As QChar::isSpace, without its table lookup for the letters between: no character from U+0100 to U+167F
// is white space.
bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) return u == u' ' || (u >= 0x09 && u <= 0x0d);
    if (u < 0x1680) return u == 0x85 || u == 0xa0;
    return c.isSpace();
}

// Characters that continue the user-perceived character before them: a mark followed by one of
// these is not a mark on its own and stays.
bool isExtender(QChar c) {
    switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            return true;
        default:
            return c.unicode() == 0x200C || c.unicode() == 0x200D;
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
        case u'.':
            return true;
        default:
            return false;
    }
}

// Lower-cases a token into `folded` at `at` as QString::toLower does, and folds "ё" to "е"; returns where it
// ends. Latin and Cyrillic letters map one to one here; a token with any other letter takes Qt's full case
// mapping. `folded` has room for the rest of the phrase as it stands, and keeps it when a word grows.
qsizetype putFolded(QVarLengthArray<char16_t, 128>& folded, qsizetype at, QStringView word) {
    bool simple = true;
    for (QChar c : word) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && (u < 0x400 || u > 0x45F)) {
            simple = false;
            break;
        }
    }
    if (!simple) {
        const QString lower = word.toString().toLower();
        if (lower.size() > word.size()) folded.resize(folded.size() + lower.size() - word.size());
        for (qsizetype k = 0; k < lower.size(); ++k) folded[at + k] = lower[k] == u'ё' ? u'е' : lower[k].unicode();
        return at + lower.size();
    }
    char16_t* out = folded.data() + at;
    for (QChar c : word) {
        char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            u += 0x20;
        else if (u >= 0x410 && u <= 0x42F)
            u += 0x20;  // А to Я
        else if (u >= 0x400 && u <= 0x40F)
            u += 0x50;  // Ѐ to Џ
        if (u == u'ё') u = u'е';
        *out++ = u;
    }
    return at + word.size();
}

}  // namespace

Scanner::Scanner(const QString& text, Instant now, const Calendar& calendar, PhraseComponents ignoring)
    : text_(text),
      now_(now),
      calendar_(now, calendar),
      ignoring_(ignoring),
      today_(calendar_.today()),
      todayNumber_(today_.dayNumber()) {
    tokenize(text, list_);
}

void Scanner::tokenize(const QString& text, TokenList& list) {
    // Room for every word as it stands; a word that grows in lower case makes more.
    list.folded.resize(text.size());
    qsizetype used = 0;
    list.tokens.clear();
    // Where each word stands in `folded`; views are taken once it no longer grows.
    QVarLengthArray<qsizetype, 25> starts;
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
        starts.append(used);
        used = putFolded(list.folded, used, QStringView(text).mid(start, end - start));
        Token token;
        token.info = words::lookup(QStringView(list.folded.data() + starts.back(), used - starts.back()));
        token.range = {start, end};
        list.tokens.append(token);
    }
    starts.append(used);
    list.folded.resize(used);
    for (qsizetype k = 0; k < list.tokens.size(); ++k)
        list.tokens[k].word = QStringView(list.folded.data() + starts[k], starts[k + 1] - starts[k]);
}

std::vector<TokenText> Scanner::tokenize(const QString& text) {
    TokenList list;
    tokenize(text, list);
    std::vector<TokenText> tokens;
    tokens.reserve(static_cast<size_t>(list.tokens.size()));
    for (const Token& token : list.tokens) tokens.push_back({token.word.toString(), token.info, token.range});
    return tokens;
}

std::optional<QStringView> Scanner::wordAt(int i) const {
    if (!has(i)) return std::nullopt;
    return tokens_[i].word;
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
    QVarLengthArray<Hit, 8> hits;
    for (const Hit& hit : hits_)
        if (time_ || hit.component != PhraseComponent::duration) hits.append(hit);
    if (time_) parsed.durationMin = duration_;

    // 2. Consumed tokens.
    QVarLengthArray<char, 32> recognised(n);
    std::fill(recognised.begin(), recognised.end(), char(0));
    for (const Hit& hit : hits)
        for (int p = hit.span.start; p < hit.span.end; ++p) recognised[p] = 1;
    QVarLengthArray<char, 32> consumed = recognised;

    // 3. Fillers in front of a recognised part, or ending the phrase right after one.
    for (int p = 0; p < n; ++p) {
        if (recognised[p] || !words::in(tokens_[p].info, WordList::Fillers)) continue;
        if ((p + 1 < n && recognised[p + 1]) || (p == n - 1 && p > 0 && recognised[p - 1])) consumed[p] = 1;
    }

    // 4. A leading request ("напомни мне", "remind me to") among the words left: the first three of them.
    int remaining[3];
    int left = 0;
    for (int p = 0; p < n && left < 3; ++p)
        if (!consumed[p]) remaining[left++] = p;
    if (left >= 2) {
        const QStringView first = tokens_[remaining[0]].word;
        const QStringView second = tokens_[remaining[1]].word;
        int request = 0;
        if (words::in(tokens_[remaining[0]].info, WordList::RemindVerbs) && second == u"мне") {
            request = 2;
        } else if (first == u"remind" && second == u"me") {
            request = left >= 3 && tokens_[remaining[2]].word == u"to" ? 3 : 2;
        }
        // Only when a word is left after it.
        bool more = false;
        if (request > 0)
            for (int p = remaining[request - 1] + 1; p < n && !more; ++p) more = !consumed[p];
        if (more)
            for (int k = 0; k < request; ++k) consumed[remaining[k]] = 1;
    }

    // 5. The text with the consumed tokens cut out; what stands between tokens stays.
    QString title;
    title.reserve(text_.size());
    qsizetype cursor = 0;
    for (int p = 0; p < n; ++p) {
        if (!consumed[p]) continue;
        title += QStringView(text_).mid(cursor, tokens_[p].range.start - cursor);
        cursor = tokens_[p].range.end;
    }
    title += QStringView(text_).mid(cursor);
    tidyInPlace(title);
    parsed.title = std::move(title);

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
    if (parsed.date && !rule_ && time_)
        parsed.timeHasPassed = calendar_.isPast(*parsed.date, time_->hour(), time_->minute());

    // 9. Fragments in the order of their first token (stable: alarm then its time).
    for (qsizetype k = 1; k < hits.size(); ++k)
        for (qsizetype j = k; j > 0 && hits[j].span.start < hits[j - 1].span.start; --j)
            std::swap(hits[j], hits[j - 1]);
    parsed.fragments.reserve(hits.size());
    for (const Hit& hit : hits)
        parsed.fragments.push_back(
            {hit.component, {tokens_[hit.span.start].range.start, tokens_[hit.span.end - 1].range.end}});

    parsed.time = time_;
    parsed.rule = rule_;
    parsed.alarm = alarm_;
    return parsed;
}

QString Scanner::tidy(const QString& text) {
    QString result = text;
    tidyInPlace(result);
    return result;
}

void Scanner::tidyInPlace(QString& text) {
    // As QString::simplified: each run of white space one space, none at either end.
    QChar* data = text.data();
    qsizetype out = 0;
    for (qsizetype in = 0; in < text.size(); ++in) {
        if (!isSpace(data[in]))
            data[out++] = data[in];
        else if (out > 0 && data[out - 1] != u' ')
            data[out++] = u' ';
    }
    if (out > 0 && data[out - 1] == u' ') --out;
    text.truncate(out);
    // Then " ," and ",," each replaced by "," from left to right, as QString::replace does.
    for (const char16_t first : {u' ', u','}) {
        data = text.data();
        const qsizetype n = text.size();
        out = 0;
        for (qsizetype in = 0; in < n; ++in) {
            if (data[in] == first && in + 1 < n && data[in + 1] == u',') ++in;  // the pair's comma stays
            data[out++] = data[in];
        }
        text.truncate(out);
    }
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTitleTrimmed(text[start])) ++start;
    while (end > start && isTitleTrimmed(text[end - 1])) --end;
    text.truncate(end);
    text.remove(0, start);
    if (text.isEmpty()) return;
    // The first user-perceived character: one code point and what extends it.
    qsizetype firstEnd = text[0].isHighSurrogate() && text.size() > 1 ? 2 : 1;
    while (firstEnd < text.size() && isExtender(text[firstEnd])) ++firstEnd;
    if (firstEnd == 1) {
        // Latin and Cyrillic letters in place; anything else through Qt's full case mapping.
        const char16_t c = text[0].unicode();
        if (c < u'a' || (c > u'z' && c < 0x80)) return;
        if ((c >= u'a' && c <= u'z') || (c >= 0x430 && c <= 0x44F)) {
            text[0] = QChar(char16_t(c - 0x20));
            return;
        }
        if (c >= 0x450 && c <= 0x45F) {
            text[0] = QChar(char16_t(c - 0x50));
            return;
        }
    }
    text.replace(0, firstEnd, QStringView(text).left(firstEnd).toString().toUpper());
}

}  // namespace tavlin::phrase
