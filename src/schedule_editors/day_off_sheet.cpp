/*
 * Shows the plan for a day off and passes the user's choices to the sheet model, which owns all
 * the data. Showing the sheet starts the observation; from then on each change signal from the
 * model leads to one sync that sets visibility, button state and, if the rows differ from those
 * last drawn, new row widgets. Row widgets are snapshots that send requests back by row
 * identifier. Choosing a time by hand opens a second sheet, whose result goes into the model and
 * returns as another change.
 */
#include "schedule_editors/day_off_sheet.h"

#include "app/localized.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "schedule_editors/edit_move_sheet.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlin {

// --- one row ------------------------------------------------------------------------------------------------------

DayOffRowView::DayOffRowView(const DayOffSheetModel::Row& row, const QString& target, QWidget* parent)
    : QWidget(parent), target_(new QLabel(target, this)), menu_(new QToolButton(this)) {
    // The row has no update path: icon, texts and menu are fixed here, and a changed row is shown
    // by building a new widget.
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(10, 6, 6, 6);
    line->setSpacing(10);
    auto* state = new QLabel(this);
    const QColor tint = row.keep ? Palette::ok() : palette().color(QPalette::PlaceholderText);
    state->setPixmap(SymbolIcons::pixmap(row.keep ? QStringLiteral("checkmark.circle") : QStringLiteral("circle"), 18,
                                         tint, devicePixelRatioF()));
    line->addWidget(state, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = PlainText::label(row.item.title, this);
    title->setWordWrap(true);
    texts->addWidget(title);
    // Plain text is forced because a QLabel otherwise detects rich text by itself and would
    // interpret markup in the string.
    target_->setTextFormat(Qt::PlainText);
    target_->setWordWrap(true);
    target_->setFont(textStyleFont(TextStyle::subheadline));
    target_->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(target_);
    line->addLayout(texts, 1);

    // A button with a frame and the "more" symbol, not a bare "…" that reads as part of the text.
    menu_->setText(QStringLiteral("…"));
    menu_->setIcon(SymbolIcons::icon(QStringLiteral("ellipsis"), palette().color(QPalette::ButtonText)));
    menu_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Hides the small arrow Qt adds to a tool button with a menu, leaving the ellipsis icon alone.
    menu_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // A press opens the menu straight away, so the button needs no click handler of its own.
    menu_->setPopupMode(QToolButton::InstantPopup);
    menu_->setAccessibleName(localized("Изменить"));
    menu_->setToolTip(localized("Изменить"));
    auto* menu = new QMenu(menu_);
    const QColor text = palette().color(QPalette::Text);
    edit_ = menu->addAction(SymbolIcons::icon(QStringLiteral("clock"), text), localized("Изменить время…"));
    connect(edit_, &QAction::triggered, this, &DayOffRowView::editRequested);
    // keptMoves() skips a row without a timing whatever its keep flag, so a toggle would have no
    // effect on what is stored. Once a time is chosen by hand, the rebuilt row has one.
    if (row.timing) {
        toggle_ = menu->addAction(SymbolIcons::icon(QStringLiteral("checkmark.circle"), text),
                                  row.keep ? localized("Не переносить") : localized("Переносить"));
        connect(toggle_, &QAction::triggered, this, &DayOffRowView::toggleRequested);
    }
    menu_->setMenu(menu);
    line->addWidget(menu_, 0, Qt::AlignVCenter);
}

// --- the sheet -----------------------------------------------------------------------------------------------------

DayOffSheet::DayOffSheet(AppModel* model, LocalDate day, DayOffSheetModel::Clock clock, Calendar calendar,
                         QWidget* parent)
    : QDialog(parent), model_(model, day, std::move(clock), calendar), calendar_(calendar) {
    setObjectName(QStringLiteral("dayOffSheet"));
    setMinimumSize(460, 440);
    resize(480, 440);
    const FormGroup::SheetFrame frame = FormGroup::sheetFrame(this, [this] { reject(); });
    cancel_ = frame.cancel;
    title_ = frame.title;
    QWidget* form = frame.form;
    QVBoxLayout* column = frame.column;

    progress_ = new QProgressBar(form);
    // An equal minimum and maximum of 0 makes Qt show a busy indicator without a percentage, as
    // the planning reports no progress.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    column->addWidget(progress_);
    rowsGroup_ = FormGroup::frame(form);
    rows_ = new QVBoxLayout(rowsGroup_);
    rows_->setContentsMargins(0, 4, 0, 4);
    rows_->setSpacing(0);
    empty_ = new QLabel(rowsGroup_);
    empty_->setWordWrap(true);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setContentsMargins(10, 6, 10, 6);
    // The empty text shares the layout with the rows but is not in rowViews_, so a rebuild leaves
    // it in place.
    rows_->addWidget(empty_);
    column->addWidget(rowsGroup_);
    footer_ = new FormFooterText({}, form);
    column->addWidget(footer_);
    column->addSpacing(12);
    apply_ = new QPushButton(form);
    apply_->setObjectName(QStringLiteral("dayOffApply"));
    QFont bold = apply_->font();
    bold.setBold(true);
    apply_->setFont(bold);
    column->addWidget(apply_);
    column->addStretch(1);

    // The returned task is dropped: the outcome arrives through the model's signals. A failed
    // write emits changed without dismissed, so the sheet stays open and the button works again.
    connect(apply_, &QPushButton::clicked, this, [this] { model_.apply(); });
    connect(&model_, &DayOffSheetModel::changed, this, &DayOffSheet::sync);
    connect(&model_, &DayOffSheetModel::dismissed, this, &QDialog::accept);
    // Fills in the texts and runs the first sync, so it must come after all the widgets exist. The
    // null event marks a direct call that has nothing to pass to QDialog.
    changeEvent(nullptr);
    FormGroup::fitHeightToForm(this);
}

void DayOffSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the flag keeps a later show from asking for
    // observation again after the plan has stopped it.
    if (!observing_) {
        observing_ = true;
        model_.observeBusy();
    }
}

