#include "records/outside_text.h"

#include <QChar>

namespace tavlin::OutsideText {

namespace {

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}
bool isBreak(char32_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r';
}
bool isDirectionFormat(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
bool isDirectionMark(char32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C;
}
// A right-to-left letter; the right-to-left mark itself is of the same class but is no letter.
bool isRightToLeft(char32_t c) {
    const QChar::Direction direction = QChar::direction(c);
    return (direction == QChar::DirR || direction == QChar::DirAL) && !isDirectionMark(c);
}

// Characters that draw nothing and take no room although Unicode files them as letters, marks or symbols.
bool isInvisibleLetterOrMark(char32_t c) {
    return c == 0x034F                      // combining grapheme joiner
           || c == 0x115F || c == 0x1160    // Hangul choseong and jungseong fillers
           || c == 0x3164 || c == 0xFFA0    // Hangul fillers
           || c == 0x2800                   // braille pattern blank
           || (c >= 0xFE00 && c <= 0xFE0F)  // variation selectors
           || (c >= 0xE0100 && c <= 0xE01EF);
}

// Calls `visit` with each code point of `text` and the text it is written with.
template <class Visit>
void forEachCharacter(QStringView text, Visit visit) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(unit, text[i + 1]), text.mid(i, 2));
            ++i;
        } else {
            visit(char32_t(unit.unicode()), text.mid(i, 1));
        }
    }
}

}  // namespace

qsizetype length(QStringView text) {
    qsizetype count = 0;
    forEachCharacter(text, [&](char32_t, QStringView) { ++count; });
    return count;
}

QString leading(const QString& text, qsizetype count) {
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < count && end < text.size(); ++taken) {
        const bool pair = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

QString withoutControls(QStringView text, Breaks breaks, Marks marks) {
    bool keepMarks = false;
    if (marks == Marks::whereNeeded)
        forEachCharacter(text, [&](char32_t c, QStringView) { keepMarks = keepMarks || isRightToLeft(c); });
    QString clean;
    clean.reserve(text.size());
    forEachCharacter(text, [&](char32_t c, QStringView written) {
        if (isBreak(c)) {
            if (breaks == Breaks::keep)
                clean += written;
            else
                clean += u' ';
        } else if (!isControl(c) && !isDirectionFormat(c) && (keepMarks || !isDirectionMark(c))) {
            clean += written;
        }
    });
    return clean;
}

bool isBlank(QStringView text) {
    bool blank = true;
    forEachCharacter(text, [&](char32_t c, QStringView) {
        if (!blank) return;
        const QChar::Category category = QChar::category(c);
        blank = QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Other_Format ||
                isInvisibleLetterOrMark(c);
    });
    return blank;
}

}  // namespace tavlin::OutsideText
