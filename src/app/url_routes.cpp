#include "app/url_routes.h"

#include "app/app_model.h"
#include "app/quick_entry_router.h"
#include "records/local_date.h"
#include "store/tavlin_store.h"

#include <algorithm>
#include <array>

#include <QCoroFuture>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace tavlin {

namespace {

QString decoded(const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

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
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) rest.truncate(hash);
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        url.query = rest.mid(question + 1);
        rest.truncate(question);
    }
    if (rest.startsWith(QLatin1String("//"))) {
        qsizetype end = rest.indexOf(u'/', 2);
        if (end < 0) end = rest.size();
        QString authority = rest.mid(2, end - 2);
        rest = rest.mid(end);
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0) authority = authority.mid(at + 1);
        // A port after the host (not inside an IPv6 literal).
        const qsizetype portColon = authority.lastIndexOf(u':');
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
    if (query->isEmpty()) return items;
    for (const QString& part : query->split(u'&')) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0) items.emplace_back(decoded(part), std::nullopt);
        else items.emplace_back(decoded(part.left(equals)), decoded(part.mid(equals + 1)));
    }
    return items;
}

std::optional<QString> RawUrl::firstQueryValue(const QString& name) const {
    const auto items = queryItems();
    if (!items) return std::nullopt;
    for (const auto& [itemName, value] : *items) {
        if (itemName == name) return value;
    }
    return std::nullopt;
}

bool RawUrl::hasOwnScheme() const { return quickEntryUrlSchemes().contains(scheme.toLower()); }

namespace UrlRoutes {

std::optional<QString> itemID(const QString& text) {
    const auto url = RawUrl::parse(text);
    if (!url || !url->hasOwnScheme()) return std::nullopt;
    if (url->host != QStringLiteral("item")) return std::nullopt;
    const QString last = url->lastPathComponent();
    if (last.isEmpty() || last == QLatin1String("/")) return std::nullopt;
    return last;
}

std::optional<QString> occurrenceID(const QString& text) {
    const auto url = RawUrl::parse(text);
    if (!url) return std::nullopt;
    return url->firstQueryValue(QStringLiteral("occurrence"));
}

std::optional<QuickEntryMode> quickEntryMode(const QString& text) {
    const auto url = RawUrl::parse(text);
    if (!url || !url->hasOwnScheme()) return std::nullopt;
    if (url->host != QStringLiteral("new")) return std::nullopt;
    return url->firstQueryValue(QStringLiteral("mode")) == QStringLiteral("voice") ? QuickEntryMode::voice
                                                                                    : QuickEntryMode::text;
}

bool isTelegramReturn(const QString& text) {
    const auto url = RawUrl::parse(text);
    if (!url) return false;
    if (url->hasOwnScheme() && url->host == QStringLiteral("auth")) return true;
    // The path exactly: "/app/open/" or "/app/open/x" is another page of the site.
    return url->scheme == QLatin1String("https") && url->path == QLatin1String("/app/open");
}

QString itemLink(const QString& itemId, const std::optional<QString>& occurrenceId) {
    QString link = QStringLiteral("tavlin://item/") + QString::fromUtf8(QUrl::toPercentEncoding(itemId));
    if (occurrenceId) link += QStringLiteral("?occurrence=") + QString::fromUtf8(QUrl::toPercentEncoding(*occurrenceId));
    return link;
}

}  // namespace UrlRoutes

UrlHandler::Environment UrlHandler::defaultEnvironment() {
    return {[] { return Calendar::system(); }, [] { return TavlinStore::systemClock()(); }, {}};
}

UrlHandler::UrlHandler(AppModel& model, Environment environment)
    : model_(model), environment_(std::move(environment)) {}

UrlHandler::Route UrlHandler::handle(const QString& url) {
    if (const auto id = UrlRoutes::itemID(url)) {
        openItem(*id, UrlRoutes::occurrenceID(url), &model_, environment_.calendar(), environment_.now());
        return Route::itemLink;
    }
    if (const auto mode = UrlRoutes::quickEntryMode(url)) {
        QuickEntryRouter::send(QuickEntryRequest{*mode, true});
        return Route::newEntry;
    }
    if (UrlRoutes::isTelegramReturn(url)) {
        if (environment_.telegramNudge) environment_.telegramNudge();
        return Route::telegramReturn;
    }
    return Route::ignored;
}

QCoro::Task<void> UrlHandler::openItem(QString id, std::optional<QString> occurrence, AppModel* target,
                                       Calendar calendar, Instant now) {
    const auto entity = EntityID::fromString(id);
    if (!entity) co_return;
    QPointer<AppModel> model = target;
    if (!model || model->presented() || !model->store()) co_return;
    const TavlinStore store = *model->store();
    const EntityID itemId = *entity;

    // Named locals only: no temporaries live across a suspension.
    QFuture<std::optional<Item>> itemRead = QtConcurrent::run([store, itemId]() -> std::optional<Item> {
        try {
            return store.item(itemId);
        } catch (...) {
            return std::nullopt;  // an unreadable item counts as none
        }
    });
    const std::optional<Item> item = co_await itemRead;
    if (!model || !item || item->deleted) co_return;

    Occurrence shown(*item);
    if (occurrence) {
        const LocalDate today = LocalDate::fromInstant(now, calendar);
        const std::array<LocalDate, 2> days{today, today.adding(1, calendar)};
        for (const LocalDate& day : days) {
            QFuture<std::vector<Occurrence>> dayRead =
                QtConcurrent::run([store, day, calendar]() -> std::vector<Occurrence> {
                    try {
                        return store.todayOccurrences(day, calendar);
                    } catch (...) {
                        return {};  // a failed read counts as an empty day
                    }
                });
            const std::vector<Occurrence> list = co_await dayRead;
            const auto match = std::find_if(list.begin(), list.end(),
                                            [&](const Occurrence& o) { return o.id() == *occurrence; });
            if (match != list.end()) {
                shown = *match;
                break;
            }
        }
    }
    if (!model || model->presented()) co_return;  // a sheet came up meanwhile: the link is dropped
    model->setPresented(Presented::item(shown));
}

}  // namespace tavlin
