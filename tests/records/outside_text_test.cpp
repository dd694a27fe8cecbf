/*
 * Checks how text is cleaned, tested for visible content and measured. withoutControls removes
 * control and direction characters, with the treatment of breaks and marks chosen by the caller;
 * isBlank tells whether anything would show; length and leading count whole characters, not UTF-16
 * units. The cleaning tables give one input to two choices, so a case shows what each choice
 * keeps.
 */
#include <gtest/gtest.h>

#include "records/outside_text.h"

using namespace tavlin;

namespace {

// The whole literal, NULs included.
template <qsizetype N>
QString text(const char16_t (&units)[N]) {
    // N counts the literal's closing NUL, hence N - 1. Passing the length keeps NULs inside the
    // text, at which a conversion without a length would stop.
    return QString::fromUtf16(units, N - 1);
}

TEST(OutsideTextTest, ControlCharactersAreDroppedAndBreaksKeptOnlyWhereTheFieldTakesThem) {
    struct Case {
        const char* name;
        QString given;
        QString asTitle;  // Breaks::asSpace
        QString asBody;   // Breaks::keep
    };
    // Only the control character itself goes: once ESC is removed, [2J stays as plain characters.
    // With asSpace each break unit becomes its own space, so CR LF turns into two. U+00A0 and ~
    // sit right next to the removed ranges.
    const Case cases[] = {
        {"plain text stays", text(u"Купить хлеб"), text(u"Купить хлеб"), text(u"Купить хлеб")},
        {"an escape sequence loses its ESC", text(u"a\x1b[2Jb\x1b]0;title\x07"), text(u"a[2Jb]0;title"),
         text(u"a[2Jb]0;title")},
        {"NUL, bell and delete", text(u"a\u0000b\u0007c\u007fd"), text(u"abcd"), text(u"abcd")},
        {"C1 controls, the CSI among them", text(u"a\u0080b\u009bc\u009fd"), text(u"abcd"), text(u"abcd")},
        {"tab and line breaks", text(u"a\tb\nc\r\nd"), text(u"a b c  d"), text(u"a\tb\nc\r\nd")},
        {"the characters just outside the ranges stay", text(u"\u00a0x\u00a0~"), text(u"\u00a0x\u00a0~"),
         text(u"\u00a0x\u00a0~")},
        {"a pair of surrogates stays whole", text(u"\U0001F600\u0001!"), text(u"\U0001F600!"), text(u"\U0001F600!")},
        {"invisible but not control characters are no business of the cleaning", text(u"\u200b\u200d"),
         text(u"\u200b\u200d"), text(u"\u200b\u200d")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutsideText::withoutControls(c.given, OutsideText::Breaks::asSpace), c.asTitle);
        EXPECT_EQ(OutsideText::withoutControls(c.given, OutsideText::Breaks::keep), c.asBody);
    }
}

// Direction characters would show a text in another order than it has: "gnp.exe" after U+202E shows as
// "exe.png". Marks are kept only where right-to-left letters need them to place digits and punctuation.
TEST(OutsideTextTest, DirectionCharactersAreDroppedAndMarksKeptOnlyBesideRightToLeftLetters) {
    struct Case {
        const char* name;
        QString given;
        QString cleaned;   // Marks::whereNeeded
        QString terminal;  // Marks::drop
    };
    // The Hebrew and Arabic cases split the two choices: whereNeeded keeps the marks, even the
    // U+200E after the digit, since the text holds right-to-left letters, and drop removes them.
    // Overrides go in both. A mark is not itself a letter, so the U+200F around exe.png does not
    // justify its own keeping.
    const Case cases[] = {
        {"an override that turns a file name round", text(u"bidi \u202egnp.exe"), text(u"bidi gnp.exe"),
         text(u"bidi gnp.exe")},
        {"every embedding, override and pop", text(u"a\u202ab\u202bc\u202cd\u202de\u202ef"), text(u"abcdef"),
         text(u"abcdef")},
        {"every isolate", text(u"a\u2066b\u2067c\u2068d\u2069e"), text(u"abcde"), text(u"abcde")},
        {"marks in Russian and English text do nothing", text(u"Купить\u200f 10\u200e-20\u061c milk"),
         text(u"Купить 10-20 milk"), text(u"Купить 10-20 milk")},
        {"marks beside Hebrew place its punctuation", text(u"\u05e9\u05dc\u05d5\u05dd!\u200f 1\u200e"),
         text(u"\u05e9\u05dc\u05d5\u05dd!\u200f 1\u200e"), text(u"\u05e9\u05dc\u05d5\u05dd! 1")},
        {"marks beside Arabic, an override still goes", text(u"\u0645\u0631\u062d\u0628\u0627\u061c\u202e 2"),
         text(u"\u0645\u0631\u062d\u0628\u0627\u061c 2"), text(u"\u0645\u0631\u062d\u0628\u0627 2")},
        {"a right-to-left mark alone is no right-to-left letter", text(u"\u200fexe.png\u200f"), text(u"exe.png"),
         text(u"exe.png")},
        {"the characters just outside the ranges stay", text(u"\u2029\u202f\u2065\u206a\u200d"),
         text(u"\u2029\u202f\u2065\u206a\u200d"), text(u"\u2029\u202f\u2065\u206a\u200d")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutsideText::withoutControls(c.given, OutsideText::Breaks::keep), c.cleaned);
        // asSpace changes nothing here, as none of the cases holds a tab, CR or LF; only the mark
        // choice separates the two results.
        EXPECT_EQ(OutsideText::withoutControls(c.given, OutsideText::Breaks::asSpace, OutsideText::Marks::drop),
                  c.terminal);
    }
}

TEST(OutsideTextTest, TextThatShowsNothingIsBlank) {
    struct Case {
        const char* name;
        QString given;
        bool blank;
    };
    // Blank means nothing to see, which is wider than white space. One visible character is enough
    // to make a text not blank, and U+0301 counts as visible though it has no base letter.
    const Case cases[] = {
        {"empty", QString(), true},
        {"spaces and breaks", text(u" \t\n\r\u00a0\u3000\u2028"), true},
        {"zero-width spaces and joiners", text(u"\u200b\u200c\u200d\u2060"), true},
        {"direction marks, embeddings and isolates", text(u"\u200e\u200f\u202a\u202e\u2066\u2069"), true},
        {"byte-order mark, soft hyphen, Mongolian vowel separator", text(u"\ufeff\u00ad\u180e"), true},
        {"fillers, braille blank and variation selectors", text(u"\u3164\u115f\uffa0\u2800\ufe0f\U000E0100"), true},
        {"tag characters", text(u"\U000E0041\U000E007F"), true},
        {"control characters", text(u"\u0000\u0007\u001b\u0085"), true},
        {"one letter among invisible ones", text(u"\u200b\u200bx\u200b"), false},
        {"a symbol", text(u"\U0001F600"), false},
        {"a lone combining mark shows", text(u"\u0301"), false},
        {"a dot", text(u"."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutsideText::isBlank(c.given), c.blank);
    }
}

TEST(OutsideTextTest, LengthCountsCharactersAndLeadingNeverSplitsAPair) {
    // Seven UTF-16 units, five characters. leading(mixed, 3) therefore returns four units, the
    // pair taken whole; cutting at three units would leave a lone D83D.
    const QString mixed = text(u"ab\U0001F600c\U0001F601");
    EXPECT_EQ(OutsideText::length(mixed), 5);
    EXPECT_EQ(OutsideText::length(text(u"\xd800x")), 2) << "a lone surrogate counts as one";
    EXPECT_EQ(OutsideText::leading(mixed, 2), text(u"ab"));
    EXPECT_EQ(OutsideText::leading(mixed, 3), text(u"ab\U0001F600"));
    EXPECT_EQ(OutsideText::leading(mixed, 4), text(u"ab\U0001F600c"));
    // A limit past the end gives the whole text.
    EXPECT_EQ(OutsideText::leading(mixed, 99), mixed);
    EXPECT_EQ(OutsideText::leading(mixed, 0), QString());
}

}  // namespace