void DayOffSheet::changeEvent(QEvent* event) {
    if (!event || event->type() == QEvent::LanguageChange) {
        setWindowTitle(model_.title());
        title_->setText(model_.title());
        empty_->setText(DayOffSheetModel::emptyText());
        footer_->setText(DayOffSheetModel::footerText());
        // Row texts were translated when the widgets were built. Clearing the snapshot makes the
        // comparison in sync() fail if rows exist, which rebuilds them in the new language.
        shown_.reset();  // relabelled
        sync();
    }
    if (event) QDialog::changeEvent(event);
}

void DayOffSheet::rebuildRows() {
    // Deletion is deferred because a rebuild can run inside a signal of the very row being
    // replaced: its toggle action changes the model, which calls sync() and comes here. Deleting
    // at once would destroy the sender during its own signal.
    for (DayOffRowView* view : rowViews_) view->deleteLater();
    rowViews_.clear();
    shown_ = model_.rows();
    if (!shown_) return;
    for (const DayOffSheetModel::Row& row : *shown_) {
        auto* view = new DayOffRowView(row, model_.targetText(row), rowsGroup_);
        rows_->addWidget(view);
        rowViews_.push_back(view);
        // The identifier is copied into the handlers, as the row reference points into shown_,
        // which the next rebuild replaces.
        const QString id = row.id();
        connect(view, &DayOffRowView::toggleRequested, this, [this, id] { model_.toggle(id); });
        connect(view, &DayOffRowView::editRequested, this, [this, id] { openEditor(id); });
    }
}

void DayOffSheet::sync() {
    const auto& rows = model_.rows();
    // Three states follow from rows. Absent: the progress bar alone. Present with 0 rows: the
    // empty text and the button, without the footer. Present with 2 rows: the rows, the footer and
    // the button.
    progress_->setVisible(!rows);
    rowsGroup_->setVisible(rows.has_value());
    empty_->setVisible(rows && rows->empty());
    footer_->setVisible(rows && !rows->empty());
    apply_->setVisible(rows.has_value());
    apply_->setText(model_.applyTitle());
    apply_->setEnabled(!model_.saving());
    // A change that touches just the saving flag leaves the rows equal, so the existing widgets
    // stay.
    if (rows != shown_) rebuildRows();
}

void DayOffSheet::openEditor(const QString& id) {
    // One editor at a time. The pointer becomes null by itself when the closed editor is deleted,
    // after which another can open.
    if (editor_) return;
    editor_ = new EditMoveSheet(
        model_.editFor(id), calendar_,
        [this, id](const ItemTiming& timing, std::optional<int64_t> durationMin) {
            model_.finishEdit(id, timing, durationMin);
        },
        this);
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    editor_->setWindowModality(Qt::WindowModal);
    // Returns at once without waiting for the user; the result comes through the callback above,
    // and cancelling never calls it.
    editor_->open();
}

}  // namespace tavlin
