/*
 * Builds a dialog once and from then on redraws it from an InboxReviewModel that it owns. The
 * constructor lays out three stacked pages (loading, card, end), and the card holds four panels,
 * one of them visible at a time. Clicks, number keys and picker edits call the model; its changed
 * signal leads back to refresh(), which chooses the page and refills texts, chips and rows.
 * Reading the inbox starts with the show event, not in the constructor. Page numbers and the order
 * of the "Готово" buttons follow the order of construction, so the build steps cannot be moved
 * freely.
 */
#include "today/inbox_review_view.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/measure_texts.h"
#include "app/screen_registry.h"
#include "app/time_texts.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/line_limited_label.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "today/review_card_attachments.h"
#include "today/today_status.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlin {

namespace {

// The pickers show the wall-clock reading in the review's zone; they carry it as a UTC value so that the
// machine's own zone never shifts it, and it is read back as a time in the review's zone.
QDateTime toDateTime(Instant instant, const QTimeZone& zone) {
    // The instant is first read in the review's zone, then its date and time are relabelled as UTC
    // without conversion. For 15:30 UTC and a zone three hours ahead, local reads 18:30 and the
    // result is 18:30 marked UTC, which a picker set to UTC shows unchanged.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(instant.unixSeconds() * 1000.0), zone);
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

// The inverse of toDateTime: only the date and time fields of the picker's value count, and its
// UTC mark is dropped. A shown 18:30 in a zone three hours ahead gives the instant 15:30 UTC
// again.
Instant fromWallTime(const QDateTime& shown, const QTimeZone& zone) {
    return instantOf(QDateTime(shown.date(), shown.time(), zone));
}

QFrame* box(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("reviewBox"));
    // The selector names the frame itself, so the background and the rounded corners do not spread
    // to the labels and buttons placed inside it.
    frame->setStyleSheet(QStringLiteral("#reviewBox { background: palette(alternate-base); border-radius: 14px; }"));
    return frame;
}

// A wrapping label in the palette's placeholder colour. The parent may be null, as in
// refreshAttachments(), where adding the label to a layout gives it its parent.
QLabel* secondary(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

InboxReviewView::InboxReviewView(AppModel* model, Clock& clock, std::optional<EntityID> startingAt, QWidget* parent)
    : QDialog(parent), model_(model) {
    // Created before any widget because the build functions below connect to review_ directly. As
    // a child of the dialog it is destroyed with it, and the connections that use it as their
    // context end with it.
    review_ = new InboxReviewModel(model, clock, std::move(startingAt), std::nullopt, this);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(380, 600);
    resize(460, 640);

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    later_ = new QPushButton(this);
    // In a dialog, push buttons are auto-default unless told otherwise, and Return would press the
    // focused one. It is switched off for the buttons here that must not answer Return, which
    // leaves that key to the "Готово" buttons.
    later_->setAutoDefault(false);
    top->addWidget(later_);
    top->addStretch(1);
    heading_ = new QLabel(this);
    QFont headingFont = heading_->font();
    headingFont.setWeight(QFont::DemiBold);
    heading_->setFont(headingFont);
    top->addWidget(heading_);
    top->addStretch(1);
    // As wide as "Позже", so that the heading stays centred.
    auto* balance = new QWidget(this);
    // No member holds this spacer; refresh() looks it up by this name to give it the width of
    // later_ and to hide it together with later_.
    balance->setObjectName(QStringLiteral("headingBalance"));
    top->addWidget(balance);
    outer->addLayout(top);
    connect(later_, &QPushButton::clicked, this, &QDialog::reject);

    // refresh() selects the pages by number, so they must be added in this order: 0 loading, 1
    // card, 2 end.
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_, 1);

    // Loading.
    auto* loading = new QProgressBar(pages_);
    // An empty range makes the bar a busy indicator with no percentage, as the length of the load
    // is not known.
    loading->setRange(0, 0);
    auto* loadingPage = new QWidget(pages_);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addWidget(loading, 0, Qt::AlignTop);
    pages_->addWidget(loadingPage);

    // The card.
    auto* scroll = new QScrollArea(pages_);
    // The page follows the width of the viewport, so the wrapping labels break their lines there
    // instead of asking for a horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    cardPage_ = new QWidget(scroll);
    scroll->setWidget(cardPage_);
    auto* card = new QVBoxLayout(cardPage_);
    card->setSpacing(16);
    progress_ = new QProgressBar(cardPage_);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    card->addWidget(progress_);
    auto* entry = box(cardPage_);
    auto* entryLayout = new QVBoxLayout(entry);
    entryLayout->setSpacing(10);
    // The header line: the entry's symbol and its creation time, in the footnote font and the secondary colour.
    auto* headerLine = new QHBoxLayout;
    headerLine->setSpacing(6);
    cardSymbol_ = new QLabel(entry);
    cardHeader_ = secondary(entry);
    cardHeader_->setFont(textStyleFont(TextStyle::footnote));
    headerLine->addWidget(cardSymbol_, 0, Qt::AlignVCenter);
    headerLine->addWidget(cardHeader_, 1, Qt::AlignVCenter);
    cardTitle_ = new LineLimitedLabel(entry);
    QFont titleFont = cardTitle_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    cardTitle_->setFont(titleFont);
    cardBody_ = secondary(entry);
    cardBody_->setTextFormat(Qt::PlainText);
    entryLayout->addLayout(headerLine);
    entryLayout->addWidget(cardTitle_);
    entryLayout->addWidget(cardBody_);
    // The voice notes, photos and files: the media screens' rows where provided, else photo thumbnails found
    // on this device and the names of attached files.
    if (const ReviewCardAttachments::Maker& make = ReviewCardAttachments::maker(); make && model_) {
        // When a widget is made here, refreshAttachments() passes it all the attachments and
        // returns, and the photos_ and files_ layouts below stay empty. Without a maker, without a
        // model, or when the maker returns null, those two layouts are filled instead.
        cardAttachments_ = make(*model_, entry);
    }
    if (cardAttachments_) entryLayout->addWidget(cardAttachments_);
    photos_ = new QHBoxLayout;
    photos_->setSpacing(8);
    entryLayout->addLayout(photos_);
    files_ = new QVBoxLayout;
    files_->setSpacing(4);
    entryLayout->addLayout(files_);
    card->addWidget(entry);
    question_ = secondary(cardPage_);
    card->addWidget(question_);
    // The decisions and the three panels in one column, only the current one shown: the card is as tall as what
    // it shows (a stack of pages would take the tallest page's height and scroll for nothing).
    panels_ = new QWidget(cardPage_);
    auto* panelColumn = new QVBoxLayout(panels_);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    // The builders use panels_ as parent, so it must exist by now. The remind panel has to be
    // built before the calendar panel: each adds its "Готово" to doneButtons_, and the refresh
    // functions address them as 0 for remind and 1 for calendar.
    decisions_ = buildDecisions();
    remindPanel_ = buildRemind();
    calendarPanel_ = buildCalendar();
    listPanel_ = buildList();
    for (QWidget* panel : {decisions_, remindPanel_, calendarPanel_, listPanel_}) panelColumn->addWidget(panel);
    card->addWidget(panels_);
    skip_ = new QPushButton(cardPage_);
    skip_->setFlat(true);
    skip_->setAutoDefault(false);
    showAsLink(skip_);
    card->addWidget(skip_);
    card->addStretch(1);
    connect(skip_, &QPushButton::clicked, review_, &InboxReviewModel::skip);
    pages_->addWidget(scroll);

    // The end screen.
    auto* end = new QWidget(pages_);
    auto* endLayout = new QVBoxLayout(end);
    endLayout->addStretch(1);
    // The check-circle symbol over the title, in the secondary colour, as empty screens show theirs.
    endMark_ = new QLabel(end);
    endMark_->setAlignment(Qt::AlignCenter);
    endTitle_ = new QLabel(end);
    QFont endFont = endTitle_->font();
    endFont.setPointSizeF(endFont.pointSizeF() * 1.4);
    endFont.setBold(true);
    endTitle_->setFont(endFont);
    endTitle_->setAlignment(Qt::AlignCenter);
    endText_ = secondary(end);
    endText_->setAlignment(Qt::AlignCenter);
    endDone_ = new QPushButton(end);
    endDone_->setDefault(true);
    endLayout->addWidget(endMark_);
    endLayout->addSpacing(8);
    endLayout->addWidget(endTitle_);
    endLayout->addWidget(endText_);
    // The confirming button stands apart from the description, wide enough to read as the screen's one action.
    endLayout->addSpacing(16);
    endDone_->setMinimumWidth(140);
    endLayout->addWidget(endDone_, 0, Qt::AlignCenter);
    endLayout->addStretch(2);
    pages_->addWidget(end);
    connect(endDone_, &QPushButton::clicked, this, &QDialog::accept);

    // Keys 1 to 4 press the decision buttons; the model lets them through only while those are shown.
    for (int digit = 1; digit <= 4; ++digit) {
        // The digit key codes follow each other, so Key_0 + 3 is the key 3. The shortcut belongs
        // to the dialog and not to the card page, which is why disabling the page does not stop it
        // and the model has to do the check.
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_0 + digit), this);
        connect(shortcut, &QShortcut::activated, review_, [this, digit] { review_->pressKey(digit); });
    }

    connect(review_, &InboxReviewModel::changed, this, &InboxReviewView::refresh);
    connect(review_, &InboxReviewModel::closeRequested, this, &QDialog::reject);
    // "Новый список" opens the list editor over the review; the entry stays where it is.
    connect(review_, &InboxReviewModel::creatingListChanged, this, [this] {
        // The signal reports the flag going either way; only switching it on opens an editor. If
        // no factory is registered, the model is gone or the factory returns null, the flag is
        // cleared at once so that the review does not stay in the creating state.
        if (!review_->isCreatingList()) return;
        const ScreenRegistry::ListEditorFactory* factory = ScreenRegistry::shared().listEditor();
        QDialog* editor = factory && model_ ? (*factory)(*model_, std::nullopt, this) : nullptr;
        if (!editor) {
            review_->setCreatingList(false);
            return;
        }
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->setWindowModality(Qt::WindowModal);
        // The finished signal comes for both confirming and cancelling, so the flag is cleared in
        // either case. open() returns immediately without a nested event loop, and the editor
        // deletes itself when closed, so no pointer to it is kept.
        connect(editor, &QDialog::finished, review_, [this] { review_->setCreatingList(false); });
        editor->open();
    });
    // All widgets exist from here on, so the texts can be set. The queue has not been read yet, so
    // this first pass ends on the loading page.
    refresh();
}

