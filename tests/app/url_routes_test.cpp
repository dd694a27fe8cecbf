/*
 * Checks how incoming URLs are sorted into routes and what the handler then does to the app's
 * model. The parser tests need no model; the others drive UrlHandler, most of them against a model
 * on an in-memory store. handle() returns the route at once, but the item is read afterwards, so
 * tests of item links call settle() before they look at what is presented. New-entry links go
 * through QuickEntryRouter, which keeps a request until a model is installed, and a sign-in return
 * calls the nudge callback. The router's state is static, so the fixture uninstalls it around each
 * test.
 */
#include "app/url_routes.h"
#include "app/app_model.h"
#include "app/quick_entry_router.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "support/fixed_calendars.h"

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::settle;
using Route = UrlHandler::Route;

// Written in lower case, so that toUpper() gives a different text for the same id and shows where
// letter case matters.
const QString kId = QStringLiteral("0197a3c2-5b1e-7c3d-8e4f-0123456789ab");

// The defaults let an ignored URL be written with its first two members alone, and let an item
// link leave out an occurrence it is not expected to have.
struct RouteCase {
    const char* url;
    Route route;
    std::optional<QString> itemId = std::nullopt;
    std::optional<QString> occurrence = std::nullopt;
    QuickEntryMode mode = QuickEntryMode::text;
};

// Which route a URL takes, read through the public parsers in the handler's order.
Route routeOf(const QString& url) {
    if (UrlRoutes::itemID(url)) return Route::itemLink;
    if (UrlRoutes::quickEntryMode(url)) return Route::newEntry;
    if (UrlRoutes::isTelegramReturn(url)) return Route::telegramReturn;
    return Route::ignored;
}

