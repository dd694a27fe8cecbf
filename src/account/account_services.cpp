#include "account/account_services.h"

#include <QDebug>
#include <QDesktopServices>
#include <QPointer>

#include "app/app_config.h"
#include "app/app_model.h"
#include "platform/configuration.h"
#include "store/shared_container.h"
#include "sync/device_info.h"
#include "sync/keychain_token_store.h"

namespace tavlin {

AccountServices::AccountServices(AppModel& model, std::shared_ptr<TokenStore> tokens, QUrl baseURL, Clock& clock,
                                 QSettings& defaults)
    : AppAccount(&model) {
    setObjectName(QStringLiteral("accountServices"));
    account_ = std::make_unique<AccountModel>(std::move(tokens), std::move(baseURL), DeviceInfo::current());
    // Where the account model remembers, per person, that it offered to add an e-mail after a Telegram sign-in.
    account_->setDefaults(&defaults);
    if (model.store() && model.files())
        sync_ = std::make_unique<SyncModel>(*model.store(), *model.files(), *account_, clock, defaults);
    // Google is offered only with a configured client identifier; the browser returns to a loopback listener.
    if (const std::optional<QString> clientID = AppConfig::googleClientID()) {
        GoogleOAuth oauth;
        oauth.clientID = *clientID;
        google_ = std::make_unique<GoogleSignIn>(oauth, [](const QUrl& url) { return QDesktopServices::openUrl(url); });
        account_->setGoogle(google_.get());
    }
    QPointer<SyncModel> sync = sync_.get();
    account_->onSessionChange = [sync] {
        if (sync) sync->accountChanged();
    };
}

AccountServices* AccountServices::attach(AppModel& model, std::shared_ptr<TokenStore> tokens, QUrl baseURL,
                                         Clock& clock, QSettings& defaults) {
    if (of(model)) return nullptr;
    return new AccountServices(model, std::move(tokens), std::move(baseURL), clock, defaults);
}

AccountServices* AccountServices::attachDefault(AppModel& model, QSettings& defaults) {
    const Configuration configuration = Configuration::main();
    // Only a configuration that asks for Apple sign-in hears that it is ignored; the build's own "NO" is silence.
    const QVariant apple = configuration.value(QStringLiteral("TavlinAppleSignIn"));
    const QString asked = apple.toString().trimmed().toLower();
    if (apple.typeId() == QMetaType::Bool
            ? apple.toBool()
            : asked == QLatin1String("yes") || asked == QLatin1String("true") || asked == QLatin1String("1"))
        qWarning("velmora: Sign in with Apple is not available on this system; TavlinAppleSignIn is ignored");
    auto tokens = std::make_shared<KeychainTokenStore>(QStringLiteral("velmora.auth"), QStringLiteral("session"));
    const std::optional<QUrl> baseURL =
        AccountModel::configuredBaseURL(configuration.value(QStringLiteral("TavlinServerURL")).toString());
    if (!baseURL)
        qWarning(
            "velmora: the configured TavlinServerURL is refused (it must be https, or http on this machine); sync is "
            "off until it is corrected");
    // A refused address gets no server at all: no request leaves, and no stored session counts as signed in.
    AccountServices* services = attach(model, std::move(tokens), baseURL.value_or(QUrl()), Clock::system(), defaults);
    if (services && !baseURL) services->account().setServerRefused();
    return services;
}

AppAccountMaker AccountServices::defaultMaker(QSettings& defaults) {
    return [&defaults](AppModel& model) -> AppAccount* { return attachDefault(model, defaults); };
}

AccountServices* AccountServices::of(AppModel& model) {
    return model.findChild<AccountServices*>(QStringLiteral("accountServices"), Qt::FindDirectChildrenOnly);
}

void AccountServices::nudgeTelegram(AppModel& model) {
    if (auto* services = of(model)) services->account().telegramNudge();
}

QCoro::Task<void> AccountServices::loadIfUnknown() {
    if (account_->status().kind != AccountModel::Status::Kind::unknown) co_return;
    QCoro::Task<void> loading = account_->load();
    co_await std::move(loading);
}

void AccountServices::start() {
    if (sync_) sync_->start();
}

}  // namespace tavlin
