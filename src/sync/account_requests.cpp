/*
 * Runs the account operations of a signed-in user: password, linked identities, e-mail, other
 * devices and deletion. Each call builds a JSON body, hands it to authorizedJSON and, where the
 * answer carries data, decodes it into a typed result, so a malformed answer reaches callers as a
 * SyncError. Two operations also touch local state: confirming an e-mail change rewrites the
 * address in cached_ and in the token store, and deletion empties both. These local changes come
 * after the request has been awaited, so a request that throws leaves them undone.
 */
#include "sync/tavlin_client.h"

#include "records/decoding_error.h"

namespace tavlin {

namespace {

// Runs T's own decode and replaces a DecodingError, with its path details, by invalidResponse.
// Other exceptions pass through unchanged.
template <class T>
T decoded(const QByteArray& data) {
    try {
        return T::decode(data);
    } catch (const DecodingError&) {
        throw SyncError(SyncError::Case::invalidResponse);
    }
}

// Nests the re-authentication under its own key, so its members cannot collide with those of the
// body: {"email": e} with a password p becomes {"email": e, "reauth": {"password": p}}. Without a
// reauth the body goes back as it came.
QJsonObject withReauth(QJsonObject body, const std::optional<Reauth>& reauth) {
    if (reauth) body.insert(QString::fromLatin1("reauth"), reauth->toJSON());
    return body;
}

}  // namespace

// GCC 12 mishandles temporaries that live across a co_await (braced lists, literals, lambdas turned into
// std::function, tasks passed by value): every coroutine here starts its call in a statement of its own
// and then awaits the named task.
QCoro::Task<void> TavlinClient::changePassword(QString current, QString newPassword) {
    // No Reauth is taken here: the current password travels in the body itself.
    auto sending = authorizedJSON(QString::fromLatin1("v1/account/password"), "POST",
                                  QJsonObject{{QString::fromLatin1("current_password"), current},
                                              {QString::fromLatin1("new_password"), newPassword}});
    co_await std::move(sending);
}

QCoro::Task<std::vector<LinkedIdentity>> TavlinClient::linkIdentity(IdentityProof proof, std::optional<Reauth> reauth) {
    auto sending = authorizedJSON(QString::fromLatin1("v1/account/identities"), "POST",
                                  withReauth(QJsonObject{{QString::fromLatin1("proof"), proof.fields()}}, reauth));
    const HttpResult answer = co_await std::move(sending);
    co_return decoded<IdentitiesResponse>(answer.data).identities;
}

QCoro::Task<std::vector<LinkedIdentity>> TavlinClient::unlinkIdentity(IdentityProvider provider,
                                                                      std::optional<Reauth> reauth) {
    // The provider is the last path segment, in its wire text: for apple the path is
    // v1/account/identities/apple. Without a reauth the DELETE still carries an empty object.
    auto sending = authorizedJSON(QString::fromLatin1("v1/account/identities/") + toText(provider), "DELETE",
                                  withReauth(QJsonObject{}, reauth));
    const HttpResult answer = co_await std::move(sending);
    co_return decoded<IdentitiesResponse>(answer.data).identities;
}

QCoro::Task<void> TavlinClient::requestEmailChange(QString email, std::optional<Reauth> reauth) {
    auto sending = authorizedJSON(QString::fromLatin1("v1/account/email"), "POST",
                                  withReauth(QJsonObject{{QString::fromLatin1("email"), email}}, reauth));
    co_await std::move(sending);
}

QCoro::Task<EmailChangeResult> TavlinClient::confirmEmailChange(QString email, QString code) {
    QString path = QString::fromLatin1("v1/account/email/confirm");
    QByteArray method("POST");
    QJsonObject body{{QString::fromLatin1("email"), email}, {QString::fromLatin1("code"), code}};
    auto sending = authorizedJSON(std::move(path), std::move(method), std::move(body));
    const HttpResult answer = co_await std::move(sending);
    const auto response = decoded<EmailChangeResponse>(answer.data);
    // The answer may omit the address; the one that was just confirmed then stands in for it.
    const QString address = response.user.email.value_or(email);
    // With no session there is nothing to update, and the result is still returned.
    if (auto current = co_await session()) {
        current->email = address;
        // The cache changes before the save suspends, so code that runs meanwhile already reads
        // the new address.
        cached_ = Cache{true, *current};
        auto saving = tokens_->save(*current);
        co_await std::move(saving);
    }
    co_return EmailChangeResult{address, response.generatedPassword};
}

QCoro::Task<QString> TavlinClient::generatePassword(std::optional<Reauth> reauth) {
    auto sending =
        authorizedJSON(QString::fromLatin1("v1/account/password/generate"), "POST", withReauth(QJsonObject{}, reauth));
    const HttpResult answer = co_await std::move(sending);
    co_return decoded<GeneratedPasswordResponse>(answer.data).generatedPassword;
}

QCoro::Task<int64_t> TavlinClient::signOutOtherDevices() {
    auto sending = authorizedJSON(QString::fromLatin1("v1/account/logout-others"), "POST", QJsonObject{});
    const HttpResult answer = co_await std::move(sending);
    co_return decoded<SignedOutResponse>(answer.data).signedOut;
}

QCoro::Task<AccountInfo> TavlinClient::account() {
    auto sending = authorizedJSON(QString::fromLatin1("v1/account"), "GET", std::nullopt);
    const HttpResult answer = co_await std::move(sending);
    co_return decoded<AccountInfo>(answer.data);
}

QCoro::Task<void> TavlinClient::deleteAccount(QString password) {
    return deleteAccountWith(QJsonObject{{QString::fromLatin1("password"), password}});
}

// The proof's fields form the whole body here, at its top level, not under "reauth" as in the
// other guarded calls.
QCoro::Task<void> TavlinClient::deleteAccount(IdentityProof proof) {
    return deleteAccountWith(proof.fields());
}

QCoro::Task<void> TavlinClient::deleteAccountWith(QJsonObject body) {
    QString path = QString::fromLatin1("v1/account");
    QByteArray method("DELETE");
    auto sending = authorizedJSON(std::move(path), std::move(method), std::move(body));
    co_await std::move(sending);
    // Reached once the request has succeeded. The generation and the cache change with no
    // suspension between them, before the token store is touched.
    ++generation_;
    cached_ = Cache{true, std::nullopt};
    // The account is gone on the server whatever happens here: a clean-up failure is told apart.
    std::exception_ptr cleanup;
    try {
        auto clearing = tokens_->clear();
        co_await std::move(clearing);
        auto removing = tokens_->savePendingLogout(std::nullopt);
        co_await std::move(removing);
    } catch (...) {
        cleanup = std::current_exception();
    }
    if (cleanup) throw AccountCleanupError(cleanup);
}

}  // namespace tavlin
