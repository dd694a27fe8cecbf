/*
 * Turns an ICU date skeleton into a format string for Qt's date and time edits. ICU picks the
 * locale's best pattern, then one pass over it copies quoted text and punctuation and rewrites
 * each run of equal letters through qtField. An ICU failure gives an empty string, so a caller has
 * to expect one.
 */
#include "app/edit_display_format.h"

#include "app/time_texts.h"

#include <unicode/dtptngen.h>

#include <algorithm>
#include <memory>

namespace tavlin {

namespace {

// One field of an ICU pattern (a run of `count` letters `letter`) in Qt's format letters; empty to leave out.
QString qtField(QChar letter, int count) {
    switch (letter.unicode()) {
        case 'y':
        case 'u':
            // A single y is the full year in ICU, while Qt knows only yy and yyyy, so "y" becomes
            // "yyyy".
            return count == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
        case 'M':
        case 'L':
            // Qt has no narrow month: ICU's MMMMM is capped to MMMM and shows the full name.
            return QString(std::min(count, 4), QLatin1Char('M'));
        case 'd':
            return QString(std::min(count, 2), QLatin1Char('d'));
        case 'E':
        case 'c':
        case 'e':
            return count >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
        case 'h':
        case 'K':
            return QString(std::min(count, 2), QLatin1Char('h'));
        case 'H':
        case 'k':
            return QString(std::min(count, 2), QLatin1Char('H'));
        case 'm':
            return QString(std::min(count, 2), QLatin1Char('m'));
        case 's':
            return QString(std::min(count, 2), QLatin1Char('s'));
        case 'a':
        case 'b':
        case 'B':
            return QStringLiteral("AP");
        default:
            return {};
    }
}

}  // namespace

QString editDisplayFormat(const char* skeleton, const QString& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(ownForms(locale).toUtf8().constData()), status));
    if (U_FAILURE(status)) return {};
    const icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    const QString pattern(reinterpret_cast<const QChar*>(best.getBuffer()), best.length());
    if (U_FAILURE(status)) return {};
    QString format;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted text is quoted the same way in both.
            const qsizetype end = pattern.indexOf(QLatin1Char('\''), i + 1);
            // An unclosed quote runs to the end of the pattern; a doubled quote is copied whole as
            // two characters.
            const qsizetype stop = end < 0 ? pattern.size() : end + 1;
            format += pattern.mid(i, stop - i);
            i = stop;
        } else if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                   (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
            qsizetype run = i;
            while (run < pattern.size() && pattern.at(run) == c) ++run;
            // For "d MMM y" the runs are 1, 3 and 1 letters long and give "d MMM yyyy".
            format += qtField(c, int(run - i));
            i = run;
        } else {
            format += c;
            ++i;
        }
    }
    // A field left out leaves its separator behind: "y G" becomes "yyyy " before the trim.
    return format.trimmed();
}

}  // namespace tavlin