// Creates the four tiles in two columns without text, which refreshDecisions() supplies. Tile i
// sits in row i / 2 and column i % 2, so i = 2 starts the second row. A click calls pressKey(i +
// 1) and so takes the same path as the number key.
QWidget* InboxReviewView::buildDecisions() {
    auto* widget = new QWidget(panels_);
    auto* grid = new QGridLayout(widget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(widget);
        button->setAutoDefault(false);
        button->setMinimumHeight(56);
        grid->addWidget(button, i / 2, i % 2);
        decisionButtons_[i] = button;
        connect(button, &QPushButton::clicked, review_, [this, i] { review_->pressKey(i + 1); });
    }
    grid->setRowStretch(2, 1);  // the buttons stay together when a taller panel sizes the stack
    return widget;
}

// A two-line button without a parent; the caller must add it to a layout, which then gives it one.
// The callers connect its click themselves.
QPushButton* InboxReviewView::chip(const QString& title, const QString& detail) {
    auto* button = new QPushButton(title + QLatin1Char('\n') + detail);
    button->setAutoDefault(false);
    // Never narrower than its text: a layout may not squeeze a chip below its own width.
    button->setMinimumSize(std::max(110, button->sizeHint().width()), 40);
    return button;
}

// Empties a flat layout before it is refilled, stretches included. The widgets go through
// deleteLater() because the refresh may be running inside the click of one of these very buttons,
// and deleting the sender at once would pull it away under its own signal. Widgets inside a nested
// layout would not be deleted.
void InboxReviewView::clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
}

