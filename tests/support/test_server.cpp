/*
 * Runs an HTTP and WebSocket backend on loopback for tests: accounts, device tokens, mailed codes,
 * record sync, hashed files and a small OAuth provider. start() opens three listeners; clients
 * reach only the front one, where sortConnection reads each request head and passes the socket to
 * the HTTP side or relays it to the WebSocket side. handleRequest logs a request, plays the next
 * scripted fault for it or lets handle() pick the route, and write() puts the answer on the socket
 * as raw bytes. The handlers share the account, device and record tables and one counter that
 * numbers what they make; a push that changes something is announced on the user's other live
 * connections. With a data file set, the lasting part of this state is written after each handled
 * request and read back by setDataFile.
 */
#include "support/test_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

#include "records/json.h"

namespace tavlin::testing {

namespace {

// The one Telegram person the bot knows.
const QString botSubject = QStringLiteral("tg-42");
// The same person as the profile sent by telegram/bot/verify: first name "Ann <b>", user name
// "ann_tg". Change both together. The angle brackets belong to the name, so a view that takes it
// as rich text shows something else.
const QString botDisplay = QStringLiteral("Ann <b> (@ann_tg)");

// One line without spaces. The pull answer splices these bytes into a page it writes by hand, so
// they must be a complete JSON object.
QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Clients go by the number, so the phrase is for people reading the traffic. A status not listed,
// such as the 415 some routes give, is sent with the word "Status".
QByteArray reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Lower-case hex, the form isLowerHex64 asks of a file's name, so an upload can be checked by
// comparing the two strings.
QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The S256 challenge of PKCE: the raw 32 hash bytes, not their hex, in URL-safe base64 without
// padding. 256 bits at 6 bits a character make 43 characters, the length telegram/bot/start checks
// for.
QString challengeOf(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Upper-case digits do not match, so the same content cannot be stored under two spellings of its
// hash. The pattern is static to be compiled once.
bool isLowerHex64(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

// These texts are compared with the method names in the routes and are half of the key of a
// scripted fault, so they must stay in upper case. "OTHER" matches no route and ends in a 404 or
// 415.
QByteArray methodText(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        case QHttpServerRequest::Method::Options:
            return "OPTIONS";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        default:
            return "OTHER";
    }
}

}  // namespace

// Field names are matched without regard to case, as HTTP asks, and the first match wins. An
// absent header gives nullopt and one sent empty gives an empty value; handleRequest and logout
// depend on telling these apart.
std::optional<QByteArray> TestServer::Request::header(QByteArrayView name) const {
    for (const auto& [field, value] : headers)
        if (field.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

// A body that is not JSON, or not an object, gives an empty object, so the handlers see missing
// fields and refuse in their own way. The push route parses the body itself because it has to
// report malformed JSON.
QJsonObject TestServer::Request::json() const {
    return QJsonDocument::fromJson(body).object();
}

// acceptLive is fed from two places: this signal and, from start() on, the separate handshake
// server.
TestServer::TestServer(QObject* parent) : QAbstractHttpServer(parent) {
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &TestServer::acceptLive);
}

TestServer::~TestServer() {
    // The handler acceptLive puts on each socket erases from live_ and emits signals. It is cut
    // off first because destroying live_ closes the sockets, which would call it in the middle of
    // that destruction.
    for (auto& connection : live_) connection->socket->disconnect(this);
    // A relay still connected when the server goes is closed while it is being destroyed: its own
    // handlers must not run on it then.
    for (const QPointer<QTcpSocket>& relay : relays_)
        if (relay) relay->disconnect();
}

// A server whose pending connections are the ones sorted to the HTTP side.
class TestServer::Gate : public QTcpServer {
public:
    // The socket came from the front listener and is its child; without clearing the parent, the
    // front listener would delete it when it goes. addPendingConnection is protected in
    // QTcpServer, which is why this subclass exists.
    void hand(QTcpSocket* socket) {
        socket->setParent(nullptr);
        addPendingConnection(socket);  // announces it to the HTTP side
    }
};

// Call once before using baseUrl(). Port 0 lets the system choose a free port. False means that
// one of the three listeners could not be opened.
bool TestServer::start(const QString& basePath, quint16 port) {
    basePath_ = basePath;
    // With the slash added, cutting the base off a request path leaves a plain route: base "app"
    // becomes "app/", and "app/v1/account" becomes "v1/account". An empty base stays empty and the
    // routes lie at the root.
    if (!basePath_.isEmpty() && !basePath_.endsWith(QLatin1Char('/'))) basePath_ += QLatin1Char('/');
    // Answers the WebSocket handshakes on a port of its own. It speaks plain, unencrypted
    // WebSocket, since the connection never leaves the machine.
    handshakes_ =
        std::make_unique<QWebSocketServer>(QStringLiteral("velmora-test-server"), QWebSocketServer::NonSecureMode);
    connect(handshakes_.get(), &QWebSocketServer::newConnection, this, &TestServer::acceptLive);
    if (!handshakes_->listen(QHostAddress::LocalHost, 0)) return false;  // reached through sortConnection
    auto gate = std::make_unique<Gate>();
    // The raw pointer is kept because bind() takes over the ownership below, while sortConnection
    // still needs the gate to hand sockets to.
    gate_ = gate.get();
    if (!gate->listen(QHostAddress::LocalHost, 0)) return false;  // never connected to: only sorted sockets arrive
    bind(gate.release());                                         // the HTTP side takes ownership of its server
    // The listener clients connect to opens last, when both inner servers are already listening
    // and each sorted connection has somewhere to go.
    front_ = std::make_unique<QTcpServer>();
    if (!front_->listen(QHostAddress::LocalHost, port)) return false;
    // Read back from the listener, since the port asked for may have been 0.
    port_ = front_->serverPort();
    connect(front_.get(), &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = front_->nextPendingConnection()) sortConnection(socket);
    });
    return port_ != 0;
}

// Ends in a slash with or without a base path, so resolving a relative address against it keeps
// the base: "google/auth" on ".../app/" gives ".../app/google/auth".
QUrl TestServer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(basePath_));
}

