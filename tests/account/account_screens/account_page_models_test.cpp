/*
 * Checks the rules that turn account data into what the account pages show: avatar, card lines,
 * sign-in methods and tiles, password and e-mail rows, sync rows and relative times. The rules are
 * called as static functions with plain values, so the cases are mostly tables of input and
 * expected result, with small builders for the account details and the offered providers. A
 * missing optional stands for data that has not loaded, and many rows check that it is not treated
 * like an empty answer. Current time and locale are passed in, which keeps the time texts the same
 * on any day.
 */
#include "account_screen_fixture.h"

#include "account/account_page_models.h"

namespace tavlin {
namespace {

using Status = AccountModel::Status;
using P = IdentityProvider;

// Without a display name the field stays nullopt, which is enough for rules that look at the
// provider alone.
LinkedIdentity identity(P provider, std::optional<QString> display = std::nullopt) {
    LinkedIdentity linked;
    linked.provider = provider;
    linked.display = std::move(display);
    return linked;
}

// The order of the identities is kept, and it matters: linked methods that are not offered are
// listed in this order, and the first identity of a provider is the one used.
AccountInfo details(bool hasPassword, std::vector<LinkedIdentity> identities,
                    std::optional<QString> email = std::nullopt) {
    AccountInfo info;
    info.email = std::move(email);
    info.hasPassword = hasPassword;
    info.identities = std::move(identities);
    return info;
}

// telegram and telegramBot are separate flags. The first defaults to true here, so offered(true,
// false) has the plain flag set and still must not offer Telegram; the bot flag decides.
AuthProviders offered(bool google, bool telegramBot, bool telegram = true) {
    AuthProviders providers;
    providers.email = true;
    providers.google = google;
    providers.telegramBot = telegramBot;
    providers.telegram = telegram;
    return providers;
}

// Texts here are Russian keys and Russian plural forms.
class AccountPageModelsTest : public testsupport::AccountScreenTest {};

// The initial is the first character as a reader sees it, in upper case. A letter followed by a
// combining accent is two code points and must stay together, so taking one QChar would lose the
// accent. A digit is kept as it is, and an empty address gives the person icon just like a missing
// one.
TEST_F(AccountPageModelsTest, Avatar) {
    struct Row {
        Status status;
        AvatarLook expected;
    };
    using K = AvatarLook::Kind;
    const Row rows[] = {
        {Status{}, {K::signedOut, {}}},
        {Status::signedOut(), {K::signedOut, {}}},
        {Status::signedIn(QStringLiteral("ann@example.com")), {K::initial, QStringLiteral("A")}},
        {Status::signedIn(QStringLiteral("7seas@example.com")), {K::initial, QStringLiteral("7")}},
        {Status::signedIn(QStringLiteral("юля@пример.рф")), {K::initial, QStringLiteral("Ю")}},
        {Status::signedIn(QString::fromUtf8("e\u0301va@example.com")), {K::initial, QString::fromUtf8("E\u0301")}},
        {Status::signedIn(std::nullopt), {K::person, {}}},
        {Status::signedIn(QString()), {K::person, {}}},
    };
    // The address is streamed to show which row failed, with a dash for a status that has none.
    for (const Row& row : rows)
        EXPECT_EQ(AvatarLook::of(row.status), row.expected) << row.status.email.value_or("-").toStdString();
}

// The second argument says whether Google is configured, and it changes the signed-out line: with
// it the line lists Google, without it mail and Telegram remain. Signed in, the first line is the
// address if there is one, else a fixed text.
TEST_F(AccountPageModelsTest, CardLines) {
    // Signed out, the line names only the ways in this installation has: never Apple, Google with its client.
    const AccountCardLines out = AccountCardLines::of(Status{}, true);
    // The keys are C strings, so EXPECT_STREQ compares their text; EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(out.firstKey, "Войти в Velmora");
    EXPECT_STREQ(out.secondKey, "Почта, Google или Telegram");
    EXPECT_STREQ(AccountCardLines::of(Status::signedOut(), false).secondKey, "Почта или Telegram");
    const AccountCardLines telegram = AccountCardLines::of(Status::signedIn(std::nullopt), false);
    EXPECT_STREQ(telegram.firstKey, "Вход выполнен");
    const AccountCardLines mail = AccountCardLines::of(Status::signedIn(QStringLiteral("ann@example.com")), true);
    // The address sits in its own QString field and not in a key, as it is shown as it is and
    // never translated.
    EXPECT_EQ(mail.email, QStringLiteral("ann@example.com"));
    EXPECT_STREQ(mail.secondKey, "Почта, способы входа, синхронизация");
}

// Three rules run in sequence: available() builds the list, shown() decides whether the section
// appears, and footer() names what can still be linked. The list has the offered methods first,
// Google before Telegram, then the linked ones not offered. Google counts as offered when the
// server offers it and a client is configured; a linked method keeps its row in either case.
TEST_F(AccountPageModelsTest, AvailableSignInMethods) {
    struct Row {
        const char* name;
        bool googleConfigured;
        std::optional<AuthProviders> providers;
        std::optional<AccountInfo> info;
        std::vector<P> expected;
        bool shown;
        // Null means that the section has no footer, which is the case once no offered method is
        // left to link.
        const char* footer;  // the key, or none
    };
    const char* both = "Привяжите Google или Telegram, чтобы входить в этот аккаунт без пароля.";
    const char* google = "Привяжите Google, чтобы входить в этот аккаунт без пароля.";
    const char* telegram = "Привяжите Telegram, чтобы входить в этот аккаунт без пароля.";
    // Take the row with Telegram offered and Apple and Google linked. Telegram comes first as the
    // one offered, then Apple and Google in identity order, and the footer names Telegram alone
    // because it is the one offered method not linked yet. In the first row the list is filled but
    // the section stays hidden, since without details nobody knows what is linked.
    const Row rows[] = {
        {"details not loaded: hidden even with providers",
         true,
         offered(true, true),
         std::nullopt,
         {P::google, P::telegram},
         false,
         nullptr},
        {"nothing offered, nothing linked: hidden",
         false,
         offered(false, false),
         details(true, {}),
         {},
         false,
         nullptr},
        {"Google offered without a configured flow: no row",
         false,
         offered(true, false),
         details(true, {}),
         {},
         false,
         nullptr},
        {"a linked Google always has its row",
         false,
         offered(true, false),
         details(true, {identity(P::google)}),
         {P::google},
         true,
         nullptr},
        {"providers not loaded: only the linked ones",
         true,
         std::nullopt,
         details(true, {identity(P::telegram)}),
         {P::telegram},
         true,
         nullptr},
        {"the plain telegram flag is not the bot",
         true,
         offered(false, false, true),
         details(true, {}),
         {},
         false,
         nullptr},
        {"offered ones first, then linked ones not offered, in identity order",
         true,
         offered(false, true),
         details(true, {identity(P::apple), identity(P::google)}),
         {P::telegram, P::apple, P::google},
         true,
         telegram},
        {"everything linked: no footer",
         true,
         offered(true, true),
         details(false, {identity(P::telegram), identity(P::google)}),
         {P::google, P::telegram},
         true,
         nullptr},
        {"Telegram linked: the footer names Google",
         true,
         offered(true, true),
         details(false, {identity(P::telegram)}),
         {P::google, P::telegram},
         true,
         google},
        {"neither linked: the footer names both",
         true,
         offered(true, true),
         details(true, {}),
         {P::google, P::telegram},
         true,
         both},
        {"Google not configured: the footer names Telegram alone",
         false,
         offered(true, true),
         details(true, {}),
         {P::telegram},
         true,
         telegram},
        {"only an Apple identity linked: Apple is not offered",
         false,
         offered(false, true),
         details(false, {identity(P::apple)}),
         {P::telegram, P::apple},
         true,
         telegram},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The false is the same in each row and keeps Apple from being offered, so Apple appears
        // only where it is already linked.
        const auto available = SignInMethods::available(row.info, row.providers, false, row.googleConfigured);
        EXPECT_EQ(available, row.expected);
        // shown() takes the finished list, so the result of available() is checked first and then
        // passed on.
        EXPECT_EQ(SignInMethods::shown(row.info, available), row.shown);
        // The footer is checked just for sections that appear. EXPECT_STREQ accepts null on both
        // sides, so a row that expects no footer needs no separate branch.
        if (row.shown) {
            EXPECT_STREQ(SignInMethods::footer(row.info, available), row.footer);
        }
    }
    // The first identity of a provider wins.
    const auto info = details(
        true, {identity(P::telegram, QStringLiteral("Ann (@ann)")), identity(P::telegram, QStringLiteral("Other"))});
    // Two Telegram identities are given with different names, and the lookup must return the first
    // of them.
    EXPECT_EQ(SignInMethods::linked(info, P::telegram)->display, QStringLiteral("Ann (@ann)"));
    EXPECT_FALSE(SignInMethods::linked(info, P::google));
}

// The outcome separates reasons that call for different texts: not configured, not loaded yet, not
// available, or ready to start. For Google the missing client is tested first, so it gives
// notConfigured even when the providers are not loaded. Telegram ignores the Google setting and
// starts as soon as the bot is offered.
TEST_F(AccountPageModelsTest, SignInTiles) {
    using O = SignInTiles::Outcome;
    struct Row {
        const char* name;
        P provider;
        std::optional<AuthProviders> providers;
        bool googleConfigured;
        O expected;
    };
    const Row rows[] = {
        {"Apple is switched off here", P::apple, offered(true, true), true, O::unavailable},
        {"Google without a client", P::google, offered(true, true), false, O::notConfigured},
        {"Google without a client, providers not loaded", P::google, std::nullopt, false, O::notConfigured},
        {"Google before the providers loaded", P::google, std::nullopt, true, O::notLoaded},
        {"Google not offered", P::google, offered(false, true), true, O::unavailable},
        {"Google offered", P::google, offered(true, false), true, O::start},
        {"Telegram offered but not the bot", P::telegram, offered(false, false, true), true, O::unavailable},
        {"Telegram before the providers loaded", P::telegram, std::nullopt, true, O::notLoaded},
        {"Telegram bot", P::telegram, offered(false, true), false, O::start},
    };
    // The constant false is the Apple switch; the Apple row expects unavailable with it, whatever
    // the providers say.
    for (const Row& row : rows)
        EXPECT_EQ(SignInTiles::outcome(row.provider, row.providers, false, row.googleConfigured), row.expected)
            << row.name;
    // The title depends on the provider and the outcome, while the message depends on the outcome
    // alone.
    EXPECT_EQ(SignInTiles::title(P::apple, O::unavailable), QStringLiteral("Вход через Apple пока недоступен"));
    EXPECT_EQ(SignInTiles::message(O::unavailable),
              QStringLiteral("Войдите по почте или другим способом. Этот способ входа появится позже."));
    // Offline is not "later".
    EXPECT_NE(SignInTiles::message(O::notLoaded), SignInTiles::message(O::unavailable));
    // A missing client identifier is not "later" either: the tile names the setting.
    EXPECT_EQ(SignInTiles::title(P::google, O::notConfigured), QStringLiteral("Вход через Google не настроен"));
    EXPECT_EQ(SignInTiles::message(O::notConfigured),
              QStringLiteral(
                  "В настройках Velmora не задан TavlinGoogleClientID. Пока войдите по почте или другим способом."));
    // The language is shared state and the texts are built on each call, so the same title and
    // message come out in English from here on. Checks that expect Russian have to stay above this
    // line.
    LanguageState::shared().choose(AppLanguage::en);
    EXPECT_EQ(SignInTiles::title(P::google, O::notConfigured), QStringLiteral("Sign in with Google is not set up"));
    EXPECT_EQ(
        SignInTiles::message(O::notConfigured),
        QStringLiteral("TavlinGoogleClientID is not set in Velmora's configuration. For now, sign in with email or "
                       "another way."));
}

// True takes four things at once: details are loaded, there is no password, there is at least one
// identity, and each identity is Apple. The row with no identities matters because a plain "all
// are Apple" check is true for an empty list. Duplicates do no harm, so two Apple identities still
// count.
TEST_F(AccountPageModelsTest, AppleOnly) {
    struct Row {
        const char* name;
        std::optional<AccountInfo> info;
        bool expected;
    };
    const Row rows[] = {
        {"details not loaded", std::nullopt, false},
        {"password and Apple", details(true, {identity(P::apple)}), false},
        {"no password, Apple and Telegram", details(false, {identity(P::apple), identity(P::telegram)}), false},
        {"no password, no identities", details(false, {}), false},
        {"two Apple identities only", details(false, {identity(P::apple), identity(P::apple)}), true},
    };
    for (const Row& row : rows) EXPECT_EQ(DeleteAccountRules::appleOnly(row.info), row.expected) << row.name;
}

// The password row needs both an address and loaded details, so offline it is left out and nobody
// is offered to create a password they may already have. An account without e-mail gets the footer
// about adding one, even though it has no password either. A display name that contains tags comes
// back from headerTitle unchanged, so it has to be shown as plain text.
TEST_F(AccountPageModelsTest, PasswordRowsAndFooter) {
    using A = SignedInRows::PasswordAction;
    const QString mail = QStringLiteral("ann@example.com");
    struct Row {
        const char* name;
        std::optional<QString> email;
        std::optional<AccountInfo> info;
        A action;
        // Null means that no password row is expected at all.
        const char* hint;  // of the password row
        const char* footer;
    };
    const char* noPassword =
        "Пароля пока нет: вы входите через привязанный сервис или кодом из письма. С паролем можно входить по почте.";
    const char* noEmail = "Добавьте почту, чтобы входить в Velmora и без Telegram, например на компьютере.";
    const Row rows[] = {
        {"with a password", mail, details(true, {}), A::change, "Сменить пароль", nullptr},
        {"without a password", mail, details(false, {}), A::create, "Создать пароль", noPassword},
        {"details not loaded (offline)", mail, std::nullopt, A::none, nullptr, nullptr},
        {"Telegram account without e-mail", std::nullopt,
         details(false, {identity(P::telegram, QStringLiteral("Ann"))}), A::none, nullptr, noEmail},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SignedInRows::passwordAction(row.email, row.info), row.action);
        const auto password = SignedInRows::passwordRow(row.email, row.info);
        // The presence of the row is compared with the presence of a hint, so an extra row fails
        // just as a missing one does.
        EXPECT_EQ(password.has_value(), row.hint != nullptr);
        // Guards the access below: a row that is missing has already been reported above, and
        // reading its hint would be undefined.
        if (password) {
            EXPECT_STREQ(password->hint, row.hint);
        }
        const char* footer = SignedInRows::footer(row.email, row.info);
        if (row.footer) {
            EXPECT_STREQ(footer, row.footer);
        } else {
            EXPECT_EQ(footer, nullptr);
        }
    }
    // A fixed mask of eight dots. The details say whether a password exists, not how long it is.
    EXPECT_EQ(SignedInRows::passwordRow(mail, details(true, {}))->plainValue, QStringLiteral("••••••••"));
    EXPECT_STREQ(SignedInRows::emailRow(std::nullopt).hint, "Добавить почту");
    // valueKey holds a text to translate, and plainValue holds a value shown as it is, such as the
    // address on the next line.
    EXPECT_STREQ(SignedInRows::emailRow(std::nullopt).valueKey, "Не указана");
    EXPECT_EQ(SignedInRows::emailRow(mail).plainValue, mail);
    // The header: the e-mail, else the Telegram name, else the key.
    EXPECT_EQ(SignedInRows::headerTitle(std::nullopt,
                                        details(false, {identity(P::telegram, QStringLiteral("Ann <b>x</b>"))})),
              QStringLiteral("Ann <b>x</b>"));
    // With no address and no details there is nothing to name the account by, so the general title
    // is used.
    EXPECT_EQ(SignedInRows::headerTitle(std::nullopt, std::nullopt), QStringLiteral("Аккаунт Velmora"));
}

// One state is changed step by step, so the order of the steps matters: each footer check depends
// on the fields left over from the checks above it. From strongest to weakest, the footer reports
// a sync that cannot get through, then a refused live channel, then a live connection or the plain
// promise of a next sync.
TEST_F(AccountPageModelsTest, SyncRows) {
    // A fixed noon, so that one day back falls clearly on the previous date.
    const QDateTime now(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
    using S = SyncStatusRows::State;
    // A state as it is before any sync: no time, no counts, no live channel.
    S idle;
    SyncStatusRows rows = SyncStatusRows::of(idle, now, QStringLiteral("ru_RU"));
    EXPECT_EQ(rows.lastSync, QStringLiteral("Ещё не было"));
    EXPECT_FALSE(rows.pending);
    EXPECT_FALSE(rows.rejected);
    EXPECT_EQ(rows.footer, QStringLiteral("Записи с других устройств придут при следующей синхронизации."));

    S busy;
    busy.syncing = true;
    busy.lastSync = now.addSecs(-300);
    // A sync under way takes the place of the last time, although lastSync here is 300 seconds, or
    // five minutes, old.
    EXPECT_EQ(SyncStatusRows::of(busy, now, QStringLiteral("ru_RU")).lastSync, QStringLiteral("Сейчас…"));

    S state;
    state.lastSync = now.addDays(-1);
    state.pending = 3;
    state.rejected = 2;
    state.fileProblems = 1;
    state.lastError = QStringLiteral("Нет связи с сервером. Проверьте интернет.");
    state.live = true;
    rows = SyncStatusRows::of(state, now, QStringLiteral("ru_RU"));
    EXPECT_EQ(rows.lastSync, QStringLiteral("вчера"));
    // pending stays a number, while the counts of rejected changes and files are already worked
    // into full sentences.
    EXPECT_EQ(rows.pending, 3);
    EXPECT_EQ(rows.rejected, QStringLiteral("Сервер не принял изменений: 2. Они сохранены на этом устройстве."));
    EXPECT_EQ(rows.fileProblems,
              QStringLiteral("Сервер не принял файлов: 1. Записи с ними отправятся, когда файлы удастся загрузить."));
    EXPECT_EQ(rows.lastError, state.lastError);
    EXPECT_EQ(rows.footer, QStringLiteral("Связь с сервером есть: записи с других устройств появляются сразу."));
    // A proxy that refuses the live channel's tunnel says so in place of the live channel's line.
    state.live = false;
    // 407 is the HTTP status with which a proxy asks for credentials, so the text mentions a name
    // and password; 403, used next, is reported by its number alone.
    state.liveProxyRefusal = 407;
    EXPECT_EQ(SyncStatusRows::of(state, now, QStringLiteral("ru_RU")).footer,
              QStringLiteral("Прокси-сервер не пропускает связь с сервером: он просит имя и пароль (407). Записи с "
                             "других устройств придут при следующей синхронизации."));
    state.liveProxyRefusal = 403;
    EXPECT_EQ(SyncStatusRows::of(state, now, QStringLiteral("ru_RU")).footer,
              QStringLiteral("Прокси-сервер не пропускает связь с сервером (403). Записи с других устройств придут при "
                             "следующей синхронизации."));
    // Where the sync's own requests cannot get through, no footer promises the next sync, whatever the live channel.
    state.syncProxyRefusal = 407;
    // liveProxyRefusal is still 403 here, so this also shows that a refused sync request outranks
    // a refused live channel.
    EXPECT_EQ(SyncStatusRows::of(state, now, QStringLiteral("ru_RU")).footer,
              QStringLiteral("Записи с других устройств придут, когда прокси-сервер пропустит связь с сервером."));
    // Cleared before the next flag is set, so that the footer below comes from cannotConnect and
    // not from the proxy. The refusal of the live channel is again left in place.
    state.syncProxyRefusal.reset();
    state.cannotConnect = true;
    EXPECT_EQ(SyncStatusRows::of(state, now, QStringLiteral("ru_RU")).footer,
              QStringLiteral("Записи с других устройств не придут, пока программа не может устанавливать соединения."));
    // The three lines from here bring back the healthy live state, so that just the counts differ
    // in the last check.
    state.cannotConnect = false;
    state.liveProxyRefusal.reset();
    state.live = true;
    // Zero and negative counts hide their rows.
    state.pending = 0;
    // A negative count must hide the row like zero does, so a test for "not zero" would not be
    // enough.
    state.rejected = -1;
    state.fileProblems = 0;
    // The new rows replace the earlier ones, in which pending, rejected and fileProblems were all
    // filled.
    rows = SyncStatusRows::of(state, now, QStringLiteral("ru_RU"));
    EXPECT_FALSE(rows.pending);
    EXPECT_FALSE(rows.rejected);
    EXPECT_FALSE(rows.fileProblems);
}

// The unit is chosen by the size of the gap: 300 seconds become 5 minutes and 7200 seconds become
// 2 hours. A gap of one day is given as a word, not as 24 hours. The two Russian counts need
// different plural forms, one for 5 and one for 2, and the locale comes from the argument, so both
// languages can be checked in one test.
TEST_F(AccountPageModelsTest, RelativeTimes) {
    const QDateTime now(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
    EXPECT_EQ(relativeTimeText(now.addSecs(-5 * 60), now, QStringLiteral("ru_RU")), QStringLiteral("5 минут назад"));
    EXPECT_EQ(relativeTimeText(now.addSecs(-5 * 60), now, QStringLiteral("en_US")), QStringLiteral("5 minutes ago"));
    EXPECT_EQ(relativeTimeText(now.addDays(-1), now, QStringLiteral("en_US")), QStringLiteral("yesterday"));
    EXPECT_EQ(relativeTimeText(now.addSecs(-2 * 3600), now, QStringLiteral("ru_RU")), QStringLiteral("2 часа назад"));
}

}  // namespace
}  // namespace tavlin
