/*
 * Builds the rows that show an item's stored voice notes and files. Each view owns its model as a
 * child object and connects the model's changed signal to refresh(), which rereads the model and
 * sets the widgets, so user actions go to the model and come back through that signal. The player
 * and file rows call load() last, after connecting and drawing a first state. The voice row nests
 * a player and puts the transcript, its progress or the reason it is missing underneath. The file
 * row also filters the mouse events of its two buttons to turn a press and a move into a drag.
 */
#include "media/attachment_rows.h"

#include "app/localized.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "media/attachment_widgets.h"
#include "platform/desktop_files.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlin {

namespace {

// QLabel draws plain text in the WindowText role, so giving that role the placeholder colour dims
// the text without a style sheet. The colour is the one in force at the call.
void setSecondary(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    widget->setPalette(palette);
}

// The flat button a file's name and size stand on: as tall as they are at its width (the name wraps), so no room is
// left between the name and the size line whatever the name's length.
class FileOpenButton final : public QPushButton {
public:
    explicit FileOpenButton(QWidget* parent) : QPushButton(parent) {
        // A push button's usual policy fixes its height; Preferred lets this one grow with the
        // wrapped name.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // QPushButton works out its hint from its own text and icon, and this button has neither. The
    // layout inside it knows the real size; the base answer serves until that layout is installed.
    QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override {
        return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
    }
};

}  // namespace

AudioPlayerView::AudioPlayerView(AppModel& model, AttachmentRef file, std::optional<double> fallbackDuration,
                                 QWidget* parent)
    : QWidget(parent),
      model_(new AudioPlayerModel(model, std::move(file), fallbackDuration, this)),
      button_(new QToolButton(this)),
      progress_(new ThinBar(this)),
      time_(new QLabel(this)),
      unavailable_(new FileUnavailableLine(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    button_->setAutoRaise(true);
    button_->setIconSize(QSize(26, 26));
    // Digits of one width, so the time does not jitter while it counts.
    QFont digits = textStyleFont(TextStyle::caption, font());
    digits.setStyleHint(QFont::Monospace);
    digits.setFamilies({QStringLiteral("monospace")});
    time_->setFont(digits);
    setSecondary(time_);
    row->addWidget(button_);
    // The bar alone has a stretch factor, so it takes the width the button and the time leave.
    row->addWidget(progress_, 1);
    row->addWidget(time_);
    column->addLayout(row);
    column->addWidget(unavailable_);
    connect(button_, &QToolButton::clicked, this, [this] { model_->playback().toggle(); });
    connect(model_, &AudioPlayerModel::changed, this, &AudioPlayerView::refresh);
    connect(unavailable_, &FileUnavailableLine::retry, this, [this] { model_->retry(); });
    refresh();
    // Called after the connections, so that a change reported while loading starts already reaches
    // refresh().
    model_->load();
}

// This body runs before QObject deletes the children, so model_ still exists and playback can be
// stopped through it.
AudioPlayerView::~AudioPlayerView() {
    model_->playback().stop();
}

void AudioPlayerView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon has its colour drawn in and the texts are looked up in refresh(), so neither
    // follows a new palette or language by itself.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) refresh();
}

void AudioPlayerView::refresh() {
    const bool playing = model_->playback().isPlaying();
    button_->setIcon(
        cachedSymbolIcon(playing ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill"),
                         palette().color(QPalette::Highlight)));
    // Names what a click will do and not the present state: "Пауза" while playing.
    button_->setAccessibleName(playing ? localized("Пауза") : localized("Слушать"));
    button_->setToolTip(button_->accessibleName());
    button_->setEnabled(model_->canPlay());
    progress_->setValue(model_->progress());
    time_->setText(model_->timeText());
    unavailable_->setVisible(bool(model_->loadError()));
    unavailable_->setOffline(model_->offline());
}

// running_ has to stay declared before runningText_ in the class: members are initialised in
// declaration order, and the label takes running_ as its parent.
VoiceAttachmentView::VoiceAttachmentView(AppModel& model, const Attachment& attachment, QWidget* parent)
    : QWidget(parent),
      model_(new VoiceNoteModel(model, attachment, this)),
      transcript_(new QLabel(this)),
      running_(new QWidget(this)),
      runningText_(new QLabel(running_)),
      missing_(new TranscriptMissingView(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(6);
    // Built once for this file. setAttachment() goes to model_ alone, so the arrival of a
    // transcript does not rebuild the player.
    column->addWidget(new AudioPlayerView(model, AttachmentRef{attachment.sha256, attachment.filename, attachment.mime},
                                          attachment.durationS, this));
    // Left to itself QLabel guesses the format, and a transcript that looks like markup would be
    // rendered as such.
    transcript_->setTextFormat(Qt::PlainText);
    transcript_->setWordWrap(true);
    transcript_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyTextStyle(transcript_, TextStyle::subheadline);
    column->addWidget(transcript_);
    auto* runningRow = new QHBoxLayout(running_);
    runningRow->setContentsMargins(0, 0, 0, 0);
    runningRow->setSpacing(8);
    auto* spinner = new QProgressBar(running_);
    // An empty range, 0 to 0, turns a QProgressBar into a busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumSize(48, 6);
    spinner->setTextVisible(false);
    runningRow->addWidget(spinner);
    runningRow->addWidget(runningText_, 1);
    setSecondary(runningText_);
    column->addWidget(running_);
    column->addWidget(missing_);
    connect(model_, &VoiceNoteModel::changed, this, &VoiceAttachmentView::refresh);
    connect(missing_, &TranscriptMissingView::retry, this, [this] { model_->retranscribe(); });
    refresh();
}

void VoiceAttachmentView::setAttachment(const Attachment& attachment) {
    model_->setAttachment(attachment);
}

void VoiceAttachmentView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) refresh();
}

