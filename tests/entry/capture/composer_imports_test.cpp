/*
 * Checks how pasted, picked and imported files become attachment drafts on an entry sheet. An
 * import runs in the background: the sheet counts it as pending at once, the bytes go into the
 * model's file store, and a draft that refers to the stored copy is added when it finishes. The
 * tests drive this either by awaiting one import or by letting the event loop settle, and then
 * look at the drafts, the pending count and the error message. Source files live in the fixture's
 * sandbox.
 */
#include <gtest/gtest.h>

#include "entry/capture/capture_fixture.h"

#include <QFile>
#include <QSignalSpy>

#include <sys/stat.h>
#include <semaphore>

namespace tavlin {
namespace {

using namespace testsupport;

class ComposerImportsTest : public CaptureFixture {
protected:
    // Creates the file in the sandbox and returns its full path. The QFile is closed when it goes
    // out of scope, so the bytes are on disk before the caller starts an import. The check is an
    // EXPECT because gtest's ASSERT macros need a function that returns void.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = sandbox_.root() + QStringLiteral("/") + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Looks the content up by its SHA-256 in the model's store, so it needs a model that was
    // opened with one.
    bool storedExists(const AttachmentDraft& draft) const { return model_->files()->exists(draft.file.sha256); }
};

TEST_F(ComposerImportsTest, APastedImageIsNamedByTheMomentOfThePaste) {
    setNow(*berlin().instant(2025, 3, 5, 7, 8, 9));
    NewEntrySheetModel& sheet = open();
    sheet.addPasted(std::vector<PastedImage>{{QByteArray("\x89PNG fake"), QStringLiteral("image/png")}});
    // The count must rise before the event loop has run, since the sheet relies on it to know that
    // work is pending.
    EXPECT_EQ(sheet.importing(), 1);
    settle();
    EXPECT_EQ(sheet.importing(), 0);
    ASSERT_EQ(sheet.attachments().size(), 1u);
    const AttachmentDraft& draft = sheet.attachments().front();
    EXPECT_EQ(draft.filename, QStringLiteral("photo-20250305-070809.png"));
    EXPECT_EQ(draft.mime, QStringLiteral("image/png"));
    EXPECT_EQ(draft.kind, AttachmentKind::photo);
    // One byte for \x89 and eight for "PNG fake" make 9.
    EXPECT_EQ(draft.file.size, 9);
    EXPECT_TRUE(storedExists(draft));
    // Nothing was typed, so the title comes from the attachment.
    EXPECT_EQ(sheet.title(), QStringLiteral("Фото"));
}

TEST_F(ComposerImportsTest, ImportedFilesKeepTheirNamesAndTakeTheirTypeFromIt) {
    struct Case {
        QString name;
        QString mime;
        AttachmentKind kind;
    };
    // Each file holds its own name as text, so its content never matches the claimed type.
    // "IMG_0001.jpg" is still a JPEG photo, and an unknown or absent suffix gives
    // application/octet-stream although the bytes are readable text.
    const std::vector<Case> cases{
        {QStringLiteral("Отчёт за март.pdf"), QStringLiteral("application/pdf"), AttachmentKind::file},
        {QStringLiteral("IMG_0001.jpg"), QStringLiteral("image/jpeg"), AttachmentKind::photo},
        {QStringLiteral("notes.zzqq"), QStringLiteral("application/octet-stream"), AttachmentKind::file},
        {QStringLiteral("scan-0001"), QStringLiteral("application/octet-stream"), AttachmentKind::file},
    };
    NewEntrySheetModel& sheet = open();
    // Each import is awaited before the next one starts, which lets the drafts be compared with
    // the cases by index.
    for (const Case& c : cases) await(sheet.importPath(writeFile(c.name, c.name.toUtf8()), false));
    ASSERT_EQ(sheet.attachments().size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name.toStdString());
        EXPECT_EQ(sheet.attachments()[i].filename, cases[i].name);
        EXPECT_EQ(sheet.attachments()[i].mime, cases[i].mime);
        EXPECT_EQ(sheet.attachments()[i].kind, cases[i].kind);
    }
}

TEST_F(ComposerImportsTest, APickedPhotoIsNamedByTheMomentAndTypedByItsContent) {
    setNow(*berlin().instant(2025, 3, 5, 7, 8, 9));
    NewEntrySheetModel& sheet = open();
    // The true flag marks a picked photo, so the name "DSC.bin" is dropped and the leading PNG
    // signature decides both type and suffix.
    await(sheet.importPath(writeFile(QStringLiteral("DSC.bin"), QByteArray("\x89PNG\r\n\x1a\n0000", 12)), true));
    // The length is explicit because the data begins with a zero byte: read as a C string, it
    // would be empty.
    await(sheet.importPath(writeFile(QStringLiteral("unknown"), QByteArray("\x00\xff\x13\x37\x42\x00\x99\x88", 8)),
                           true));
    ASSERT_EQ(sheet.attachments().size(), 2u);
    EXPECT_EQ(sheet.attachments()[0].filename, QStringLiteral("photo-20250305-070809.png"));
    EXPECT_EQ(sheet.attachments()[0].mime, QStringLiteral("image/png"));
    // Unrecognised content falls back to a .jpg name while the type stays
    // application/octet-stream. The draft is still a photo, because that follows from how it was
    // picked and not from its type.
    EXPECT_EQ(sheet.attachments()[1].filename, QStringLiteral("photo-20250305-070809.jpg"));
    EXPECT_EQ(sheet.attachments()[1].mime, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(sheet.attachments()[1].kind, AttachmentKind::photo);
}

TEST_F(ComposerImportsTest, TheSameFileTwiceIsTwoDraftsOfOneStoredCopy) {
    NewEntrySheetModel& sheet = open();
    const QString path = writeFile(QStringLiteral("a.txt"), "same");
    sheet.addPasted(QStringList{path, path});
    settle();
    ASSERT_EQ(sheet.attachments().size(), 2u);
    // Drafts need separate ids so that one can be removed without the other, while equal content
    // shares a single stored file.
    EXPECT_NE(sheet.attachments()[0].id, sheet.attachments()[1].id);
    EXPECT_EQ(sheet.attachments()[0].file, sheet.attachments()[1].file);
}

TEST_F(ComposerImportsTest, ImportsAreCountedAndFinishInTheirOwnOrder) {
    NewEntrySheetModel& sheet = open();
    // Each import blocks on its own gate, so the test decides which one finishes first.
    std::binary_semaphore releaseFirst(0), releaseSecond(0);
    std::vector<int> finished;
    // The coroutine reaches its captures through this lambda object, so run must outlive both
    // tasks. The number is a parameter by value and lives in the coroutine itself.
    auto run = [&](int n, std::binary_semaphore& gate) -> QCoro::Task<void> {
        const QByteArray bytes = QByteArray::number(n);
        QCoro::Task<std::optional<StoredFile>> storing =
            sheet.importInBackground([&gate, bytes](const AttachmentFiles& f) {
                gate.acquire();
                return f.store(bytes);
            });
        const std::optional<StoredFile> stored = co_await storing;
        if (stored) finished.push_back(n);
    };
    QCoro::Task<void> first = run(1, releaseFirst);
    QCoro::Task<void> second = run(2, releaseSecond);
    EXPECT_EQ(sheet.importing(), 2);
    // A pending import blocks saving, as its draft is not there yet, but already counts as content
    // even though no text was entered.
    EXPECT_FALSE(sheet.canSave());
    EXPECT_TRUE(sheet.hasContent());
    // The second import completes while the first still holds its worker, so imports must be able
    // to run side by side. A queue with one worker would wait here for the first gate.
    releaseSecond.release();
    ASSERT_TRUE(waitForSignal(&sheet, &NewEntrySheetModel::changed));
    EXPECT_EQ(sheet.importing(), 1);
    releaseFirst.release();
    ASSERT_TRUE(waitForSignal(&sheet, &NewEntrySheetModel::changed));
    EXPECT_EQ(sheet.importing(), 0);
    // The count drops when the sheet has handled an import. Settling then lets the awaiting
    // coroutines resume and record their numbers before the order is checked.
    settle();
    EXPECT_EQ(finished, (std::vector<int>{2, 1}));
}

TEST_F(ComposerImportsTest, AFailingImportIsReportedOnceAndChangesNothing) {
    const QString fifo = sandbox_.root() + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& source :
         {sandbox_.root() + QStringLiteral("/missing.pdf"), fifo, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(source.toStdString());
        // Console output and error message are reset on every pass, so the single report counted
        // below belongs to this source and not to the one before.
        console_.clear();
        model_->setErrorMessage(std::nullopt);
        NewEntrySheetModel& sheet = open();
        // A FIFO or a device would block or never end: only regular files are read, so this returns at once.
        await(sheet.importPath(source, false));
        EXPECT_TRUE(sheet.attachments().empty());
        EXPECT_EQ(sheet.importing(), 0);
        EXPECT_EQ(console_.size(), 1);
        EXPECT_TRUE(model_->errorMessage());
    }
}

TEST_F(ComposerImportsTest, RemovingADraftLeavesItsFileStored) {
    NewEntrySheetModel& sheet = open();
    await(sheet.importPath(writeFile(QStringLiteral("a.txt"), "a"), false));
    await(sheet.importPath(writeFile(QStringLiteral("b.txt"), "b"), false));
    // Copied, not referenced: removing the attachment would leave a reference pointing at the
    // wrong draft.
    const AttachmentDraft first = sheet.attachments()[0];
    sheet.removeAttachment(first.id);
    ASSERT_EQ(sheet.attachments().size(), 1u);
    EXPECT_EQ(sheet.attachments()[0].filename, QStringLiteral("b.txt"));
    EXPECT_TRUE(storedExists(first));
}

TEST_F(ComposerImportsTest, WithoutAFileStoreNothingIsImported) {
    // The model is replaced before the sheet is opened, so the sheet works with one that has no
    // store and carries just the reason it could not be opened. That reason is what the user must
    // see.
    model_ = std::make_unique<AppModel>(AppModel::Opened{std::nullopt, std::nullopt, QStringLiteral("Нет данных")});
    NewEntrySheetModel& sheet = open();
    await(sheet.importPath(writeFile(QStringLiteral("a.txt"), "a"), false));
    EXPECT_TRUE(sheet.attachments().empty());
    EXPECT_EQ(sheet.importing(), 0);
    EXPECT_EQ(model_->errorMessage(), QStringLiteral("Нет данных"));
}

TEST(AttachmentStampTest, IsTheLocalDateAndTime) {
    const Calendar moscow = testsupport::moscow();
    // The instant is built and formatted in the same zone, so the digits must come back unchanged
    // and zero-padded. Moscow is three hours ahead of UTC, so a stamp made in UTC would read
    // 040809 here and 205959 in the next check.
    EXPECT_EQ(NewEntrySheetModel::stamp(*moscow.instant(2025, 3, 5, 7, 8, 9), moscow),
              QStringLiteral("20250305-070809"));
    EXPECT_EQ(NewEntrySheetModel::stamp(*moscow.instant(2025, 12, 31, 23, 59, 59), moscow),
              QStringLiteral("20251231-235959"));
}

}  // namespace
}  // namespace tavlin
