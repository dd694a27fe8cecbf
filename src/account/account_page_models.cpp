/*
 * Turns account, provider and sync state into what the account pages show: which rows and sign-in
 * methods appear, with which texts and symbols. The functions decide from their arguments and
 * change no account state. Many return text keys for the caller to look up, others finished text
 * from localized(); the two must not be mixed up. Missing account details mean "not known yet" and
 * mostly hide a choice instead of guessing it. The sync rows are built from a plain snapshot of
 * SyncModel, with relative times worded by ICU through formatters kept per locale.
 */
#include "account/account_page_models.h"

#include "account/brand_marks.h"
#include "app/localized.h"
#include "app/time_texts.h"
#include "sync/sync_model.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace tavlin {

AvatarLook AvatarLook::of(const AccountModel::Status& status) {
    if (status.kind != AccountModel::Status::Kind::signedIn) return {Kind::signedOut, {}};
    if (!status.email || status.email->isEmpty()) return {Kind::person, {}};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, *status.email);
    const qsizetype end = finder.toNextBoundary();
    return {Kind::initial, status.email->left(end > 0 ? end : 1).toUpper()};
}

// Signed in, the first line is either the address itself, in `email`, or a key, in `firstKey`.
// They are kept apart because an address must be shown as written, not looked up as a key.
AccountCardLines AccountCardLines::of(const AccountModel::Status& status, bool googleConfigured) {
    AccountCardLines lines;
    if (status.kind != AccountModel::Status::Kind::signedIn) {
        lines.firstKey = textKey("Войти в Velmora");
        lines.secondKey = googleConfigured ? textKey("Почта, Google или Telegram") : textKey("Почта или Telegram");
        return lines;
    }
    if (status.email)
        lines.email = status.email;
    else
        lines.firstKey = textKey("Вход выполнен");
    lines.secondKey = textKey("Почта, способы входа, синхронизация");
    return lines;
}

// Decides what a press on a sign-in tile leads to. For Google the local configuration is asked
// first, so a missing client ID is reported even when the server's list has not arrived. Apple
// depends on its flag alone and never gives notLoaded.
SignInTiles::Outcome SignInTiles::outcome(IdentityProvider provider, const std::optional<AuthProviders>& providers,
                                          bool appleEnabled, bool googleConfigured) {
    switch (provider) {
        case IdentityProvider::apple:
            return appleEnabled ? Outcome::start : Outcome::unavailable;
        case IdentityProvider::google:
            if (!googleConfigured) return Outcome::notConfigured;
            if (!providers) return Outcome::notLoaded;
            return providers->google ? Outcome::start : Outcome::unavailable;
        case IdentityProvider::telegram:
            if (!providers) return Outcome::notLoaded;
            return providers->telegramBot ? Outcome::start : Outcome::unavailable;
    }
    return Outcome::unavailable;
}

// A list that did not arrive shares the "not available yet" title; message() then tells the two
// cases apart.
QString SignInTiles::title(IdentityProvider provider, Outcome outcome) {
    if (outcome == Outcome::notConfigured) return localized("Вход через %1 не настроен", BrandMarks::name(provider));
    return localized("Вход через %1 пока недоступен", BrandMarks::name(provider));
}

QString SignInTiles::message(Outcome outcome) {
    // The server's list of sign-in methods did not arrive (offline): saying the method "comes later" would be
    // wrong, so the message says what happened.
    if (outcome == Outcome::notLoaded)
        return localized(
            "Не удалось узнать у сервера, какие способы входа доступны. Проверьте интернет и попробуйте ещё раз.");
    if (outcome == Outcome::notConfigured)
        return localized(
            "В настройках Velmora не задан TavlinGoogleClientID. Пока войдите по почте или другим способом.");
    return localized("Войдите по почте или другим способом. Этот способ входа появится позже.");
}