// The one clock of the server: token and bot login expiry are set and checked through it, so a
// time put in now_ moves them all together. The division keeps the milliseconds as a fraction of a
// second.
Instant TestServer::now() const {
    if (now_) return *now_;
    return Instant::fromUnixSeconds(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

// Faults for the same method and path queue up and are used one per request, oldest first. The
// path is the logged one: without the leading slash and the base path, or without the slash alone
// when it lies outside the base.
void TestServer::script(const QByteArray& method, const QString& path, Fault fault) {
    faults_[{method, path}].push_back(std::move(fault));
}

// Plays the held answers in the order their requests came. The list is moved out first, so a
// request that comes to be held meanwhile goes into a fresh list and cannot disturb this loop. An
// answer whose client has gone does nothing.
void TestServer::releaseHeld() {
    auto held = std::move(held_);
    held_.clear();
    for (auto& play : held) play();
}

// Copies, in order of arrival. Requests that were dropped, held or answered by a fault are here
// too, as are WebSocket openings, which are logged with the method GET.
std::vector<TestServer::Request> TestServer::requests(const QString& path) const {
    std::vector<Request> out;
    for (const auto& request : log_)
        if (request.path == path) out.push_back(request);
    return out;
}

// ---- accounts and devices

bool TestServer::setDataFile(const QString& path) {
    // Set even when the file does not exist yet: the server then starts with the state it has, and
    // the first saveData creates the file.
    dataFile_ = path;
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonObject data = QJsonDocument::fromJson(file.readAll()).object();
    // An empty object comes from text that does not parse as well as from a file with nothing in
    // it. The tables in memory are still untouched here, as clearing begins further down.
    if (data.isEmpty()) return false;
    // A missing or malformed id becomes a default EntityID instead of stopping the load.
    const auto id = [](const QJsonValue& value) { return EntityID::fromString(value.toString()).value_or(EntityID()); };
    // Null or missing gives nullopt, the counterpart of the null saveData writes. This keeps "has
    // no password" apart from an empty password.
    const auto text = [](const QJsonValue& value) -> std::optional<QString> {
        if (value.isString()) return value.toString();
        return std::nullopt;
    };
    // Read as a 64-bit integer, as it was written; through a double, large sequence numbers would
    // lose their last digits.
    seq_ = data.value(QStringLiteral("seq")).toInteger();
    // Ids, tokens and codes are made from this counter. Restoring it keeps a restarted server from
    // giving out "at-5" or "device-5" a second time.
    counter_ = data.value(QStringLiteral("counter")).toInt();
    accounts_.clear();
    for (const QJsonValue& value : data.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject object = value.toObject();
        Account account;
        account.id = id(object.value(QStringLiteral("id")));
        account.email = text(object.value(QStringLiteral("email")));
        account.password = text(object.value(QStringLiteral("password")));
        for (const QJsonValue& entry : object.value(QStringLiteral("identities")).toArray()) {
            const QJsonObject identity = entry.toObject();
            account.identities.push_back({identity.value(QStringLiteral("provider")).toString(),
                                          identity.value(QStringLiteral("subject")).toString(),
                                          text(identity.value(QStringLiteral("display"))),
                                          text(identity.value(QStringLiteral("email"))),
                                          Instant{identity.value(QStringLiteral("createdAt")).toDouble()}});
        }
        accounts_.push_back(account);
    }
    devices_.clear();
    for (const QJsonValue& value : data.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject object = value.toObject();
        DeviceSession device;
        device.userId = id(object.value(QStringLiteral("userId")));
        device.deviceId = id(object.value(QStringLiteral("deviceId")));
        device.accessToken = object.value(QStringLiteral("accessToken")).toString();
        device.refreshToken = object.value(QStringLiteral("refreshToken")).toString();
        device.accessExpiresAt = Instant{object.value(QStringLiteral("accessExpiresAt")).toDouble()};
        device.refreshExpiresAt = Instant{object.value(QStringLiteral("refreshExpiresAt")).toDouble()};
        device.platform = object.value(QStringLiteral("platform")).toString();
        device.name = object.value(QStringLiteral("name")).toString();
        device.revoked = object.value(QStringLiteral("revoked")).toBool();
        devices_.push_back(device);
    }
    records_.clear();
    for (const QJsonValue& value : data.value(QStringLiteral("records")).toArray()) {
        const QJsonObject object = value.toObject();
        StoredRecord record{
            object.value(QStringLiteral("entity")).toString(), object.value(QStringLiteral("id")).toString(),
            object.value(QStringLiteral("seq")).toInteger(), object.value(QStringLiteral("fields")).toObject(),
            object.value(QStringLiteral("deleted")).toObject()};
        // The user is only in the key, not in the record itself, so it is read from the entry here
        // and written from the key in saveData.
        records_[std::make_tuple(id(object.value(QStringLiteral("user"))), record.entity, record.id)] = record;
    }
    // The ids of changes already taken are kept too, so a client that repeats a push after a
    // restart is still told "duplicate".
    seenChanges_.clear();
    for (const QJsonValue& value : data.value(QStringLiteral("seen")).toArray())
        seenChanges_.insert(value.toString(), true);
    // File contents are raw bytes, which JSON strings cannot hold, hence base64 in the data file.
    files_.clear();
    const QJsonObject files = data.value(QStringLiteral("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it)
        files_.insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
    return true;
}

// Writes the whole state anew each time and does nothing when no data file is set. Mailed codes,
// bot logins, link codes and OAuth grants are left out, so a sign-in that is half done does not
// outlive a restart.
void TestServer::saveData() const {
    if (dataFile_.isEmpty()) return;
    const auto text = [](const std::optional<QString>& value) { return value ? QJsonValue(*value) : QJsonValue(); };
    QJsonArray accounts;
    for (const Account& account : accounts_) {
        QJsonArray identities;
        for (const Account::Identity& identity : account.identities)
            identities.append(QJsonObject{{"provider", identity.provider},
                                          {"subject", identity.subject},
                                          {"display", text(identity.display)},
                                          {"email", text(identity.email)},
                                          {"createdAt", identity.createdAt.seconds}});
        accounts.append(QJsonObject{{"id", account.id.string()},
                                    {"email", text(account.email)},
                                    {"password", text(account.password)},
                                    {"identities", identities}});
    }
    QJsonArray devices;
    for (const DeviceSession& device : devices_)
        devices.append(QJsonObject{{"userId", device.userId.string()},
                                   {"deviceId", device.deviceId.string()},
                                   {"accessToken", device.accessToken},
                                   {"refreshToken", device.refreshToken},
                                   {"accessExpiresAt", device.accessExpiresAt.seconds},
                                   {"refreshExpiresAt", device.refreshExpiresAt.seconds},
                                   {"platform", device.platform},
                                   {"name", device.name},
                                   {"revoked", device.revoked}});
    QJsonArray records;
    for (const auto& [key, record] : records_)
        records.append(QJsonObject{{"user", std::get<0>(key).string()},
                                   {"entity", record.entity},
                                   {"id", record.id},
                                   {"seq", qint64(record.seq)},
                                   {"fields", record.fields},
                                   {"deleted", record.deleted}});
    QJsonArray seen;
    for (auto it = seenChanges_.begin(); it != seenChanges_.end(); ++it) seen.append(it.key());
    QJsonObject files;
    for (auto it = files_.begin(); it != files_.end(); ++it)
        files.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
    // The names here and in the lists above are those setDataFile reads; a name changed on one
    // side only loads as empty without an error.
    const QJsonObject data{{"seq", qint64(seq_)}, {"counter", counter_}, {"accounts", accounts}, {"devices", devices},
                           {"records", records},  {"seen", seen},        {"files", files}};
    // QSaveFile writes beside the target and replaces it on commit, so a program killed halfway
    // leaves the previous data file whole.
    QSaveFile file(dataFile_);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(data).toJson(QJsonDocument::Compact));
    file.commit();
}

// Drops the synchronised data of all users but keeps accounts and sessions: a signed-in client
// stays signed in and meets a server whose sequence starts again from 0, below the cursor it may
// hold. The counter is not reset, so tokens stay unique.
void TestServer::forgetChanges() {
    records_.clear();
    seenChanges_.clear();
    files_.clear();
    seq_ = 0;
    saveData();
}

// The id is derived from the counter, so the same order of calls gives the same ids in each run.
// Whether the email is free is for the caller to check: accountByEmail finds only the first
// account that has it.
EntityID TestServer::createAccount(const QString& email, const QString& password) {
    Account account;
    account.id = EntityID::nameBased(QStringLiteral("user-%1").arg(++counter_));
    account.email = email;
    account.password = password;
    accounts_.push_back(account);
    saveData();
    return account.id;
}

// Points into accounts_: use it before an account is added or erased, and do not keep it.
const TestServer::Account* TestServer::account(const EntityID& id) const {
    for (const auto& account : accounts_)
        if (account.id == id) return &account;
    return nullptr;
}

// Compares exactly, case included. An account without an email matches nothing, not even an empty
// string. The pointer is as short-lived as that of account().
const TestServer::Account* TestServer::accountByEmail(const QString& email) const {
    for (const auto& account : accounts_)
        if (account.email == email) return &account;
    return nullptr;
}

// One number names the whole session: with the counter at 5 it is device-5, at-5 and rt-5. Each
// call makes a new session, also for a device name already used. The session is appended last,
// which signInAnswer relies on; the caller gets a copy.
TestServer::DeviceSession TestServer::signIn(const EntityID& userId, const QString& deviceName) {
    DeviceSession device;
    const int n = ++counter_;
    device.userId = userId;
    device.deviceId = EntityID::nameBased(QStringLiteral("device-%1").arg(n));
    device.accessToken = QStringLiteral("at-%1").arg(n);
    device.refreshToken = QStringLiteral("rt-%1").arg(n);
    device.accessExpiresAt = now() + accessLifetime_;
    // 30 days of 86400 seconds. Refreshing does not move this date, so a session ends 30 days
    // after its sign-in.
    device.refreshExpiresAt = now() + 30 * 86400.0;
    device.platform = QStringLiteral("linux");
    device.name = deviceName;
    devices_.push_back(device);
    saveData();
    return device;
}

// Leaves out revoked sessions but does not look at the expiry.
const TestServer::DeviceSession* TestServer::deviceByRefresh(const QString& refreshToken) const {
    for (const auto& device : devices_)
        if (!device.revoked && device.refreshToken == refreshToken) return &device;
    return nullptr;
}

// Finds a session whose access token has expired as well; authorise() is the one that also checks
// the time.
const TestServer::DeviceSession* TestServer::deviceByAccess(const QString& accessToken) const {
    for (const auto& device : devices_)
        if (!device.revoked && device.accessToken == accessToken) return &device;
    return nullptr;
}

// One second back is enough even when the clock stands still, since authorise() wants an expiry
// later than now. The refresh token is untouched, so the client can go on by refreshing.
void TestServer::expireAccessToken(const QString& accessToken) {
    for (auto& device : devices_)
        if (device.accessToken == accessToken) device.accessExpiresAt = now() - 1;
}

// Counts sessions, not machines: a device that signed in twice without signing out counts twice.
int TestServer::activeDevices(const EntityID& userId) const {
    return int(std::count_if(devices_.begin(), devices_.end(),
                             [&](const DeviceSession& d) { return d.userId == userId && !d.revoked; }));
}

// The code last mailed to this address, or an empty string when none is open: a code goes away
// once it is used or guessed wrong three times.
QString TestServer::mailedCode(const QString& email) const {
    return mailCodes_.value(email).code;
}

// Takes the token that telegram/bot/start returned. Empty for an unknown token and once the login
// is finished or given up.
QString TestServer::telegramBotCode(const QString& loginToken) const {
    return botLogins_.value(loginToken).code;
}

void TestServer::linkTelegram(const EntityID& userId) {
    for (Account& account : accounts_) {
        // Kept in the data file: not linked twice across a restart.
        const bool linked =
            std::any_of(account.identities.begin(), account.identities.end(),
                        [](const Account::Identity& identity) { return identity.subject == botSubject; });
        if (account.id == userId && !linked)
            account.identities.push_back({QStringLiteral("telegram"), botSubject, botDisplay, std::nullopt, now()});
    }
    // Saved here because this is called directly and not through a request, after which
    // handleRequest would save.
    saveData();
}

// The form handleAuth and proofMatches take apart: three parts split at dots, the subject in the
// middle and the hash of the nonce last. A dot inside the subject would make four parts and be
// refused.
QString TestServer::googleIdToken(const QString& subject, const QString& nonceHash) {
    return QStringLiteral("gid.%1.%2").arg(subject, nonceHash);
}

// nullopt means never uploaded; an uploaded empty file gives an empty array.
std::optional<QByteArray> TestServer::file(const QString& sha256) const {
    const auto found = files_.constFind(sha256);
    if (found == files_.constEnd()) return std::nullopt;
    return *found;
}

// The table is keyed by user, entity and id, so the result has to be sorted by sequence number.
// The pull route pages through it with the last number as its cursor and would skip records in
// another order.
std::vector<TestServer::StoredRecord> TestServer::records(const EntityID& userId) const {
    std::vector<StoredRecord> out;
    for (const auto& [key, record] : records_)
        if (std::get<0>(key) == userId) out.push_back(record);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
    return out;
}

// A new code replaces an open one for the same address, whatever its purpose, and starts with no
// attempts used. The remainder lies below 900000, so the code has six digits: counter 1 gives
// 107919, counter 3 gives 123757.
QString TestServer::issueMailCode(const QString& email, const QString& purpose) {
    const QString code = QString::number(100000 + (++counter_ * 7919) % 900000);
    mailCodes_.insert(email, MailCode{code, purpose, 0});
    return code;
}

// ---- answers

namespace {

// The one shape of a refusal in the v1 routes: an "error" object with "code" and "message". Both
// texts are copied into the body, so a temporary string may be passed as the message.
TestServer::Answer error(int status, const char* code, const char* message = "refused",
                         TestServer::Headers headers = {}) {
    TestServer::Answer answer;
    answer.status = status;
    answer.body = compact(
        QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), QString::fromUtf8(code)},
                                                          {QStringLiteral("message"), QString::fromUtf8(message)}}}});
    answer.headers = std::move(headers);
    return answer;
}

