#include "schedule_editors/reschedule_sheet.h"

#include "app/localized.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/text_styles.h"
#include "app/view_kit/form_group.h"
#include "schedule_editors/schedule_fields.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tavlin {

// --- suggestion button ----------------------------------------------------------------------------------------

SuggestionButton::SuggestionButton(const QString& title, const std::optional<QString>& subtitle, QWidget* parent)
    : QPushButton(parent), content_(new QWidget(this)) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(subtitle ? title + QStringLiteral(", ") + *subtitle : title);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* line = new QHBoxLayout(content_);
    line->setContentsMargins(10, 6, 10, 6);
    line->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = PlainText::label(title, content_);
    titleLabel->setObjectName(QStringLiteral("suggestionTitle"));
    texts->addWidget(titleLabel);
    if (subtitle) {
        auto* second = PlainText::label(*subtitle, content_);
        second->setObjectName(QStringLiteral("suggestionSubtitle"));
        second->setFont(textStyleFont(TextStyle::subheadline));
        second->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(second);
    }
    line->addLayout(texts, 1);
    auto* choose = new QLabel(localized("Выбрать"), content_);
    choose->setObjectName(QStringLiteral("suggestionChoose"));
    // A style sheet: the button's own palette would win over a palette set on the label.
    choose->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::accent().name()));
    line->addWidget(choose);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
}

QSize SuggestionButton::sizeHint() const { return content_->sizeHint().expandedTo(QSize(120, 36)); }

// --- the sheet ---------------------------------------------------------------------------------------------------

RescheduleSheet::RescheduleSheet(AppModel* model, Occurrence occurrence, StoreOperation beforeApply,
                                 std::function<void()> onApplied, RescheduleSheetModel::Clock clock, Calendar calendar,
                                 QWidget* parent)
    : QDialog(parent),
      model_(model, occurrence, std::move(beforeApply), std::move(onApplied), std::move(clock), calendar),
      custom_(model_.custom(), occurrence.item.kind, calendar) {
    setObjectName(QStringLiteral("rescheduleSheet"));
    setMinimumSize(420, 420);
    resize(460, 560);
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
    choose_ = new QCheckBox(chooser);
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
    connect(&custom_, &ScheduleFieldsModel::changed, this, [this] { model_.setCustom(custom_.draft()); });
    connect(applyCustom_, &QPushButton::clicked, this, [this] { model_.applyCustom(); });
    connect(&model_, &RescheduleSheetModel::changed, this, &RescheduleSheet::sync);
    connect(&model_, &RescheduleSheetModel::dismissed, this, &QDialog::accept);
    changeEvent(nullptr);
}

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
        shown_.reset();  // relabelled
        sync();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow() && observing_) {
        // Back from elsewhere: the relative suggestions are made again from the current instant.
        model_.refresh();
        sync();
    }
    if (event) QDialog::changeEvent(event);
}

void RescheduleSheet::rebuildSuggestions() {
    for (SuggestionButton* button : buttons_) button->deleteLater();
    buttons_.clear();
    shown_ = model_.suggestions();
    if (!shown_) return;
    QWidget* host = empty_->parentWidget();
    for (const RescheduleSuggestion& suggestion : *shown_) {
        auto* button = new SuggestionButton(model_.suggestionTitle(suggestion), model_.suggestionSubtitle(suggestion), host);
        suggestionRows_->addWidget(button);
        buttons_.push_back(button);
        connect(button, &QPushButton::clicked, this, [this, suggestion] { model_.apply(suggestion); });
    }
}

void RescheduleSheet::sync() {
    const auto& suggestions = model_.suggestions();
    progress_->setVisible(!suggestions);
    empty_->setVisible(suggestions && suggestions->empty());
    if (suggestions != shown_) rebuildSuggestions();
    for (SuggestionButton* button : buttons_) button->setEnabled(!model_.saving());
    const QStringList footer = model_.footerTexts();
    footer_->setText(footer.join(QLatin1Char('\n')));
    footer_->setVisible(!footer.isEmpty());
    {
        const QSignalBlocker block(choose_);
        choose_->setChecked(model_.choosing());
    }
    fields_->setVisible(model_.choosing());
    applyCustom_->setVisible(model_.choosing());
    applyCustom_->setEnabled(model_.canApplyCustom());
    if (!(custom_.draft() == model_.custom())) custom_.setDraft(model_.custom());
}

}  // namespace tavlin
