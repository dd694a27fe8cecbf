#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace tavlin::e2e {

class Desktop;

// The desktop's Secret Service: gnome-keyring-daemon on the Desktop's session bus, with a login keyring of its
// own in the Desktop's data folder, created and unlocked by the test. Stopped when the object goes.
class Keyring {
public:
    explicit Keyring(Desktop& desktop);
    ~Keyring();
    Keyring(const Keyring&) = delete;
    Keyring& operator=(const Keyring&) = delete;
    // Whether the daemon owns org.freedesktop.secrets on the bus; when not, the failure was added to the test and
    // `failure()` says what did not happen and what the daemon printed.
    bool isReady() const { return ready_; }
    QString failure() const { return failure_; }

private:
    QProcess daemon_;
    bool ready_ = false;
    QString failure_;
};

// A way to the product's server: a relay of the test's own on a port of its own, so the test can take one
// device (or every device) off the network and bring it back: every open connection is cut and new ones are
// refused meanwhile. The address stays the same across a server restart.
class Route {
public:
    explicit Route(quint16 serverPort);
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;

    bool isListening() const { return relay_.isListening(); }
    QUrl url() const;
    void goDown();
    bool comeBack();
    // Cut as a server that stopped answering is: every open connection is cut, and each new one is closed
    // without an answer as soon as its request line came (still counted in `requests`). comeBack() ends it.
    void dropRequests();
    // Where new connections go (the server's own port, after a restart).
    void setServerPort(quint16 port) { serverPort_ = port; }

    // How many requests came this way whose request line starts with `start` ("PUT /v1/files/"), forwarded,
    // dropped or finding no server behind the route: the program sends each request on a connection of its own.
    int requests(QByteArrayView start) const;
    // Every request line that came this way and the status line of each answer, with the machine's time of
    // each, one a line (for failure messages).
    QString traffic() const { return traffic_.join(QLatin1Char('\n')); }

private:
    void accept();
    void cutOpen();

    quint16 serverPort_;
    quint16 port_ = 0;
    QTcpServer relay_;
    bool dropping_ = false;
    std::vector<QPointer<QTcpSocket>> open_;
    QList<QByteArray> requestLines_;
    QStringList traffic_;
};

// The product's server: `velmora-test-server` as a separate process with accounts made at its start and its
// state kept in a data file of the test's own, reached through routes (`url()` is the shared one).
class ProductServer {
public:
    // `accounts` as "email:password"; `options`: more of the server's command-line options
    // ("--max-file-bytes", "1024").
    explicit ProductServer(const QStringList& accounts, const QStringList& options = {});
    ~ProductServer();
    ProductServer(const ProductServer&) = delete;
    ProductServer& operator=(const ProductServer&) = delete;

    // Whether it runs and listens; when not, the failure was added to the test and `failure()` says what did not
    // happen and what the server printed.
    bool isReady() const { return port_ != 0 && shared_ && shared_->isListening(); }
    QString failure() const { return failure_; }
    // The address clients are given (the shared route's).
    QUrl url() const { return shared_->url(); }
    // A route of its own, for one device.
    Route& newRoute();

    // Off the network for everyone: every route cut. Back: the same addresses again.
    void goDown();
    bool comeBack();

    // A copy of what the server holds now, and a restart from that copy, as a restore from a backup does:
    // whatever it learnt after the copy is gone (accounts and sessions of before stay).
    bool backUp();
    bool restoreBackup();

    // Killed, as a crash or a power cut ends it: every connection to it drops; the routes stay, and a connection
    // that comes through one meanwhile finds no server and ends once its request line came (still counted).
    void kill();
    // Started again after kill(), on the port it had and with the data it kept.
    bool restart();

private:
    // On `port`, or on a free one.
    bool startProcess(quint16 port = 0);
    QString dataFile() const { return folder_.filePath(QStringLiteral("server.json")); }
    QString backupFile() const { return folder_.filePath(QStringLiteral("backup.json")); }

    QTemporaryDir folder_;
    QStringList accounts_;
    QStringList options_;
    QProcess process_;
    quint16 port_ = 0;  // the server's own
    QString failure_;
    std::unique_ptr<Route> shared_;
    std::vector<std::unique_ptr<Route>> routes_;
};

// Reads a store as another program would, opened read-only while Velmora runs.
class StoreReader {
public:
    explicit StoreReader(QString path) : path_(std::move(path)) {}
    // The titles of the live entries; none when the store cannot be read now.
    std::optional<QStringList> titles() const;

    struct Item {
        QString id;
        QString title;
        QString body;
        bool deleted = false;
        bool operator==(const Item&) const = default;
    };
    // Every entry, deleted ones too, by id; none when the store cannot be read now.
    std::optional<std::vector<Item>> items() const;
    // The start instants of the live entries timed at one, by title; none when the store cannot be read now.
    std::optional<QMap<QString, QDateTime>> starts() const;
    // The repetition rules of the live entries that repeat, by title; none when the store cannot be read now.
    std::optional<QMap<QString, QString>> rules() const;
    // The number of local changes still waiting to be sent; none when the store cannot be read now.
    std::optional<int> waitingChanges() const;

private:
    // Runs `sql` read-only and hands every row to `row`; false when the store could not be read.
    bool read(const char* sql, const std::function<void(sqlite3_stmt*)>& row) const;

    QString path_;
};

}  // namespace tavlin::e2e