TestServer::Answer ok(const QJsonObject& object, int status = 200) {
    TestServer::Answer answer;
    answer.status = status;
    answer.body = compact(object);
    return answer;
}

// No body, so write() sends no Content-Type. Also used for 200, 201 and 302, where the status or a
// header says it all.
TestServer::Answer empty(int status = 204) {
    TestServer::Answer answer;
    answer.status = status;
    return answer;
}

// Times in answers use the format of TavlinJSON, unlike the data file, which holds plain seconds.
QJsonValue instant(Instant at) {
    return TavlinJSON::formatInstant(at);
}

}  // namespace

// Returns true on each path, having answered the socket itself or arranged for that. Writing to
// the raw socket is what lets a fault cut the connection or answer late.
bool TestServer::handleRequest(const QHttpServerRequest& incoming, QTcpSocket* socket) {
    Request request;
    request.method = methodText(incoming.method());
    // Kept percent-encoded, so an encoded slash in a path is not mistaken for a separator when the
    // routes are compared.
    QString path = incoming.url().path(QUrl::FullyEncoded);
    if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    request.query = incoming.url().query(QUrl::FullyEncoded);
    request.headers = incoming.headers();
    request.body = incoming.body();
    // A path outside the base keeps its full form in the log and in the fault table. It is refused
    // further down, after the faults, so a fault can be scripted for it too.
    const bool underBase = path.startsWith(basePath_);
    request.path = underBase ? path.mid(basePath_.size()) : path;
    if (request.header("Upgrade")) {  // a WebSocket: logged when it is handed over
        socket->abort();
        return true;
    }
    log_.push_back(request);
    // Sent before the fault table is read, so a slot that runs directly can still script a fault
    // for this very request. The request is already in the log by then.
    Q_EMIT requestArrived();

    // The client may hang up while its answer is held or delayed; the guarded pointer is null then
    // and the answer is dropped.
    QPointer<QTcpSocket> target(socket);
    auto found = faults_.find({request.method, request.path});
    if (found != faults_.end() && !found->second.empty()) {
        // Taken off the queue at once, so one fault serves one request. When the queue is empty,
        // requests to this path are handled normally again.
        Fault fault = found->second.front();
        found->second.pop_front();
        // Holds the request and the fault by value, as it may run long after this method has
        // returned and the incoming request is gone.
        auto play = [this, target, fault, request]() {
            if (!target) return;
            // The connection is cut without a byte of answer, which a client sees as a network
            // failure and not as an HTTP error.
            if (fault.drop) {
                target->abort();
                return;
            }
            // The real answer, only later. The request is handled when it is played, not when it
            // came, so it sees and changes the state of that moment.
            if (fault.passThrough) {
                write(target, handle(request));
                saveData();
                return;
            }
            // An answer made up from the fault alone: the handlers do not run and nothing changes
            // on the server. A body given in the fault wins; otherwise a code is wrapped in the
            // usual error shape; with neither, the answer has no body.
            Answer answer;
            answer.status = fault.status;
            answer.headers = fault.headers;
            if (fault.body)
                answer.body = *fault.body;
            else if (!fault.code.isEmpty())
                answer.body = error(fault.status, fault.code.constData(), fault.message.constData()).body;
            write(target, answer);
        };
        // Holding wins over a delay. A held answer waits for releaseHeld(); a delayed one is tied
        // to this object and is not played once the server is destroyed.
        if (fault.hold)
            held_.push_back(play);
        else if (fault.delayMs > 0)
            QTimer::singleShot(fault.delayMs, this, play);
        else
            play();
        return true;
    }
    if (!underBase) {
        write(target, error(404, "not_found"));
        return true;
    }
    write(target, handle(request));
    // Handlers change tables in many places without saving, so the state is written once here for
    // all of them.
    saveData();
    return true;
}

// Required by the base class. handleRequest takes each request it is given, so this answers only
// what did not reach it.
void TestServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    write(socket, error(404, "not_found"));
}

// Builds the response by hand, so a fault can send a status and headers of its choice.
void TestServer::write(QPointer<QTcpSocket> socket, const Answer& answer) {
    if (!socket) return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
    if (!answer.body.isEmpty()) out += "Content-Type: " + answer.contentType + "\r\n";
    // No "Connection: close" is sent and the socket stays open, so the length is what tells the
    // client where the body ends and the next answer begins.
    if (answer.status != 204 && answer.status >= 200)
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    else if (answer.status < 200 || answer.status == 204)
        out += "Content-Length: 0\r\n";
    // Taken over unchanged from the fault or the handler, after the headers built here.
    for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    // A 204 has no body by definition. Bytes sent after its head, from a fault that sets both,
    // would be read as the start of the next answer on this connection.
    if (answer.status != 204) out += answer.body;
    socket->write(out);
}

// Picks the handler by path and cuts off the prefix the handler does not need: 8 characters of
// "v1/auth/" leave "login" of "v1/auth/login". The OAuth and sign-in routes come before any token
// check, as their callers have no token yet; the routes after them need a valid bearer.
TestServer::Answer TestServer::handle(const Request& request) {
    const QString& path = request.path;
    if (path == QLatin1String("google/auth") && request.method == "GET") return googleAuthorize(request);
    if (path == QLatin1String("google/token") && request.method == "POST") return googleToken(request);
    if (path.startsWith(QLatin1String("v1/auth/"))) return handleAuth(request, path.mid(8));
    // One answer for a bearer that is missing, unknown, revoked or expired, so the client
    // refreshes its token in each of these cases.
    auto unauthorised = [] { return error(401, "token_expired"); };
    if (path.startsWith(QLatin1String("v1/files/"))) {
        if (!authorise(request)) return unauthorised();
        return handleFiles(request, path.mid(9));
    }
    if (path == QLatin1String("v1/account") || path.startsWith(QLatin1String("v1/account/"))) {
        DeviceSession* device = authorise(request);
        if (!device) return unauthorised();
        // Only "v1/account" is cut off, so the rest is empty for the account itself and otherwise
        // starts with a slash, as in "/email".
        return handleAccount(request, path.mid(10), *device);
    }
    if (path.startsWith(QLatin1String("v1/sync/"))) {
        DeviceSession* device = authorise(request);
        if (!device) return unauthorised();
        return handleSync(request, path.mid(8), *device);
    }
    return error(404, "not_found");
}

