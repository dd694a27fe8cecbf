/*
 * Gives media tests a complete application model whose downloads, recording, recognition and
 * playback are all driven by the test. SetUp creates the folders, store and model, then registers
 * callbacks that capture the fixture; TearDown withdraws them before it drops the model.
 * Attachment bytes go either into the model's own files or into the remote map, keyed by their
 * SHA-256, and the download callback moves them from the second to the first. Tests steer and
 * observe all this through the protected fields.
 */
#pragma once

#include "app/app_model.h"
#include "language_fixture.h"
#include "media/attachment_access.h"
#include "media/media_services.h"
#include "media_fakes.h"
#include "platform/manual_clock.h"
#include "qt_environment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace tavlin::testsupport {

// An application model on an in-memory store with an attachment folder, a scripted remote (what a download
// brings), a private preview folder, a manual clock and fake audio and speech services.
class MediaFixture : public LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        QDir(sandbox_.root()).mkdir(QStringLiteral("attachments"));
        QDir(sandbox_.root()).mkdir(QStringLiteral("preview"));
        // Mode 0700: mkdir alone would leave the access of group and others to the umask.
        QFile::setPermissions(previewRoot(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Each reading is one higher than the last (800000000, 800000001, ...), so no two are
        // equal. Advancing clock_ does not move it.
        store_.emplace(TavlinStore::inMemory([this] { return Instant(800000000.0 + double(ticks_++)); }));
        model_ = std::make_unique<AppModel>(
            AppModel::Opened{*store_, AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt});
        model_->setConsole([this](const QString& line) { console_ << line; });
        AttachmentAccess::setPreviewRoot([this] { return previewRoot(); });
        // The request is logged before its outcome is chosen, so failed attempts count too. An
        // entry in downloadErrors_ wins over bytes in remote_; a hash in neither finishes normally
        // with nothing stored.
        AttachmentAccess::setDownloader([this](AppModel&, QString sha256) -> QCoro::Task<void> {
            downloads_.push_back(sha256);
            if (downloadErrors_.contains(sha256)) std::rethrow_exception(downloadErrors_.value(sha256));
            if (remote_.contains(sha256)) model_->files()->store(remote_.value(sha256));
            co_return;
        });
        // Each call makes a new output, but all share the state in output_, where a test can read
        // or set it.
        MediaServices::install({&devices_, &recognizer_, [this] { return std::make_unique<FakeOutput>(output_); },
                                &clock_, [this] { return sandbox_.root(); }});
    }
    void TearDown() override {
        // Pending work runs while the callbacks, services and model still exist; the downloader
        // dereferences model_.
        settle();
        MediaServices::install({});
        AttachmentAccess::setDownloader({});
        AttachmentAccess::setPreviewRoot({});
        model_.reset();
        LanguageFixture::TearDown();
    }

    QString previewRoot() const { return sandbox_.root() + QStringLiteral("/preview"); }
    static QString hashOf(const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    Item makeItem() {
        Item item;
        item.id = EntityID::generate(store_->now());
        item.kind = ItemKind::note;
        item.title = QStringLiteral("Ремонт");
        item.createdAt = store_->now();
        return store_->createItem(item);
    }
    // An attachment of the item whose bytes are on this device (`local`) or only on the remote.
    Attachment attach(const Item& item, AttachmentKind kind, const QString& name, const QByteArray& bytes, bool local,
                      std::optional<QString> transcript = std::nullopt) {
        Attachment attachment;
        attachment.id = EntityID::generate(store_->now());
        attachment.itemId = item.id;
        attachment.kind = kind;
        attachment.sha256 = hashOf(bytes);
        attachment.mime = kind == AttachmentKind::photo   ? QStringLiteral("image/png")
                          : kind == AttachmentKind::audio ? QStringLiteral("audio/mp4")
                                                          : QStringLiteral("application/pdf");
        attachment.size = bytes.size();
        attachment.filename = name;
        attachment.transcript = transcript;
        // A fixed length, unrelated to the bytes given.
        if (kind == AttachmentKind::audio) attachment.durationS = 5.4;
        attachment.updatedAt = store_->now();
        // The record is added either way; with `local` false its bytes can arrive only through the
        // downloader.
        if (local)
            model_->files()->store(bytes);
        else
            remote_.insert(attachment.sha256, bytes);
        return store_->addAttachment(attachment);
    }

    int ticks_ = 0;
    std::optional<TavlinStore> store_;
    std::unique_ptr<AppModel> model_;
    QStringList console_;
    QHash<QString, QByteArray> remote_;
    // An entry fails every download of that hash until it is removed.
    QHash<QString, std::exception_ptr> downloadErrors_;
    std::vector<QString> downloads_;
    FakeAudioDevices devices_;
    ScriptedRecognizer recognizer_;
    std::shared_ptr<FakeOutput::State> output_ = std::make_shared<FakeOutput::State>();
    // 09:00 UTC is 10:00 in Berlin on this date, before summer time starts.
    ManualClock clock_{QDateTime(QDate(2026, 3, 6), QTime(9, 0), QTimeZone::utc()), QTimeZone("Europe/Berlin")};
};

}  // namespace tavlin::testsupport
