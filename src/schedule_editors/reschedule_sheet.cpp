/*
 * Builds the dialog that moves one occurrence and keeps its widgets in step with
 * RescheduleSheetModel. Presses and edits go to the model, which answers with `changed`, and
 * `sync` then sets the widgets from the model's state. The hand-made fields have a model of their
 * own, `custom_`, whose draft goes to `model_` on an edit and is copied back by `sync` when the
 * two differ. Loading starts with the first show, and `dismissed` after a successful move accepts
 * the dialog. SuggestionButton draws one proposal with child labels inside a push button and lays
 * them out again when the font calls for it.
 */
#include "schedule_editors/reschedule_sheet.h"

#include "app/localized.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/text_styles.h"
#include "app/view_kit/toggle.h"
#include "schedule_editors/schedule_fields.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlin {

// --- suggestion button ----------------------------------------------------------------------------------------

SuggestionButton::SuggestionButton(const QString& title, const std::optional<QString>& subtitle, QWidget* parent)
    : QPushButton(parent), content_(new QWidget(this)) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // The visible words are in child labels and the button's own text stays empty, so the
    // accessible name has to be given by hand. A title "A" with the subtitle "Свободно" is
    // announced as "A, Свободно".
    setAccessibleName(subtitle ? title + QStringLiteral(", ") + *subtitle : title);
    // The content covers the button's whole area; with this attribute mouse events go past it and
    // its labels straight to the button.
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_ = PlainText::label(title, content_);
    title_->setObjectName(QStringLiteral("suggestionTitle"));
    if (subtitle) {
        subtitle_ = PlainText::label(*subtitle, content_);
        subtitle_->setObjectName(QStringLiteral("suggestionSubtitle"));
        subtitle_->setFont(textStyleFont(TextStyle::subheadline));
        subtitle_->setForegroundRole(QPalette::PlaceholderText);
    }
    choose_ = new QLabel(localized("Выбрать"), content_);
    choose_->setObjectName(QStringLiteral("suggestionChoose"));
    // A style sheet: the button's own palette would win over a palette set on the label.
    choose_->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::accent().name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    // Forced, because `stacked_` starts as false: at an ordinary text size nothing would seem to
    // have changed and the labels would get no layout at all.
    followTextSize(true);
}

// Rebuilds the layout only when the font crosses the accessibility limit in either direction;
// other font changes leave the arrangement as it is. `stacked_` must be set before the rest runs,
// since the word wrap and the choice of layout below read it.
void SuggestionButton::followTextSize(bool force) {
    const bool stacked = isAccessibilityTextSize(font());
    if (stacked == stacked_ && !force) return;
    stacked_ = stacked;
    // A widget holds one layout at a time, so the old one has to go before a new one can be set on
    // `content_`. Layouts do not own the widgets they place, which is why the labels can be used
    // again.
    delete content_->layout();  // with the title block's layout; the labels stay
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    if (subtitle_) texts->addWidget(subtitle_);
    // Stacked, a long title wraps rather than widening the sheet.
    title_->setWordWrap(stacked_);
    if (stacked_) {
        // The title block and "Выбрать" under it, both at the leading edge, over the full width.
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(10, 6, 10, 6);
        column->setSpacing(4);
        column->addLayout(texts);
        column->addWidget(choose_, 0, Qt::AlignLeft);
    } else {
        // One line centred vertically: the title block, a flexible space, "Выбрать".
        auto* line = new QHBoxLayout(content_);
        line->setContentsMargins(10, 6, 10, 6);
        line->setSpacing(8);
        line->addLayout(texts, 1);
        line->addWidget(choose_);
    }
    // A layout set on a shown widget places nothing until it is activated; the parent's layout takes the new size.
    content_->layout()->activate();
    content_->updateGeometry();
    updateGeometry();
}

void SuggestionButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) followTextSize();
    QPushButton::changeEvent(event);
}

QSize SuggestionButton::sizeHint() const {
    // QPushButton would measure its own text, which is empty here, so the size comes from the
    // labels' layout, with a floor of 120 by 36. A content hint of 90 by 50 gives 120 by 50.
    return content_->sizeHint().expandedTo(QSize(120, 36));
}