void VoiceAttachmentView::refresh() {
    const bool shows = model_->showsTranscript();
    transcript_->setVisible(shows);
    // The dereference relies on showsTranscript() being true only while the attachment holds a
    // transcript.
    if (shows) transcript_->setText(*model_->attachment().transcript);
    TranscriptRun& run = model_->transcription();
    // A transcript on show wins over a run in progress. Without one, missing_ counts as visible
    // even during the run, but it gets busy = true below and hides its own text and button, which
    // leaves just the spinner row to see.
    running_->setVisible(!shows && run.running());
    runningText_->setText(localized("Расшифровка…"));
    missing_->setVisible(!shows);
    missing_->set(run.issue(), run.running());
}

FileAttachmentRow::FileAttachmentRow(AppModel& model, const Attachment& attachment, QWidget* parent)
    : QWidget(parent),
      model_(new FileRowModel(model, attachment, this)),
      open_(new FileOpenButton(this)),
      share_(new QToolButton(this)),
      unavailable_(new FileUnavailableLine(this)),
      runDrag_([](QDrag& drag) { return drag.exec(Qt::CopyAction, Qt::CopyAction); }) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    // The cast holds because open_ was created above as a FileOpenButton; the member is kept as
    // the more general QAbstractButton.
    auto* open = static_cast<QPushButton*>(open_);
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    open->setAccessibleName(attachment.filename);
    auto* label = new FileAttachmentLabel(attachment.filename, attachment.size, open);
    // This layout is what FileOpenButton takes its size from.
    auto* inside = new QHBoxLayout(open);
    inside->setContentsMargins(4, 4, 4, 4);
    inside->addWidget(label);
    // Without this the label would be the target of the mouse, and neither the button's click nor
    // the drag filter on it could rely on seeing the press.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(open, 1);
    share_->setAutoRaise(true);
    row->addWidget(share_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    column->addWidget(unavailable_);

    // The share menu is made when asked for: a row costs nothing for it until then.
    connect(share_, &QToolButton::clicked, this, [this] {
        if (!model_->url()) return;
        // The path is copied, and the actions capture the copy, because the model can change while
        // the menu runs its own event loop.
        const QString path = *model_->url();
        QMenu menu(this);
        menu.addAction(localized("Открыть в программе по умолчанию"), [path] { DesktopFiles::openWithDefault(path); });
        menu.addAction(localized("Показать в папке"), [path] { DesktopFiles::showInFolder(path); });
        // The clipboard takes ownership of the mime data.
        menu.addAction(localized("Копировать файл"),
                       [path] { QApplication::clipboard()->setMimeData(DesktopFiles::copiedFile(path)); });
        // Opens at the button's lower left corner; exec() wants screen coordinates. It returns
        // when the menu closes, so a menu on the stack lives long enough.
        menu.exec(share_->mapToGlobal(QPoint(0, share_->height())));
    });
    connect(open, &QPushButton::clicked, this, &FileAttachmentRow::openRequested);
    open->installEventFilter(this);
    share_->installEventFilter(this);
    connect(model_, &FileRowModel::changed, this, &FileAttachmentRow::refresh);
    connect(unavailable_, &FileUnavailableLine::retry, this, [this] { model_->retry(); });
    refresh();
    model_->load();
}

void FileAttachmentRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) refresh();
}

bool FileAttachmentRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != open_ && watched != share_) return QWidget::eventFilter(watched, event);
    auto* button = static_cast<QAbstractButton*>(watched);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A press of another button clears the flag, so only the left one can begin a drag.
            // The event still goes on to the button, which keeps its normal click.
            pressed_ = mouse->button() == Qt::LeftButton;
            pressedAt_ = mouse->position().toPoint();
            break;
        }
        case QEvent::MouseButtonRelease:
            pressed_ = false;
            break;
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // For a move, button() is empty and buttons() holds what is down. Without a named copy
            // there is nothing to carry, but pressed_ stays set, so the drag can begin if the copy
            // arrives while the button is held.
            if (!pressed_ || !(mouse->buttons() & Qt::LeftButton) || !model_->url()) break;
            // Horizontal and vertical distance are added. With a start distance of 10, a move from
            // (20, 10) to (26, 13) gives 9 and stays a click; (26, 14) gives 10 and starts the
            // drag.
            if ((mouse->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) break;
            // Cleared before the drag, which normally runs a nested event loop, so that later
            // moves cannot start a second one.
            pressed_ = false;
            startDrag(button);
            // The move is kept from the button, which would otherwise see the pointer over itself
            // and go down again.
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void FileAttachmentRow::startDrag(QAbstractButton* source) {
    // The press became a drag: the button lets go, so the release after the drop neither opens the file nor
    // shows the share menu.
    source->setDown(false);
    auto* drag = new QDrag(this);
    // The caller has checked that url() holds a value. The QDrag owns this mime data from here on.
    drag->setMimeData(DesktopFiles::draggedFile(*model_->url()));
    drag->setPixmap(
        cachedSymbol(QStringLiteral("doc"), 32, palette().color(QPalette::WindowText), devicePixelRatioF()));
    runDrag_(*drag);
    // Deletion waits for the event loop, and deleteLater() may be asked for more than once. The
    // mime data goes with the drag.
    drag->deleteLater();
}

void FileAttachmentRow::refresh() {
    // Only the share button waits for the named copy. The open button stays enabled, and its click
    // is passed on as openRequested.
    const bool ready = model_->url().has_value();
    // Dimmed and inactive until the named copy exists.
    share_->setEnabled(ready);
    QColor tint = palette().color(ready ? QPalette::Highlight : QPalette::PlaceholderText);
    share_->setIcon(cachedSymbolIcon(QStringLiteral("square.and.arrow.up"), tint));
    share_->setAccessibleName(localized("Поделиться"));
    share_->setToolTip(share_->accessibleName());
    unavailable_->setVisible(bool(model_->loadError()));
    unavailable_->setOffline(model_->offline());
}

}  // namespace tavlin