QWidget* InboxReviewView::buildRemind() {
    auto* panel = box(panels_);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(12);
    remindChips_ = new QGridLayout;
    remindChips_->setSpacing(8);
    column->addLayout(remindChips_);
    auto* when = new QHBoxLayout;
    remindWhenLabel_ = new QLabel(panel);
    remindWhen_ = new QDateTimeEdit(panel);
    remindWhen_->setCalendarPopup(true);
    FormGroup::localizeDatePicker(remindWhen_);
    when->addWidget(remindWhenLabel_);
    when->addWidget(remindWhen_, 1);
    column->addLayout(when);
    // This signal also comes when code sets the value or the minimum, not only on user edits, so
    // refreshRemind() must block it while filling the picker.
    connect(remindWhen_, &QDateTimeEdit::dateTimeChanged, review_,
            [this](const QDateTime& time) { review_->setRemindAt(fromWallTime(time, review_->timeZone())); });
    // The panel is built once for all entries, so the entry and the time are read at the click and
    // not captured here. If no entry is left, the click does nothing.
    addBackAndDone(panel, column, [this] {
        if (const auto item = review_->current()) review_->remind(*item, review_->remindAt());
    });
    return panel;
}

QWidget* InboxReviewView::buildCalendar() {
    auto* panel = box(panels_);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(12);
    calendarChips_ = new QGridLayout;
    calendarChips_->setSpacing(8);
    column->addLayout(calendarChips_);
    // Start and duration as a form: the labels in one column, the fields beginning at one edge after them.
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    calendarStartLabel_ = new QLabel(panel);
    calendarStart_ = new QDateTimeEdit(panel);
    calendarStart_->setCalendarPopup(true);
    FormGroup::localizeDatePicker(calendarStart_);
    fields->addWidget(calendarStartLabel_, 0, 0);
    fields->addWidget(calendarStart_, 0, 1);
    calendarLengthLabel_ = new QLabel(panel);
    calendarLength_ = new QComboBox(panel);
    fields->addWidget(calendarLengthLabel_, 1, 0);
    fields->addWidget(calendarLength_, 1, 1);
    fields->setColumnStretch(1, 1);
    column->addLayout(fields);
    connect(calendarStart_, &QDateTimeEdit::dateTimeChanged, review_,
            [this](const QDateTime& time) { review_->setStart(fromWallTime(time, review_->timeZone())); });
    // The activated signal comes only from a choice by the user, so refilling the box does not
    // reach the model. The row number indexes lengthChoices directly, so refreshCalendar() must
    // add the rows in that order: row 3 is 60 minutes.
    connect(calendarLength_, &QComboBox::activated, review_,
            [this](int index) { review_->setMinutes(InboxReviewModel::lengthChoices[index]); });
    conflict_ = new QLabel(panel);
    conflict_->setWordWrap(true);
    // The text quotes titles of busy entries, so it is shown literally; automatic detection could
    // take a title for markup.
    conflict_->setTextFormat(Qt::PlainText);
    column->addWidget(conflict_);
    suggestion_ = new QPushButton(panel);
    suggestion_->setAutoDefault(false);
    column->addWidget(suggestion_);
    connect(suggestion_, &QPushButton::clicked, review_, &InboxReviewModel::takeSuggestion);
    timeFree_ = new QLabel(panel);
    column->addWidget(timeFree_);
    addBackAndDone(panel, column, [this] {
        if (const auto item = review_->current()) review_->schedule(*item, review_->start(), review_->minutes());
    });
    return panel;
}

