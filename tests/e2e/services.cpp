/*
 * Starts and stops the services a test needs beside the program, and reads the program's store
 * directly. A helper that fails to start leaves its reason in failure_ and is reported as a test
 * failure, with no exception. Clients reach the product's server through Route relays, so the
 * network can fail while the process runs on, or the process can die while the relays still
 * listen. ProductServer ties the two together: a route needs the port the process printed, and
 * gets a new one when a restore starts the process afresh. StoreReader opens the SQLite file anew
 * for each query.
 */
#include "e2e/services.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <algorithm>

#include <gtest/gtest.h>

#include "e2e/desktop.h"
#include "support/helper_start.h"
#include "support/wait_until.h"

#include <sqlite3.h>

namespace tavlin::e2e {

// Ready means that the daemon owns its bus name, not merely that it runs. The start and the wait
// for the name are each bounded by helperStartMs.
Keyring::Keyring(Desktop& desktop) {
    using testsupport::helperStartMs;
    const QString control = desktop.runtimeDir() + QStringLiteral("/keyring");
    const QString log = desktop.root() + QStringLiteral("/keyring.log");
    QDir().mkpath(control);
    daemon_.setProcessEnvironment(desktop.environment());
    // Both output channels end in the log file, which `failed` reads back for its message.
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.setStandardOutputFile(log);
    daemon_.start(QStringLiteral("gnome-keyring-daemon"),
                  {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock"),
                   QStringLiteral("--control-directory=") + control});
    const auto failed = [&](const QString& what) {
        QFile printed(log);
        printed.open(QIODevice::ReadOnly);
        failure_ = testsupport::helperFailure(QStringLiteral("gnome-keyring-daemon (the Secret Service)"), what,
                                              daemon_, helperStartMs, printed.readAll());
        ADD_FAILURE() << failure_.toStdString();
    };
    if (!daemon_.waitForStarted(helperStartMs)) {
        failed(QStringLiteral("start"));
        return;
    }
    // The login keyring's password: a new keyring is made with it and left unlocked.
    daemon_.write("e2e-keyring");
    // The end of input tells the daemon that the password is complete; it was written without a
    // newline.
    daemon_.closeWriteChannel();
    QDBusConnection bus = desktop.connection();
    // The wait also ends when the daemon exits, so a crash is reported without sitting out the
    // whole bound. The state is then checked again, because that early end makes waitUntil succeed
    // too.
    ready_ = waitUntil(
                 [&] {
                     const QDBusMessage reply =
                         bus.call(QDBusMessage::createMethodCall(
                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
                                  << QStringLiteral("org.freedesktop.secrets"));
                     return daemon_.state() != QProcess::Running || reply.arguments().value(0).toBool();
                 },
                 helperStartMs) &&
             daemon_.state() == QProcess::Running;
    if (!ready_) failed(QStringLiteral("take org.freedesktop.secrets on the session bus"));
}

// Asks the daemon to end and kills it if it has not within 5 s; at worst this takes about 10 s.
Keyring::~Keyring() {
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

// Port 0 lets the system pick a free port. It is kept in port_ so that comeBack() can listen on
// the same one and url() stays valid.
Route::Route(quint16 serverPort) : serverPort_(serverPort) {
    QObject::connect(&relay_, &QTcpServer::newConnection, [this] { accept(); });
    if (relay_.listen(QHostAddress::LocalHost, 0)) port_ = relay_.serverPort();
}

QUrl Route::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_));
}

