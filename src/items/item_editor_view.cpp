/*
 * Builds the item form and the modal sheet around it, and keeps both in step with an
 * ItemEditorModel. Input goes from the widgets into the model's setters; the model's `changed`
 * signal comes back to sync(), which brings the widgets up to date. Questions start in the model
 * too: a flag seen on `changed` opens the message box, and its answer calls back into the model.
 * The sheet asks about discarding edits itself and, while edits are unsaved, closes through the
 * model's closeRequested signal.
 */
#include "items/item_editor_view.h"

#include "app/localized.h"
#include "app/view_kit/discard_question.h"
#include "app/view_kit/eliding_line_edit.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/question.h"
#include "app/view_kit/segmented_control.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/text_styles.h"
#include "app/view_kit/toggle.h"
#include "items/item_list_picker.h"
#include "items/row_style.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace tavlin {

namespace {

// The order in these two arrays is the order of the sections in the form, above and below the kind
// control. A slot left out of both gets no widget.
constexpr ItemEditorSlot slotsBeforeKind[] = {ItemEditorSlot::attachments};
constexpr ItemEditorSlot slotsAfterKind[] = {ItemEditorSlot::schedule, ItemEditorSlot::repeat,
                                             ItemEditorSlot::conflicts, ItemEditorSlot::reminders,
                                             ItemEditorSlot::listPicker};

}  // namespace

// --- subtask row --------------------------------------------------------------------------------------------

SubtaskRowWidget::SubtaskRowWidget(ItemEditorModel* editor, const Subtask& subtask, QWidget* parent)
    : QWidget(parent), editor_(editor), id_(subtask.id), done_(new QPushButton(this)), field_(new QLineEdit(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    done_->setFlat(true);
    const int side = grownWithText(20, font());
    // The button is 8 pixels larger than the icon, and update() takes the same 8 off again: a side
    // of 20 gives a 28 pixel button and a 20 pixel icon. Change both together.
    done_->setFixedSize(side + 8, side + 8);
    layout->addWidget(done_);
    field_->setFrame(false);
    field_->setText(subtask.title);
    // The filter lets the row see the field lose the focus without a subclass of QLineEdit.
    field_->installEventFilter(this);
    layout->addWidget(field_, 1);
    // The click changes the model alone; the icon follows when rebuildSubtasks() passes the
    // changed subtask to update().
    connect(done_, &QPushButton::clicked, this, [this] { editor_->toggleSubtask(id_); });
    connect(field_, &QLineEdit::returnPressed, this, &SubtaskRowWidget::commit);
    // Comes after setFixedSize(), because the icon size is worked out from the button's size.
    update(subtask);
}

// Refreshes the done state and leaves the field's text alone, so a half-typed title survives a
// change of the subtask. The name hides QWidget::update(), so a plain repaint request on a row has
// to name the base class.
void SubtaskRowWidget::update(const Subtask& subtask) {
    done_->setIcon(subtask.done ? RowStyle::icon(QStringLiteral("checkmark.circle.fill"), Palette::ok())
                                : RowStyle::icon(QStringLiteral("circle"), palette().color(QPalette::PlaceholderText)));
    done_->setIconSize(done_->size() - QSize(8, 8));
    done_->setAccessibleName(subtask.done ? localized("Вернуть в работу") : localized("Отметить сделанным"));
    QFont font = field_->font();
    font.setStrikeOut(subtask.done);
    field_->setFont(font);
    field_->setAccessibleName(localized("Подзадача"));
}

// The model returns the title to show, which may differ from what was typed. Writing it back just
// when it differs keeps the cursor in place. After Return, losing the focus commits once more, so
// the model also receives titles that have not changed.
void SubtaskRowWidget::commit() {
    const QString shown = editor_->commitSubtaskTitle(id_, field_->text());
    if (shown != field_->text()) field_->setText(shown);
}

bool SubtaskRowWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::FocusOut) commit();
    // The event is watched, not consumed: the field still has to handle its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

// --- the form -------------------------------------------------------------------------------------------