// Adds the closing row of a panel and records both buttons, so that refreshCard() can set their
// texts together. The position in doneButtons_ is the order of the calls. The callback decides the
// entry, and Back leads only to the model, which chooses what shows next.
void InboxReviewView::addBackAndDone(QWidget* panel, QVBoxLayout* column, std::function<void()> done) {
    auto* buttons = new QHBoxLayout;
    auto* back = new QPushButton(panel);
    back->setFlat(true);
    back->setAutoDefault(false);
    showAsLink(back);
    auto* finish = new QPushButton(panel);
    buttons->addWidget(back);
    buttons->addStretch(1);
    buttons->addWidget(finish);
    column->addLayout(buttons);
    backButtons_.push_back(back);
    doneButtons_.push_back(finish);
    connect(back, &QPushButton::clicked, review_, &InboxReviewModel::back);
    connect(finish, &QPushButton::clicked, review_, std::move(done));
}

// A click on a list row is the decision itself, so there is no "Готово" here. The Back button is
// therefore made separately and is not in backButtons_; refreshList() sets its text.
QWidget* InboxReviewView::buildList() {
    auto* panel = box(panels_);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(8);
    listRows_ = new QVBoxLayout;
    listRows_->setSpacing(0);
    column->addLayout(listRows_);
    noLists_ = secondary(panel);
    column->addWidget(noLists_);
    newList_ = new QPushButton(panel);
    newList_->setAutoDefault(false);
    column->addWidget(newList_, 0, Qt::AlignLeft);
    listBack_ = new QPushButton(panel);
    listBack_->setFlat(true);
    listBack_->setAutoDefault(false);
    showAsLink(listBack_);
    column->addWidget(listBack_, 0, Qt::AlignLeft);
    connect(newList_, &QPushButton::clicked, review_, &InboxReviewModel::requestNewList);
    connect(listBack_, &QPushButton::clicked, review_, &InboxReviewModel::back);
    return panel;
}

