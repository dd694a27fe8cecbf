#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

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
    // Whether the daemon owns org.freedesktop.secrets on the bus.
    bool isReady() const { return ready_; }

private:
    QProcess daemon_;
    bool ready_ = false;
};

// The product's server: `velmora-test-server` as a separate process with accounts made at its start, reached
// through a relay of the test's own, so the test can take it off the network and bring it back (every
// connection cut and new ones refused meanwhile) without it forgetting anything.
class ProductServer {
public:
    // `accounts` as "email:password".
    explicit ProductServer(const QStringList& accounts);
    ~ProductServer();
    ProductServer(const ProductServer&) = delete;
    ProductServer& operator=(const ProductServer&) = delete;

    bool isReady() const { return port_ != 0 && relay_.isListening(); }
    // The address clients are given (the relay's).
    QUrl url() const;

    // Off the network: every open connection is cut and new ones are refused. Back: the same address again.
    void goDown();
    bool comeBack();

private:
    void accept();

    QProcess process_;
    quint16 port_ = 0;  // the server's own
    quint16 relayPort_ = 0;
    QTcpServer relay_;
    std::vector<QPointer<QTcpSocket>> open_;
};

// Reads a store as another program would, opened read-only while Velmora runs.
class StoreReader {
public:
    explicit StoreReader(QString path) : path_(std::move(path)) {}
    // The titles of the live entries; none when the store cannot be read now.
    std::optional<QStringList> titles() const;

private:
    QString path_;
};

}  // namespace tavlin::e2e
