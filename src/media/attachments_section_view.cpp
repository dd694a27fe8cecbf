/*
 * Builds the attachments part of the item editor and the dialog that previews an image. Lists
 * arrive through setAttachments and go straight to the model; refresh then brings the widgets in
 * line with it, on the model's changed signal, on a language change and once at construction. The
 * widgets live on between calls in three hashes that reconcileRows updates. User actions travel
 * the other way, into the model's open, remove and retryPhotos, and its previewRequested signal
 * brings back a path to show. The factory registered by provide ties a section to its editor.
 */
#include "media/attachments_section_view.h"

#include "media/keyed_rows.h"

#include "app/localized.h"
#include "app/view_kit/form_group.h"
#include "items/item_editor_model.h"
#include "items/item_editor_sections.h"
#include "media/attachment_io.h"
#include "media/attachment_rows.h"
#include "media/attachment_widgets.h"
#include "platform/desktop_files.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tavlin {

AttachmentPreviewDialog::AttachmentPreviewDialog(const QString& path, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QFileInfo(path).fileName());
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setAlignment(Qt::AlignCenter);
    // The picture may fill 70% of the free screen area: 1920x1080 gives a box of 1344x756. The
    // thumbnail is requested with the longer side, 1344, and then fitted into the box with its
    // proportions kept, so a 4:3 picture ends up 1008x756.
    const QSize room =
        (parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen())->availableSize() * 0.7;
    const QImage image = AttachmentIO::thumbnail(path, std::max(room.width(), room.height()));
    picture->setPixmap(QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    column->addWidget(picture, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(localized("Открыть в программе по умолчанию"), QDialogButtonBox::ActionRole);
    buttons->addButton(localized("Закрыть"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The clicked signal fires for both buttons, so the role picks out the open button; closing
    // goes through rejected. Opening the file elsewhere leaves this dialog up.
    connect(buttons, &QDialogButtonBox::clicked, this, [this, buttons, path](QAbstractButton* button) {
        if (buttons->buttonRole(button) == QDialogButtonBox::ActionRole) DesktopFiles::openWithDefault(path);
    });
    column->addWidget(buttons);
}

void AttachmentPreviewDialog::show(const QString& path, QWidget* parent) {
    if (AttachmentIO::isReadableImage(path)) {
        auto* dialog = new AttachmentPreviewDialog(path, parent);
        // The call to open() below returns at once and no pointer is kept, so the dialog has to
        // delete itself when it is closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        return;
    }
    DesktopFiles::openWithDefault(path);
}

AttachmentsSectionView::AttachmentsSectionView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(new AttachmentsSectionModel(model, this)), header_(FormGroup::header(this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    outer->addWidget(header_);
    auto* frame = FormGroup::frame(this);
    frame_ = frame;
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);
    voices_ = new QVBoxLayout;
    voices_->setSpacing(8);
    column->addLayout(voices_);
    strip_ = new QScrollArea(frame);
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setWidgetResizable(true);
    // 88 is the thumbnail size that refresh passes on, and 8 is the margin of 4 above and below in
    // stripRow_. Change these values together, or the strip cuts its thumbnails off.
    strip_->setFixedHeight(88 + 8);
    auto* stripContent = new QWidget(strip_);
    stripRow_ = new QHBoxLayout(stripContent);
    stripRow_->setContentsMargins(0, 4, 0, 4);
    stripRow_->setSpacing(8);
    // The stretch must stay the last item: it packs the thumbnails at the start of the row, and
    // refresh finds the insertion point by counting back from the end.
    stripRow_->addStretch(1);
    strip_->setWidget(stripContent);
    column->addWidget(strip_);
    unavailable_ = new FileUnavailableLine(frame);
    column->addWidget(unavailable_);
    files_ = new QVBoxLayout;
    files_->setSpacing(4);
    column->addLayout(files_);

    connect(model_, &AttachmentsSectionModel::changed, this, &AttachmentsSectionView::refresh);
    connect(model_, &AttachmentsSectionModel::previewRequested, this,
            [this](const QString& path) { AttachmentPreviewDialog::show(path, this); });
    // The returned task is dropped on purpose: a QCoro task starts running when called and goes on
    // without its handle.
    connect(unavailable_, &FileUnavailableLine::retry, this, [this] { model_->retryPhotos(); });
    // No list has been delivered yet, so this first pass hides the whole section.
    refresh();
}

void AttachmentsSectionView::setAttachments(std::vector<Attachment> attachments) {
    model_->setAttachments(std::move(attachments));
}

// Read from the layout, because the thumbnails_ hash has no order. The trailing stretch has no
// widget, so the cast gives null and skips it.
QList<AttachmentThumbnail*> AttachmentsSectionView::thumbnails() const {
    QList<AttachmentThumbnail*> ordered;
    for (int index = 0; index < stripRow_->count(); ++index) {
        if (auto* thumbnail = qobject_cast<AttachmentThumbnail*>(stripRow_->itemAt(index)->widget()))
            ordered << thumbnail;
    }
    return ordered;
}

void AttachmentsSectionView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) refresh();
}

void AttachmentsSectionView::addDeleteMenu(QWidget* widget, const Attachment& attachment) {
    widget->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* remove = new QAction(localized("Удалить вложение"), widget);
    remove->setShortcut(QKeySequence::Delete);
    // Each row registers the same Delete key. This context limits it to the row that has the
    // focus, itself or through a child; a wider one would make the key ambiguous between rows.
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QPointer<AttachmentsSectionModel> section(model_);
    connect(remove, &QAction::triggered, widget, [section, attachment] {
        if (section) section->remove(attachment);
    });
    widget->addAction(remove);
}

// The place step runs for kept and new widgets alike, in list order, so a reordered list moves the
// existing widgets instead of rebuilding them.
void AttachmentsSectionView::refresh() {
    header_->setText(localized("Вложения"));
    setVisible(model_->isShown());
    AppModel* app = model_->appModel();

    // Voice notes, keyed by id: kept rows keep their playback and transcription.
    const auto byId = [](const Attachment& attachment) { return attachment.id; };
    reconcileRows(
        voiceRows_, model_->audio(), byId,
        [&](const Attachment& note) -> VoiceAttachmentView* {
            // Without the app model no row can be built. The note is then left out and nothing is
            // stored under its key, so the next refresh tries again.
            if (!app) return nullptr;
            auto* row = new VoiceAttachmentView(*app, note, frame_);
            addDeleteMenu(row, note);
            return row;
        },
        [&](VoiceAttachmentView* row, const Attachment& note) {
            row->setAttachment(note);
            voices_->addWidget(row);  // re-adding moves it to the end: the list order
        });

    // Photos, keyed by their thumbnail identity: a fetched file gets a new thumbnail.
    const std::vector<Attachment> photos = model_->photos();
    strip_->setVisible(!photos.empty());
    // Example: photo A with hash H has the key "A|H-false" until this section fetches its file,
    // then "A|H-true". The old key is no longer listed, so its widget is deleted and a new one is
    // made from the path.
    reconcileRows(
        thumbnails_, photos,
        [&](const Attachment& photo) { return photo.id.string() + u'|' + model_->thumbnailIdentity(photo); },
        [&](const Attachment& photo) {
            auto* thumbnail = new AttachmentThumbnail(model_->thumbnailPath(photo), 88, strip_->widget());
            addDeleteMenu(thumbnail, photo);
            QPointer<AttachmentsSectionModel> section(model_);
            connect(thumbnail, &AttachmentThumbnail::clicked, thumbnail, [section, photo] {
                if (section) section->open(photo);
            });
            return thumbnail;
        },
        [&](AttachmentThumbnail* thumbnail, const Attachment&) {
            // Take the thumbnail out before counting. With [a, b, stretch], placing a leaves two
            // items, so it goes in at 1: [b, a, stretch]; placing b then restores [a, b, stretch].
            // Counted with a still inside, the index would be 2, behind the stretch.
            stripRow_->removeWidget(thumbnail);
            stripRow_->insertWidget(stripRow_->count() - 1, thumbnail);
        });
    unavailable_->setVisible(model_->showsUnavailableLine());
    unavailable_->setOffline(model_->unavailableOffline());

    reconcileRows(
        fileRows_, model_->files(), byId,
        [&](const Attachment& file) -> FileAttachmentRow* {
            if (!app) return nullptr;
            auto* row = new FileAttachmentRow(*app, file, frame_);
            addDeleteMenu(row, file);
            QPointer<AttachmentsSectionModel> section(model_);
            connect(row, &FileAttachmentRow::openRequested, row, [section, file] {
                if (section) section->open(file);
            });
            return row;
        },
        [&](FileAttachmentRow* row, const Attachment&) { files_->addWidget(row); });
}

void AttachmentsSectionView::provide() {
    ItemEditorSections::provide(ItemEditorSlot::attachments, [](ItemEditorModel& editor, QWidget* parent) -> QWidget* {
        if (!editor.appModel()) return nullptr;
        auto* section = new AttachmentsSectionView(*editor.appModel(), parent);
        section->setAttachments(editor.attachments());
        QPointer<ItemEditorModel> host(&editor);
        auto delivered = std::make_shared<std::vector<Attachment>>(editor.attachments());
        // The editor's changed signal can come with the attachments untouched, so the last
        // delivered list is kept and compared, and an equal one is not passed on. With section as
        // the context object, the connection ends when the section is destroyed.
        QObject::connect(&editor, &ItemEditorModel::changed, section, [host, section, delivered] {
            if (!host || host->attachments() == *delivered) return;
            *delivered = host->attachments();
            section->setAttachments(*delivered);
        });
        return section;
    });
}

}  // namespace tavlin
