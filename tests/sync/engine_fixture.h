#pragma once

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include "server_fixture.h"
#include "store/attachment_files.h"
#include "store/tavlin_store.h"
#include "sync/sync_engine.h"

namespace tavlin::testsupport {

// A store in memory whose clock advances a little at every reading, so that stamps differ.
inline TavlinStore steppingStore(double start, double step) {
    auto readings = std::make_shared<std::atomic<int>>(0);
    return TavlinStore::inMemory(
        [readings, start, step] { return Instant{start + step * double(readings->fetch_add(1))}; });
}

inline QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The server fixture with a signed-in client, a store in memory, an attachment folder and an engine.
class EngineFixture : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        ASSERT_TRUE(folder_.isValid());
        files_.emplace(folder_.path());
        signedIn();
        makeEngine(500);
    }

    void makeEngine(int maxPushChanges, std::optional<int64_t> pullLimit = std::nullopt) {
        engine_ = std::make_unique<SyncEngine>(localStore_, client_.get(), files_, pullLimit, maxPushChanges);
    }

    SyncReport sync() { return await(engine_->sync()); }
    std::optional<SyncError> syncFailure() { return failure(engine_->sync()); }

    Item createItem(const QString& title, const QString& body = {}) {
        Item item;
        item.id = EntityID::generate(localStore_.now());
        item.kind = ItemKind::task;
        item.title = title;
        item.body = body;
        item.createdAt = kNow;
        return localStore_.createItem(item);
    }
    // An attachment record of a new item; its bytes are stored locally when `stored`.
    Attachment attach(const QByteArray& bytes, bool stored = true) {
        const Item item = createItem(QStringLiteral("with a file"));
        Attachment attachment;
        attachment.id = EntityID::generate(localStore_.now());
        attachment.itemId = item.id;
        attachment.sha256 = sha256Hex(bytes);
        attachment.mime = QStringLiteral("application/octet-stream");
        attachment.size = bytes.size();
        attachment.filename = QStringLiteral("f.bin");
        if (stored) files_->store(bytes);
        return localStore_.addAttachment(attachment);
    }

    // The number of changes in each push body the server received, in order.
    std::vector<int> pushSizes() const {
        std::vector<int> sizes;
        for (const auto& request : server_.requests(QStringLiteral("v1/sync/push")))
            sizes.push_back(
                int(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("changes")).toArray().size()));
        return sizes;
    }
    // The entity names of the records the server holds for the account.
    std::multiset<QString> serverEntities() const {
        std::multiset<QString> entities;
        for (const auto& record : server_.records(userId_)) entities.insert(record.entity);
        return entities;
    }

    QTemporaryDir folder_;
    TavlinStore localStore_ = steppingStore(kNow.seconds, 0.001);
    std::optional<AttachmentFiles> files_;
    std::unique_ptr<SyncEngine> engine_;
};

}  // namespace tavlin::testsupport