// The session must not be revoked and its access token must expire later than now. The pointer
// leads into devices_ and is good until a sign-in adds a session. acceptLive uses it for the
// opening request of a live connection too.
TestServer::DeviceSession* TestServer::authorise(const Request& request) {
    const auto header = request.header("Authorization");
    if (!header || !header->startsWith("Bearer ")) return nullptr;
    const QString token = QString::fromUtf8(header->mid(7));
    for (auto& device : devices_)
        if (!device.revoked && device.accessToken == token && device.accessExpiresAt > now()) return &device;
    return nullptr;
}

// ---- authentication

std::optional<TestServer::Answer> TestServer::checkMailCode(const QString& email, const QString& purpose,
                                                            const QString& code) {
    // nullopt means accepted; otherwise the result is the refusal to send. A code counts only for
    // the purpose it was mailed for: one mailed for "login/code" does not confirm a password
    // reset, and trying that uses up no attempt.
    auto found = mailCodes_.find(email);
    if (found == mailCodes_.end() || found->purpose != purpose) return error(400, "invalid_code");
    // A code works once: it is removed before the caller goes on.
    if (found->code == code) {
        mailCodes_.erase(found);
        return std::nullopt;
    }
    // Three tries in all. The first wrong code leaves 2 in the header, the second leaves 1, and
    // the third removes the code; after that even the right one is refused as invalid_code.
    if (++found->attempts >= 3) {
        mailCodes_.erase(found);
        return error(410, "too_many_attempts");
    }
    return error(400, "wrong_code", "wrong code", {{"X-Attempts-Left", QByteArray::number(3 - found->attempts)}});
}

// The common end of the sign-in routes. `extra` carries what a route adds, such as a generated
// password, and the session's fields are put in beside it. The device is checked first, so a bad
// one leaves no session behind.
TestServer::Answer TestServer::signInAnswer(const EntityID& userId, const QJsonObject& device, QJsonObject extra) {
    if (!device.value(QStringLiteral("platform")).isString() || !device.value(QStringLiteral("name")).isString())
        return error(400, "invalid_device");
    DeviceSession session = signIn(userId, device.value(QStringLiteral("name")).toString());
    session.platform = device.value(QStringLiteral("platform")).toString();
    // signIn returned a copy, so the platform has to be set in the stored session as well. That
    // one is the last in the list, as long as nothing is signed in between the two calls.
    devices_.back().platform = session.platform;
    const Account* owner = account(userId);
    QJsonObject user{{QStringLiteral("id"), userId.string()}};
    if (owner && owner->email) user.insert(QStringLiteral("email"), *owner->email);
    extra.insert(QStringLiteral("user"), user);
    extra.insert(QStringLiteral("device_id"), session.deviceId.string());
    extra.insert(QStringLiteral("access_token"), session.accessToken);
    extra.insert(QStringLiteral("access_expires_at"), instant(session.accessExpiresAt));
    extra.insert(QStringLiteral("refresh_token"), session.refreshToken);
    extra.insert(QStringLiteral("refresh_expires_at"), instant(session.refreshExpiresAt));
    return ok(extra);
}

namespace {

// Holds "+", "/" and "=", which form and URL encoding change: a client that carries the password
// wrongly cannot sign in with it. The number makes each one different.
QString newPassword(int n) {
    return QStringLiteral("Gen-%1-pass+word/=").arg(n);
}

}  // namespace