TEST(UrlRoutesTest, AcceptedAndIgnoredUrls) {
    const QString id = kId;
    // The id is handed on as written, so a link in upper case is expected back in upper case.
    const QString upper = kId.toUpper();
    // Some rows rest on the form of a URL. A plus sign in a query is not a space, so a+b comes
    // back unchanged; text after # is a fragment, so it names no occurrence. A raw space in the
    // path, a scheme that begins with a digit and a URL without a scheme are all turned away.
    // Unlike the app's own schemes, the web address is compared as written from its first letter,
    // so HTTPS in capitals is ignored.
    const RouteCase cases[] = {
        {"tavlin://item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab", Route::itemLink, id},
        {"velmora://item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab", Route::itemLink, id},
        // The scheme matches in any case; host, path and query names are compared as written.
        {"TAVLIN://item/0197A3C2-5B1E-7C3D-8E4F-0123456789AB", Route::itemLink, upper},
        {"VelMora://item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab", Route::itemLink, id},
        {"tavlin://Item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab", Route::ignored},
        {"tavlin://ITEM/0197a3c2-5b1e-7c3d-8e4f-0123456789ab", Route::ignored},
        // The last path component is the identifier; trailing slashes do not count, a bare "/" is none.
        {"tavlin://item/list/0197a3c2-5b1e-7c3d-8e4f-0123456789ab", Route::itemLink, id},
        {"tavlin://item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab/", Route::itemLink, id},
        {"tavlin://item", Route::ignored},
        {"tavlin://item/", Route::ignored},
        {"tavlin://item//", Route::ignored},
        {"tavlin://item?occurrence=x", Route::ignored},
        // Any last component is taken here; whether it is an id is decided when the item is opened.
        {"tavlin://item/not-an-id", Route::itemLink, QStringLiteral("not-an-id")},
        {"tavlin://item/a%20b", Route::itemLink, QStringLiteral("a b")},
        // The occurrence: the first item named exactly "occurrence", percent-decoded; none without a value.
        {"tavlin://item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab?occurrence=0197a3c2-5b1e-7c3d-8e4f-0123456789ab%7C2026-03-10",
         Route::itemLink, id, kId + QStringLiteral("|2026-03-10")},
        {"tavlin://item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab?x=1&occurrence=first&occurrence=second", Route::itemLink,
         id, QStringLiteral("first")},
        {"tavlin://item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab?occurrence", Route::itemLink, id},
        {"tavlin://item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab?Occurrence=x", Route::itemLink, id},
        {"tavlin://item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab?occurrence=a+b", Route::itemLink, id,
         QStringLiteral("a+b")},
        {"tavlin://item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab#occurrence=x", Route::itemLink, id},
        {"other://item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab", Route::ignored},
        {"tavlinx://item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab", Route::ignored},
        // New-entry links: voice exactly for the first "mode" item being "voice".
        {"tavlin://new", Route::newEntry, std::nullopt, std::nullopt, QuickEntryMode::text},
        {"velmora://new?mode=voice", Route::newEntry, std::nullopt, std::nullopt, QuickEntryMode::voice},
        {"TAVLIN://new?mode=voice", Route::newEntry, std::nullopt, std::nullopt, QuickEntryMode::voice},
        {"tavlin://new?mode=Voice", Route::newEntry, std::nullopt, std::nullopt, QuickEntryMode::text},
        {"tavlin://new?mode=voice&mode=text", Route::newEntry, std::nullopt, std::nullopt, QuickEntryMode::voice},
        {"tavlin://new?mode=text&mode=voice", Route::newEntry, std::nullopt, std::nullopt, QuickEntryMode::text},
        {"tavlin://new?Mode=voice", Route::newEntry, std::nullopt, std::nullopt, QuickEntryMode::text},
        {"tavlin://new?mode", Route::newEntry, std::nullopt, std::nullopt, QuickEntryMode::text},
        {"tavlin://new?", Route::newEntry, std::nullopt, std::nullopt, QuickEntryMode::text},
        {"tavlin://new/anything?mode=voice", Route::newEntry, std::nullopt, std::nullopt, QuickEntryMode::voice},
        {"tavlin://New?mode=voice", Route::ignored},
        {"https://example.org/new?mode=voice", Route::ignored},
        // The return of the sign-in.
        {"tavlin://auth", Route::telegramReturn},
        {"VELMORA://auth/telegram?token=x", Route::telegramReturn},
        {"https://velmora.example/app/open", Route::telegramReturn},
        {"https://velmora.example/app/open?from=telegram", Route::telegramReturn},
        {"HTTPS://velmora.example/app/open", Route::ignored},
        {"https://velmora.example/app/opened", Route::ignored},
        {"https://example.com/app/open/", Route::ignored},
        {"https://example.com/app/open/?from=telegram", Route::ignored},
        {"https://example.com/app/open/x", Route::ignored},
        {"https://example.com/app//open", Route::ignored},
        {"https://velmora.example/App/open", Route::ignored},
        {"tavlin://x/app/open", Route::ignored},
        {"tavlin://Auth", Route::ignored},
        // No URL at all.
        {"", Route::ignored},
        {"tavlin", Route::ignored},
        {"tavlin:item", Route::ignored},
        {"tavlin://item/0197a3c2 5b1e", Route::ignored},
        {"//item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab", Route::ignored},
        {"1tavlin://item/0197a3c2-5b1e-7c3d-8e4f-0123456789ab", Route::ignored},
    };
    for (const RouteCase& c : cases) {
        const QString url = QString::fromUtf8(c.url);
        SCOPED_TRACE(c.url);
        EXPECT_EQ(routeOf(url), c.route);
        // The parsed parts are compared for the expected route alone; for other routes the table's
        // defaults are no statement about them.
        if (c.route == Route::itemLink) {
            EXPECT_EQ(UrlRoutes::itemID(url), c.itemId);
            EXPECT_EQ(UrlRoutes::occurrenceID(url), c.occurrence);
        }
        if (c.route == Route::newEntry) {
            EXPECT_EQ(UrlRoutes::quickEntryMode(url), c.mode);
        }
    }
}

