/*
 * Recognises the application's links and acts on them. The functions in UrlRoutes parse the text
 * afresh on each call and keep no state; UrlHandler::handle tries them in turn and starts the
 * matching action. Opening an item is a coroutine: it reads the store on worker threads, returns
 * to the model between reads, and so checks after waiting that the model still exists.
 */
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

namespace UrlRoutes {

std::optional<QString> itemID(const QString& text) {
    const auto url = RawUrl::parse(text);
    if (!url || !url->hasOwnScheme()) return std::nullopt;
    if (url->host != QStringLiteral("item")) return std::nullopt;
    const QString last = url->lastPathComponent();
    // A link that names no item, such as one ending right after the host or its slash, is no item
    // link.
    if (last.isEmpty() || last == QLatin1String("/")) return std::nullopt;
    return last;
}

// Neither scheme nor host is checked here, so the caller must have matched the link with itemID
// first, as handle does.
std::optional<QString> occurrenceID(const QString& text) {
    const auto url = RawUrl::parse(text);
    if (!url) return std::nullopt;
    return url->firstQueryValue(QStringLiteral("occurrence"));
}

std::optional<QuickEntryMode> quickEntryMode(const QString& text) {
    const auto url = RawUrl::parse(text);
    if (!url || !url->hasOwnScheme()) return std::nullopt;
    if (url->host != QStringLiteral("new")) return std::nullopt;
    // A missing or unknown mode falls back to text: an absent value never equals "voice".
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
    // Encoding keeps a character of the id from being read as part of the link: "a/b" becomes
    // "a%2Fb" and stays one path component.
    QString link = QStringLiteral("tavlin://item/") + QString::fromUtf8(QUrl::toPercentEncoding(itemId));
    if (occurrenceId)
        link += QStringLiteral("?occurrence=") + QString::fromUtf8(QUrl::toPercentEncoding(*occurrenceId));
    return link;
}

}  // namespace UrlRoutes

UrlHandler::Environment UrlHandler::defaultEnvironment() {
    return {[] { return Calendar::system(); }, [] { return TavlinStore::systemClock()(); }, {}};
}

UrlHandler::UrlHandler(AppModel& model, Environment environment)
    : model_(model), environment_(std::move(environment)) {}

// The result names the route that matched, not its outcome: itemLink is returned even if the
// lookup started here later finds nothing to show, and telegramReturn even when no nudge is set.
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

// Strings, calendar and instant are taken by value because the coroutine can outlive the caller's
// variables. The model is a bare pointer only until the QPointer is made, before the first
// suspension.
QCoro::Task<void> UrlHandler::openItem(QString id, std::optional<QString> occurrence, AppModel* target,
                                       Calendar calendar, Instant now) {
    const auto entity = EntityID::fromString(id);
    if (!entity) co_return;
    QPointer<AppModel> model = target;
    if (!model || model->presented() || !model->store()) co_return;
    // The workers get copies of the store object, so they never reach through the model, which
    // belongs to the GUI thread and may go away.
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
    // The model is checked again because it may have been destroyed during the read.
    if (!model || !item || item->deleted) co_return;

    // The plain item is the fallback: if the linked occurrence is on neither day searched, the
    // sheet still opens with the item itself.
    Occurrence shown(*item);
    if (occurrence) {
        const LocalDate today = LocalDate::fromInstant(now, calendar);
        // With now on 31 March the days are 31 March and 1 April. They are read one after the
        // other, and tomorrow's read is skipped when today has the match.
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
            const auto match =
                std::find_if(list.begin(), list.end(), [&](const Occurrence& o) { return o.id() == *occurrence; });
            if (match != list.end()) {
                // The match is copied out, since the list it points into ends with this pass of
                // the loop.
                shown = *match;
                break;
            }
        }
    }
    if (!model || model->presented()) co_return;  // a sheet came up meanwhile: the link is dropped
    model->setPresented(Presented::item(shown));
}

}  // namespace tavlin
