#pragma once

#include <QString>
#include <QStringView>

namespace tavlin {

// Text that comes from outside the application (the command line, the instance channel, links, the server)
// before it becomes a title or a body, and the application's answers before they reach a terminal.
namespace OutsideText {

// The longest phrase or link the command line and the instance channel take, in characters (code points).
inline constexpr qsizetype maxLength = 10000;

// The number of characters (code points) of `text`; a lone surrogate counts as one.
qsizetype length(QStringView text);
// The first `count` characters of `text`, never splitting a surrogate pair.
QString leading(const QString& text, qsizetype count);

// What to do with tab and line breaks (LF, CR): kept in fields that take them (a body, an answer of several
// lines), each turned into a space in one-line fields (a title), so the words around them stay apart.
enum class Breaks { keep, asSpace };

// What to do with the direction marks (U+200E, U+200F, U+061C). They move no letter, only the digits and
// punctuation beside right-to-left letters (Hebrew, Arabic): kept in text that has such letters, dropped in any
// other (Russian and English both read left to right, so a mark there does nothing but hide), and dropped
// everywhere on a terminal.
enum class Marks { whereNeeded, drop };

// `text` without C0 (U+0000 to U+001F), DEL (U+007F) and C1 (U+0080 to U+009F) control characters: an escape
// sequence loses its ESC, so it can no longer drive a terminal; a NUL, a bell or a delete is dropped. Without
// direction embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069) either, which would show
// the text in another order than it has ("gnp.exe" after U+202E shows as "exe.png"), and without the
// direction marks `marks` drops.
QString withoutControls(QStringView text, Breaks breaks, Marks marks = Marks::whereNeeded);

// Whether `text` shows nothing: empty, or only white space, control characters and characters that take no
// room (zero-width spaces and joiners, direction marks, the byte-order mark, soft hyphens, filler letters).
bool isBlank(QStringView text);

}  // namespace OutsideText

}  // namespace tavlin