// Showing a dialog can hand the focus to one of its children. Taking it afterwards puts the
// keyboard on the dialog itself instead of a button or a date field.
void InboxReviewView::setVisible(bool visible) {
    QDialog::setVisible(visible);
    if (visible) setFocus(Qt::OtherFocusReason);
}

// Show events also arrive when a minimised window is restored, so show() on the model can be
// called more than once for the same dialog.
void InboxReviewView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    review_->show();
}

// Texts, symbol pixmaps and computed colours are fixed when refresh() runs, so a new language or
// palette needs another run. The check of endMark_ passes over palette changes that come before
// the end page is built.
void InboxReviewView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        FormGroup::localizeDatePicker(remindWhen_);
        FormGroup::localizeDatePicker(calendarStart_);
        refresh();
    } else if (event->type() == QEvent::PaletteChange && endMark_) {
        refresh();
    }
    QDialog::changeEvent(event);
}

void InboxReviewView::refresh() {
    setWindowTitle(review_->title());
    heading_->setText(review_->title());
    later_->setText(localized("Позже"));
    QWidget* balance = findChild<QWidget*>(QStringLiteral("headingBalance"));
    if (balance) balance->setFixedWidth(later_->sizeHint().width());
    // The end screen's one action is "Готово": "Позже" leaves the bar, Escape still closes.
    later_->setVisible(!review_->isFinished());
    if (balance) balance->setVisible(!review_->isFinished());
    // This test has to come before the one for an entry: a missing entry means the end only once
    // the queue is loaded, the same distinction that isFinished() makes.
    if (!review_->isLoaded()) {
        pages_->setCurrentIndex(0);
        return;
    }
    const auto item = review_->current();
    if (!item) {
        endMark_->setPixmap(SymbolIcons::pixmap(QStringLiteral("checkmark.circle"), 56,
                                                ControlColors::secondaryText(palette()), devicePixelRatioF()));
        endTitle_->setText(localized("Входящие пусты"));
        endText_->setText(localized("Всё разобрано. До завтра."));
        endDone_->setText(localized("Готово"));
        pages_->setCurrentIndex(2);
        // The panels' "Готово" took the default on their way: Return closes the review here.
        endDone_->setDefault(true);
        endDone_->setFocus();
        return;
    }
    pages_->setCurrentIndex(1);
    // While a decision is being written the whole card is disabled, so no second decision can be
    // clicked for it. "Позже" lies outside the page and stays usable.
    cardPage_->setEnabled(!review_->isWorking());
    refreshCard(*item);
}

