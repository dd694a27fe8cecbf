/*
 * Turns a caught exception into the title and the message of an alert. Both public functions
 * rethrow the exception and let the catch handlers sort it by type, then narrow it by the error's
 * own case, status or code. For a SyncError the two share one table of texts, with exceptions
 * tested before the table is read. Whatever no handler settles falls through to the general
 * wording at the end, so a caller gets a text for an unknown error too. Nothing is stored between
 * calls.
 */
#include "app/account_error_text.h"

#include "app/localized.h"
#include "platform/http_error.h"
#include "records/decoding_error.h"
#include "sync/keychain_token_store.h"
#include "sync/social_auth_error.h"
#include "sync/sync_error.h"

namespace tavlin::AccountErrorText {

namespace {

using C = SyncError::Case;

// The Russian wording is also what is handed to localized(), so changing a sentence here changes
// the text that is looked up.
const char* const general = "Сервер ответил ошибкой. Попробуйте позже.";
const char* const failed = "Не получилось";

// Both pointers lead to string literals, which live as long as the program, so the struct can be
// returned by value without owning anything.
struct Texts {
    const char* title;
    const char* message;  // null: worked out by status and code, or the general message
};

// The switch has no default on purpose of coverage: a compiler that checks switches over
// enumerations can then point out a newly added case that has no row here.
Texts textsOf(C value) {
    switch (value) {
        case C::rateLimited:
            return {"Слишком много попыток", "Слишком много попыток. Подождите немного и попробуйте снова."};
        case C::network:
            return {"Нет связи", "Нет связи с сервером. Проверьте интернет."};
        case C::server:
            // Only the title of this row is used: message() settles the server case by status and
            // code before it reads the table.
            return {failed, nullptr};
        case C::rejected:
            // With no message of its own, this case is shown with the general sentence, as
            // invalidResponse is below.
            return {failed, nullptr};
        case C::wrongCode:
            return {"Неверный код", "Проверьте код в чате с ботом Velmora."};
        case C::invalidCredentials:
            return {"Неверный пароль", "Неверная почта или пароль."};
        case C::emailTaken:
            return {"Проверьте почту", "Аккаунт с этой почтой уже есть — войдите в него."};
        case C::invalidEmail:
            return {"Проверьте почту", "Проверьте адрес почты."};
        case C::weakPassword:
            return {failed, "Пароль должен быть не короче 8 символов."};
        case C::wrongPassword:
            return {"Неверный пароль", "Неверный пароль."};
        case C::notSignedIn:
            return {failed, "Вход больше не действует. Войдите снова."};
        case C::invalidResponse:
            return {failed, nullptr};
        case C::invalidCode:
            return {"Неверный код", "Код неверный или устарел. Запросите новый."};
        case C::mailUnavailable:
            return {failed, "Сервер сейчас не может отправить письмо. Попробуйте позже."};
        case C::registrationClosed:
            return {failed, "Регистрация новых аккаунтов сейчас закрыта."};
        case C::invalidIdToken:
            return {failed, "Вход не подтверждён. Попробуйте ещё раз."};
        case C::linkRequired:
            return {
                "Этот способ входа нельзя привязать",
                "Аккаунт с этой почтой уже есть. Войдите в него по почте (паролем или кодом из письма) и привяжите этот "
                "способ входа в «Аккаунте»."};
        case C::otherIdentityLinked:
            return {
                "Этот способ входа нельзя привязать",
                "К аккаунту Velmora с этой почтой уже привязан другой аккаунт этого сервиса. Войдите им или по почте."};
        case C::identityTaken:
            return {"Этот способ входа нельзя привязать", "Этот способ входа уже привязан к другому аккаунту Velmora."};
        case C::providerAlreadyLinked:
            return {"Этот способ входа нельзя привязать",
                    "К аккаунту уже привязан другой аккаунт этого сервиса. Сначала отвяжите его."};
        case C::lastSignInMethod:
            return {failed, "Это единственный способ входа — сначала добавьте другой."};
        case C::noPassword:
            return {failed, "У аккаунта нет пароля. Создайте его в «Аккаунте»."};
        case C::reauthFailed:
            return {"Не удалось подтвердить",
                    "Нужно заново войти способом, уже привязанным к этому аккаунту. Ничего не изменено."};
        case C::reauthRequired:
            return {"Не удалось подтвердить",
                    "Подтвердите, что это вы: паролем или входом через привязанный способ. Ничего не изменено."};
        case C::sameEmail:
            return {"Проверьте почту", "Это и так почта вашего аккаунта."};
        case C::noEmail:
            return {failed, "Сначала добавьте почту — пароль работает вместе с ней."};
        case C::hasPassword:
            return {failed, "У аккаунта уже есть пароль — его можно сменить."};
        case C::upgradeRequired:
            return {failed, "Эта версия Velmora устарела. Обновите приложение."};
        case C::signInConflict:
            return {failed, "Вход не завершился. Попробуйте ещё раз."};
        case C::telegramLoginExpired:
            return {"Вход через Telegram не завершён",
                    "Код из Telegram больше не действует. Нажмите кнопку Telegram ещё раз."};
        case C::tooManyAttempts:
            return {"Вход через Telegram не завершён",
                    "Слишком много неверных кодов. Нажмите кнопку Telegram ещё раз — бот пришлёт новый код."};
    }
    // Reached only by a value that matches no case above; the null message makes the caller use
    // the general sentence.
    return {failed, nullptr};
}

}  // namespace

QString title(const std::exception_ptr& error) {
    try {
        // Rethrowing a null exception_ptr is undefined, so a null error skips the throw and ends
        // at the general title.
        if (error) std::rethrow_exception(error);
    } catch (const SyncError& syncError) {
        // The connection was there: the title says what failed, as the message does.
        if (syncError.networkCode() == NetworkCode::serverCertificateUntrusted)
            return localized("Сертификат сервера не проверен");
        return localized(textsOf(syncError.value()).title);
    } catch (const HttpError& httpError) {
        // The other HTTP cases keep the general title. A proxy's refusal, for example, is titled
        // "Не получилось", and its message names the proxy.
        if (httpError.value() == HttpError::Case::transport) return localized("Нет связи");
    } catch (...) {
    }
    // A handler that does not return leads here, as do a null error and a type with no handler of
    // its own.
    return localized(failed);
}

QString message(const std::exception_ptr& error, const std::optional<QString>& wrongPassword,
                const std::optional<QString>& wrongCode) {
    try {
        // As in title(), a null error throws nothing and gets the general text.
        if (error) std::rethrow_exception(error);
    } catch (const SyncError& syncError) {
        // The caller's wording comes before every other test and is returned as given, without
        // localized(). When the optional is empty, the table's sentence for the case is used
        // further down.
        if (syncError.value() == C::wrongPassword && wrongPassword) return *wrongPassword;
        if (syncError.value() == C::wrongCode && wrongCode) return *wrongCode;
        // Told as what it is: the connection was there, the server could not be shown to be the right one.
        if (syncError.networkCode() == NetworkCode::serverCertificateUntrusted)
            return localized("Не удалось проверить сертификат сервера. Данные не отправлены.");
        // The order matters: the 503 that carries a provider code has to be tested before the
        // plain 503, which would otherwise take it. So 503 with "provider_unavailable" blames the
        // sign-in service, 503 with another code says the server is busy, 507 says it is out of
        // space, and 500 gets the general sentence.
        if (syncError.value() == C::server) {
            if (syncError.status() == 503 && syncError.code() == QLatin1String("provider_unavailable"))
                return localized("Сервис входа сейчас недоступен. Попробуйте позже.");
            if (syncError.status() == 507)
                return localized("На сервере закончилось место. Записи сохранены на этом устройстве.");
            if (syncError.status() == 503) return localized("Сервер сейчас занят. Попробуйте через минуту.");
            return localized(general);
        }
        const Texts texts = textsOf(syncError.value());
        // localized() gets a real string in either case, since a null message is replaced here and
        // never passed on.
        return localized(texts.message ? texts.message : general);
    } catch (const HttpError& httpError) {
        // Told as what they are: the proxy, not the server nor the internet, keeps the request from going through;
        // and no connection can be made at all (the log says why).
        switch (httpError.value()) {
            case HttpError::Case::proxyRefused:
                // 407 is the HTTP status for a proxy that wants authentication, so it has a
                // sentence saying what to supply. Another status, such as 403, is only quoted in
                // the text: "(403)".
                if (httpError.status() == 407)
                    return localized("Прокси-сервер не пропускает связь с сервером: он просит имя и пароль (407).");
                return localized("Прокси-сервер не пропускает связь с сервером (%1).",
                                 QString::number(httpError.status()));
            case HttpError::Case::unavailable:
                return localized("Программа не может устанавливать соединения. Причина записана в журнал.");
            case HttpError::Case::transport:
                return localized("Нет связи с сервером. Проверьте интернет.");
            case HttpError::Case::invalidAnswer:
            case HttpError::Case::status:
                // Leaves the switch and then the handler, so these two cases end at the general
                // sentence below.
                break;
        }
    } catch (const SocialAuthError& socialError) {
        // The other cases of this type also fall through to the general sentence.
        if (socialError.value() == SocialAuthError::Case::invalidCallback)
            return localized("Вход не удался. Попробуйте ещё раз.");
    } catch (const KeychainError&) {
        return localized("Не удалось сохранить вход на этом устройстве.");
    } catch (const DecodingError&) {
        // In the account's operations only a stored session item that no longer reads fails to decode
        // (the client turns undecodable answers into invalidResponse): a keyring problem, not the server's.
        return localized("Не удалось сохранить вход на этом устройстве.");
    } catch (...) {
    }
    // The common end for a null error, an unlisted type and the cases that their handlers leave
    // open.
    return localized(general);
}

}  // namespace tavlin::AccountErrorText
