#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "records/entity_id.h"
#include "records/instant.h"

namespace tavlin::testing {

// A server of our own that speaks the product's HTTP JSON API and live channel on 127.0.0.1, so that
// the server client is tested against a real socket. It keeps accounts, rotating tokens, pushed
// changes with sequence numbers, files by hash and live connections in memory, logs every request
// and plays scripted faults. Runs on the thread that created it; needs an event loop.
class TestServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // One answer as the server writes it.
    struct Answer {
        int status = 200;
        QByteArray body;
        Headers headers;
        QByteArray contentType = "application/json";
    };

    // One request as it arrived (WebSocket upgrades included, with method "GET").
    struct Request {
        QByteArray method;
        QString path;   // below the base path, without a leading slash ("v1/account")
        QString query;  // as sent, percent-encoded
        Headers headers;
        QByteArray body;

        // The first header of that name (any letter case); no value when absent.
        std::optional<QByteArray> header(QByteArrayView name) const;
        // The body parsed as a JSON object (empty when it is none).
        QJsonObject json() const;
    };

    // A scripted answer for the next matching request, played before the normal handling.
    struct Fault {
        Fault() = default;
        Fault(int status, QByteArray code = {}, QByteArray message = "scripted",
              std::optional<QByteArray> body = std::nullopt, Headers headers = {})
            : status(status),
              code(std::move(code)),
              message(std::move(message)),
              body(std::move(body)),
              headers(std::move(headers)) {}

        int status = 500;
        QByteArray code;  // the error body's code; empty with `body` unset: no body
        QByteArray message = "scripted";
        std::optional<QByteArray> body;  // a raw body instead of the error body
        Headers headers;
        int delayMs = 0;           // answer after this long (the normal answer too, when `passThrough`)
        bool drop = false;         // close the connection without answering
        bool passThrough = false;  // only delay, then handle normally
        bool hold = false;         // keep the request until releaseHeld()
    };

    struct Account {
        EntityID id;
        std::optional<QString> email;
        std::optional<QString> password;
        struct Identity {
            QString provider;
            QString subject;
            std::optional<QString> display;
            std::optional<QString> email;
            Instant createdAt;
        };
        std::vector<Identity> identities;
    };

    struct DeviceSession {
        EntityID userId;
        EntityID deviceId;
        QString accessToken;
        QString refreshToken;
        Instant accessExpiresAt;
        Instant refreshExpiresAt;
        QString platform;
        QString name;
        bool revoked = false;
    };

    explicit TestServer(QObject* parent = nullptr);
    ~TestServer() override;

    // Listens on 127.0.0.1 at a free port (or `port`), serving below `basePath` ("" or "api/" and so on).
    // False when it cannot listen.
    bool start(const QString& basePath = {}, quint16 port = 0);
    // http://127.0.0.1:PORT/ followed by the base path.
    QUrl baseUrl() const;
    quint16 port() const { return port_; }

    // Keeps the state (accounts, device sessions, pushed changes, sequence, files) in `path`: loads it
    // when the file exists, and writes it after every request and direct change. False when an existing
    // file cannot be read. Without a file the state lives and dies with the object.
    bool setDataFile(const QString& path);
    // Forgets every pushed change, file and sequence number, keeping accounts and sessions: a server
    // restored from a backup made before anything was pushed.
    void forgetChanges();

    // The server's clock, used for token expiries; the system clock unless set.
    void setNow(Instant now) { now_ = now; }
    Instant now() const;
    void setAccessLifetime(double seconds) { accessLifetime_ = seconds; }
    // Guarded account operations without a re-authentication are refused with 403 "reauth_required".
    void setRequireReauth(bool required) { requireReauth_ = required; }
    void setMaxPushChanges(int changes) { maxPushChanges_ = changes; }
    void setMaxPushBytes(qint64 bytes) { maxPushBytes_ = bytes; }
    // Files larger than this are refused with 413 "payload_too_large"; none: any size is taken.
    void setMaxFileBytes(std::optional<qint64> bytes) { maxFileBytes_ = bytes; }

    // Scripts a fault for the next request with this method and path (below the base path); faults of
    // one request play in the order they were added, one per request.
    void script(const QByteArray& method, const QString& path, Fault fault);
    // The scripted faults of this method and path not played yet, and dropping all of them.
    size_t scriptedFaults(const QByteArray& method, const QString& path) const {
        const auto found = faults_.find({method, path});
        return found == faults_.end() ? 0 : found->second.size();
    }
    void clearFaults() { faults_.clear(); }
    // Requests kept by a `hold` fault, and playing them (in arrival order).
    int heldCount() const { return int(held_.size()); }
    void releaseHeld();
    // Every request so far, in arrival order; and those of one path.
    const std::vector<Request>& log() const { return log_; }
    std::vector<Request> requests(const QString& path) const;
    void clearLog() { log_.clear(); }

    // Accounts. `createAccount` makes one that signs in with the e-mail and password.
    EntityID createAccount(const QString& email, const QString& password);
    const Account* account(const EntityID& id) const;
    const Account* accountByEmail(const QString& email) const;
    // Signs a device in directly (as a sign-in request would) and returns its session.
    DeviceSession signIn(const EntityID& userId, const QString& deviceName = QStringLiteral("test"));
    const DeviceSession* deviceByRefresh(const QString& refreshToken) const;
    const DeviceSession* deviceByAccess(const QString& accessToken) const;
    // Makes the server refuse an access token (as if it had expired there).
    void expireAccessToken(const QString& accessToken);
    int activeDevices(const EntityID& userId) const;