void InboxReviewView::refreshAttachments(const std::vector<Attachment>& attachments) {
    if (cardAttachments_) {
        cardAttachments_->setAttachments(attachments);
        return;
    }
    clearLayout(photos_);
    clearLayout(files_);
    constexpr int side = 96;
    bool anyPhoto = false;
    for (const Attachment& attachment : attachments) {
        if (attachment.kind == AttachmentKind::photo) {
            auto* thumbnail = new QLabel;
            thumbnail->setFixedSize(side, side);
            thumbnail->setAlignment(Qt::AlignCenter);
            thumbnail->setStyleSheet(QStringLiteral("border-radius: 8px; background: palette(mid);"));
            // Only a file the file store names by a well-formed hash is read; otherwise the placeholder stays.
            const std::optional<QString> path =
                model_ && model_->files() ? InboxReviewModel::photoPath(*model_->files(), attachment) : std::nullopt;
            QPixmap image;
            if (path && image.load(*path)) {
                // The photo is scaled to cover the square and the excess is cut from the right or
                // the bottom. A 400 × 300 image becomes 128 × 96, and the copy keeps its left 96
                // columns.
                thumbnail->setPixmap(image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                         .copy(0, 0, side, side));
            } else {
                thumbnail->setText(QStringLiteral("▧"));
            }
            photos_->addWidget(thumbnail);
            anyPhoto = true;
        } else if (attachment.kind == AttachmentKind::file) {
            auto* name = secondary(nullptr);
            name->setTextFormat(Qt::PlainText);
            // Both texts go into one arg call, which replaces the markers in a single pass, so a
            // file name containing "%2" stays as it is.
            name->setText(QStringLiteral("%1 · %2").arg(attachment.filename, dataSizeText(attachment.size)));
            files_->addWidget(name);
        }
    }
    if (anyPhoto) photos_->addStretch(1);
}

void InboxReviewView::refreshCard(const Item& item) {
    // The range comes before the value, since a value outside the current range is ignored. The
    // total is at least 1 even for an empty queue; a maximum of 0 would turn the bar into a busy
    // indicator.
    progress_->setRange(0, review_->progressTotal());
    progress_->setValue(review_->progressValue());
    const auto attachments = review_->attachmentsOf(item.id);
    cardHeader_->setText(review_->createdText(item));
    const QString symbol = InboxReviewModel::cardSymbol(item, attachments);
    cardHeader_->setAccessibleDescription(symbol);
    const int symbolSide = cardHeader_->fontMetrics().height();
    cardSymbol_->setPixmap(
        SymbolIcons::pixmap(symbol, symbolSide, ControlColors::secondaryText(palette()), devicePixelRatioF()));
    // Two lines when the voice note below shows the whole text.
    cardTitle_->setLimitedText(item.title, InboxReviewModel::titleIsTranscript(item, attachments) ? 2 : 0);
    cardBody_->setText(item.body);
    cardBody_->setVisible(!item.body.isEmpty());
    refreshAttachments(attachments);
    question_->setText(localized("Что с этим сделать"));
    for (QPushButton* back : backButtons_) back->setText(localized("Назад"));
    // The default is taken from both buttons first, and the refresh of the open panel below gives
    // it back to its own. In the other order Return would have no button to press, and without the
    // reset it could stay with a hidden panel.
    for (QPushButton* done : doneButtons_) {
        done->setText(localized("Готово"));
        done->setDefault(false);
    }
    skip_->setText(localized("Пропустить, разберу потом"));
    skip_->setVisible(!review_->mode());
    const auto mode = review_->mode();
    // The list panel is the starting value, so the last branch below only has to refill it. Only
    // the panel about to be shown is refreshed; the hidden ones keep their old content until they
    // are opened.
    QWidget* shown = listPanel_;
    if (!mode) {
        shown = decisions_;
        refreshDecisions();
    } else if (*mode == ReviewPanel::remind) {
        shown = remindPanel_;
        refreshRemind(item);
    } else if (*mode == ReviewPanel::calendar) {
        shown = calendarPanel_;
        refreshCalendar(item);
    } else {
        refreshList(item);
    }
    for (QWidget* panel : {decisions_, remindPanel_, calendarPanel_, listPanel_}) panel->setVisible(panel == shown);
}