// In one line the button keeps its whole text; stacked, the title may wrap.
QSize SuggestionButton::minimumSizeHint() const {
    return stacked_ ? content_->minimumSizeHint().expandedTo(QSize(120, 36)) : sizeHint();
}

// --- the sheet ---------------------------------------------------------------------------------------------------

RescheduleSheet::RescheduleSheet(AppModel* model, Occurrence occurrence, StoreOperation beforeApply,
                                 std::function<void()> onApplied, RescheduleSheetModel::Clock clock, Calendar calendar,
                                 QWidget* parent)
    : QDialog(parent),
      model_(model, occurrence, std::move(beforeApply), std::move(onApplied), std::move(clock), calendar),
      custom_(model_.custom(), occurrence.stored().kind, calendar) {
    // The model took a copy of `occurrence` rather than moving from it, because the initializer of
    // `custom_` still reads the item's kind afterwards. `model_` must also stay declared before
    // `custom_`, which starts from the model's draft.
    setObjectName(QStringLiteral("rescheduleSheet"));
    setMinimumSize(420, 420);
    resize(460, 420);
    const FormGroup::SheetFrame frame = FormGroup::sheetFrame(this, [this] { reject(); });
    cancel_ = frame.cancel;
    title_ = frame.title;
    QWidget* form = frame.form;
    QVBoxLayout* column = frame.column;

    header_ = FormGroup::header(form);
    header_->setTextFormat(Qt::PlainText);
    header_->setWordWrap(true);
    column->addWidget(header_);
    QFrame* suggestions = FormGroup::frame(form);
    suggestionRows_ = new QVBoxLayout(suggestions);
    suggestionRows_->setContentsMargins(0, 4, 0, 4);
    suggestionRows_->setSpacing(0);
    progress_ = new QProgressBar(suggestions);
    // Equal bounds make the bar an indeterminate indicator: there is no measure of how far the
    // loading has come.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    suggestionRows_->addWidget(progress_);
    empty_ = new QLabel(suggestions);
    empty_->setWordWrap(true);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setContentsMargins(10, 6, 10, 6);
    suggestionRows_->addWidget(empty_);
    column->addWidget(suggestions);
    footer_ = new FormFooterText({}, form);
    column->addWidget(footer_);
    column->addSpacing(12);

    QFrame* chooser = FormGroup::frame(form);
    auto* chooserRows = new QVBoxLayout(chooser);
    chooserRows->setContentsMargins(10, 6, 10, 6);
    chooserRows->setSpacing(6);
    choose_ = new Toggle(chooser);
    choose_->setObjectName(QStringLiteral("rescheduleChoose"));
    chooserRows->addWidget(choose_);
    column->addWidget(chooser);
    fields_ = new ScheduleFields(&custom_, form);
    column->addWidget(fields_);
    applyCustom_ = new QPushButton(form);
    applyCustom_->setObjectName(QStringLiteral("rescheduleApplyCustom"));
    column->addWidget(applyCustom_, 0, Qt::AlignLeft);
    column->addStretch(1);

    connect(choose_, &QCheckBox::toggled, this, [this](bool on) { model_.setChoosing(on); });
    // An edit in the fields reaches the model here, the model emits `changed`, and `sync` then
    // finds both drafts equal, which ends the round.
    connect(&custom_, &ScheduleFieldsModel::changed, this, [this] { model_.setCustom(custom_.draft()); });
    connect(applyCustom_, &QPushButton::clicked, this, [this] { model_.applyCustom(); });
    connect(&model_, &RescheduleSheetModel::changed, this, &RescheduleSheet::sync);
    connect(&model_, &RescheduleSheetModel::dismissed, this, &QDialog::accept);
    // A null event stands for the first labelling: it sets the texts and runs the first `sync`. It
    // has to come after all widgets exist, and before the height is fitted to the filled form.
    changeEvent(nullptr);
    FormGroup::fitHeightToForm(this);
}

