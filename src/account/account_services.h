#pragma once

#include <QObject>
#include <QSettings>
#include <QUrl>

#include <memory>

#include "account/account_model.h"
#include "app/app_account.h"
#include "platform/clock.h"
#include "sync/sync_model.h"
#include "sync/token_store.h"

namespace tavlin {

class AppModel;

// The account model and the synchronisation model of the running application: made with the application
// model (the account always, synchronisation only when the store is open), kept as its child for the rest of
// the run, and wired so that every change of the signed-in state reaches synchronisation.
class AccountServices : public AppAccount {
    Q_OBJECT
public:
    // Makes them for a model (null when already attached). `clock` and `defaults` must outlive the model.
    static AccountServices* attach(AppModel& model, std::shared_ptr<TokenStore> tokens, QUrl baseURL, Clock& clock,
                                   QSettings& defaults);
    // The application's own: the keyring token store, the configured server and the system clock, with this
    // device's settings `defaults` (which must outlive the model).
    static AccountServices* attachDefault(AppModel& model, QSettings& defaults);
    // The maker the application model is created with: attachDefault.
    static AppAccountMaker defaultMaker(QSettings& defaults);
    // Those of a model; null when none were attached.
    static AccountServices* of(AppModel& model);
    // Counts a return of the person to the program for the model's waiting Telegram sign-in: window
    // activation and the sign-in return link. Nothing without the services or without a waiting sign-in.
    static void nudgeTelegram(AppModel& model);

    AccountModel& account() { return *account_; }
    // None without a store.
    SyncModel* sync() { return sync_.get(); }

    QCoro::Task<void> loadIfUnknown() override;
    // Start-up: follows the outbox (once).
    void start();

private:
    AccountServices(AppModel& model, std::shared_ptr<TokenStore> tokens, QUrl baseURL, Clock& clock,
                    QSettings& defaults);

    std::unique_ptr<GoogleSignIn> google_;
    std::unique_ptr<AccountModel> account_;
    std::unique_ptr<SyncModel> sync_;
};

}  // namespace tavlin