void InboxReviewView::refreshDecisions() {
    const QString titles[4] = {localized("Напомнить"), localized("В календарь"), localized("В список"),
                               localized("Оставить заметкой")};
    const QString details[4] = {review_->remindDetail(), localized("подобрать время"), localized("без даты"),
                                localized("в «Все заметки»")};
    static const char* const symbols[4] = {"bell", "calendar", "list.bullet", "note.text"};
    // The accent at 10 % behind each button inside a rim of the outline colour (a tile the person can see is
    // one), its symbol in the accent.
    QColor fill = Palette::accent();
    // The fill is written into the style sheet with its alpha (HexArgb); the plain colour name
    // used for the rim would drop it and make the tile solid.
    fill.setAlphaF(0.1f);
    const QString look = QStringLiteral(
                             "QPushButton { text-align: left; padding: 11px; border-radius: 12px;"
                             " border: 1px solid %1; background: %2; }")
                             .arg(ControlColors::outline(palette()).name(), fill.name(QColor::HexArgb));
    for (int i = 0; i < 4; ++i) {
        decisionButtons_[i]->setText(QStringLiteral("%1  %2\n%3").arg(QString::number(i + 1), titles[i], details[i]));
        decisionButtons_[i]->setAccessibleName(titles[i]);
        decisionButtons_[i]->setIcon(SymbolIcons::icon(QString::fromLatin1(symbols[i]), Palette::accent()));
        decisionButtons_[i]->setStyleSheet(look);
    }
}

void InboxReviewView::refreshRemind(const Item& item) {
    clearLayout(remindChips_);
    int column = 0;
    for (const QuickReminder& choice : review_->quickReminders()) {
        QPushButton* button = chip(localized(choice.title), review_->quickReminderDetail(choice));
        const Instant at = choice.date;
        // The chip carries copies of the entry and the instant it was drawn for, so its click
        // decides that entry and not whichever one is current by then. It writes at once, without
        // "Готово".
        connect(button, &QPushButton::clicked, review_, [this, item, at] { review_->remind(item, at); });
        remindChips_->addWidget(button, 0, column++);
    }
    remindWhenLabel_->setText(localized("Когда"));
    // Without the blocker, filling the picker would report its values to the model as if the user
    // had chosen them, and the model's answer could start another refresh.
    const QSignalBlocker blocker(remindWhen_);
    // The picker must work in UTC because toDateTime() marks its wall-clock values that way. The
    // minimum is renewed on each refresh, so times already past cannot be picked.
    remindWhen_->setTimeSpec(Qt::UTC);
    remindWhen_->setMinimumDateTime(toDateTime(review_->currentInstant(), review_->timeZone()));
    remindWhen_->setDateTime(toDateTime(review_->remindAt(), review_->timeZone()));
    doneButtons_[0]->setDefault(true);
}