ItemEditorView::ItemEditorView(ItemEditorModel* editor, QWidget* parent)
    : QWidget(parent),
      editor_(editor),
      title_(new ElidingLineEdit(this)),
      done_(new Toggle(this)),
      kindLabel_(FormGroup::header(this)),
      subtasksHeader_(FormGroup::header(this)),
      subtaskLayout_(new QVBoxLayout),
      newSubtask_(new QLineEdit(this)),
      textHeader_(FormGroup::header(this)),
      text_(new QPlainTextEdit(this)),
      reschedule_(new QPushButton(this)),
      delete_(new QPushButton(this)) {
    editor_->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll_ = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    QFont titleFont = textStyleFont(TextStyle::title);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    // A field like every other: its frame shows where to type, its text keeps clear of the frame.
    title_->setTextMargins(6, 3, 6, 3);
    showTitle();
    title_->installEventFilter(this);
    layout->addWidget(title_);
    layout->addWidget(done_);

    // A registered maker wins, and the list picker alone has a fallback. With no maker, or a maker
    // that returns null, the slot stays out of sections_ and section() gives nullptr. Makers are
    // looked up while the form is built, so one registered later does not reach a form that is
    // already open.
    const auto addSection = [&](ItemEditorSlot slot) {
        QWidget* section = nullptr;
        if (auto make = ItemEditorSections::maker(slot)) {
            section = make(*editor_, form);
        } else if (slot == ItemEditorSlot::listPicker) {
            section = new ItemListPicker(*editor_, form);  // the editor's own, unless another one is provided
        }
        if (section) {
            sections_[slot] = section;
            layout->addWidget(section);
        }
    };
    for (ItemEditorSlot slot : slotsBeforeKind) addSection(slot);

    // "Вид" over the three segments, which share the form's width: the inspector column is narrow, and the
    // Russian names of the kinds do not fit beside the label there.
    layout->addWidget(kindLabel_);
    auto* segments = new SegmentedControl(form);
    // The ids 0 to 2 are the numeric values of ItemKind: the click handler casts the id to the
    // enum and sync() casts back. The texts stay empty until retranslate() fills them by the same
    // ids, so all three places must agree on the order.
    for (int kind = 0; kind < 3; ++kind) segments->addSegment(QString(), kind);
    kinds_ = segments->group();
    layout->addWidget(segments);

    for (ItemEditorSlot slot : slotsAfterKind) addSection(slot);

    layout->addWidget(subtasksHeader_);
    // Still empty here; the sync() at the end of the constructor puts the first rows in.
    layout->addLayout(subtaskLayout_);
    newSubtask_->setClearButtonEnabled(false);
    layout->addWidget(newSubtask_);

    layout->addWidget(textHeader_);
    // Must come before textChanged is connected below, since that signal also fires for text set
    // by code and would send the model its own text as an edit. sync() does not write this field
    // later.
    text_->setPlainText(editor_->text());
    const int line = text_->fontMetrics().lineSpacing();
    // From three to twelve lines plus 12 pixels: a line spacing of 16 gives 60 to 204 pixels.
    // Longer text scrolls inside the field.
    text_->setMinimumHeight(line * 3 + 12);
    text_->setMaximumHeight(line * 12 + 12);
    layout->addWidget(text_);

    layout->addWidget(reschedule_, 0, Qt::AlignLeft);
    delete_->setFlat(true);
    layout->addWidget(delete_, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // Outside the inspector cancel_ and save_ stay null, which is why sync() and retranslate()
    // test them and why saveButton() can return null.
    if (editor_->isInspector()) {
        // The inspector is as wide as its form: the pane holding it grows with the text size.
        FormGroup::fitWidthToForm(this, scroll, 0);
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        outer->addWidget(line);
        auto* bar = new QWidget(this);
        bar->setAutoFillBackground(true);
        bar->setBackgroundRole(QPalette::Window);
        auto* barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(10, 10, 10, 10);
        cancel_ = new QPushButton(bar);
        save_ = new QPushButton(bar);
        save_->setDefault(true);
        barLayout->addWidget(cancel_);
        barLayout->addStretch(1);
        barLayout->addWidget(save_);
        outer->addWidget(bar);
        // Ctrl+S, and Return in the title as in the sheet, save while Save is offered.
        const auto saveIfOffered = [this] {
            // sync() sets the enabled state, so the shortcut and Return obey the same rule as the
            // button: the item can be saved and has edits.
            if (save_->isEnabled()) editor_->save();
        };
        auto* saveKey = new QShortcut(QKeySequence::Save, this);
        // Limits the key to the time when the focus is inside this form, so it does not act for
        // the rest of the window that holds the inspector. The Escape shortcut below is limited in
        // the same way.
        saveKey->setContext(Qt::WidgetWithChildrenShortcut);
        connect(saveKey, &QShortcut::activated, this, saveIfOffered);
        // A default button answers Return just within a QDialog, and the inspector is a plain
        // widget, so the title field is connected directly.
        connect(title_, &QLineEdit::returnPressed, this, saveIfOffered);
        auto* cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        cancelKey->setContext(Qt::WidgetWithChildrenShortcut);
        connect(cancelKey, &QShortcut::activated, editor_, &ItemEditorModel::cancel);
        connect(save_, &QPushButton::clicked, editor_, &ItemEditorModel::save);
        connect(cancel_, &QPushButton::clicked, editor_, &ItemEditorModel::cancel);
    }

    // textEdited, and the clicked signals below, fire for the user's input and not for setText()
    // or setChecked(). That keeps sync() from feeding its own writes back into the model.
    connect(title_, &QLineEdit::textEdited, editor_, &ItemEditorModel::setTitle);
    connect(text_, &QPlainTextEdit::textChanged, this, [this] { editor_->setText(text_->toPlainText()); });
    connect(done_, &QCheckBox::clicked, editor_, &ItemEditorModel::setDone);
    connect(kinds_, &QButtonGroup::idClicked, this, [this](int id) { editor_->setKind(static_cast<ItemKind>(id)); });
    connect(newSubtask_, &QLineEdit::textEdited, editor_, &ItemEditorModel::setNewSubtask);
    connect(newSubtask_, &QLineEdit::returnPressed, editor_, &ItemEditorModel::addSubtask);
    connect(reschedule_, &QPushButton::clicked, this, [this] {
        // Looked up at each click, unlike the section makers, so the current registration is used.
        auto make = ItemEditorSections::rescheduleMaker();
        if (!make) return;
        // Set before the sheet is made and cleared in `finished`, which QDialog emits for
        // acceptance and rejection alike.
        editor_->setRescheduling(true);
        QDialog* sheet = make(*editor_, this);
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            editor_->setRescheduling(false);
            // The sheet is still emitting its signal here, so its deletion has to wait for the
            // event loop.
            sheet->deleteLater();
        });
        // open() returns at once, so whatever must follow the sheet belongs in the `finished`
        // handler and not after this line.
        sheet->open();
    });
    connect(delete_, &QPushButton::clicked, editor_, &ItemEditorModel::requestDelete);
    connect(editor_, &ItemEditorModel::changed, this, &ItemEditorView::sync);
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &ItemEditorView::retranslate);
    retranslate();
    // Needed once by hand, as `changed` may not have fired yet: it sets the visibility of the
    // parts, the kind and the first subtask rows. shownSubtasks_ starts empty, so an item with
    // subtasks counts as changed here.
    sync();
}