// Serves callers without a session; each route asks for its own proof, be it a code, a password or
// a token. Fields missing from the body read as empty strings, which the checks below then refuse.
TestServer::Answer TestServer::handleAuth(const Request& request, const QString& path) {
    const QJsonObject body = request.json();
    const QString email = body.value(QStringLiteral("email")).toString();
    const QString code = body.value(QStringLiteral("code")).toString();
    const QJsonObject device = body.value(QStringLiteral("device")).toObject();
    // Looks through the identities of all accounts for this provider and subject. An account made
    // here has neither email nor password, so the provider is its one way in. The display name is
    // used only for a new account; an existing one keeps its own.
    auto findOrCreateByIdentity = [&](const QString& provider, const QString& subject,
                                      std::optional<QString> display) -> EntityID {
        for (const auto& account : accounts_)
            for (const auto& identity : account.identities)
                if (identity.provider == provider && identity.subject == subject) return account.id;
        Account account;
        account.id = EntityID::nameBased(QStringLiteral("user-%1").arg(++counter_));
        account.identities.push_back({provider, subject, std::move(display), std::nullopt, now()});
        accounts_.push_back(account);
        return account.id;
    };

    if (request.method == "GET" && path == QLatin1String("providers"))
        return ok(QJsonObject{
            {"email", true}, {"google", true}, {"apple", true}, {"telegram", true}, {"telegram_bot", true}});
    // The list of providers above is the one GET route here; what follows takes POST only.
    if (request.method != "POST") return error(404, "not_found");

    if (path == QLatin1String("register")) {
        if (!email.contains(QLatin1Char('@'))) return error(400, "invalid_email");
        // No account exists until the mailed code is confirmed, so an abandoned registration
        // leaves the address free.
        if (accountByEmail(email)) return error(409, "email_taken");
        issueMailCode(email, QStringLiteral("register"));
        return empty();
    }
    if (path == QLatin1String("register/confirm")) {
        if (auto refused = checkMailCode(email, QStringLiteral("register"), code)) return *refused;
        // The client never chooses the first password: it is made here and told once, in the
        // answer to this request.
        lastGeneratedPassword_ = newPassword(++counter_);
        const EntityID id = createAccount(email, lastGeneratedPassword_);
        return signInAnswer(id, device, {{QStringLiteral("generated_password"), lastGeneratedPassword_}});
    }
    if (path == QLatin1String("password/reset") || path == QLatin1String("login/code")) {
        if (!email.contains(QLatin1Char('@'))) return error(400, "invalid_email");
        // An unknown address gets the same empty answer as a known one but no code, so the answer
        // does not tell whether an account exists. The path itself is the purpose of the code.
        if (accountByEmail(email)) issueMailCode(email, path);
        return empty();
    }
    if (path == QLatin1String("password/reset/confirm") || path == QLatin1String("login/code/confirm")) {
        // Cuts the 8 characters of "/confirm": "login/code/confirm" becomes "login/code", the
        // purpose the code was issued under.
        const QString purpose = path.chopped(8);
        if (auto refused = checkMailCode(email, purpose, code)) return *refused;
        // The lookup is const while the password may have to change. The pointer stays good to the
        // end of this branch, as signInAnswer adds to the sessions and not to the accounts.
        Account* owner = const_cast<Account*>(accountByEmail(email));
        // The account can be deleted between the mailing of the code and its use.
        if (!owner) return error(400, "invalid_code");
        if (purpose == QLatin1String("login/code")) return signInAnswer(owner->id, device);
        lastGeneratedPassword_ = newPassword(++counter_);
        owner->password = lastGeneratedPassword_;
        return signInAnswer(owner->id, device, {{QStringLiteral("generated_password"), lastGeneratedPassword_}});
    }
    if (path == QLatin1String("login")) {
        const Account* owner = accountByEmail(email);
        // An unknown address, an account without a password and a wrong password get the same
        // answer.
        if (!owner || !owner->password || *owner->password != body.value(QStringLiteral("password")).toString())
            return error(401, "invalid_credentials");
        return signInAnswer(owner->id, device);
    }
    if (path == QLatin1String("google") || path == QLatin1String("apple")) {
        const bool google = path == QLatin1String("google");
        const QStringList parts = body.value(google ? QStringLiteral("id_token") : QStringLiteral("identity_token"))
                                      .toString()
                                      .split(QLatin1Char('.'));
        // The client sends the raw nonce and the token holds its hash, so a token made for another
        // sign-in attempt does not fit. Such a token reads "gid.g-7." followed by the hash; for
        // Apple it starts with "aid".
        const QString nonceHash = sha256Hex(body.value(QStringLiteral("nonce")).toString().toUtf8());
        if (parts.size() != 3 || parts[0] != (google ? QLatin1String("gid") : QLatin1String("aid")) ||
            parts[2] != nonceHash)
            return error(401, "invalid_id_token");
        // The route's name, "google" or "apple", is also the provider's name in the account.
        return signInAnswer(findOrCreateByIdentity(path, parts[1], std::nullopt), device);
    }
    if (path == QLatin1String("telegram/exchange")) {
        if (!code.startsWith(QLatin1String("tg.")) || body.value(QStringLiteral("code_verifier")).toString().isEmpty())
            return error(400, "invalid_code");
        // The subject is what follows "tg.": the code "tg.tg-42" signs in the same person as the
        // bot does.
        return signInAnswer(findOrCreateByIdentity(QStringLiteral("telegram"), code.mid(3), std::nullopt), device);
    }
    if (path == QLatin1String("telegram/bot/start")) {
        // The challenge must have the 43 characters of an S256 value. It is kept with the login,
        // and the verifier shown later must hash to it, which ties both requests to one client.
        const QString purpose = body.value(QStringLiteral("purpose")).toString();
        if ((purpose != QLatin1String("sign_in") && purpose != QLatin1String("link")) ||
            body.value(QStringLiteral("confirm")).toString() != QLatin1String("code") ||
            body.value(QStringLiteral("code_challenge")).toString().size() != 43 || device.isEmpty())
            return error(400, "invalid_request");
        const QString token = QStringLiteral("bot-%1").arg(++counter_);
        // Six digits made like the mailed codes but with another factor: counter 3 gives 113539. A
        // fixed code, when set, replaces it.
        const QString botCode =
            fixedBotCode_.isEmpty() ? QString::number(100000 + (counter_ * 4513) % 900000) : fixedBotCode_;
        // The login is open for ten minutes by the server's own clock.
        const Instant expires = now() + 600;
        botLogins_.insert(
            token, BotLogin{body.value(QStringLiteral("code_challenge")).toString(), purpose, botCode, expires, 0});
        return ok(QJsonObject{{"token", token},
                              {"deep_link", QStringLiteral("tg://resolve?domain=velmora_bot&start=%1").arg(token)},
                              {"web_link", QStringLiteral("https://t.me/velmora_bot?start=%1").arg(token)},
                              {"expires_at", instant(expires)},
                              {"code_length", 6}});
    }
    if (path == QLatin1String("telegram/bot/verify")) {
        const QString token = body.value(QStringLiteral("token")).toString();
        auto login = botLogins_.find(token);
        if (login == botLogins_.end() || login->expiresAt <= now()) return error(410, "login_expired");
        // Checked before the code, so a caller without the right verifier uses up none of the
        // three attempts.
        if (challengeOf(body.value(QStringLiteral("code_verifier")).toString()) != login->challenge)
            return error(400, "invalid_code");
        if (code != login->code) {
            if (++login->attempts >= 3) {
                botLogins_.erase(login);
                return error(410, "too_many_attempts");
            }
            return error(400, "wrong_code", "wrong code",
                         {{"X-Attempts-Left", QByteArray::number(3 - login->attempts)}});
        }
        const QJsonObject profile{{"first_name", "Ann <b>"}, {"username", "ann_tg"}};
        // Copied out because erasing the login below ends the life of what `login` points to.
        const QString purpose = login->purpose;
        const QString verifier = body.value(QStringLiteral("code_verifier")).toString();
        botLogins_.erase(login);
        // Linking makes no session. The answer holds a link code, stored with the verifier; the
        // client then sends both as proof to the account's identities route, where proofMatches
        // compares them.
        if (purpose == QLatin1String("link")) {
            const QString linkCode = QStringLiteral("tglink-%1").arg(++counter_);
            telegramLinkCodes_.insert(linkCode, {EntityID(), verifier});
            return ok(QJsonObject{{"code", linkCode}, {"telegram", profile}});
        }
        return signInAnswer(findOrCreateByIdentity(QStringLiteral("telegram"), botSubject, botDisplay), device,
                            {{QStringLiteral("telegram"), profile}});
    }
    if (path == QLatin1String("refresh")) {
        const QString token = body.value(QStringLiteral("refresh_token")).toString();
        // The session is changed in place and both tokens are replaced, so the old pair stops
        // working at once. The device id and the refresh expiry stay. A client that loses this
        // answer holds a refresh token that is no longer known.
        for (auto& session : devices_) {
            if (session.revoked || session.refreshToken != token || session.refreshExpiresAt <= now()) continue;
            const int n = ++counter_;
            session.accessToken = QStringLiteral("at-%1").arg(n);
            session.refreshToken = QStringLiteral("rt-%1").arg(n);
            session.accessExpiresAt = now() + accessLifetime_;
            const Account* owner = account(session.userId);
            QJsonObject user{{QStringLiteral("id"), session.userId.string()}};
            if (owner && owner->email) user.insert(QStringLiteral("email"), *owner->email);
            return ok(QJsonObject{{"user", user},
                                  {"device_id", session.deviceId.string()},
                                  {"access_token", session.accessToken},
                                  {"access_expires_at", instant(session.accessExpiresAt)},
                                  {"refresh_token", session.refreshToken},
                                  {"refresh_expires_at", instant(session.refreshExpiresAt)}});
        }
        return error(401, "invalid_refresh_token");
    }
    if (path == QLatin1String("logout")) {
        // A bearer that is sent must be valid, as on every route that reads one.
        if (request.header("Authorization") && !authorise(request)) return error(401, "token_expired");
        // The session to end is named by its refresh token, so a client whose access token has run
        // out can sign out by leaving the bearer away. The session stays in the list, marked as
        // revoked.
        const QString token = body.value(QStringLiteral("refresh_token")).toString();
        for (auto& session : devices_)
            if (!session.revoked && session.refreshToken == token) {
                session.revoked = true;
                return empty();
            }
        return error(401, "invalid_refresh_token");
    }
    return error(404, "not_found");
}

// ---- account

bool TestServer::proofMatches(const QJsonObject& proof, Account::Identity* identity) const {
    // Turns a provider's proof into the identity it stands for; false when it does not hold or the
    // provider is unknown. Used both to link a new identity and to confirm an existing one.
    const QString provider = proof.value(QStringLiteral("provider")).toString();
    Account::Identity made{provider, QString(), std::nullopt, std::nullopt, now()};
    if (provider == QLatin1String("google") || provider == QLatin1String("apple")) {
        const QStringList parts = proof
                                      .value(provider == QLatin1String("google") ? QStringLiteral("id_token")
                                                                                 : QStringLiteral("identity_token"))
                                      .toString()
                                      .split(QLatin1Char('.'));
        // The same three-part token and nonce check as at sign-in.
        if (parts.size() != 3 || parts[2] != sha256Hex(proof.value(QStringLiteral("nonce")).toString().toUtf8()))
            return false;
        made.subject = parts[1];
        made.email = QStringLiteral("%1@%2.example").arg(parts[1], provider);
    } else if (provider == QLatin1String("telegram")) {
        // The link code must come with the verifier used in the bot login that produced it.
        const auto found = telegramLinkCodes_.constFind(proof.value(QStringLiteral("code")).toString());
        if (found == telegramLinkCodes_.constEnd() ||
            found->second != proof.value(QStringLiteral("code_verifier")).toString())
            return false;
        made.subject = botSubject;
        made.display = botDisplay;
    } else {
        return false;
    }
    // Filled only on success, so a refused proof leaves the caller's identity as it was.
    if (identity) *identity = made;
    return true;
}

std::optional<TestServer::Answer> TestServer::checkReauth(const QJsonObject& body, const Account& account,
                                                          bool wholeBody) {
    // nullopt lets the request go on. Deleting an account sends the proof as the whole body and
    // cannot do without it; the other routes carry it under "reauth", and there it may be missing
    // unless requireReauth_ is set.
    const QJsonObject reauth = wholeBody ? body : body.value(QStringLiteral("reauth")).toObject();
    if (reauth.isEmpty()) {
        if (requireReauth_ || wholeBody) return error(403, "reauth_required");
        return std::nullopt;
    }
    // When a password is present it alone decides; a provider proof beside it is not looked at.
    if (reauth.contains(QStringLiteral("password"))) {
        if (!account.password || *account.password != reauth.value(QStringLiteral("password")).toString())
            return error(403, "reauth_failed");
        return std::nullopt;
    }
    Account::Identity identity;
    if (!proofMatches(reauth, &identity)) return error(403, "reauth_failed");
    // A valid proof is not enough: it must be for an identity already linked to this account, or
    // somebody else's would do.
    for (const auto& linked : account.identities)
        if (linked.provider == identity.provider && linked.subject == identity.subject) return std::nullopt;
    return error(403, "reauth_failed");
}