void InboxReviewView::refreshCalendar(const Item& item) {
    clearLayout(calendarChips_);
    int row = 0;
    for (const Interval& slot : review_->freeSlots()) {
        QPushButton* button = chip(localized("Свободно"), review_->slotText(slot));
        const Instant start = slot.start;
        // The start is fixed to the slot when the chip is drawn, while the length is read at the
        // click.
        connect(button, &QPushButton::clicked, review_,
                [this, item, start] { review_->schedule(item, start, review_->minutes()); });
        // A free slot's day and time range is long: one slot a row, as wide as the card.
        calendarChips_->addWidget(button, row++, 0);
    }
    calendarStartLabel_->setText(localized("Начало"));
    calendarLengthLabel_->setText(localized("Длительность"));
    {
        const QSignalBlocker blockStart(calendarStart_);
        calendarStart_->setTimeSpec(Qt::UTC);
        calendarStart_->setMinimumDateTime(toDateTime(review_->currentInstant(), review_->timeZone()));
        calendarStart_->setDateTime(toDateTime(review_->start(), review_->timeZone()));
        const QSignalBlocker blockLength(calendarLength_);
        calendarLength_->clear();
        // Finds the row of the chosen length: 90 minutes is row 4. A length that is not among the
        // choices leaves the first row selected.
        int current = 0;
        for (int i = 0; i < int(std::size(InboxReviewModel::lengthChoices)); ++i) {
            calendarLength_->addItem(durationText(InboxReviewModel::lengthChoices[i]));
            if (InboxReviewModel::lengthChoices[i] == review_->minutes()) current = i;
        }
        calendarLength_->setCurrentIndex(current);
    }
    const QString conflict = review_->conflictText();
    conflict_->setText(QStringLiteral("⚠ ") + conflict);
    // The warning and the all-clear in the palette's colours, as deep as it takes to read on the window.
    const QColor window = palette().color(QPalette::Window), text = palette().color(QPalette::WindowText);
    conflict_->setStyleSheet(
        QStringLiteral("color: %1;").arg(ControlColors::readableOn(Palette::warn(), window, text).name()));
    conflict_->setVisible(!conflict.isEmpty());
    const auto suggestion = review_->suggestionText();
    suggestion_->setText(suggestion ? QStringLiteral("✦ ") + *suggestion : QString());
    suggestion_->setVisible(suggestion.has_value());
    timeFree_->setText(QStringLiteral("✓ ") + localized("Время свободно"));
    timeFree_->setStyleSheet(
        QStringLiteral("color: %1;").arg(ControlColors::readableOn(Palette::ok(), window, text).name()));
    timeFree_->setVisible(review_->showsTimeFree());
    doneButtons_[1]->setDefault(true);
}

void InboxReviewView::refreshList(const Item& item) {
    clearLayout(listRows_);
    for (const TavlinList& list : review_->lists()) {
        // A single & in a button's text marks a keyboard mnemonic and is not drawn; doubling it
        // shows the sign, so a list called "Дом & сад" keeps its name.
        auto* row = new QPushButton(review_->listTitle(list).replace(QLatin1Char('&'), QStringLiteral("&&")));
        row->setFlat(true);
        row->setAutoDefault(false);
        // A choice as the sidebar shows a list: its symbol in the accent colour before the title.
        const QString symbol = list.icon.isEmpty() ? QStringLiteral("list.bullet") : list.icon;
        row->setProperty("velmoraSymbol", symbol);
        row->setIcon(SymbolIcons::icon(symbol, Palette::accent()));
        const int side = row->fontMetrics().height();
        row->setIconSize(QSize(side, side));
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 4px;"));
        // The row holds copies of the entry and the list, so a later delivery of lists from the
        // store cannot change or invalidate what its click moves.
        connect(row, &QPushButton::clicked, review_, [this, item, list] { review_->move(item, list); });
        listRows_->addWidget(row);
    }
    noLists_->setText(localized("Списков пока нет"));
    noLists_->setVisible(review_->lists().empty());
    newList_->setText(QStringLiteral("+ ") + localized("Новый список"));
    listBack_->setText(localized("Назад"));
}

}  // namespace tavlin