TEST(UrlRoutesTest, WrittenItemLinksReadBack) {
    // The occurrence id holds a bar and colons, which have to survive being written into a query
    // and decoded again.
    const QString occurrence = kId + QStringLiteral("|2026-03-10T08:00:00Z");
    const QString link = UrlRoutes::itemLink(kId, occurrence);
    EXPECT_EQ(UrlRoutes::itemID(link), kId);
    EXPECT_EQ(UrlRoutes::occurrenceID(link), occurrence);
    // A link written without an occurrence reads back as having none, not as having an empty one.
    EXPECT_EQ(UrlRoutes::occurrenceID(UrlRoutes::itemLink(kId)), std::nullopt);
}

// A model on an in-memory store, with a handler whose calendar is Berlin's and whose clock stands still.
class UrlHandlerTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        // A handler left installed by an earlier test would take requests that a test here expects
        // to stay pending.
        QuickEntryRouter::uninstall();
        // The store's clock gives 06:00 UTC, which is 07:00 in Berlin and so the same instant as
        // now_; the store and the handler agree on what today is.
        AppModel::Opened opened{TavlinStore::inMemory([] { return testsupport::utcInstant(2026, 3, 10, 6); }),
                                AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt};
        model_ = std::make_unique<AppModel>(std::move(opened));
        model_->setConsole([this](const QString& line) { console_ << line; });
    }
    void TearDown() override {
        // Reads still under way finish here, while the model they report to exists.
        settle();
        // The router lets go of the model here, before model_ is destroyed along with the fixture.
        QuickEntryRouter::uninstall();
        LanguageFixture::TearDown();
    }
    // Each call builds a new handler on model_. It refers to the fixture's members, so it has to
    // stay within the test that made it.
    UrlHandler handler() {
        return UrlHandler(*model_, {[] { return berlin(); }, [this] { return now_; }, [this] { ++nudges_; }});
    }
    // Needs a model that has a store; the test of a model without one does not go through this
    // helper.
    const TavlinStore& store() const { return *model_->store(); }
    // A task repeating daily at 09:00 Berlin since 1 March.
    Item dailyItem() {
        Item item;
        item.id = *EntityID::fromString(kId);
        item.kind = ItemKind::task;
        item.title = QStringLiteral("Зарядка");
        // The first occurrence is at 08:00 UTC on 1 March, and the rule below repeats it without
        // an end, so 10, 11 and 12 March have one each.
        item.timing = ItemTiming::at(*berlin().instant(2026, 3, 1, 9, 0), QStringLiteral("Europe/Berlin"));
        item.rrule = QStringLiteral("FREQ=DAILY");
        return store().createItem(item);
    }
    // Asks for a range of one day by giving the same day as first and last, and returns the id of
    // what it finds.
    QString occurrenceOn(const LocalDate& day) const {
        const auto list = store().scheduledOccurrences(day, day, berlin());
        // A failed EXPECT does not leave the function, so the next line still has to deal with an
        // empty list; it then returns an empty id.
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? QString() : list.front().id();
    }
    // Null both when nothing is presented and when a sheet of another kind is. The pointer leads
    // into what the model presents, so use it before that changes.
    const Occurrence* presentedOccurrence() const {
        if (!model_->presented()) return nullptr;
        const auto* sheet = std::get_if<Presented::ItemSheet>(&model_->presented()->value());
        return sheet ? &sheet->occurrence : nullptr;
    }

    std::unique_ptr<AppModel> model_;
    QStringList console_;
    Instant now_ = *berlin().instant(2026, 3, 10, 7, 0);
    int nudges_ = 0;
};

