#include "e2e/services.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>

#include "e2e/desktop.h"
#include "support/wait_until.h"

#include <sqlite3.h>

namespace tavlin::e2e {

using testsupport::waitUntil;

Keyring::Keyring(Desktop& desktop) {
    const QString control = desktop.runtimeDir() + QStringLiteral("/keyring");
    QDir().mkpath(control);
    daemon_.setProcessEnvironment(desktop.environment());
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.setStandardOutputFile(desktop.root() + QStringLiteral("/keyring.log"));
    daemon_.start(QStringLiteral("gnome-keyring-daemon"),
                  {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock"),
                   QStringLiteral("--control-directory=") + control});
    if (!daemon_.waitForStarted(10000)) return;
    // The login keyring's password: a new keyring is made with it and left unlocked.
    daemon_.write("e2e-keyring");
    daemon_.closeWriteChannel();
    QDBusConnection bus = desktop.connection();
    ready_ = waitUntil([&] {
        const QDBusMessage reply = bus.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
            << QStringLiteral("org.freedesktop.secrets"));
        return daemon_.state() != QProcess::Running || reply.arguments().value(0).toBool();
    }) && daemon_.state() == QProcess::Running;
}

Keyring::~Keyring() {
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

ProductServer::ProductServer(const QStringList& accounts) {
    QStringList arguments;
    for (const QString& account : accounts) arguments << QStringLiteral("--account") << account;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(VELMORA_TEST_SERVER), arguments);
    if (!process_.waitForStarted(10000)) return;
    if (!waitUntil([&] { return process_.canReadLine() || process_.state() != QProcess::Running; })) return;
    port_ = QUrl(QString::fromUtf8(process_.readLine()).trimmed()).port(0);
    QObject::connect(&relay_, &QTcpServer::newConnection, [this] { accept(); });
    if (relay_.listen(QHostAddress::LocalHost, 0)) relayPort_ = relay_.serverPort();
}

ProductServer::~ProductServer() {
    goDown();
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QUrl ProductServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(relayPort_)); }

void ProductServer::accept() {
    while (QTcpSocket* client = relay_.nextPendingConnection()) {
        auto* server = new QTcpSocket(client);
        QPointer<QTcpSocket> to(server);
        QPointer<QTcpSocket> from(client);
        QObject::connect(client, &QTcpSocket::readyRead, server, [from, to] {
            if (to->state() == QAbstractSocket::ConnectedState) to->write(from->readAll());
        });
        QObject::connect(server, &QTcpSocket::connected, server, [from, to] { to->write(from->readAll()); });
        QObject::connect(server, &QTcpSocket::readyRead, client, [from, to] { from->write(to->readAll()); });
        QObject::connect(server, &QTcpSocket::disconnected, client, [from] { from->disconnectFromHost(); });
        QObject::connect(server, &QAbstractSocket::errorOccurred, client, [from] { from->abort(); });
        QObject::connect(client, &QTcpSocket::disconnected, client, [from, to] {
            if (to) to->disconnectFromHost();
            from->deleteLater();
        });
        server->connectToHost(QHostAddress::LocalHost, port_);
        open_.push_back(client);
    }
}

void ProductServer::goDown() {
    relay_.close();
    for (const QPointer<QTcpSocket>& client : open_)
        if (client) client->abort();
    open_.clear();
}

bool ProductServer::comeBack() { return relay_.listen(QHostAddress::LocalHost, relayPort_); }

std::optional<QStringList> StoreReader::titles() const {
    sqlite3* db = nullptr;
    const QByteArray uri = QByteArray("file:") + QFile::encodeName(path_) + "?mode=ro";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* statement = nullptr;
    std::optional<QStringList> titles;
    if (sqlite3_prepare_v2(db, "SELECT title FROM item WHERE deleted = 0", -1, &statement, nullptr) == SQLITE_OK) {
        titles.emplace();
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            titles->append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        if (step != SQLITE_DONE) titles.reset();
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return titles;
}

}  // namespace tavlin::e2e
