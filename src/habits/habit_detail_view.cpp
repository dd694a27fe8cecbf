/*
 * Builds the habit screen from a `HabitDetailModel` and sends clicks back to it. The bar and
 * progress indicator are made once; everything in the scrolled column is thrown away and made anew
 * by `rebuild` whenever the model reports a change. Widgets therefore hold no state of their own
 * that must last: the text of the task entry lives in the model. Showing and hiding the view
 * starts and stops the model's observation, and `fitGrid` gives the history grid the height left
 * in the viewport.
 */
#include "habits/habit_detail_view.h"

#include "app/localized.h"
#include "app/view_kit/done_circle.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "habits/habit_text.h"
#include "habits/habit_widgets.h"
#include "items/row_style.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

namespace tavlin {

namespace {

QColor secondary(const QWidget* w) {
    return w->palette().color(QPalette::PlaceholderText);
}

// The tint goes to both the icon and the palette's button text, so symbol and label match. Both
// are fixed when the button is made, and a new palette needs a new button.
QPushButton* flatButton(const QString& text, const QString& symbol, const QColor& tint, QWidget* parent) {
    auto* button = new QPushButton(SymbolIcons::icon(symbol, tint), PlainText::actionText(text), parent);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 4px;"));
    QPalette colours = button->palette();
    colours.setColor(QPalette::ButtonText, tint);
    button->setPalette(colours);
    return button;
}

}  // namespace

HabitDetailView::HabitDetailView(AppModel* model, const EntityID& habitId, Clock& clock, QWidget* parent)
    : QWidget(parent) {
    detail_ = new HabitDetailModel(model, habitId, clock, this);
    // The question is a callable member, which the delete button checks before calling. It returns
    // true only for the destructive button; Escape and closing the box count as cancelling.
    confirmDelete = [](QWidget* parent) {
        QMessageBox box(QMessageBox::Warning, QString(), localized("Удалить привычку со всей историей?"),
                        QMessageBox::NoButton, parent);
        box.setWindowModality(Qt::WindowModal);
        auto* remove = box.addButton(localized("Удалить"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(localized("Отмена"), QMessageBox::RejectRole);
        box.setDefaultButton(cancel);  // Return destroys nothing
        box.setEscapeButton(cancel);
        // `exec` runs its own event loop and returns once the person has answered.
        box.exec();
        return box.clickedButton() == remove;
    };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 0);
    back_ = new QPushButton(this);
    back_->setObjectName(QStringLiteral("habitBack"));
    back_->setFlat(true);
    showAsLink(back_);
    connect(back_, &QPushButton::clicked, this, &HabitDetailView::backRequested);
    bar->addWidget(back_);
    bar->addStretch(1);
    edit_ = new QPushButton(this);
    edit_->setObjectName(QStringLiteral("habitEdit"));
    connect(edit_, &QPushButton::clicked, detail_, &HabitDetailModel::edit);
    bar->addWidget(edit_);
    outer->addLayout(bar);
    progress_ = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator, as there is no progress to measure while
    // waiting for a snapshot.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    outer->addWidget(progress_);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll_, 1);
    content_ = new QWidget(scroll_);
    scroll_->setWidget(content_);
    // The viewport is watched, not this view, because its height is the one `fitGrid` divides up.
    scroll_->viewport()->installEventFilter(this);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(16, 8, 16, 16);
    column_->setSpacing(6);
    connect(detail_, &HabitDetailModel::dataChanged, this, &HabitDetailView::rebuild);
    // The screen closes after a delete only when the model says the habit is gone, not on the
    // click.
    connect(detail_, &HabitDetailModel::dismissed, this, &HabitDetailView::backRequested);
    // No snapshot has arrived yet, so this first pass sets the bar's texts and leaves the progress
    // indicator showing.
    rebuild();
}

void HabitDetailView::showEvent(QShowEvent* event) {
    // Observation follows visibility: a hidden view has no day watch and receives no snapshots,
    // and `show` catches up with the day.
    detail_->show();
    QWidget::showEvent(event);
}

void HabitDetailView::hideEvent(QHideEvent* event) {
    detail_->hide();
    QWidget::hideEvent(event);
}

void HabitDetailView::changeEvent(QEvent* event) {
    // Texts are translated and icons tinted while the rows are built, so a new language or palette
    // only shows after building them again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) rebuild();
    QWidget::changeEvent(event);
}

bool HabitDetailView::eventFilter(QObject* watched, QEvent* event) {
    // Only listens: the event goes on to the base class and the viewport still handles its resize.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) fitGrid();
    return QWidget::eventFilter(watched, event);
}

void HabitDetailView::fitGrid() {
    // There is no grid while the habit is missing from the snapshot.
    if (!grid_) return;
    // Carries out any pending layout first, otherwise the positions read below could be those from
    // before the last change.
    content_->layout()->activate();
    const int top = grid_->mapTo(content_, QPoint(0, 0)).y();
    // Under the grid inside its group: the frame's margin and edge.
    const QWidget* frame = grid_->parentWidget();
    // With a viewport of 700, the grid's top at 400, its height 200 and the frame ending at 610,
    // `below` is 610 - 600 = 10 and the grid gets 700 - 400 - 10 = 290. The grid's own height
    // cancels out of `below`, so repeated calls do not feed on their last result.
    const int below = frame->mapTo(content_, QPoint(0, frame->height())).y() - (top + grid_->height());
    grid_->setRoom(double(scroll_->viewport()->height() - top - below));
}

// Appends an optional header and a frame to the column and returns the frame's layout for the
// caller to fill. Widgets are created under `content_`, but adding them to this layout makes the
// frame their parent, so they go when the frame goes.
QVBoxLayout* HabitDetailView::group(const QString& title) {
    if (!title.isEmpty()) {
        QLabel* header = FormGroup::header(content_);
        header->setText(title);
        header->setContentsMargins(4, 8, 0, 0);
        column_->addWidget(header);
    }
    QFrame* frame = FormGroup::frame(content_);
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(12, 8, 12, 8);
    rows->setSpacing(6);
    column_->addWidget(frame);
    return rows;
}

void HabitDetailView::rebuild() {
    // The back and edit buttons outlive the rebuild, so their texts and icon are renewed here for
    // a language or palette change.
    back_->setIcon(SymbolIcons::icon(QStringLiteral("chevron.left"), Palette::accent()));
    back_->setText(localized("Привычки"));
    edit_->setText(localized("Изменить"));
    // `takeAt` hands over the item, which must be deleted here, but not its widget. The widget
    // goes through `deleteLater`, so that a rebuild started from one of its own signals does not
    // destroy it in the middle of the call. The closing stretch is an item without a widget.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // Cleared before the early return below, so that `fitGrid` does not measure a grid that is
    // about to be deleted.
    grid_ = nullptr;
    const auto habit = detail_->habit();
    progress_->setVisible(!habit);
    edit_->setVisible(habit.has_value());
    // Without the habit the column stays empty and only the bar and the progress indicator remain.
    if (!habit) return;
    const QColor accent = Palette::accent();

    // Header and figures.
    QVBoxLayout* header = group({});
    auto* line = new QHBoxLayout;
    line->setSpacing(14);
    auto* symbol = new QLabel(content_);
    setSymbol(symbol, HabitText::symbol(*habit), 34, accent);
    line->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = PlainText::label(habit->title, content_);
    title->setObjectName(QStringLiteral("habitTitle"));
    QFont titleFont = textStyleFont(TextStyle::title);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setWordWrap(true);
    texts->addWidget(title);
    auto* subtitle = new QLabel(detail_->subtitle(), content_);
    applyTextStyle(subtitle, TextStyle::subheadline);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    header->addLayout(line);
    for (const HabitStatRow& stat : detail_->statistics()) {
        header->addWidget(FormGroup::separator(content_));
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(stat.label, content_), 1);
        auto* value = new QLabel(stat.value, content_);
        value->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(value);
        header->addLayout(row);
    }

    // Today.
    QVBoxLayout* today = group(localized("Сегодня"));
    // One of three rows heads the day: a notice when nothing is due, the relapse button for a
    // habit to quit, or the tick. The programme block further down stands outside this choice, so
    // its entry field is there on a day off the schedule too.
    if (!detail_->dueToday()) {
        auto* text = new QLabel(localized("Сегодня не по расписанию"), content_);
        text->setForegroundRole(QPalette::PlaceholderText);
        today->addWidget(text);
    } else if (habit->kind == HabitKind::quit) {
        QPushButton* button;
        if (detail_->relapsedToday()) {
            button = flatButton(localized("Отменить срыв"), QStringLiteral("arrow.uturn.backward"), accent, content_);
            // Passes a fixed value, not a toggle, so a second click before the rebuild writes the
            // same thing again.
            connect(button, &QPushButton::clicked, detail_, [this] { detail_->setRelapse(false); });
        } else {
            button = flatButton(localized("Сорвался сегодня"), QStringLiteral("arrow.counterclockwise"),
                                RowStyle::destructive(), content_);
            connect(button, &QPushButton::clicked, detail_, [this] { detail_->setRelapse(true); });
        }
        button->setObjectName(QStringLiteral("relapse"));
        today->addWidget(button);
    } else {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(detail_->markText(), content_), 1);
        auto* tick = new HabitTickButton(content_);
        tick->setObjectName(QStringLiteral("habitTick"));
        // The button is given the state from the snapshot; a click goes to the model, and the new
        // state comes back with the next rebuild.
        tick->setState(detail_->tickState());
        connect(tick, &HabitTickButton::clicked, detail_, &HabitDetailModel::tick);
        row->addWidget(tick);
        today->addLayout(row);
    }
    if (habit->kind == HabitKind::program) {
        for (const HabitTaskRow& task : detail_->taskRows()) {
            today->addWidget(FormGroup::separator(content_));
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            // The done circle of the entry rows: their symbol and colours, in a square as tall as a title line.
            auto* mark = new QToolButton(content_);
            mark->setObjectName(QStringLiteral("habitTaskMark"));
            mark->setAutoRaise(true);
            const int side = QFontMetrics(textStyleFont(TextStyle::title, font())).height();
            mark->setIconSize(QSize(side, side));
            mark->setIcon(SymbolIcons::icon(DoneCircle::symbol(task.done), DoneCircle::tint(task.done, palette())));
            mark->setAccessibleName(task.task.title);
            // Copied for the lambdas, because `task` refers to an element of a temporary list that
            // ends with the loop.
            const EntityID id = task.task.id;
            connect(mark, &QToolButton::clicked, detail_, [this, id] { detail_->toggleTask(id); });
            row->addWidget(mark);
            auto* title = PlainText::label(task.task.title, content_);
            if (task.done) {
                QFont font = title->font();
                font.setStrikeOut(true);
                title->setFont(font);
                title->setForegroundRole(QPalette::PlaceholderText);
            }
            row->addWidget(title, 1);
            if (!task.duration.isEmpty()) {
                auto* duration = new QLabel(task.duration, content_);
                applyTextStyle(duration, TextStyle::caption);
                duration->setForegroundRole(QPalette::PlaceholderText);
                row->addWidget(duration);
            }
            // Only dated tasks get a remove button, matching `deleteTask`, which ignores the
            // others.
            if (task.oneDay) {
                auto* calendar = new QLabel(content_);
                setSymbol(calendar, QStringLiteral("calendar"), 13, secondary(this));
                calendar->setAccessibleName(localized("Только сегодня"));
                row->addWidget(calendar);
                auto* remove = new QToolButton(content_);
                remove->setAutoRaise(true);
                remove->setIcon(SymbolIcons::icon(QStringLiteral("trash"), RowStyle::destructive()));
                remove->setAccessibleName(localized("Удалить"));
                remove->setToolTip(localized("Удалить"));
                connect(remove, &QToolButton::clicked, detail_, [this, id] { detail_->deleteTask(id); });
                row->addWidget(remove);
            }
            today->addLayout(row);
        }
        today->addWidget(FormGroup::separator(content_));
        auto* entry = new QHBoxLayout;
        // Starts with the model's text, so what was typed so far survives a rebuild caused by a
        // snapshot, a new day or a new palette.
        auto* field = new QLineEdit(detail_->newTask(), content_);
        field->setObjectName(QStringLiteral("newTask"));
        field->setPlaceholderText(localized("Задача на сегодня"));
        field->setAccessibleName(localized("Задача на сегодня"));
        auto* add = new QPushButton(localized("Добавить"), content_);
        add->setEnabled(detail_->canAddTask());
        // `textEdited` fires for the person's typing but not for `setText`, so the handler below
        // can fill the field without coming back here.
        connect(field, &QLineEdit::textEdited, detail_, [this, add](const QString& text) {
            detail_->setNewTask(text);
            add->setEnabled(detail_->canAddTask());
        });
        connect(field, &QLineEdit::returnPressed, detail_, &HabitDetailModel::addTask);
        connect(add, &QPushButton::clicked, detail_, &HabitDetailModel::addTask);
        // Tied to `field`, so the connection ends with it and rebuilds do not pile up handlers
        // holding deleted widgets. It matters after `addTask`, which clears the model's text: the
        // field empties and the button goes grey.
        connect(detail_, &HabitDetailModel::newTaskChanged, field, [this, field, add] {
            // While typing, the texts are already equal, and skipping `setText` keeps the cursor
            // from jumping to the end.
            if (field->text() != detail_->newTask()) field->setText(detail_->newTask());
            add->setEnabled(detail_->canAddTask());
        });
        entry->addWidget(field, 1);
        entry->addWidget(add);
        today->addLayout(entry);
    }