// Pairs each client with its own socket to the server and copies bytes both ways. One signal may
// stand for several waiting connections, hence the loop.
void Route::accept() {
    while (QTcpSocket* client = relay_.nextPendingConnection()) {
        QPointer<QTcpSocket> from(client);
        open_.push_back(client);
        // The connection's request line, noted once it came whole (a line past any sensible length is taken
        // as far as it came), before anything of it is passed on.
        auto noted = std::make_shared<bool>(false);
        // Tells whether the request line has been noted, noting it if it is there. It peeks, so
        // the bytes stay to be forwarded: "GET / HTTP/1.1\r\nHost" gives end = 14 and stores those
        // 14 bytes. The flag is shared by the handlers of one connection, so only its first
        // request is recorded; later ones on a connection kept open are not counted.
        const auto note = [this, from, noted] {
            if (*noted) return true;
            constexpr qint64 longest = 8192;
            const QByteArray head = from->peek(longest);
            const qsizetype end = head.indexOf("\r\n");
            if (end < 0 && head.size() < longest) return false;
            *noted = true;
            requestLines_.append(end < 0 ? head : head.left(end));
            traffic_.append(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")) +
                            QString::fromLatin1(requestLines_.back()) +
                            (dropping_ ? QStringLiteral(" (dropped)") : QString()));
            return true;
        };
        if (dropping_) {
            // The abort waits for the request line, so a dropped request still counts in
            // requests().
            QObject::connect(client, &QTcpSocket::readyRead, client, [from, note] {
                if (note()) from->abort();
            });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            continue;
        }
        // The client is the parent, so deleting it frees this socket as well.
        auto* server = new QTcpSocket(client);
        QPointer<QTcpSocket> to(server);
        // Noting comes before readAll(), which empties the buffer that peek looks at. What arrives
        // before the server is connected stays in that buffer until the connected handler sends
        // it.
        QObject::connect(client, &QTcpSocket::readyRead, server, [from, to, note] {
            note();
            if (to->state() == QAbstractSocket::ConnectedState) to->write(from->readAll());
        });
        QObject::connect(server, &QTcpSocket::connected, server, [from, to, note] {
            note();
            to->write(from->readAll());
        });
        // The status line of the answer, noted as it passes.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(server, &QTcpSocket::readyRead, client, [this, from, to, answered] {
            // Takes the text up to the first '\r', such as "HTTP/1.1 200 OK", and leaves the bytes
            // in place for the write below.
            if (!*answered && to->canReadLine()) {
                *answered = true;
                traffic_.append(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz   -> ")) +
                                QString::fromLatin1(to->peek(200).split('\r').value(0)));
            }
            from->write(to->readAll());
        });
        QObject::connect(server, &QTcpSocket::disconnected, client, [from] { from->disconnectFromHost(); });
        // The server went away, or there is none (killed, not yet back): the connection ends, once its request
        // line came, as a dropped one does.
        QObject::connect(server, &QAbstractSocket::errorOccurred, client, [this, from, note] {
            if (note()) {
                traffic_.append(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz   -> no server")));
                from->abort();
                return;
            }
            // The error can come before the client has sent its line; this handler then waits for
            // the line, so that the attempt is still recorded.
            QObject::connect(from, &QTcpSocket::readyRead, from, [from, note] {
                if (note()) from->abort();
            });
        });
        QObject::connect(client, &QTcpSocket::disconnected, client, [from, to] {
            if (to) to->disconnectFromHost();
            from->deleteLater();
        });
        // serverPort_ is read for each connection, so a changed port applies to those accepted
        // afterwards.
        server->connectToHost(QHostAddress::LocalHost, serverPort_);
    }
}

// Aborting runs the disconnected handlers, which delete the sockets later and not at once, so the
// loop is not disturbed. Entries of connections that ended earlier are null by now.
void Route::cutOpen() {
    for (const QPointer<QTcpSocket>& client : open_)
        if (client) client->abort();
    open_.clear();
}

// Stops listening before cutting what is open, so new attempts are refused. The server process is
// not touched.
void Route::goDown() {
    relay_.close();
    cutOpen();
}

// Unlike goDown(), the relay goes on listening: clients connect, send their request and are then
// cut off.
void Route::dropRequests() {
    dropping_ = true;
    cutOpen();
}

// Undoes both goDown() and dropRequests(). After the latter the relay still listens and nothing is
// reopened; after the former it fails if the port cannot be taken again.
bool Route::comeBack() {
    dropping_ = false;
    return relay_.isListening() || relay_.listen(QHostAddress::LocalHost, port_);
}

// Counts by prefix, dropped requests included: "GET /a" matches both "GET /a HTTP/1.1" and "GET
// /ab HTTP/1.1".
int Route::requests(QByteArrayView start) const {
    return int(std::count_if(requestLines_.begin(), requestLines_.end(),
                             [&](const QByteArray& line) { return line.startsWith(start); }));
}

// The shared route is made only once the port is known. After a failed start it stays null, which
// goDown() and comeBack() check for.
ProductServer::ProductServer(const QStringList& accounts, const QStringList& options)
    : accounts_(accounts), options_(options) {
    if (!folder_.isValid() || !startProcess()) return;
    shared_ = std::make_unique<Route>(port_);
}