// Gives none both when the details are not loaded and when the provider is not linked; a caller
// that must tell these apart has to look at `info` itself.
std::optional<LinkedIdentity> SignInMethods::linked(const std::optional<AccountInfo>& info, IdentityProvider provider) {
    if (!info) return std::nullopt;
    for (const LinkedIdentity& identity : info->identities)
        if (identity.provider == provider) return identity;
    return std::nullopt;
}

// Lists the usable providers first, in a fixed order, then those already linked, without
// duplicates. A linked method thus keeps its place even when it can no longer be started. With
// Telegram offered, Google not configured and both linked, the list is Telegram, Google.
std::vector<IdentityProvider> SignInMethods::available(const std::optional<AccountInfo>& info,
                                                       const std::optional<AuthProviders>& providers, bool appleEnabled,
                                                       bool googleConfigured) {
    std::vector<IdentityProvider> list;
    const auto add = [&list](IdentityProvider provider) {
        if (std::find(list.begin(), list.end(), provider) == list.end()) list.push_back(provider);
    };
    if (appleEnabled) add(IdentityProvider::apple);
    if (googleConfigured && providers && providers->google) add(IdentityProvider::google);
    if (providers && providers->telegramBot) add(IdentityProvider::telegram);
    if (info)
        for (const LinkedIdentity& identity : info->identities) add(identity.provider);
    return list;
}

bool SignInMethods::shown(const std::optional<AccountInfo>& info, const std::vector<IdentityProvider>& available) {
    return info && !available.empty();
}

// Suggests only Google and Telegram, and only while listed and not yet linked. With both listed
// and Google linked, the Telegram sentence is chosen. Null means there is nothing to suggest.
const char* SignInMethods::footer(const std::optional<AccountInfo>& info,
                                  const std::vector<IdentityProvider>& available) {
    const auto unlinked = [&](IdentityProvider provider) {
        return std::find(available.begin(), available.end(), provider) != available.end() && !linked(info, provider);
    };
    const bool google = unlinked(IdentityProvider::google);
    const bool telegram = unlinked(IdentityProvider::telegram);
    if (google && telegram) return textKey("Привяжите Google или Telegram, чтобы входить в этот аккаунт без пароля.");
    if (google) return textKey("Привяжите Google, чтобы входить в этот аккаунт без пароля.");
    if (telegram) return textKey("Привяжите Telegram, чтобы входить в этот аккаунт без пароля.");
    return nullptr;
}

// True when Apple is the sole way into the account: no password and at least one identity, all of
// them Apple's. The flag keeps an empty list from passing; Apple together with Telegram ends in
// false at the Telegram entry.
bool DeleteAccountRules::appleOnly(const std::optional<AccountInfo>& info) {
    if (!info || info->hasPassword) return false;
    bool apple = false;
    for (const LinkedIdentity& identity : info->identities) {
        if (identity.provider != IdentityProvider::apple) return false;
        apple = true;
    }
    return apple;
}

const char* DeleteAccountRules::footer(bool appleOnly) {
    return appleOnly
               ? textKey(
                     "Удаляет аккаунт и все ваши данные на сервере; подтвердите входом через Apple. Записи на этом устройстве останутся.")
               : textKey("Удаляет аккаунт и все ваши данные на сервере. Записи на этом устройстве останутся.");
}

// The last two values are alternatives: the address to show as written, or the key of the text
// that stands in for a missing one.
SignedInRows::Row SignedInRows::emailRow(const std::optional<QString>& email) {
    if (!email)
        return {textKey("Почта"), textKey("Добавить почту"), QStringLiteral("plus.circle"), std::nullopt,
                textKey("Не указана")};
    return {textKey("Почта"), textKey("Сменить почту"), QStringLiteral("pencil"), email, nullptr};
}

// Without the details it is unknown whether a password exists, so neither action is offered.
// Creating one also needs an address, since a password is used together with the e-mail.
SignedInRows::PasswordAction SignedInRows::passwordAction(const std::optional<QString>& email,
                                                          const std::optional<AccountInfo>& info) {
    if (!info) return PasswordAction::none;
    if (info->hasPassword) return PasswordAction::change;
    return email ? PasswordAction::create : PasswordAction::none;
}