    // The last five weeks.
    QVBoxLayout* weeks = group(localized("Последние 5 недель"));
    auto* grid = new HabitGridWidget(content_);
    grid->setObjectName(QStringLiteral("habitGrid"));
    grid->setCells(detail_->gridCells(), detail_->gridLabel());
    weeks->addWidget(grid);
    // Stored only after `addWidget` has moved the grid into its frame, since `fitGrid` takes the
    // grid's parent to be that frame.
    grid_ = grid;

    // Stages.
    const auto stages = detail_->stageRows();
    // The list is empty for any habit that is not a programme, and then the group is left out,
    // header included.
    if (!stages.empty()) {
        QVBoxLayout* list = group(localized("Этапы"));
        bool first = true;
        for (const HabitStageRow& stage : stages) {
            if (!first) list->addWidget(FormGroup::separator(content_));
            first = false;
            auto* row = new QHBoxLayout;
            auto* mark = new QLabel(content_);
            setSymbol(mark, stage.current ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"), 16,
                      stage.current ? accent : secondary(this));
            row->addWidget(mark, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(PlainText::label(stage.stage.title, content_));
            // A stage that is not current and has no length has no caption, so no blank line is
            // left under its title.
            if (!stage.caption.isEmpty()) {
                auto* caption = new QLabel(stage.caption, content_);
                applyTextStyle(caption, TextStyle::caption);
                caption->setForegroundRole(QPalette::PlaceholderText);
                texts->addWidget(caption);
            }
            row->addLayout(texts, 1);
            list->addLayout(row);
        }
    }

    // Note.
    if (!habit->note.isEmpty()) {
        QVBoxLayout* note = group(localized("Заметка"));
        auto* text = PlainText::label(habit->note, content_);
        text->setWordWrap(true);
        note->addWidget(text);
    }

    // Commands.
    QVBoxLayout* commands = group({});
    QPushButton* archive =
        habit->archived
            ? flatButton(localized("Вернуть из архива"), QStringLiteral("tray.and.arrow.up"), accent, content_)
            : flatButton(localized("В архив"), QStringLiteral("archivebox"), accent, content_);
    archive->setObjectName(QStringLiteral("archive"));
    connect(archive, &QPushButton::clicked, detail_, &HabitDetailModel::toggleArchive);
    commands->addWidget(archive);
    commands->addWidget(FormGroup::separator(content_));
    QPushButton* remove =
        flatButton(localized("Удалить привычку"), QStringLiteral("trash"), RowStyle::destructive(), content_);
    remove->setObjectName(QStringLiteral("deleteHabit"));
    connect(remove, &QPushButton::clicked, this, [this] {
        // The question comes first, and the model is asked to delete only on a yes.
        if (confirmDelete && confirmDelete(this)) detail_->deleteHabit();
    });
    commands->addWidget(remove);
    // Takes up spare height, so that the groups stay together at the top when the content is
    // shorter than the viewport.
    column_->addStretch(1);
    fitGrid();
    // Once more when the new rows are laid out.
    QTimer::singleShot(0, this, [this] { fitGrid(); });
}

}  // namespace tavlin
