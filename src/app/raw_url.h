#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace tavlin {

// A URL split by its generic syntax from the text as written, so that scheme, host and path keep their
// letter case (QUrl lower-cases scheme and host). Components are percent-decoded where the text says so.
struct RawUrl {
    QString scheme;                // as written
    std::optional<QString> host;   // none without an authority ("//")
    QString path;                  // percent-decoded
    std::optional<QString> query;  // as written, without "?"; none without "?"

    // None for text that is no URL: no scheme, whitespace or control characters, or what QUrl rejects.
    static std::optional<RawUrl> parse(const QString& text);

    // The last path component: "" for an empty path, "/" for a path of slashes only, else the text after the
    // last slash once trailing slashes are dropped.
    QString lastPathComponent() const;
    // The query items in order, names and values percent-decoded; an item without "=" has no value.
    // None without a query.
    std::optional<std::vector<std::pair<QString, std::optional<QString>>>> queryItems() const;
    // The value of the first query item named exactly `name`; none when there is none or it has no value.
    std::optional<QString> firstQueryValue(const QString& name) const;
    // Whether the lower-cased scheme is one of the application's own.
    bool hasOwnScheme() const;
};

}  // namespace tavlin