TEST_F(UrlHandlerTest, ItemLinkOpensTheLinkedOccurrenceOfTodayOrTomorrowElseTheItemItself) {
    dailyItem();
    struct Case {
        const char* name;
        std::optional<QString> occurrence;
        std::optional<QString> shown;  // none: the item's own occurrence
    };
    // The ids are taken from the store instead of being spelled out, so the test does not depend
    // on how they are built.
    const QString today = occurrenceOn({2026, 3, 10});
    const QString tomorrow = occurrenceOn({2026, 3, 11});
    const QString later = occurrenceOn({2026, 3, 12});
    // Today is 10 March. The occurrences of 10 and 11 March are opened as linked, while that of 12
    // March lies past tomorrow and gives way to the item itself. So does today's id in capitals,
    // because occurrence ids are compared letter by letter.
    const Case cases[] = {
        {"no occurrence", std::nullopt, std::nullopt},
        {"today's", today, today},
        {"tomorrow's", tomorrow, tomorrow},
        {"the day after tomorrow's", later, std::nullopt},
        {"another letter case", today.toUpper(), std::nullopt},
    };
    auto links = handler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A link is dropped while a sheet is up, so the sheet of the case before has to go first.
        model_->setPresented(std::nullopt);
        // The item's id is sent in capitals in each case and is still found, in contrast to the
        // occurrence's id.
        EXPECT_EQ(links.handle(UrlRoutes::itemLink(kId.toUpper(), c.occurrence)), Route::itemLink);
        settle();
        const Occurrence* shown = presentedOccurrence();
        // This has to stop the test on failure, since the lines below read through the pointer.
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->stored().title, QStringLiteral("Зарядка"));
        if (c.shown) {
            EXPECT_EQ(shown->id(), *c.shown);
        } else {
            // The item's own occurrence is known by its empty original; the id is not compared in
            // this branch.
            EXPECT_FALSE(shown->original.has_value());
        }
    }
    EXPECT_TRUE(console_.isEmpty());
    EXPECT_FALSE(model_->errorMessage());
}

TEST_F(UrlHandlerTest, ItemLinksThatOpenNothing) {
    const Item item = dailyItem();
    auto links = handler();
    // Not an id, no such item, a deleted item: nothing, and no message.
    links.handle(QStringLiteral("tavlin://item/not-an-id"));
    links.handle(UrlRoutes::itemLink(QStringLiteral("0197a3c2-5b1e-7c3d-8e4f-ffffffffffff")));
    // Settling matters most where nothing should happen: without it, a sheet that came up late
    // would go unseen.
    settle();
    EXPECT_FALSE(model_->presented());

    // A sheet shown when the link arrives: dropped, not queued.
    model_->setPresented(Presented::account());
    links.handle(UrlRoutes::itemLink(kId));
    settle();
    EXPECT_EQ(model_->presented()->id(), QStringLiteral("account"));

    // A sheet that comes up while the item is read: the link is dropped.
    model_->setPresented(std::nullopt);
    links.handle(UrlRoutes::itemLink(kId));
    // Set after handle() and before settle(), while the item is still being read. The handler
    // therefore has to look for an open sheet once more after the read, not just when the link
    // arrives.
    model_->setPresented(Presented::dayOff({2026, 3, 10}));
    settle();
    EXPECT_EQ(model_->presented()->id(), QStringLiteral("day-off-2026-03-10"));

    // The sheet is cleared so that the deletion alone explains why nothing opens.
    model_->setPresented(std::nullopt);
    store().deleteItem(item.id);
    links.handle(UrlRoutes::itemLink(kId));
    settle();
    EXPECT_FALSE(model_->presented());
    // Checked once at the end, so it covers all five links above.
    EXPECT_TRUE(console_.isEmpty());
    EXPECT_FALSE(model_->errorMessage());
}