ProductServer::~ProductServer() {
    goDown();
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

bool ProductServer::startProcess(quint16 port) {
    using testsupport::helperStartMs;
    QStringList arguments{QStringLiteral("--data"), dataFile(), QStringLiteral("--port"), QString::number(port)};
    for (const QString& account : accounts_) arguments << QStringLiteral("--account") << account;
    arguments << options_;
    // What it says on its standard error goes to the test's as it comes.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(VELMORA_TEST_SERVER), arguments);
    const auto failed = [&](const QString& what) {
        failure_ =
            testsupport::helperFailure(QStringLiteral("velmora-test-server (the product's server)"), what, process_) +
            QStringLiteral(" (its standard error is in the test's output above)");
        ADD_FAILURE() << failure_.toStdString();
        return false;
    };
    if (!process_.waitForStarted(helperStartMs)) return failed(QStringLiteral("start"));
    // The wait ends on an exit too; asking canReadLine() again tells a printed line from an exit
    // or a timeout.
    if (!waitUntil([&] { return process_.canReadLine() || process_.state() != QProcess::Running; }, helperStartMs) ||
        !process_.canReadLine())
        return failed(QStringLiteral("print its address"));
    port_ = QUrl(QString::fromUtf8(process_.readLine()).trimmed()).port(0);
    if (port_ == 0) return failed(QStringLiteral("print an address with a port"));
    return true;
}

// The reference stays valid as routes_ grows, since each Route is held by pointer.
Route& ProductServer::newRoute() {
    routes_.push_back(std::make_unique<Route>(port_));
    return *routes_.back();
}

void ProductServer::goDown() {
    if (shared_) shared_->goDown();
    for (const auto& route : routes_) route->goDown();
}

bool ProductServer::comeBack() {
    bool all = shared_ && shared_->comeBack();
    // The route is called before `all` is tested, so every route is reopened even after one has
    // failed.
    for (const auto& route : routes_) all = route->comeBack() && all;
    return all;
}

bool ProductServer::backUp() {
    // QFile::copy does not overwrite, so an earlier backup has to go first; there may be none, and
    // the result is ignored.
    QFile::remove(backupFile());
    return QFile::copy(dataFile(), backupFile());
}

// The process ends before its data file is replaced, and the routes learn the port of the new
// process before they open again. Clients keep their URLs. If the copy or the start fails, the
// routes stay down.
bool ProductServer::restoreBackup() {
    goDown();
    process_.kill();
    process_.waitForFinished(10000);
    QFile::remove(dataFile());
    if (!QFile::copy(backupFile(), dataFile()) || !startProcess()) return false;
    shared_->setServerPort(port_);
    for (const auto& route : routes_) route->setServerPort(port_);
    return comeBack();
}

// Waits for the end because restart() refuses while the process is not yet gone. The routes keep
// listening meanwhile.
void ProductServer::kill() {
    process_.kill();
    process_.waitForFinished(10000);
}

bool ProductServer::restart() {
    // Asks for the same port as before, so the routes need no change.
    return process_.state() == QProcess::NotRunning && startProcess(port_);
}

// Hands each row to `row` as it is stepped. True means the query ran to its end; on an error some
// rows may already have been handed over, so callers discard what they gathered.
bool StoreReader::read(const char* sql, const std::function<void(sqlite3_stmt*)>& row) const {
    sqlite3* db = nullptr;
    const QByteArray uri = QByteArray("file:") + QFile::encodeName(path_) + "?mode=ro";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it has to be closed as well.
        sqlite3_close(db);
        return false;
    }
    // A lock held by another connection is waited for up to 2 s; after that the step fails and so
    // does the read.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* statement = nullptr;
    bool done = false;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
        done = step == SQLITE_DONE;
    }
    // The statement goes before the connection, which sqlite3_close would otherwise refuse to
    // close. After a failed prepare it is null, which finalize accepts.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return done;
}

namespace {
// Copies the text, as SQLite's pointer lasts only until the next step. A NULL column gives a null
// QString.
QString text(sqlite3_stmt* statement, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
}
}  // namespace

// nullopt means the read failed; an empty list means there are no undeleted items.
std::optional<QStringList> StoreReader::titles() const {
    QStringList titles;
    if (!read("SELECT title FROM item WHERE deleted = 0", [&](sqlite3_stmt* row) { titles.append(text(row, 0)); }))
        return std::nullopt;
    return titles;
}

// Deleted items are included and carry their flag, unlike in titles().
std::optional<std::vector<StoreReader::Item>> StoreReader::items() const {
    std::vector<Item> items;
    if (!read("SELECT id, title, body, deleted FROM item ORDER BY id", [&](sqlite3_stmt* row) {
            items.push_back({text(row, 0), text(row, 1), text(row, 2), sqlite3_column_int(row, 3) != 0});
        }))
        return std::nullopt;
    return items;
}

// Keyed by title: of several items with the same title, the last row read wins.
std::optional<QMap<QString, QDateTime>> StoreReader::starts() const {
    QMap<QString, QDateTime> starts;
    // The store writes instants as "yyyy-MM-dd HH:mm:ss.zzz" in UTC.
    if (!read("SELECT title, start_at FROM item WHERE deleted = 0 AND start_at IS NOT NULL", [&](sqlite3_stmt* row) {
            QDateTime at = QDateTime::fromString(text(row, 1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            // Parsing gives local time; this keeps the clock reading and changes the zone, so
            // 09:00:00.000 becomes 09:00 UTC without a shift.
            at.setTimeZone(QTimeZone::utc());
            starts.insert(text(row, 0), at);
        }))
        return std::nullopt;
    return starts;
}

std::optional<QMap<QString, QString>> StoreReader::rules() const {
    QMap<QString, QString> rules;
    if (!read("SELECT title, rrule FROM item WHERE deleted = 0 AND rrule IS NOT NULL",
              [&](sqlite3_stmt* row) { rules.insert(text(row, 0), text(row, 1)); }))
        return std::nullopt;
    return rules;
}

// count(*) yields one row even for an empty table, so 0 means nothing waits and nullopt that the
// read failed.
std::optional<int> StoreReader::waitingChanges() const {
    int count = 0;
    if (!read("SELECT count(*) FROM outbox", [&](sqlite3_stmt* row) { count = sqlite3_column_int(row, 0); }))
        return std::nullopt;
    return count;
}

}  // namespace tavlin::e2e