namespace {

// Display name and email are left out when unknown, not sent as null. The provider's subject is
// not sent at all.
QJsonArray identitiesJSON(const TestServer::Account& account) {
    QJsonArray array;
    for (const auto& identity : account.identities) {
        QJsonObject object{{"provider", identity.provider}, {"created_at", instant(identity.createdAt)}};
        if (identity.display) object.insert(QStringLiteral("display"), *identity.display);
        if (identity.email) object.insert(QStringLiteral("email"), *identity.email);
        array.append(object);
    }
    return array;
}

}  // namespace

// `path` is empty for the account itself or starts with a slash. `device` is the session whose
// bearer came with the request; logout-others needs it to spare the caller.
TestServer::Answer TestServer::handleAccount(const Request& request, const QString& path, DeviceSession& device) {
    auto found =
        std::find_if(accounts_.begin(), accounts_.end(), [&](const Account& a) { return a.id == device.userId; });
    if (found == accounts_.end()) return error(401, "token_expired");
    Account& owner = *found;
    const QJsonObject body = request.json();
    // Compared as a whole, so "application/json; charset=utf-8" is refused too. It holds for
    // DELETE as well, since its body carries the proof.
    const bool json = request.header("Content-Type") == QByteArray("application/json");
    if (request.method != "GET" && !json) return error(415, "unsupported_media_type");

    if (request.method == "GET" && path.isEmpty()) {
        QJsonObject user{{"id", owner.id.string()}};
        if (owner.email) user.insert(QStringLiteral("email"), *owner.email);
        return ok(QJsonObject{{"user", user},
                              {"device_id", device.deviceId.string()},
                              {"has_password", bool(owner.password)},
                              {"identities", identitiesJSON(owner)},
                              {"fresh_reauth_seconds", 300}});
    }
    if (request.method == "DELETE" && path.isEmpty()) {
        if (auto refused = checkReauth(body, owner, true)) return *refused;
        // The sessions are revoked before the account is erased, because `owner` refers into
        // accounts_ and its id may not be read afterwards.
        for (auto& session : devices_)
            if (session.userId == owner.id) session.revoked = true;
        accounts_.erase(found);
        return empty();
    }
    if (request.method == "POST" && path == QLatin1String("/password")) {
        // An account without a password is refused here as well; it gets its first one through
        // "/password/generate" or by confirming an email.
        if (!owner.password || *owner.password != body.value(QStringLiteral("current_password")).toString())
            return error(403, "wrong_password");
        if (body.value(QStringLiteral("new_password")).toString().size() < 8) return error(400, "weak_password");
        owner.password = body.value(QStringLiteral("new_password")).toString();
        return empty();
    }
    if (request.method == "POST" && path == QLatin1String("/identities")) {
        if (auto refused = checkReauth(body, owner, false)) return *refused;
        Account::Identity identity;
        if (!proofMatches(body.value(QStringLiteral("proof")).toObject(), &identity))
            return error(401, "invalid_id_token");
        // One identity per provider in an account: the DELETE route names only the provider and
        // could not tell two apart.
        for (const auto& linked : owner.identities)
            if (linked.provider == identity.provider) return error(409, "provider_already_linked");
        // A provider and subject may belong to one account only, since findOrCreateByIdentity
        // signs in the first account that has them.
        for (const auto& other : accounts_)
            for (const auto& linked : other.identities)
                if (linked.provider == identity.provider && linked.subject == identity.subject)
                    return error(409, "identity_taken");
        owner.identities.push_back(identity);
        return ok(QJsonObject{{"identities", identitiesJSON(owner)}});
    }
    if (request.method == "DELETE" && path.startsWith(QLatin1String("/identities/"))) {
        if (auto refused = checkReauth(body, owner, false)) return *refused;
        // Cuts the 12 characters of "/identities/" and leaves the provider's name.
        const QString provider = path.mid(12);
        auto linked = std::find_if(owner.identities.begin(), owner.identities.end(),
                                   [&](const Account::Identity& i) { return i.provider == provider; });
        if (linked == owner.identities.end()) return error(404, "not_linked");
        // Keeps the account reachable. An email counts as a way in even without a password,
        // because a sign-in code can be mailed to it.
        if (!owner.password && !owner.email && owner.identities.size() == 1) return error(409, "last_sign_in_method");
        owner.identities.erase(linked);
        return ok(QJsonObject{{"identities", identitiesJSON(owner)}});
    }
    if (request.method == "POST" && path == QLatin1String("/email")) {
        if (auto refused = checkReauth(body, owner, false)) return *refused;
        const QString email = body.value(QStringLiteral("email")).toString();
        if (!email.contains(QLatin1Char('@'))) return error(400, "invalid_email");
        // Must come before the next check, which would find the owner's own account and call the
        // address taken.
        if (owner.email == email) return error(400, "same_email");
        if (accountByEmail(email)) return error(409, "email_taken");
        // The code goes to the new address, and the account keeps its old email until that code is
        // confirmed.
        issueMailCode(email, QStringLiteral("email"));
        return empty();
    }
    if (request.method == "POST" && path == QLatin1String("/email/confirm")) {
        const QString email = body.value(QStringLiteral("email")).toString();
        if (auto refused = checkMailCode(email, QStringLiteral("email"), body.value(QStringLiteral("code")).toString()))
            return *refused;
        owner.email = email;
        QJsonObject answer{{"user", QJsonObject{{"email", email}}}};
        // An account made through a provider has no password until now. With its first email it
        // gets one, told once in this answer, so that both can be used to sign in.
        if (!owner.password) {
            lastGeneratedPassword_ = newPassword(++counter_);
            owner.password = lastGeneratedPassword_;
            answer.insert(QStringLiteral("generated_password"), lastGeneratedPassword_);
        }
        return ok(answer);
    }
    if (request.method == "POST" && path == QLatin1String("/password/generate")) {
        if (auto refused = checkReauth(body, owner, false)) return *refused;
        lastGeneratedPassword_ = newPassword(++counter_);
        owner.password = lastGeneratedPassword_;
        return ok(QJsonObject{{"generated_password", lastGeneratedPassword_}});
    }
    if (request.method == "POST" && path == QLatin1String("/logout-others")) {
        // Counts only sessions ended by this call; those revoked earlier are not counted again.
        int signedOut = 0;
        for (auto& session : devices_)
            if (session.userId == owner.id && !session.revoked && session.deviceId != device.deviceId) {
                session.revoked = true;
                ++signedOut;
            }
        return ok(QJsonObject{{"signed_out", signedOut}});
    }
    return error(404, "not_found");
}

// ---- synchronisation and files