std::optional<SignedInRows::Row> SignedInRows::passwordRow(const std::optional<QString>& email,
                                                           const std::optional<AccountInfo>& info) {
    switch (passwordAction(email, info)) {
        case PasswordAction::change:
            // The dots are a fixed text of eight, whatever the length of the password; the model
            // has only hasPassword to go by.
            return Row{textKey("Пароль"), textKey("Сменить пароль"), QStringLiteral("pencil"),
                       QStringLiteral("••••••••"), nullptr};
        case PasswordAction::create:
            return Row{textKey("Пароль"), textKey("Создать пароль"), QStringLiteral("plus.circle"), std::nullopt,
                       textKey("Не задан")};
        case PasswordAction::none:
            break;
    }
    return std::nullopt;
}

// The missing address comes first: an account with neither address nor password gets the advice to
// add an e-mail, which passwordAction() requires before a password can be created.
const char* SignedInRows::footer(const std::optional<QString>& email, const std::optional<AccountInfo>& info) {
    if (!email) return textKey("Добавьте почту, чтобы входить в Velmora и без Telegram, например на компьютере.");
    if (info && !info->hasPassword)
        return textKey(
            "Пароля пока нет: вы входите через привязанный сервис или кодом из письма. С паролем можно входить по почте.");
    return nullptr;
}

std::optional<QString> SignedInRows::telegramName(const std::optional<AccountInfo>& info) {
    const std::optional<LinkedIdentity> telegram = SignInMethods::linked(info, IdentityProvider::telegram);
    if (!telegram) return std::nullopt;
    return telegram->display;
}

// Falls back from the address to the Telegram name and then to a general title, so the header has
// a text even before the details arrive.
QString SignedInRows::headerTitle(const std::optional<QString>& email, const std::optional<AccountInfo>& info) {
    if (email) return *email;
    if (const auto name = telegramName(info)) return *name;
    return localized("Аккаунт Velmora");
}

// The values are matched to State by position. Several neighbours have the same type, so a changed
// order in State can still compile and show the wrong values here.
SyncStatusRows::State SyncStatusRows::stateOf(const SyncModel& sync) {
    return {sync.isSyncing(),        sync.lastSync(),         sync.lastError(),    sync.outbox().pending,
            sync.outbox().rejected,  sync.fileProblems(),     sync.isLive(),       sync.serverWasReset(),
            sync.liveProxyRefusal(), sync.syncProxyRefusal(), sync.cannotConnect()};
}

SyncStatusRows SyncStatusRows::of(const SyncModel& sync, const QDateTime& now) {
    return of(stateOf(sync), now, TextContext::current().locale);
}

