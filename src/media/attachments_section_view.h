#pragma once

#include "media/attachments_section_model.h"

#include <QDialog>
#include <QHash>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tavlin {

class AttachmentThumbnail;
class FileAttachmentRow;
class FileUnavailableLine;
class ItemEditorModel;
class VoiceAttachmentView;

// The in-app preview of one local file: an image scaled to the window, any other file handed to the application
// the desktop chose for it.
class AttachmentPreviewDialog : public QDialog {
    Q_OBJECT
public:
    AttachmentPreviewDialog(const QString& path, QWidget* parent = nullptr);
    // Shows an image in the dialog; hands anything else to the desktop (no dialog).
    static void show(const QString& path, QWidget* parent);
};

// The "Вложения" section of the item editor: voice notes, the photo strip with its unavailable line, the files.
// Every attachment offers "Удалить вложение" in its context menu (and Delete while focused). Rows keep their
// identity across deliveries, so a playing note keeps playing while the list changes elsewhere.
class AttachmentsSectionView : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentsSectionView(AppModel& model, QWidget* parent = nullptr);
    AttachmentsSectionModel& model() { return *model_; }
    void setAttachments(std::vector<Attachment> attachments);

    // The thumbnails of the strip, in order (for tests and screenshots).
    QList<AttachmentThumbnail*> thumbnails() const;
    FileUnavailableLine* unavailableLine() const { return unavailable_; }

    // Fills the item editor's attachments place with one section per editor.
    static void provide();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void addDeleteMenu(QWidget* widget, const Attachment& attachment);

    AttachmentsSectionModel* model_;
    QLabel* header_;
    QWidget* frame_;
    QVBoxLayout* voices_;
    QScrollArea* strip_;
    QHBoxLayout* stripRow_;
    FileUnavailableLine* unavailable_;
    QVBoxLayout* files_;
    QHash<EntityID, VoiceAttachmentView*> voiceRows_;
    QHash<QString, AttachmentThumbnail*> thumbnails_;
    QHash<EntityID, FileAttachmentRow*> fileRows_;
};

}  // namespace tavlin