TestServer::Answer TestServer::handleSync(const Request& request, const QString& path, DeviceSession& device) {
    // Push merges changes into the records; pull hands them out in the order of their last change.
    // Each accepted change takes the next number of one sequence shared by all users, and that
    // number is the cursor clients pull from.
    if (request.method == "POST" && path == QLatin1String("push")) {
        // The raw size is checked before the body is parsed; the number of changes can be checked
        // only afterwards.
        if (request.body.size() > maxPushBytes_) return error(413, "payload_too_large");
        if (request.header("Content-Type") != QByteArray("application/json"))
            return error(415, "unsupported_media_type");
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
        if (parseError.error != QJsonParseError::NoError ||
            !document.object().value(QStringLiteral("changes")).isArray())
            return error(400, "invalid_body", "changes: expected an array");
        const QJsonArray changes = document.object().value(QStringLiteral("changes")).toArray();
        if (changes.size() > maxPushChanges_) return error(400, "too_many_changes", "too many changes");
        // All changes are checked before the first is applied, so a refused push has changed
        // nothing and can be sent again after it is corrected.
        for (qsizetype i = 0; i < changes.size(); ++i) {
            const QJsonObject change = changes.at(i).toObject();
            for (const char* key : {"change_id", "entity", "id"})
                if (!change.value(QLatin1String(key)).isString())
                    return error(
                        400, "invalid_change",
                        QStringLiteral("changes[%1]: missing %2").arg(i).arg(QLatin1String(key)).toUtf8().constData());
        }
        QJsonArray results;
        bool applied = false;
        for (const auto& value : changes) {
            const QJsonObject change = value.toObject();
            const QString changeId = change.value(QStringLiteral("change_id")).toString();
            // The change id is remembered per user and not per device, so a repeated push is
            // recognised whichever of the user's sessions sends it.
            const QString seenKey = device.userId.string() + QLatin1Char('/') + changeId;
            if (seenChanges_.contains(seenKey)) {
                results.append(QJsonObject{{"change_id", changeId}, {"status", "duplicate"}});
                continue;
            }
            // Remembered even when the change turns out to alter nothing: its repeat is answered
            // "duplicate", not "unchanged".
            seenChanges_.insert(seenKey, true);
            const auto key = std::make_tuple(device.userId, change.value(QStringLiteral("entity")).toString(),
                                             change.value(QStringLiteral("id")).toString());
            // Gives the existing record or a new empty one, with `created` telling which. A new
            // record counts as changed even without fields, so it gets a sequence number and can
            // be pulled.
            auto [slot, created] = records_.try_emplace(key);
            StoredRecord& record = slot->second;
            bool changed = created;
            if (created) {
                record.entity = std::get<1>(key);
                record.id = std::get<2>(key);
                // An empty stamp sorts before any other, so the first deletion that carries a
                // stamp takes effect.
                record.deleted = QJsonObject{{"value", false}, {"hlc", ""}};
            }
            const QJsonObject fields = change.value(QStringLiteral("fields")).toObject();
            // Each field is merged on its own and the later stamp wins, so two devices that edit
            // different fields of a record both keep their edit. Stamps are compared as text and
            // must therefore sort as text in time order. With equal stamps the stored value stays.
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                const QJsonObject incoming = it.value().toObject();
                const QJsonObject current = record.fields.value(it.key()).toObject();
                if (current.isEmpty() || incoming.value(QStringLiteral("hlc")).toString() >
                                             current.value(QStringLiteral("hlc")).toString()) {
                    record.fields.insert(it.key(), incoming);
                    changed = true;
                }
            }
            // The deletion mark is merged like a field and leaves the fields in place, so a later
            // mark with the value false can bring the record back.
            const QJsonObject deleted = change.value(QStringLiteral("deleted")).toObject();
            if (!deleted.isEmpty() && deleted.value(QStringLiteral("hlc")).toString() >
                                          record.deleted.value(QStringLiteral("hlc")).toString()) {
                record.deleted = deleted;
                changed = true;
            }
            // The record as a whole moves to the end of the sequence: with seq_ at 8, a record
            // last numbered 3 becomes 9, and a client that has pulled up to 8 gets it again in its
            // newest state.
            if (changed) {
                record.seq = ++seq_;
                applied = true;
                results.append(
                    QJsonObject{{"change_id", changeId}, {"status", "applied"}, {"seq", qint64(record.seq)}});
            } else {
                results.append(QJsonObject{{"change_id", changeId}, {"status", "unchanged"}});
            }
        }
        // One message per push, after all changes are in, with the last number reached. A push of
        // nothing but duplicates or unchanged records sends none.
        if (applied) notifyChanged(device.userId, device.deviceId, seq_);
        return ok(QJsonObject{{"results", results}, {"server_seq", qint64(seq_)}});
    }
    if (request.method == "GET" && path == QLatin1String("pull")) {
        const QUrlQuery query(request.query);
        bool okAfter = false;
        // `after` is the last number the client already has; records above it are sent. It is
        // required: when missing it reads as an empty text, which is not a number.
        const qint64 after = query.queryItemValue(QStringLiteral("after")).toLongLong(&okAfter);
        if (!okAfter) return error(400, "invalid_cursor");
        qint64 limit = 500;
        if (query.hasQueryItem(QStringLiteral("limit"))) {
            bool okLimit = false;
            limit = query.queryItemValue(QStringLiteral("limit")).toLongLong(&okLimit);
            if (!okLimit || limit < 1) return error(400, "invalid_limit");
        }
        const auto all = records(device.userId);
        // Each record written on its own and the page joined once: appending to one large array
        // copied it again and again.
        QByteArrayList written;
        // Stays at the client's own cursor when there is nothing new, so an empty page does not
        // move it.
        qint64 next = after;
        bool more = false;
        for (const auto& record : all) {
            if (record.seq <= after) continue;
            // Reached only when another record is waiting beyond a full page. With three new
            // records and a limit of 2, two are written, `more` becomes true and `next` is the
            // second one's number; with exactly two, `more` stays false.
            if (qint64(written.size()) == limit) {
                more = true;
                break;
            }
            // Written by hand, so the sequence number keeps all 64 bits.
            QByteArray text = "{\"entity\":";
            // A lone string is wrapped in an array to have it quoted and escaped as JSON, then the
            // brackets are cut off: ["note"] leaves "note" with its quotes.
            text += QJsonDocument(QJsonArray{record.entity}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            text += ",\"id\":";
            text += QJsonDocument(QJsonArray{record.id}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            text += ",\"seq\":";
            text += QByteArray::number(record.seq);
            text += ",\"fields\":";
            text += compact(record.fields);
            text += ",\"deleted\":";
            text += compact(record.deleted);
            text += '}';
            written.append(text);
            next = record.seq;
        }
        Answer answer;
        // `server_seq` is the newest number over all users, so it can be higher than `next_after`
        // even when nothing more is waiting.
        answer.body = QByteArrayList{"{\"records\":[", written.join(','),
                                     "],\"next_after\":" + QByteArray::number(next) +
                                         ",\"has_more\":" + (more ? "true" : "false") +
                                         ",\"server_seq\":" + QByteArray::number(seq_) + "}"}
                          .join();
        return answer;
    }
    return error(404, "not_found");
}

// Files are stored under the hash of their content and not per user, so the same bytes sent by two
// users are kept once.
TestServer::Answer TestServer::handleFiles(const Request& request, const QString& hash) {
    if (!isLowerHex64(hash)) return error(400, "invalid_hash");
    if (request.method == "PUT") {
        if (request.header("Content-Type") != QByteArray("application/octet-stream"))
            return error(415, "unsupported_media_type");
        if (maxFileBytes_ && request.body.size() > *maxFileBytes_) return error(413, "payload_too_large");
        // The name must be the hash of the bytes received, so an upload damaged on its way is
        // refused and not stored.
        if (sha256Hex(request.body) != hash) return error(400, "hash_mismatch");
        // Asked before the insert: 201 for a new file, 200 for one already there. Sending the same
        // file again does no harm.
        const bool existed = files_.contains(hash);
        files_.insert(hash, request.body);
        return empty(existed ? 200 : 201);
    }
    if (request.method == "GET") {
        const auto found = files_.constFind(hash);
        if (found == files_.constEnd()) return error(404, "not_found");
        Answer answer;
        answer.body = *found;
        answer.contentType = "application/octet-stream";
        return answer;
    }
    return error(404, "not_found");
}

// ---- live channel

void TestServer::sortConnection(QTcpSocket* socket) {
    // Runs on each arrival of bytes until the whole head is there, then decides once. It only
    // peeks, so whoever gets the socket reads the request from its first byte.
    auto sort = [this, socket] {
        const QByteArray head = socket->peek(socket->bytesAvailable());
        // From 64 KiB on, it decides by what has come, so a head without an end does not keep a
        // socket waiting here for good.
        if (!head.contains("\r\n\r\n") && head.size() < 65536) return;  // wait for the whole head
        // The sorting is over: without this, later data would run it again, and on the HTTP side
        // the socket would be deleted from here when it closes.
        QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        QObject::disconnect(socket, &QTcpSocket::disconnected, this, nullptr);
        // Lower-cased because header names and this value may come in any case. The line break in
        // front makes sure it starts a header line.
        const bool upgrade = head.toLower().contains("\r\nupgrade: websocket");
        if (!upgrade) {
            gate_->hand(socket);
            Q_EMIT socket->readyRead();  // the head is still unread: let the HTTP side see it
            return;
        }
        // Handing the socket itself to the WebSocket server leaves the handshake unanswered; a loopback
        // connection to it, relayed both ways, is a plain client it serves.
        auto* inner = new QTcpSocket(socket);
        // Guarded, since the handlers below can run while the client's socket is going away.
        QPointer<QTcpSocket> outer(socket);
        // A frozen relay passes nothing on either way (the bytes wait unread): a dead peer to the client.
        connect(inner, &QTcpSocket::readyRead, socket, [inner, outer] {
            if (outer && !outer->property("frozen").toBool()) outer->write(inner->readAll());
        });
        connect(socket, &QTcpSocket::readyRead, inner, [inner, outer] {
            if (outer && !outer->property("frozen").toBool()) inner->write(outer->readAll());
        });
        // Kept for freezeLive and for the destructor. Entries whose socket is gone become null,
        // and both skip them.
        relays_.push_back(outer);
        connect(inner, &QTcpSocket::disconnected, socket, [outer] {
            if (outer) outer->disconnectFromHost();
        });
        // When the client goes, the inner connection is closed too, so the WebSocket server
        // notices. The inner socket is a child of the outer one and is deleted with it.
        connect(socket, &QTcpSocket::disconnected, socket, [inner, outer] {
            inner->disconnectFromHost();
            if (outer) outer->deleteLater();
        });
        inner->connectToHost(QHostAddress::LocalHost, handshakes_->serverPort());
        // The head was only peeked at, so this passes on the full handshake. The signal for these
        // bytes has already come, so the relay above would not send them by itself. The socket
        // keeps them until it is connected.
        inner->write(socket->readAll());
    };
    connect(socket, &QTcpSocket::readyRead, this, sort);
    // For a client that leaves before its head is complete; once sorted, the socket is cleaned up
    // by the side that has it.
    connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });
    // Bytes may have come before readyRead was connected, and that signal is not repeated for
    // them.
    if (socket->bytesAvailable() > 0) sort();
}

