// Reads arbitrary bytes as a link handed to the application (velmora open URL, the URL schemes): every
// route reads it without fault. Also an item link made for any identifier (without a slash) leads back to
// that identifier and occurrence.
#include <cstdint>
#include <cstdlib>

#include "../fuzz_check.h"
#include "app/url_routes.h"

namespace {

using namespace tavlin;

using fuzzing::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto url = RawUrl::parse(text)) {
        check(!url->scheme.isEmpty());
        (void)url->lastPathComponent();
        if (const auto items = url->queryItems()) check(url->query.has_value());
        (void)url->firstQueryValue(QStringLiteral("occurrence"));
        (void)url->hasOwnScheme();
    }
    if (const auto id = UrlRoutes::itemID(text)) check(!id->isEmpty());
    (void)UrlRoutes::occurrenceID(text);
    (void)UrlRoutes::quickEntryMode(text);
    (void)UrlRoutes::isTelegramReturn(text);

    // The input split at its first NUL: an identifier and an occurrence.
    const qsizetype split = text.indexOf(QChar(0));
    const QString id = split < 0 ? text : text.left(split);
    const std::optional<QString> occurrence = split < 0 ? std::nullopt : std::optional(text.mid(split + 1));
    if (!id.isEmpty() && !id.contains(QLatin1Char('/'))) {
        const QString link = UrlRoutes::itemLink(id, occurrence);
        check(UrlRoutes::itemID(link) == id);
        check(UrlRoutes::occurrenceID(link) == occurrence);
    }
    return 0;
}
