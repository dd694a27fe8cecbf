#pragma once

#include "platform/http_fetch.h"
#include "platform/update_feed.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace tavlin {

// The application's updater: it fetches the signed feed, offers a newer version only after the feed's
// signature checked out, downloads the offered file and checks it against the signed hash and size, then
// installs it. On the GUI thread; one check or installation at a time.
class UpdateController : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString publicKey;  // base64 Ed25519 public key, as configured
        QUrl feedUrl;
        QString currentVersion;                       // short version
        QString currentBuild;                         // build stamp
        QString installedPath;                        // the running program's file
        QString handOverFolder;                       // where a file is left when the install cannot be replaced
        std::function<void(const QString&)> console;  // background-check errors; standard error by default
        std::function<void(const QString& program)> restart;  // starts the new program (and ends this one)
        HttpFetch fetch;                                      // the feed's and the file's requests; required
    };
    explicit UpdateController(Settings settings, QObject* parent = nullptr);
    ~UpdateController() override;

    bool keyIsValid() const { return key_.isValid(); }
    // False while a check or an installation runs.
    bool canCheckForUpdates() const { return idle_; }

    // A check the person asked for: the outcome comes as offered, upToDate or failed.
    void checkForUpdates();
    // A check of its own: an offer comes as offered; errors and "up to date" go to the console only.
    void checkInBackground();
    // Downloads and checks the offered file, then replaces the installed program and restarts it when the
    // person may write it, otherwise leaves the checked file in the hand-over folder (handedOver).
    void install(const UpdateOffer& offer);

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool can);
    void offered(const tavlin::UpdateOffer& offer);
    void upToDate();
    void failed(const QString& reason);
    void installed(const QString& path);
    void handedOver(const QString& path);

private:
    void check(bool background);
    void setIdle(bool idle);
    void fail(bool background, const QString& reason);
    void finishInstall(const UpdateOffer& offer, const QByteArray& file);

    Settings settings_;
    UpdateKey key_;
    bool idle_ = true;
};

}  // namespace tavlin