TEST_F(UrlHandlerTest, WithoutAStoreItemLinksDoNothingButOtherRoutesStillWork) {
    AppModel broken(AppModel::failed(std::make_exception_ptr(std::runtime_error("disk gone"))));
    // handler() is tied to model_, so a handler for the broken model is built here with the same
    // calendar, clock and counter.
    UrlHandler links(broken, {[] { return berlin(); }, [this] { return now_; }, [this] { ++nudges_; }});
    QuickEntryRouter::installFor(broken);
    links.handle(UrlRoutes::itemLink(kId));
    settle();
    EXPECT_FALSE(broken.presented());
    // A new entry needs only the router and a sign-in return only the callback, so neither depends
    // on a store.
    EXPECT_EQ(links.handle(QStringLiteral("tavlin://new?mode=voice")), Route::newEntry);
    EXPECT_EQ(broken.quickEntryRequest(), QuickEntryMode::voice);
    EXPECT_EQ(links.handle(QStringLiteral("tavlin://auth")), Route::telegramReturn);
    EXPECT_EQ(nudges_, 1);
}

TEST_F(UrlHandlerTest, NewEntryLinkWaitsForTheHandlerAndNeverStartsRecordingByItself) {
    auto links = handler();
    // Before start-up installs the handler: the last request waits.
    links.handle(QStringLiteral("tavlin://new"));
    links.handle(QStringLiteral("tavlin://new?mode=voice"));
    ASSERT_TRUE(QuickEntryRouter::pending());
    // Text was asked for first and voice second, so finding voice here shows that the newer
    // request replaced the older one.
    EXPECT_EQ(QuickEntryRouter::pending()->mode, QuickEntryMode::voice);
    EXPECT_FALSE(model_->quickEntryRequest());

    // Installing delivers the waiting request to the model and empties pending(); the mark that it
    // came from a link travels with it.
    QuickEntryRouter::installFor(*model_);
    EXPECT_FALSE(QuickEntryRouter::pending());
    EXPECT_EQ(model_->quickEntryRequest(), QuickEntryMode::voice);
    EXPECT_TRUE(model_->quickEntryFromLink());

    // The sheet opens in voice mode, marked as asked by a link: voice capture waits for the person's press.
    const auto sheet = model_->takeQuickEntryRequest();
    ASSERT_TRUE(sheet);
    // std::get throws if the sheet is of another kind, which fails the test. The reference leads
    // into the local sheet and is good as long as that is.
    const auto& request = std::get<Presented::New>(sheet->value());
    EXPECT_TRUE(request.voice);
    EXPECT_TRUE(request.fromLink);
    // Taking the request also clears it, so the same link cannot open a second sheet.
    EXPECT_FALSE(model_->quickEntryRequest());

    // The person's own voice request (a menu, the panel, the command line's "new") is not from a link.
    QuickEntryRouter::send(QuickEntryMode::voice);
    // The handler is installed by now, so send() reaches the model without a stay in pending().
    const auto own = model_->takeQuickEntryRequest();
    ASSERT_TRUE(own);
    EXPECT_TRUE(std::get<Presented::New>(own->value()).voice);
    // The mode is the same as before but the mark is not: it belongs to one request and must not
    // carry over to the next.
    EXPECT_FALSE(std::get<Presented::New>(own->value()).fromLink);
    EXPECT_EQ(own->id(), QStringLiteral("new-voice"));
}

TEST_F(UrlHandlerTest, SignInReturnNudgesAndOthersAreIgnored) {
    auto links = handler();
    EXPECT_EQ(links.handle(QStringLiteral("https://velmora.example/app/open?x=1")), Route::telegramReturn);
    EXPECT_EQ(links.handle(QStringLiteral("mailto:someone@example.org")), Route::ignored);
    // Two links but one nudge: the mail address adds none.
    EXPECT_EQ(nudges_, 1);
    // Settling gives a sheet or a request raised late the time to appear before the checks that
    // there is none.
    settle();
    EXPECT_FALSE(model_->presented());
    EXPECT_FALSE(model_->quickEntryRequest());
    EXPECT_FALSE(model_->errorMessage());
}

}  // namespace
}  // namespace tavlin
