/*
 * Drives AttachmentAccess against a real file store in a sandbox folder, with a scripted
 * downloader in place of the network. The fixture installs two static hooks, the preview folder
 * and the downloader, and a test steers them through `remote` (hash to bytes) and `downloadError`,
 * while `downloads` records the hashes asked for. Outcomes are then read from the caught
 * exception, the store and that record. The hooks capture the fixture, so they are cleared before
 * it goes.
 */
#include "media/attachment_access.h"
#include "media/attachment_io.h"
#include "media_fakes.h"

#include "language_fixture.h"
#include "qt_environment.h"
#include "sync/sync_error.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>

namespace tavlin {
namespace {

class AttachmentAccessTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        store_.emplace(TavlinStore::inMemory([] { return Instant(800000000.0); }));
        model_ = std::make_unique<AppModel>(AppModel::Opened{*store_, AttachmentFiles(attachments()), std::nullopt});
        QDir(sandbox_.root()).mkdir(QStringLiteral("preview"));
        QDir(sandbox_.root()).mkdir(QStringLiteral("attachments"));
        // mkdir leaves the mode to the umask; this sets it to 0700 whatever the umask is.
        QFile::setPermissions(previewRoot(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        AttachmentAccess::setPreviewRoot([this] { return previewRoot(); });
        // The request is recorded before it can fail, so a failed download still counts. A hash
        // that is not in `remote` ends without an error and without a file, which is how a
        // signed-out download behaves here.
        AttachmentAccess::setDownloader([this](AppModel&, QString sha256) -> QCoro::Task<void> {
            downloads.push_back(sha256);
            if (downloadError) std::rethrow_exception(downloadError);
            if (remote.contains(sha256)) model_->files()->store(remote.value(sha256));
            co_return;
        });
    }
    void TearDown() override {
        // Settled first, while the hooks and the model still exist, so that work left over from a
        // test does not meet a cleared hook or a deleted model.
        testsupport::settle();
        AttachmentAccess::setDownloader({});
        AttachmentAccess::setPreviewRoot({});
        model_.reset();
        LanguageFixture::TearDown();
    }
    QString attachments() const { return sandbox_.root() + QStringLiteral("/attachments"); }
    QString previewRoot() const { return sandbox_.root() + QStringLiteral("/preview"); }

    // Gives 0 for no error, the error's own code for a filesystem_error and -1 for any other
    // exception. A comparison with ENOENT therefore fails both when the call succeeds and when it
    // throws the wrong type.
    static int errnoOf(const std::exception_ptr& error) {
        if (!error) return 0;
        try {
            std::rethrow_exception(error);
        } catch (const std::filesystem::filesystem_error& fileError) {
            return fileError.code().value();
        } catch (...) {
        }
        return -1;
    }
    // A failed copy is recorded as a test failure but does not end the test: the caller gets an
    // empty path and goes on.
    QString copyOf(const AttachmentRef& ref) {
        auto [path, error] = testsupport::waitCatching(AttachmentAccess::namedCopy(*model_, ref));
        EXPECT_FALSE(error) << errnoOf(error);
        return path.value_or(QString());
    }

    std::optional<TavlinStore> store_;
    std::unique_ptr<AppModel> model_;
    QHash<QString, QByteArray> remote;
    std::exception_ptr downloadError;
    std::vector<QString> downloads;
};

TEST_F(AttachmentAccessTest, AFilePresentIsNotDownloaded) {
    const StoredFile stored = model_->files()->store("here");
    EXPECT_FALSE(testsupport::waitCatching(AttachmentAccess::ensureFile(*model_, stored.sha256)));
    EXPECT_TRUE(downloads.empty());
}

TEST_F(AttachmentAccessTest, AMissingFileIsDownloadedOrNotFound) {
    const QByteArray bytes("from the other device");
    // The store is given bytes only and files them under their own hash, so the hash asked for has
    // to be their real SHA-256 in lowercase hex.
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    remote.insert(sha, bytes);
    EXPECT_FALSE(testsupport::waitCatching(AttachmentAccess::ensureFile(*model_, sha)));
    EXPECT_TRUE(model_->files()->exists(sha));

    // Signed out: the download does nothing and the file is still not found.
    const QString absent(64, u'b');
    EXPECT_EQ(errnoOf(testsupport::waitCatching(AttachmentAccess::ensureFile(*model_, absent)).error), ENOENT);
    // No synchronisation at all.
    AttachmentAccess::setDownloader({});
    downloads.clear();
    EXPECT_EQ(errnoOf(testsupport::waitCatching(AttachmentAccess::ensureFile(*model_, absent)).error), ENOENT);
    EXPECT_TRUE(downloads.empty());
}

TEST_F(AttachmentAccessTest, DownloadErrorsReachTheCallerAndTellOffline) {
    downloadError = std::make_exception_ptr(SyncError::network(NetworkCode::notConnectedToInternet));
    const QString absent(64, u'c');
    const std::exception_ptr caught =
        testsupport::waitCatching(AttachmentAccess::namedCopy(*model_, AttachmentRef{absent, "a.jpg", "image/jpeg"}))
            .second;
    EXPECT_TRUE(AttachmentAccess::isOfflineError(caught));
    // A failed copy leaves no entry, which the next call could take for a finished copy.
    EXPECT_TRUE(model_->namedCopies.isEmpty());

    // Being offline covers a timeout as well as a missing connection. A server that answered with
    // 500, a file error and no error at all do not count.
    EXPECT_TRUE(AttachmentAccess::isOfflineError(std::make_exception_ptr(SyncError::network(NetworkCode::timedOut))));
    EXPECT_FALSE(AttachmentAccess::isOfflineError(std::make_exception_ptr(SyncError::server(500, "boom"))));
    EXPECT_FALSE(AttachmentAccess::isOfflineError(std::make_exception_ptr(
        std::filesystem::filesystem_error("x", std::error_code(ENOENT, std::system_category())))));
    EXPECT_FALSE(AttachmentAccess::isOfflineError(nullptr));
}

TEST_F(AttachmentAccessTest, NamedCopiesAreMadeOnceAndAgainWhenRemoved) {
    const StoredFile stored = model_->files()->store("%PDF");
    const AttachmentRef a{stored.sha256, "a.pdf", "application/pdf"};
    const AttachmentRef b{stored.sha256, "b.pdf", "application/pdf"};
    const QString first = copyOf(a);
    const QString other = copyOf(b);
    // The folder comes from the hash and the file name from the reference, so two names of one
    // blob share a folder.
    EXPECT_EQ(QFileInfo(first).dir(), QFileInfo(other).dir());
    EXPECT_EQ(QFileInfo(first).fileName(), "a.pdf");
    EXPECT_EQ(QFileInfo(other).fileName(), "b.pdf");

    // A cache hit: the blob may be gone from the store and nothing is fetched or copied.
    QFile::remove(*model_->files()->url(stored.sha256));
    EXPECT_EQ(copyOf(a), first);
    EXPECT_TRUE(downloads.empty());

    // The system cleared the copy: it is made again from the store.
    model_->files()->store("%PDF");
    // Only the copy goes, not its entry in the model, so the next call has to look on disk before
    // it returns the remembered path.
    QFile::remove(first);
    EXPECT_EQ(copyOf(a), first);
    QFile copy(first);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArrayLiteral("%PDF"));
}

TEST_F(AttachmentAccessTest, WithoutAFileStoreNothingIsFound) {
    // The hash is well formed, so ENOENT comes from the absent file store and not from a rejected
    // hash.
    AppModel broken(AppModel::Opened{std::nullopt, std::nullopt, QStringLiteral("no store")});
    EXPECT_EQ(errnoOf(testsupport::waitCatching(
                          AttachmentAccess::namedCopy(broken, AttachmentRef{QString(64, u'd'), "a", "b"}))
                          .second),
              ENOENT);
}

}  // namespace
}  // namespace tavlin