    // The last code mailed to an address (sign-up, reset, login code, e-mail change); empty when none.
    QString mailedCode(const QString& email) const;
    // The code the Telegram bot gave for a started bot login.
    QString telegramBotCode(const QString& loginToken) const;
    // The code the bot sends for every later bot login, as a test reads it from the chat; empty: a new code each.
    void setTelegramBotCode(const QString& code) { fixedBotCode_ = code; }
    // The Telegram identity the bot proves belongs to the account from now on (it is otherwise an account of
    // its own, without an e-mail).
    void linkTelegram(const EntityID& userId);
    // The password the server generated last.
    QString lastGeneratedPassword() const { return lastGeneratedPassword_; }
    // A Google identity token as the token endpoint issues it, for the subject and the hashed nonce.
    static QString googleIdToken(const QString& subject, const QString& nonceHash);

    // Google's two endpoints, served at "google/auth" and "google/token" below the base path: the
    // authorisation answers 302 to the redirect with a code (holding a "+") and the state; the token
    // endpoint checks the code, client, redirect and PKCE verifier and answers an identity token whose
    // nonce is the hash the authorisation carried.
    QUrl googleAuthorizationEndpoint() const;
    QUrl googleTokenEndpoint() const;

    // Files.
    std::optional<QByteArray> file(const QString& sha256) const;

    // Live channel.
    int liveConnections() const;
    // Sends a frame to every live connection (text or binary).
    void sendLiveFrame(const QByteArray& frame, bool binary = false);
    void closeLive(int code);
    // The server stops reading its live connections (a peer that went dead without closing).
    void freezeLive();
    // The close code of the live connection that ended last (none while none ended).
    std::optional<int> lastLiveCloseCode() const { return lastLiveCloseCode_; }

    // Pushed records of an account, for end-to-end checks.
    struct StoredRecord {
        QString entity;
        QString id;
        int64_t seq = 0;
        QJsonObject fields;
        QJsonObject deleted;
    };
    std::vector<StoredRecord> records(const EntityID& userId) const;
    int64_t serverSeq() const { return seq_; }

Q_SIGNALS:
    void requestArrived();
    void liveConnected();
    void liveDisconnected();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct LiveConnection {
        std::unique_ptr<QWebSocket> socket;
        EntityID userId;
        EntityID deviceId;
    };
    struct MailCode {
        QString code;
        QString purpose;
        int attempts = 0;
    };
    struct BotLogin {
        QString challenge;
        QString purpose;
        QString code;
        Instant expiresAt;
        int attempts = 0;
    };

    Answer handle(const Request& request);
    Answer handleAuth(const Request& request, const QString& path);
    Answer handleAccount(const Request& request, const QString& path, DeviceSession& device);
    Answer handleSync(const Request& request, const QString& path, DeviceSession& device);
    Answer googleAuthorize(const Request& request);
    Answer googleToken(const Request& request);
    Answer handleFiles(const Request& request, const QString& path);
    Answer signInAnswer(const EntityID& userId, const QJsonObject& device, QJsonObject extra = {});
    std::optional<Answer> checkReauth(const QJsonObject& body, const Account& account, bool wholeBody);
    bool proofMatches(const QJsonObject& proof, Account::Identity* identity) const;
    DeviceSession* authorise(const Request& request);
    void write(QPointer<QTcpSocket> socket, const Answer& answer);
    void acceptLive();
    // Reads the head of a new connection and hands it to the WebSocket handshake or to the HTTP side.
    void sortConnection(QTcpSocket* socket);
    void notifyChanged(const EntityID& userId, const EntityID& exceptDevice, int64_t seq);
    QString issueMailCode(const QString& email, const QString& purpose);
    void saveData() const;
    std::optional<Answer> checkMailCode(const QString& email, const QString& purpose, const QString& code);

    std::vector<std::function<void()>> held_;
    QString basePath_;
    quint16 port_ = 0;
    std::optional<Instant> now_;
    double accessLifetime_ = 900;
    bool requireReauth_ = false;
    int maxPushChanges_ = 500;
    qint64 maxPushBytes_ = 2097152;
    std::optional<qint64> maxFileBytes_;
    std::vector<Request> log_;
    std::map<std::pair<QByteArray, QString>, std::deque<Fault>> faults_;
    std::vector<Account> accounts_;
    std::vector<DeviceSession> devices_;
    QHash<QString, MailCode> mailCodes_;
    QHash<QString, BotLogin> botLogins_;
    QString fixedBotCode_;
    QHash<QString, std::pair<EntityID, QString>> telegramLinkCodes_;  // code -> (user, verifier)
    QHash<QString, QByteArray> files_;
    struct GoogleGrant {
        QString clientId;
        QString redirect;
        QString challenge;
        QString nonceHash;
    };
    QHash<QString, GoogleGrant> googleGrants_;
    std::map<std::tuple<EntityID, QString, QString>, StoredRecord> records_;  // (user, entity, id)
    QHash<QString, bool> seenChanges_;                                        // user id + change id
    std::vector<std::unique_ptr<LiveConnection>> live_;
    // The HTTP server of Qt 6.4 does not complete WebSocket upgrades reliably: connections are sorted
    // on arrival, opening requests going to a WebSocket server of our own, the rest to the HTTP side.
    class Gate;
    std::unique_ptr<QTcpServer> front_;
    Gate* gate_ = nullptr;
    std::unique_ptr<QWebSocketServer> handshakes_;
    std::optional<int> lastLiveCloseCode_;
    std::vector<QPointer<QTcpSocket>> relays_;  // the client side of each relayed live connection
    QString lastGeneratedPassword_;
    int64_t seq_ = 0;
    int counter_ = 0;
    QString dataFile_;
};

}  // namespace tavlin::testing