// A dialog can be shown more than once, but the observation is started only the first time. The
// flag also tells `changeEvent` that suggestions are being loaded, so an activation before the
// first show refreshes nothing.
void RescheduleSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!observing_) {
        observing_ = true;
        model_.observeBusy();
    }
}

void RescheduleSheet::changeEvent(QEvent* event) {
    if (!event || event->type() == QEvent::LanguageChange) {
        setWindowTitle(localized("Перенести"));
        title_->setText(localized("Перенести"));
        header_->setText(model_.title());
        empty_->setText(RescheduleSheetModel::emptyText());
        choose_->setText(localized("Выбрать день и время самому"));
        applyCustom_->setText(localized("Перенести"));
        // With `shown_` empty, `sync` sees a difference from any loaded suggestions and makes the
        // buttons again with titles in the new language. If nothing has loaded yet, both are
        // absent and there are no buttons to relabel.
        shown_.reset();  // relabelled
        sync();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow() && observing_) {
        // Back from elsewhere: the relative suggestions are made again from the current instant.
        model_.refresh();
        sync();
    }
    if (event) QDialog::changeEvent(event);
}

// Replaces the buttons and dividers with ones for the model's current suggestions and remembers
// that list in `shown_`, against which `sync` compares. The progress bar and the empty label stay
// at the top of the same column.
void RescheduleSheet::rebuildSuggestions() {
    // Deleted later, not at once: a press makes the model refresh, which can lead back here while
    // the pressed button is still emitting `clicked`.
    for (SuggestionButton* button : buttons_) button->deleteLater();
    buttons_.clear();
    for (QFrame* divider : dividers_) divider->deleteLater();
    dividers_.clear();
    shown_ = model_.suggestions();
    if (!shown_) return;
    QWidget* host = empty_->parentWidget();
    for (const RescheduleSuggestion& suggestion : *shown_) {
        // A thin line between two slots, so that rows of several lines (large text) read apart.
        if (!buttons_.empty()) {
            QFrame* divider = FormGroup::separator(host);
            divider->setObjectName(QStringLiteral("suggestionDivider"));
            suggestionRows_->addWidget(divider);
            dividers_.push_back(divider);
        }
        auto* button =
            new SuggestionButton(model_.suggestionTitle(suggestion), model_.suggestionSubtitle(suggestion), host);
        suggestionRows_->addWidget(button);
        buttons_.push_back(button);
        // The suggestion is captured by value, since `shown_` is replaced on the next rebuild
        // while this connection may still be running.
        connect(button, &QPushButton::clicked, this, [this, suggestion] { model_.apply(suggestion); });
    }
}

// Brings the widgets to the model's state; it may be called at any time and as often as needed.
// Absent suggestions mean loading and show the progress bar, while a present but empty list shows
// the empty text.
void RescheduleSheet::sync() {
    const auto& suggestions = model_.suggestions();
    progress_->setVisible(!suggestions);
    empty_->setVisible(suggestions && suggestions->empty());
    // Rebuilding only on a difference keeps the buttons, and the keyboard focus on them, through
    // changes such as `saving`. Enabling comes after it so that new buttons also follow the saving
    // state.
    if (suggestions != shown_) rebuildSuggestions();
    for (SuggestionButton* button : buttons_) button->setEnabled(!model_.saving());
    const QStringList footer = model_.footerTexts();
    footer_->setText(footer.join(QLatin1Char('\n')));
    footer_->setVisible(!footer.isEmpty());
    {
        // Without the blocker, setting the switch from the model would emit `toggled` and come
        // back to the model as if the user had pressed it.
        const QSignalBlocker block(choose_);
        choose_->setChecked(model_.choosing());
    }
    fields_->setVisible(model_.choosing());
    applyCustom_->setVisible(model_.choosing());
    applyCustom_->setEnabled(model_.canApplyCustom());
    // Skipped when equal, so that an edit just made in the fields is not written back into them
    // while they are still reporting it.
    if (!(custom_.draft() == model_.custom())) custom_.setDraft(model_.custom());
}

}  // namespace tavlin