void TestServer::acceptLive() {
    // Takes from both sources of finished handshakes, the HTTP side first, until neither has one
    // left.
    auto next = [this]() -> std::unique_ptr<QWebSocket> {
        if (hasPendingWebSocketConnections()) return nextPendingWebSocketConnection();
        if (handshakes_ && handshakes_->hasPendingConnections())
            return std::unique_ptr<QWebSocket>(handshakes_->nextPendingConnection());
        return nullptr;
    };
    while (std::unique_ptr<QWebSocket> socket = next()) {
        // The opening request is rebuilt in the form of an HTTP one, so the log, the base path and
        // authorise() work on it as they do elsewhere.
        Request request;
        request.method = "GET";
        const QNetworkRequest opening = socket->request();
        QString path = opening.url().path(QUrl::FullyEncoded);
        if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
        const bool underBase = path.startsWith(basePath_);
        request.path = underBase ? path.mid(basePath_.size()) : path;
        request.query = opening.url().query(QUrl::FullyEncoded);
        for (const QByteArray& name : opening.rawHeaderList()) request.headers.append({name, opening.rawHeader(name)});
        log_.push_back(request);
        Q_EMIT requestArrived();

        const DeviceSession* device = authorise(request);
        // Qt hands the socket over whatever the handshake held: refuse here.
        if (!device || !underBase || request.path != QLatin1String("v1/live")) {
            socket->abort();
            continue;
        }
        auto connection = std::make_unique<LiveConnection>();
        // Copied from the session, so that notifyChanged needs no look at devices_, where sessions
        // may have moved since.
        connection->userId = device->userId;
        connection->deviceId = device->deviceId;
        // The socket is moved into the connection next; the handler below still needs its address
        // to find the entry.
        QWebSocket* raw = socket.get();
        connection->socket = std::move(socket);
        connect(raw, &QWebSocket::disconnected, this, [this, raw] {
            const auto code = raw->closeCode();
            lastLiveCloseCode_ = int(code);
            auto found =
                std::find_if(live_.begin(), live_.end(), [&](const auto& c) { return c->socket.get() == raw; });
            if (found != live_.end()) {
                // This runs inside a signal of that very socket, so it is given up here and
                // deleted later; erasing the entry with it would destroy the sender during its own
                // call.
                found->get()->socket.release()->deleteLater();
                live_.erase(found);
            }
            // Sent after the entry is gone, so a slot that asks liveConnections() gets the new
            // number. The close code is set by then as well.
            Q_EMIT liveDisconnected();
        });
        live_.push_back(std::move(connection));
        Q_EMIT liveConnected();
    }
}

int TestServer::liveConnections() const {
    return int(live_.size());
}

// Goes to each live connection whoever its user is, and the frame is not checked, so a test can
// send malformed ones. A text frame is taken as UTF-8.
void TestServer::sendLiveFrame(const QByteArray& frame, bool binary) {
    for (const auto& connection : live_) {
        if (binary)
            connection->socket->sendBinaryMessage(frame);
        else
            connection->socket->sendTextMessage(QString::fromUtf8(frame));
    }
}

void TestServer::closeLive(int code) {
    for (const auto& connection : live_) connection->socket->close(QWebSocketProtocol::CloseCode(code));
}

void TestServer::freezeLive() {
    // Every live connection runs through a relay of ours: frozen, it passes nothing, so pings go unanswered and
    // nothing closes the connection.
    for (const QPointer<QTcpSocket>& relay : relays_)
        if (relay) relay->setProperty("frozen", true);
}

// Tells the user's other devices that there is something to pull, as in
// {"type":"changed","seq":9}; the records are not in it. The device that pushed is left out, as it
// has the number in its answer.
void TestServer::notifyChanged(const EntityID& userId, const EntityID& exceptDevice, int64_t seq) {
    const QString frame = QStringLiteral(R"({"type":"changed","seq":%1})").arg(seq);
    for (const auto& connection : live_)
        if (connection->userId == userId && connection->deviceId != exceptDevice)
            connection->socket->sendTextMessage(frame);
}

// ---- Google

QUrl TestServer::googleAuthorizationEndpoint() const {
    // Relative, without a leading slash, so the base path is kept. Such a slash would resolve to
    // the root of the server.
    return baseUrl().resolved(QUrl(QStringLiteral("google/auth")));
}

QUrl TestServer::googleTokenEndpoint() const {
    return baseUrl().resolved(QUrl(QStringLiteral("google/token")));
}

// Grants at once, with no page for the user: the answer sends the browser straight back to
// redirect_uri with a code.
TestServer::Answer TestServer::googleAuthorize(const Request& request) {
    const QUrlQuery query(request.query);
    auto item = [&](const char* name) { return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
    if (item("response_type") != QLatin1String("code") || item("code_challenge_method") != QLatin1String("S256") ||
        item("scope") != QLatin1String("openid email profile") || item("redirect_uri").isEmpty())
        return error(400, "invalid_request");
    // The code holds "/" and "+", so a client that does not encode and decode it properly fails to
    // exchange it.
    const QString code = QStringLiteral("4/g+code/%1").arg(++counter_);
    // What googleToken compares later. The nonce sent here is put into the id token as it is, and
    // sign-in compares it with the hash of the raw nonce, so the client has to send the hash here.
    googleGrants_.insert(code,
                         GoogleGrant{item("client_id"), item("redirect_uri"), item("code_challenge"), item("nonce")});
    QUrl target(item("redirect_uri"));
    QUrlQuery back;
    // Encoded beforehand because QUrlQuery leaves a "+" as it is, and the receiver could read that
    // as a space. Code 7 travels as 4%2Fg%2Bcode%2F7.
    back.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    back.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(item("state"))));
    // Replaces any query redirect_uri had. Strict mode keeps the escapes made above as they are.
    target.setQuery(back.query(QUrl::FullyEncoded), QUrl::StrictMode);
    Answer answer = empty(302);
    answer.headers.append({"Location", target.toEncoded()});
    return answer;
}

TestServer::Answer TestServer::googleToken(const Request& request) {
    if (request.header("Content-Type") != QByteArray("application/x-www-form-urlencoded"))
        return error(400, "invalid_request");
    // A form: "+" would be a space here, so a literal plus must arrive as %2B.
    QHash<QString, QString> form;
    for (const QByteArray& pair : request.body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        // A part without "=" is skipped, not treated as an error.
        if (equals < 0) continue;
        auto decode = [](QByteArray text) {
            // The plus signs become spaces before the percent escapes are decoded; the other way
            // round, a plus sent as %2B would be lost too. "a%2Bb+c" gives "a+b c".
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
        };
        form.insert(decode(pair.left(equals)), decode(pair.mid(equals + 1)));
    }
    const auto grant = googleGrants_.constFind(form.value(QStringLiteral("code")));
    // The error shape of OAuth, with "error" as a plain string, unlike the nested object of the v1
    // routes.
    auto invalid = [] {
        Answer answer;
        answer.status = 400;
        answer.body = R"({"error":"invalid_grant"})";
        return answer;
    };
    // One answer whatever does not fit: unknown or used code, client, redirect address or
    // verifier. The grant is erased only on success, so a refused exchange can be tried again.
    if (grant == googleGrants_.constEnd() ||
        form.value(QStringLiteral("grant_type")) != QLatin1String("authorization_code") ||
        form.value(QStringLiteral("client_id")) != grant->clientId ||
        form.value(QStringLiteral("redirect_uri")) != grant->redirect ||
        challengeOf(form.value(QStringLiteral("code_verifier"))) != grant->challenge)
        return invalid();
    // Made before the grant is erased, as it reads the nonce from it. Each exchange gives a new
    // subject, so two passes through this flow are two different people and sign in to two
    // accounts.
    const QString token = googleIdToken(QStringLiteral("g-%1").arg(++counter_), grant->nonceHash);
    googleGrants_.erase(grant);
    return ok(QJsonObject{{"id_token", token}, {"access_token", "ya29.unused"}, {"token_type", "Bearer"}});
}

}  // namespace tavlin::testing
