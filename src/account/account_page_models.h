#pragma once

#include "account/account_model.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tavlin {

class SyncModel;

// The rules of the account screen's pieces, without widgets: what each shows for the account model's state.
// Texts that are keys are Russian keys (const char*); the person's own data stays a plain QString.

// The avatar: the upper-cased first character of the signed-in e-mail on the accent disc, the filled person
// on the disc for an account without e-mail, or the outlined person in the accent colour while signed out.
struct AvatarLook {
    enum class Kind { initial, person, signedOut };
    Kind kind = Kind::signedOut;
    QString initial;  // `initial` only
    static AvatarLook of(const AccountModel::Status& status);
    bool operator==(const AvatarLook&) const = default;
};

// The two lines of the account card on the settings page.
struct AccountCardLines {
    std::optional<QString> email;    // plain, when signed in with one
    const char* firstKey = nullptr;  // otherwise this key
    const char* secondKey = nullptr;
    // Signed out, the second line names the ways in this installation offers (Google only with its client).
    static AccountCardLines of(const AccountModel::Status& status, bool googleConfigured);
};

// The sign-in tiles: whether pressing a provider's tile starts its sign-in, and the alert when it cannot.
struct SignInTiles {
    // notConfigured: this installation has no Google client identifier (`TavlinGoogleClientID`), so the tile
    // says so at once instead of promising the method for later.
    enum class Outcome { start, unavailable, notLoaded, notConfigured };
    // `appleEnabled`: the Apple sign-in flag; `googleConfigured`: a Google flow exists.
    static Outcome outcome(IdentityProvider provider, const std::optional<AuthProviders>& providers, bool appleEnabled,
                           bool googleConfigured);
    // The alert texts for an outcome other than `start`.
    static QString title(IdentityProvider provider, Outcome outcome);
    static QString message(Outcome outcome);
};

// The sign-in methods section.
struct SignInMethods {
    // The first identity of the provider in the details, if any.
    static std::optional<LinkedIdentity> linked(const std::optional<AccountInfo>& info, IdentityProvider provider);
    // The providers with a row, in order: Apple (flag), Google (configured and offered), Telegram (the bot
    // offered), then every linked provider not listed yet, in the order of the identities.
    static std::vector<IdentityProvider> available(const std::optional<AccountInfo>& info,
                                                   const std::optional<AuthProviders>& providers, bool appleEnabled,
                                                   bool googleConfigured);
    // Whether the section shows at all, and its footer: the listed providers that can be linked here and are not
    // yet (Google, Telegram), named; none when there is no such provider.
    static bool shown(const std::optional<AccountInfo>& info, const std::vector<IdentityProvider>& available);
    static const char* footer(const std::optional<AccountInfo>& info, const std::vector<IdentityProvider>& available);
};

// The delete-account section.
struct DeleteAccountRules {
    // No password and every identity (at least one) is Apple.
    static bool appleOnly(const std::optional<AccountInfo>& info);
    static const char* footer(bool appleOnly);
};

// The e-mail and password section and the header of the signed-in page.
struct SignedInRows {
    struct Row {
        const char* title;
        const char* hint;
        QString symbol;
        std::optional<QString> plainValue;  // the person's e-mail, shown as written
        const char* valueKey = nullptr;     // or a key
        bool operator==(const Row&) const = default;
    };
    enum class PasswordAction { none, change, create };

    static Row emailRow(const std::optional<QString>& email);
    // None when there is no password row (details not loaded, or no status e-mail).
    static std::optional<Row> passwordRow(const std::optional<QString>& email, const std::optional<AccountInfo>& info);
    static PasswordAction passwordAction(const std::optional<QString>& email, const std::optional<AccountInfo>& info);
    static const char* footer(const std::optional<QString>& email, const std::optional<AccountInfo>& info);
    // The first Telegram identity's display text.
    static std::optional<QString> telegramName(const std::optional<AccountInfo>& info);
    // The header's first line: the e-mail, else the Telegram name (plain), else the key "Аккаунт Velmora".
    static QString headerTitle(const std::optional<QString>& email, const std::optional<AccountInfo>& info);
};

// The sync status section, read from the synchronisation model.
struct SyncStatusRows {
    QString lastSync;                     // "Сейчас…", "Ещё не было" or the relative time
    std::optional<int64_t> pending;       // 1 or more
    std::optional<QString> lastError;     // plain
    std::optional<QString> rejected;      // the whole sentence
    std::optional<QString> fileProblems;  // the whole sentence
    std::optional<QString> serverReset;   // the whole sentence
    bool syncing = false;
    QString footer;
    // The synchronisation model's observable values.
    struct State {
        bool syncing = false;
        std::optional<QDateTime> lastSync;
        std::optional<QString> lastError;
        int64_t pending = 0;
        int64_t rejected = 0;
        int64_t fileProblems = 0;
        bool live = false;
        bool serverReset = false;
        std::optional<int> liveProxyRefusal;  // the status the proxy refused the live channel's tunnel with
        std::optional<int> syncProxyRefusal;  // the status the proxy refused the last sync's requests with
        bool cannotConnect = false;           // the last sync found that no connection can be made at all
    };
    static State stateOf(const SyncModel& sync);
    static SyncStatusRows of(const State& state, const QDateTime& now, const QString& locale);
    static SyncStatusRows of(const SyncModel& sync, const QDateTime& now);
};

// `then` relative to `now` in the interface language, in words where the language has them ("вчера",
// "5 минут назад"), with wide unit names. ICU formatters are made once per locale.
QString relativeTimeText(const QDateTime& then, const QDateTime& now, const QString& locale);

}  // namespace tavlin
