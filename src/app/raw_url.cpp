/*
 * Splits a URL by hand to keep its letter case, using QUrl only to reject invalid text and to
 * percent-decode. parse() cuts from the outside in: scheme, fragment, query, authority, then path.
 * The query stays encoded until queryItems() has split it, so an encoded & or = cannot break an
 * item apart.
 */
#include "app/raw_url.h"

#include "app/quick_entry_mode.h"

#include <QUrl>

namespace tavlin {

namespace {

QString decoded(const QString& text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// ASCII only; digits and + - . are refused in first place, so "h2" passes and "2h" does not.
bool isSchemeChar(QChar c, bool first) {
    if (c.unicode() >= 128) return false;
    if (c.isLetter()) return true;
    return !first && (c.isDigit() || c == u'+' || c == u'-' || c == u'.');
}

}  // namespace

std::optional<RawUrl> RawUrl::parse(const QString& text) {
    for (QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control) return std::nullopt;
    }
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0) return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i) {
        if (!isSchemeChar(text[i], i == 0)) return std::nullopt;
    }
    if (!QUrl(text, QUrl::TolerantMode).isValid()) return std::nullopt;

    RawUrl url;
    url.scheme = text.left(colon);
    QString rest = text.mid(colon + 1);
    // The fragment goes first, so a ? inside it is not taken for a query: "a#b?c" leaves "a".
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) rest.truncate(hash);
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        url.query = rest.mid(question + 1);
        rest.truncate(question);
    }
    // For "//user@Host:80/new" the authority is "user@Host:80"; dropping the user part and the
    // port leaves "Host", and the path is "/new".
    if (rest.startsWith(QLatin1String("//"))) {
        qsizetype end = rest.indexOf(u'/', 2);
        if (end < 0) end = rest.size();
        QString authority = rest.mid(2, end - 2);
        rest = rest.mid(end);
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0) authority = authority.mid(at + 1);
        // A port after the host (not inside an IPv6 literal).
        const qsizetype portColon = authority.lastIndexOf(u':');
        // In "[::1]" the last colon stands before the bracket and is kept; in "[::1]:80" it stands
        // after, so ":80" is cut.
        if (portColon >= 0 && portColon > authority.lastIndexOf(u']')) authority.truncate(portColon);
        if (!authority.isEmpty()) url.host = decoded(authority);
    }
    url.path = decoded(rest);
    return url;
}

QString RawUrl::lastPathComponent() const {
    if (path.isEmpty()) return {};
    QString trimmed = path;
    while (trimmed.endsWith(u'/')) trimmed.chop(1);
    if (trimmed.isEmpty()) return QStringLiteral("/");
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

std::optional<std::vector<std::pair<QString, std::optional<QString>>>> RawUrl::queryItems() const {
    if (!query) return std::nullopt;
    std::vector<std::pair<QString, std::optional<QString>>> items;
    // Splitting an empty string would yield one item with an empty name.
    if (query->isEmpty()) return items;
    for (const QString& part : query->split(u'&')) {
        // Only the first = separates: "a=b=c" gives the value "b=c", "a=" an empty value and "a"
        // none.
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0)
            items.emplace_back(decoded(part), std::nullopt);
        else
            items.emplace_back(decoded(part.left(equals)), decoded(part.mid(equals + 1)));
    }
    return items;
}

std::optional<QString> RawUrl::firstQueryValue(const QString& name) const {
    const auto items = queryItems();
    if (!items) return std::nullopt;
    for (const auto& [itemName, value] : *items) {
        // The first match decides, even without a value; later items of that name are not
        // consulted.
        if (itemName == name) return value;
    }
    return std::nullopt;
}

bool RawUrl::hasOwnScheme() const {
    return quickEntryUrlSchemes().contains(scheme.toLower());
}

}  // namespace tavlin