// Gives nullptr for a slot that has no widget, so callers must test the result, as sync() does.
QWidget* ItemEditorView::section(ItemEditorSlot slot) const {
    const auto found = sections_.find(slot);
    return found == sections_.end() ? nullptr : found->second;
}

void ItemEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs at every show event, not just the first, so start() can be called several times on one
    // model.
    editor_->start();
}

void ItemEditorView::showTitle() {
    title_->setText(editor_->title());
    // A title longer than the field shows its start; setText leaves the cursor, and the view, at its end.
    if (!title_->hasFocus()) title_->setCursorPosition(0);
}

bool ItemEditorView::eventFilter(QObject* watched, QEvent* event) {
    // Typing goes on where the title ends when the field takes the focus from the keyboard or on opening; a click
    // places the cursor itself.
    if (watched == title_ && event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::MouseFocusReason && !title_->hasSelectedText()) {
            // The filter sees the event before the field does, and on Tab the field then selects
            // its whole text. The queued call runs after that and tests the selection again, so
            // moving to the end does not undo it. With title_ as the context object, the call is
            // dropped if the field is deleted first.
            QMetaObject::invokeMethod(
                title_,
                [field = title_] {
                    if (!field->hasSelectedText()) field->end(false);
                },
                Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Runs on every `changed`, also while the user types, so it must be harmless to repeat. Texts are
// written just when they differ, because setText() would move the cursor on each keystroke.
void ItemEditorView::sync() {
    if (title_->text() != editor_->title()) showTitle();
    if (newSubtask_->text() != editor_->newSubtask()) newSubtask_->setText(editor_->newSubtask());
    done_->setVisible(editor_->showsDoneSwitch());
    done_->setChecked(editor_->isDone());
    if (QAbstractButton* kind = kinds_->button(static_cast<int>(editor_->kind()))) kind->setChecked(true);
    if (QWidget* repeat = section(ItemEditorSlot::repeat)) repeat->setVisible(editor_->showsRepeatSection());
    // Hidden without a registered maker, as the click would then do nothing.
    reschedule_->setVisible(editor_->showsRescheduleButton() && bool(ItemEditorSections::rescheduleMaker()));
    delete_->setText(editor_->deleteLabel());
    // The inspector asks for edits as well as a valid item; the sheet's own Save button looks at
    // canSave() alone.
    if (save_) save_->setEnabled(editor_->canSave() && editor_->isDirty());
    if (editor_->subtasks() != shownSubtasks_) rebuildSubtasks();
    // The model's flag can stay set while the box is open, and each further `changed` comes
    // through here. The form's own flag keeps a second box from opening.
    if (editor_->isAskingScope() && !askingScope_) askScope();
    if (editor_->isConfirmingDelete() && !askingDelete_) askDelete();
}

// Brings the rows in line with the model's list. With rows a, b, c and the new list c, a, the loop
// moves c and a into `rows`, leaving b in subtaskRows_ as the one to delete; the layout is then
// put in the order c, a.
void ItemEditorView::rebuildSubtasks() {
    shownSubtasks_ = editor_->subtasks();
    // Rows are kept by subtask id, so a row being typed in keeps its text while its subtask changes.
    std::vector<SubtaskRowWidget*> rows;
    for (const Subtask& subtask : shownSubtasks_) {
        auto found =
            std::find_if(subtaskRows_.begin(), subtaskRows_.end(), [&](auto* row) { return row->id() == subtask.id; });
        SubtaskRowWidget* row = nullptr;
        if (found != subtaskRows_.end()) {
            row = *found;
            // Taking each reused row out leaves behind exactly those whose subtask is gone.
            subtaskRows_.erase(found);
            row->update(subtask);
        } else {
            row = new SubtaskRowWidget(editor_, subtask, this);
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(row, &QWidget::customContextMenuRequested, this, [this, row](const QPoint& at) {
                QMenu menu(this);
                QAction* remove = menu.addAction(localized("Удалить"));
                // exec() blocks until the menu closes and returns null when it is dismissed, which
                // also ends here.
                if (menu.exec(row->mapToGlobal(at)) != remove) return;
                // The model deletes by position while a row knows its id. The position is looked
                // up after the menu has closed, because the list may have changed while it was
                // open.
                for (size_t i = 0; i < shownSubtasks_.size(); ++i) {
                    if (shownSubtasks_[i].id == row->id()) editor_->deleteSubtasks({static_cast<int>(i)});
                }
            });
        }
        rows.push_back(row);
    }
    // Deferred, since a rebuild may be running inside a signal handler of the very row that goes.
    for (SubtaskRowWidget* gone : subtaskRows_) gone->deleteLater();
    subtaskRows_ = rows;
    for (size_t i = 0; i < subtaskRows_.size(); ++i) {
        // Taking a row out and inserting it at its index sorts the layout from the top. Rows
        // waiting for deletion are pushed behind the kept ones meanwhile.
        subtaskLayout_->removeWidget(subtaskRows_[i]);
        subtaskLayout_->insertWidget(static_cast<int>(i), subtaskRows_[i]);
    }
}

void ItemEditorView::askScope() {
    // Set before the box opens, so that a `changed` arriving in between finds it set.
    askingScope_ = true;
    // The answer may come after the form is gone; the guarded pointer is null by then and the
    // answer is dropped.
    QPointer<ItemEditorView> self = this;
    const auto answer = [self](std::function<void(ItemEditorModel&)> then) {
        return [self, then] {
            if (!self) return;
            // Cleared before the model is called, so that if the call raises the same question
            // again, sync() can open a new box.
            self->askingScope_ = false;
            then(*self->editor_);
        };
    };
    ask(this,
        {.title = localized("Изменить время повтора"),
         .message = localized("Перенос одного раза не сдвигает остальные."),
         .objectName = QStringLiteral("scopeQuestion"),
         .choices = {{.title = localized("Только этот раз"),
                      .action = answer([](ItemEditorModel& editor) { editor.commit(ItemEditorModel::Scope::once); })},
                     {.title = localized("Все повторы"),
                      .action = answer([](ItemEditorModel& editor) { editor.commit(ItemEditorModel::Scope::series); })},
                     {.title = localized("Отмена"), .role = QMessageBox::RejectRole}},
         .dismissed = answer([](ItemEditorModel& editor) { editor.dismissScope(); })});
}

void ItemEditorView::askDelete() {
    // Same pattern as askScope(): flag first, guarded pointer, and the flag cleared before the
    // model acts on the answer.
    askingDelete_ = true;
    QPointer<ItemEditorView> self = this;
    const auto answer = [self](std::function<void(ItemEditorModel&)> then) {
        return [self, then] {
            if (!self) return;
            self->askingDelete_ = false;
            then(*self->editor_);
        };
    };
    // Put together step by step because the choice to skip one occurrence is there just for some
    // items, and the default button depends on it.
    Question question{.icon = QMessageBox::Warning,
                      .title = localized("Удалить все повторы?"),
                      .objectName = QStringLiteral("deleteQuestion")};
    question.choices.push_back({.title = localized("Удалить все повторы"),
                                .role = QMessageBox::DestructiveRole,
                                .action = answer([](ItemEditorModel& editor) { editor.deleteNow(); })});
    // Return takes the safe answer: only this occurrence where there is one, else Cancel; Escape cancels.
    if (editor_->deleteOffersSkip())
        question.choices.push_back({.title = localized("Пропустить только этот раз"),
                                    .action = answer([](ItemEditorModel& editor) { editor.skipOccurrence(); }),
                                    .isDefault = true});
    question.choices.push_back({.title = localized("Отмена"),
                                .role = QMessageBox::RejectRole,
                                .isDefault = !editor_->deleteOffersSkip(),
                                .isEscape = true});
    question.dismissed = answer([](ItemEditorModel& editor) { editor.dismissDelete(); });
    ask(this, std::move(question));
}

// Sets the texts and also the colours taken from the theme, so it serves changes of language and
// of palette, and may run at any time after construction.
void ItemEditorView::retranslate() {
    title_->setPlaceholderText(localized("Заголовок"));
    title_->setAccessibleName(localized("Заголовок"));
    done_->setText(editor_->doneSwitchLabel());
    kindLabel_->setText(localized("Вид"));
    kinds_->button(0)->setText(localized("Заметка"));
    kinds_->button(1)->setText(localized("Напоминание"));
    kinds_->button(2)->setText(localized("Задача"));
    for (int i = 0; i < 3; ++i) kinds_->button(i)->setAccessibleName(kinds_->button(i)->text());
    subtasksHeader_->setText(localized("Подзадачи"));
    newSubtask_->setPlaceholderText(localized("Добавить подзадачу"));
    newSubtask_->setAccessibleName(localized("Добавить подзадачу"));
    textHeader_->setText(localized("Заметка"));
    text_->setPlaceholderText(localized("Текст"));
    text_->setAccessibleName(localized("Текст"));
    reschedule_->setText(localized("Не могу сейчас, перенести…"));
    reschedule_->setIcon(RowStyle::icon(QStringLiteral("calendar.badge.clock"), Palette::accent()));
    QPalette red = delete_->palette();
    red.setColor(QPalette::ButtonText, RowStyle::destructive());
    // Changing the button's palette sends the palette event to the button and not to this form, so
    // changeEvent() does not call retranslate() in a loop.
    delete_->setPalette(red);
    delete_->setText(editor_->deleteLabel());
    if (cancel_) cancel_->setText(localized("Отмена"));
    if (save_) save_->setText(localized("Сохранить"));
}

void ItemEditorView::changeEvent(QEvent* event) {
    // The palette counts too: the reschedule icon and the delete label are coloured with values
    // read at the time of the call.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) retranslate();
    QWidget::changeEvent(event);
}

// --- the sheet ------------------------------------------------------------------------------------------

ItemSheetDialog::ItemSheetDialog(AppModel* model, const Occurrence& occurrence, QWidget* parent)
    : QDialog(parent),
      view_(new ItemEditorView(new ItemEditorModel(model, occurrence, false), this)),
      cancel_(new SheetCancelButton([this] { view_->editor()->cancel(); }, this)),
      save_(new SheetConfirmButton(
          "Сохранить", [this] { view_->editor()->save(); }, this)),
      title_(new FormGroup::SheetTitle(this)) {
    setWindowModality(Qt::WindowModal);
    // The sheet asks for 480 by 600 and stays within 400 by 300 at the least and 640 in height;
    // the fit calls below then adjust it to the form.
    setMinimumSize(400, 300);
    setMaximumHeight(640);
    resize(480, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(FormGroup::sheetBar(cancel_, title_, save_));
    layout->addWidget(view_, 1);
    // At a large text size the form needs more than the usual width: open wide enough that no row is cut, and
    // widen again when sections that fill in later (reminders, attachments) ask for more.
    FormGroup::fitWidthToForm(this, view_->scrollArea(), 400);
    // As tall as the form, between its least and greatest height (a longer form scrolls).
    FormGroup::fitHeightToForm(this, 640);
    ItemEditorModel* editor = view_->editor();
    connect(editor, &ItemEditorModel::changed, this, [this, editor] {
        // The view connected to `changed` first, in its own constructor, so sync() has already run
        // when this handler starts.
        save_->setEnabled(editor->canSave());
        if (editor->isConfirmingDiscard()) askDiscard();
    });
    connect(editor, &ItemEditorModel::closeRequested, this, [this] {
        // Set first, so that a letGo() or reject() reached from the callback below no longer asks
        // anything.
        closing_ = true;
        // letGo_ is emptied before the call, so the waiting run gets one answer even if its
        // callback comes back into this dialog.
        if (auto letGo = std::exchange(letGo_, nullptr)) letGo(true);
        accept();
    });
    // The button must be right before the first `changed` arrives.
    save_->setEnabled(editor->canSave());
    retranslate();
}

void ItemSheetDialog::retranslate() {
    setWindowTitle(localized("Запись"));
    title_->setText(windowTitle());
}

void ItemSheetDialog::reject() {
    // Escape and the window's close cancel as the cancel button does: with unsaved edits it asks first.
    if (closing_ || !view_->editor()->isDirty()) {
        // From here on letGo() answers true at once.
        closing_ = true;
        QDialog::reject();
        return;
    }
    // The dialog stays open for now. The model replies through its signals: `changed` with
    // isConfirmingDiscard() set leads to askDiscard(), closeRequested leads to accept().
    view_->editor()->cancel();
}

// Calls `done` at once with true when nothing is unsaved. Otherwise the callback is kept:
// closeRequested answers it with true, and declining to discard answers it with false.
void ItemSheetDialog::letGo(std::function<void(bool)> done) {
    if (closing_ || !view_->editor()->isDirty()) {
        done(true);
        return;
    }
    letGo_ = std::move(done);
    // If the question is already open, its answer serves this caller as well, so no second one is
    // asked.
    if (!question_) view_->editor()->cancel();
}

void ItemSheetDialog::askDiscard() {
    // Takes the request back before the box opens. There is no asking flag here as in the view, so
    // the next `changed` must find isConfirmingDiscard() false, or it would open another box.
    view_->editor()->dismissDiscard();
    QPointer<ItemSheetDialog> self = this;
    question_ = askDiscardChanges(this, [self](bool discard) {
        if (!self) return;
        if (discard) {
            // A waiting letGo() gets no answer here; its true comes from the closeRequested
            // handler.
            self->view_->editor()->discard();
        } else if (auto kept = std::exchange(self->letGo_, nullptr)) {
            // Reached just when somebody is waiting; after a plain Cancel or Escape letGo_ is
            // empty and the sheet simply stays open.
            kept(false);
        }
    });
}

void ItemSheetDialog::changeEvent(QEvent* event) {
    // No palette case as in the view, because this retranslate() sets texts alone.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

}  // namespace tavlin