// Works on the snapshot and a given time, so it needs no running SyncModel. `locale` reaches only
// the relative time; the sentences go through localized().
SyncStatusRows SyncStatusRows::of(const State& state, const QDateTime& now, const QString& locale) {
    SyncStatusRows rows;
    rows.syncing = state.syncing;
    // A running sync hides the time of the last one, and a sync that never happened has its own
    // text, so the time is read only when there is one.
    if (rows.syncing)
        rows.lastSync = localized("Сейчас…");
    else if (!state.lastSync)
        rows.lastSync = localized("Ещё не было");
    else
        rows.lastSync = relativeTimeText(*state.lastSync, now, locale);
    // A count of zero leaves its row unset; the same holds for rejected changes and files below.
    if (state.pending >= 1) rows.pending = state.pending;
    rows.lastError = state.lastError;
    if (state.rejected >= 1)
        rows.rejected =
            localizedCount("Сервер не принял изменений: %n. Они сохранены на этом устройстве.", state.rejected);
    if (state.fileProblems >= 1)
        rows.fileProblems =
            localizedCount("Сервер не принял файлов: %n. Записи с ними отправятся, когда файлы удастся загрузить.",
                           state.fileProblems);
    if (state.serverReset)
        rows.serverReset = localized(
            "Сервер потерял часть данных. Синхронизация началась заново: записи этого устройства отправлены снова.");
    // This first choice is replaced below by the first problem that applies: no connections at
    // all, the sync refused by the proxy, then the live link refused. If the proxy refuses both
    // the sync and the live link, the sync's sentence wins. For the live link, 407 has its own
    // sentence, while 403, say, is inserted into the general one.
    rows.footer = state.live ? localized("Связь с сервером есть: записи с других устройств появляются сразу.")
                             : localized("Записи с других устройств придут при следующей синхронизации.");
    // Where the sync itself cannot get through, no footer promises the next one.
    if (state.cannotConnect)
        rows.footer =
            localized("Записи с других устройств не придут, пока программа не может устанавливать соединения.");
    else if (state.syncProxyRefusal)
        rows.footer = localized("Записи с других устройств придут, когда прокси-сервер пропустит связь с сервером.");
    else if (state.liveProxyRefusal == 407)
        rows.footer = localized(
            "Прокси-сервер не пропускает связь с сервером: он просит имя и пароль (407). Записи с других устройств придут при следующей синхронизации.");
    else if (state.liveProxyRefusal)
        rows.footer = localized(
            "Прокси-сервер не пропускает связь с сервером (%1). Записи с других устройств придут при следующей синхронизации.",
            QString::number(*state.liveProxyRefusal));
    return rows;
}

// Words the distance between two times in the largest unit that fits at least once. Lengths are
// fixed: a month is 30 days, a year 365. So 29 days ago is 4 weeks, 30 days ago is 1 month, and
// 364 days ago is 12 months. Gives an empty text when ICU fails.
QString relativeTimeText(const QDateTime& then, const QDateTime& now, const QString& locale) {
    static std::mutex lock;
    static std::map<QString, std::unique_ptr<icu::RelativeDateTimeFormatter>> formatters;
    const double seconds = double(now.secsTo(then));  // negative: in the past
    const double magnitude = std::fabs(seconds);
    struct Step {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // Must stay ordered from longest to shortest, because the first step that fits ends the
    // search. Below 60 seconds none fits, and the value stays in seconds.
    static const Step steps[] = {{365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH},
                                 {7.0 * 86400, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
                                 {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE}};
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    double value = seconds;
    for (const Step& step : steps) {
        if (magnitude >= step.seconds) {
            unit = step.unit;
            // Cuts toward zero, so that only full units count in both directions: 90 minutes ago
            // is -5400 / 3600 = -1.5 and becomes -1 hour. Rounding down would make it 2 hours.
            // Days are spans of 86400 seconds, not calendar days: 23 hours ago stays in hours even
            // across midnight.
            value = std::trunc(seconds / step.seconds);
            break;
        }
    }
    // Held until the return, so it covers the shared map as well as the use of the formatter found
    // in it.
    std::lock_guard<std::mutex> guard(lock);
    auto& formatter = formatters[locale];
    UErrorCode status = U_ZERO_ERROR;
    // Each locale's formatter is made on first use and then kept for the rest of the run.
    if (!formatter) {
        formatter = std::make_unique<icu::RelativeDateTimeFormatter>(icu::Locale(ownForms(locale).toUtf8().constData()),
                                                                     nullptr, UDAT_STYLE_LONG,
                                                                     UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status)) {
            // Empties the slot again, so a later call tries anew instead of using a formatter that
            // failed to build.
            formatter.reset();
            return {};
        }
    }
    icu::UnicodeString out;
    status = U_ZERO_ERROR;
    formatter->format(value, unit, out, status);  // named where the language has a word ("вчера")
    if (U_FAILURE(status)) return {};
    // Both types hold UTF-16, so the units are taken over as they are. The length is passed along
    // because the buffer need not end in a zero, and QString copies the text before `out` goes
    // away.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace tavlin
