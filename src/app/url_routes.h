#pragma once

#include "app/quick_entry_mode.h"
#include "app/raw_url.h"
#include "records/calendar.h"
#include "records/instant.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tavlin {

class AppModel;

// The application's links:
//   item link       <scheme>://item/<item id>[?occurrence=<occurrence id>]
//   new-entry link  <scheme>://new[?mode=text|voice]
//   sign-in return  <scheme>://auth..., or https://<any host>/app/open
namespace UrlRoutes {

// The item identifier of an item link (not checked to be an id); none for any other URL.
std::optional<QString> itemID(const QString& url);
// The value of the first "occurrence" query item; called for item links only.
std::optional<QString> occurrenceID(const QString& url);
// The mode of a new-entry link: voice exactly when the first "mode" item is "voice"; none for other URLs.
std::optional<QuickEntryMode> quickEntryMode(const QString& url);
// Whether the URL is the return of the Telegram sign-in.
bool isTelegramReturn(const QString& url);

// The item links this application writes.
QString itemLink(const QString& itemId, const std::optional<QString>& occurrenceId = std::nullopt);

}  // namespace UrlRoutes

// Follows URLs for one application model, on the GUI thread: item links open the item sheet, new-entry links
// go to the quick-entry router (marked as coming from a link), sign-in returns nudge the waiting sign-in;
// anything else is ignored without a message.
class UrlHandler {
public:
    struct Environment {
        std::function<Calendar()> calendar;   // the user's current calendar
        std::function<Instant()> now;         // the current instant
        std::function<void()> telegramNudge;  // empty while no sign-in can wait for a return
    };
    static Environment defaultEnvironment();

    UrlHandler(AppModel& model, Environment environment);

    enum class Route { itemLink, newEntry, telegramReturn, ignored };
    // Follows the URL and says which route took it.
    Route handle(const QString& url);

    // Looks the item and the linked occurrence (today or tomorrow) up and asks for the item sheet, unless a
    // sheet is shown at the start or by the end. Does nothing for an id that is no UUID, a missing or deleted
    // item, no store, or an unreadable item. The returned task runs on by itself.
    static QCoro::Task<void> openItem(QString id, std::optional<QString> occurrence, AppModel* model, Calendar calendar,
                                      Instant now);

    void setTelegramNudge(std::function<void()> nudge) { environment_.telegramNudge = std::move(nudge); }

private:
    AppModel& model_;
    Environment environment_;
};

}  // namespace tavlin
