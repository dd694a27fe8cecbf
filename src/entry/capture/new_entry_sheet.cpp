/*
 * Builds the dialog for a new entry and binds its widgets to the sheet model, which holds the
 * draft and decides what can be saved. Edits go from a widget to the model; the model's change
 * signal runs sync, which writes the whole state back to the widgets while a flag keeps their
 * signals from returning as edits. Closing takes the same road: saving and discarding end in the
 * model's dismissal request, which finishes the dialog. Two questions, one for cancelling and one
 * for the end of the run, share a single slot, so at most one is open.
 */
#include "entry/capture/new_entry_sheet.h"

#include "app/app_model.h"
#include "app/language_state.h"
#include "app/list_title.h"
#include "app/localized.h"
#include "app/store_observation.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/question.h"
#include "app/view_kit/segmented_control.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "app/view_kit/toggle.h"
#include "entry/capture/chip_editor_sheet.h"
#include "entry/capture/composer_widgets.h"
#include "entry/capture/entry_chips_row.h"
#include "entry/capture/phrase_field.h"
#include "schedule_editors/conflict_section.h"
#include "schedule_editors/conflict_section_model.h"
#include "schedule_editors/schedule_fields.h"
#include "schedule_editors/schedule_fields_model.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace tavlin {

namespace {

// The symbol's side starts at 20 and grows with the text size. The buttons have no text, so
// retranslate gives them their accessible names and tooltips.
QToolButton* iconButton(const QString& symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(symbol, Palette::accent()));
    const int side = grownWithText(20, button->font());
    button->setIconSize(QSize(side, side));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One installer for all sheets, kept in a function's static so that it exists by the first use,
// whatever the order in which other statics are set up. It is empty until set.
NewEntrySheet::VoiceControls& voiceControls() {
    static NewEntrySheet::VoiceControls install;
    return install;
}

NewEntrySheet::TriggerRowsMaker& triggerMaker() {
    static NewEntrySheet::TriggerRowsMaker make;
    return make;
}

}  // namespace

// The constructor calls the installer once, so setting it affects sheets made afterwards, not
// those already open.
void NewEntrySheet::setVoiceControls(VoiceControls install) {
    voiceControls() = std::move(install);
}

// As with the voice controls, this has to be set before a sheet is made.
void NewEntrySheet::setTriggerRows(TriggerRowsMaker make) {
    triggerMaker() = std::move(make);
}

// The sheet model comes first because widgets and form models below read from it. Widgets are then
// built in the order they stand in, connected, given their optional parts and finally filled by
// retranslate and sync. Anything sync touches must exist before that point.
NewEntrySheet::NewEntrySheet(AppModel& model, NewEntrySheetModel::Options options, NewEntryEnvironment environment,
                             QWidget* parent)
    : QDialog(parent), sheet_(model, std::move(options), std::move(environment)) {
    setObjectName(QStringLiteral("newEntrySheet"));
    setMinimumSize(400, 300);
    setMaximumHeight(640);
    resize(480, 600);
    // The button calls save without a check of its own; sync enables it just when the model can
    // save.
    save_ = new SheetConfirmButton(
        "Сохранить", [this] { sheet_.save(); }, this);
    save_->setObjectName(QStringLiteral("saveEntry"));
    const FormGroup::SheetFrame frame = FormGroup::sheetFrame(
        this, [this] { sheet_.cancel(); }, save_);
    title_ = frame.title;
    // Ctrl+Enter and the save key save from anywhere in the sheet; Enter saves through the default button,
    // and in the phrase field through its key filter (Shift+Enter breaks the line there).
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
                                    QKeySequence(QKeySequence::Save)}) {
        // Each shortcut goes through saveByKey and not straight to the model, so a key can do no
        // more than the button could at that moment.
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &NewEntrySheet::saveByKey);
    }
    QWidget* form = frame.form;
    QVBoxLayout* column = frame.column;
    const Calendar calendar = sheet_.calendar();
    // The form is a column of sections (a header, its frame and a footer, 4 apart, in a widget of their own), kept
    // apart by the column's spacing, so that a section that hides takes its gap along and every section that
    // shows, whatever it ends with, keeps its distance from the next one.
    column->setSpacing(12);
    // Gives back the section's widget, as parent for what it holds, and its column of rows.
    const auto section = [form, column] {
        auto* widget = new QWidget(form);
        auto* rows = new QVBoxLayout(widget);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        column->addWidget(widget);
        return std::pair{widget, rows};
    };

    // Composer.
    const auto [composerSection, composerColumn] = section();
    QFrame* composer = FormGroup::fieldFrame(composerSection);
    auto* composerRows = new QVBoxLayout(composer);
    composerRows->setContentsMargins(10, 4, 10, 2);
    composerRows->setSpacing(10);
    strip_ = new AttachmentStrip(composer);
    composerRows->addWidget(strip_);
    phrase_ = new PhraseField(composer);
    phrase_->setObjectName(QStringLiteral("phraseField"));
    // The filter sees the field's keys before the field does, which is how Enter can save where it
    // would otherwise break the line.
    phrase_->installEventFilter(this);
    composerRows->addWidget(phrase_);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(16);
    attachFile_ = iconButton(QStringLiteral("paperclip"), composer);
    attachFile_->setObjectName(QStringLiteral("attachFile"));
    attachPhoto_ = iconButton(QStringLiteral("photo"), composer);
    attachPhoto_->setObjectName(QStringLiteral("attachPhoto"));
    actions_->addWidget(attachFile_);
    actions_->addWidget(attachPhoto_);
    actions_->addStretch(1);
    composerRows->addLayout(actions_);
    composerRows_ = composerRows;
    composerColumn->addWidget(composer);
    highlighted_ = new QLabel(composerSection);
    highlighted_->setObjectName(QStringLiteral("highlightedPhrase"));
    highlighted_->setTextFormat(Qt::RichText);
    highlighted_->setWordWrap(true);
    highlighted_->setFont(textStyleFont(TextStyle::footnote));
    highlighted_->setContentsMargins(10, 0, 10, 0);
    composerColumn->addWidget(highlighted_);
    // The attachment status: imports under way, the transcription, or why a voice note has no transcript.
    status_ = new QWidget(composerSection);
    status_->setObjectName(QStringLiteral("attachmentStatus"));
    auto* statusRows = new QVBoxLayout(status_);
    statusRows->setContentsMargins(10, 0, 10, 0);
    statusRows->setSpacing(4);
    // Makes a row with a busy bar and a label, and stores the label through the reference so that
    // sync can set its text. The row itself is returned for showing and hiding.
    const auto busyRow = [this, statusRows](QLabel*& text) {
        auto* row = new QWidget(status_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* spinner = new QProgressBar(row);
        // A range from 0 to 0 makes the bar show activity without a measure of progress.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(40, 6);
        line->addWidget(spinner);
        text = new QLabel(row);
        text->setForegroundRole(QPalette::PlaceholderText);
        line->addWidget(text, 1);
        statusRows->addWidget(row);
        return row;
    };
    importStatus_ = busyRow(importText_);
    transcribeStatus_ = busyRow(transcribeText_);
    // Starts without content. Sync shows it only once something has been put into its layout.
    transcriptMissing_ = new QWidget(status_);
    transcriptStatus_ = new QVBoxLayout(transcriptMissing_);
    transcriptStatus_->setContentsMargins(0, 0, 0, 0);
    statusRows->addWidget(transcriptMissing_);
    composerColumn->addWidget(status_);

    // What was understood.
    const auto [understoodSection, understoodColumn] = section();
    understoodHeader_ = FormGroup::header(understoodSection);
    understoodColumn->addWidget(understoodHeader_);
    QFrame* understood = FormGroup::frame(understoodSection);
    auto* understoodRows = new QVBoxLayout(understood);
    understoodRows->setContentsMargins(10, 8, 10, 8);
    understoodRows->setSpacing(6);
    chips_ = new EntryChipsRow(sheet_, understood);
    chips_->setObjectName(QStringLiteral("entryChips"));
    understoodRows->addWidget(chips_);
    footer_ = new QLabel(understood);
    footer_->setObjectName(QStringLiteral("entryFooter"));
    footer_->setTextFormat(Qt::PlainText);
    footer_->setWordWrap(true);
    footer_->setFont(textStyleFont(TextStyle::callout));
    footer_->setForegroundRole(QPalette::PlaceholderText);
    understoodRows->addWidget(footer_);
    footerAction_ = new QPushButton(understood);
    footerAction_->setObjectName(QStringLiteral("footerAction"));
    footerAction_->setFlat(true);
    footerAction_->setStyleSheet(QStringLiteral("text-align: left; color: %1;").arg(Palette::accent().name()));
    understoodRows->addWidget(footerAction_, 0, Qt::AlignLeft);
    understoodColumn->addWidget(understood);

    // Conflicts of a task with other entries.
    conflictFields_ = std::make_unique<ScheduleFieldsModel>(sheet_.scheduleDraft(), sheet_.resolved().kind, calendar);
    conflicts_ = std::make_unique<ConflictSectionModel>(sheet_.environment().clock, calendar);
    conflictSection_ = new ConflictSection(conflicts_.get(), conflictFields_.get(), form);
    column->addWidget(conflictSection_);

    // Kind.
    QFrame* kindFrame = FormGroup::frame(form);
    auto* kindLine = new QHBoxLayout(kindFrame);
    kindLine->setContentsMargins(10, 6, 10, 6);
    kindLabel_ = new QLabel(kindFrame);
    kindLine->addWidget(kindLabel_, 1);
    auto* segments = new SegmentedControl(kindFrame);
    // The segments get their texts in retranslate. The id is the kind's numeric value, which the
    // click handler and sync turn back and forth.
    for (ItemKind kind : {ItemKind::note, ItemKind::reminder, ItemKind::task}) {
        segments->addSegment(QString(), int(kind));
    }
    kinds_ = segments->group();
    kindLine->addWidget(segments);
    column->addWidget(kindFrame);

    // Day, time and duration.
    whenFields_ = std::make_unique<ScheduleFieldsModel>(sheet_.whenDraft(), sheet_.resolved().kind, calendar);
    when_ = new ScheduleFields(whenFields_.get(), form);
    column->addWidget(when_);

    // Place and car triggers: the rows come from the subsystem that owns them.
    const auto [triggerSection, triggerColumnOuter] = section();
    triggerSection_ = triggerSection;
    triggerHeader_ = FormGroup::header(triggerSection);
    triggerColumnOuter->addWidget(triggerHeader_);
    triggerFrame_ = FormGroup::frame(triggerSection);
    triggerFrame_->setObjectName(QStringLiteral("triggerSection"));
    auto* triggerColumn = new QVBoxLayout(triggerFrame_);
    triggerColumn->setContentsMargins(0, 6, 0, 6);  // the rows bring their own inset
    triggerColumnOuter->addWidget(triggerFrame_);
    // Made here, so that the rows come in the keyboard's order where they stand.
    if (triggerMaker()) triggerRows_ = triggerMaker()(*this, triggerFrame_);
    // The maker may be unset or return null; the section is then hidden as a whole at the end. It
    // is called while the form is half built: the footer, the alarm switch and the list picker
    // below do not exist yet, so a maker must not rely on them.
    if (triggerRows_) triggerColumn->addWidget(triggerRows_);
    triggerFooter_ = new FormFooterText(QString(), triggerSection);
    triggerFooter_->setObjectName(QStringLiteral("triggerFooter"));
    triggerColumnOuter->addWidget(triggerFooter_);

    // Options.
    QFrame* optionsFrame = FormGroup::frame(form);
    auto* optionRows = new QVBoxLayout(optionsFrame);
    optionRows->setContentsMargins(10, 6, 10, 6);
    alarm_ = new Toggle(optionsFrame);
    alarm_->setObjectName(QStringLiteral("alarmSwitch"));
    optionRows->addWidget(alarm_);
    auto* listLine = new QHBoxLayout;
    listLabel_ = new QLabel(optionsFrame);
    listLine->addWidget(listLabel_, 1);
    list_ = new QComboBox(optionsFrame);
    list_->setObjectName(QStringLiteral("listPicker"));
    list_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    listLine->addWidget(list_);
    optionRows->addLayout(listLine);
    column->addWidget(optionsFrame);
    // Takes up spare height, so that the sections stay together at the top of a tall window.
    column->addStretch(1);

    // Sync sets the field's phrase too. Without the guard that would come back here as if the
    // person had typed it.
    connect(phrase_, &PhraseField::phraseChanged, this, [this](const QString& text) {
        if (!syncing_) sheet_.setText(text);
    });
    connect(phrase_, &PhraseField::focusChanged, this, [this](bool on) { sheet_.setPhraseFocused(on); });
    connect(phrase_, &PhraseField::pasted, this, [this](const PastedContent& content) { sheet_.addPasted(content); });
    connect(strip_, &AttachmentStrip::removeRequested, this,
            [this](const EntityID& id) { sheet_.removeAttachment(id); });
    connect(attachFile_, &QToolButton::clicked, this, &NewEntrySheet::chooseFile);
    connect(attachPhoto_, &QToolButton::clicked, this, &NewEntrySheet::choosePhoto);
    // The button is shown for a past time only, and the footer is asked again so that a late click
    // on an outdated state moves nothing.
    connect(footerAction_, &QPushButton::clicked, this, [this] {
        if (sheet_.footer() == NewEntrySheetModel::Footer::pastTime) sheet_.moveToTomorrow();
    });
    // Changes made by sync are dropped here; a change from the conflict section itself goes to the
    // sheet and returns through its change signal.
    connect(conflictFields_.get(), &ScheduleFieldsModel::changed, this, [this] {
        if (!syncing_) sheet_.setScheduleDraft(conflictFields_->draft());
    });
    // Conflicts found later have to show or hide their section. While sync is running this call
    // returns at once.
    connect(conflicts_.get(), &ConflictSectionModel::changed, this, [this] { sync(); });
    // Needs no guard: idClicked reports clicks, and checking a button in code does not raise it.
    connect(kinds_, &QButtonGroup::idClicked, this, [this](int id) { sheet_.chooseKind(ItemKind(id)); });
    connect(whenFields_.get(), &ScheduleFieldsModel::changed, this, [this] {
        if (!syncing_) sheet_.setWhenDraft(whenFields_->draft());
    });
    connect(alarm_, &QCheckBox::toggled, this, [this](bool on) {
        if (!syncing_) sheet_.setAlarm(on);
    });
    connect(list_, &QComboBox::currentIndexChanged, this, [this] {
        if (syncing_) return;
        // The entry for no list carries an empty id, which becomes nullopt for the model.
        const QString id = list_->currentData().toString();
        sheet_.setListId(id.isEmpty() ? std::nullopt : EntityID::fromString(id));
    });
    connect(&sheet_, &NewEntrySheetModel::changed, this, &NewEntrySheet::sync);
    connect(&sheet_, &NewEntrySheetModel::dismissRequested, this, [this] {
        // Saved or dropped: nothing is left for an end of the run to wait for.
        if (auto letGo = std::exchange(letGo_, nullptr)) letGo(true);
        // Accepted is the mark that the sheet is over, after a discard as well as after a save.
        // closeEvent and letGo test for it, so it must not be read as "saved".
        done(QDialog::Accepted);
    });

    // The lists come from the store and go to the model, not to the combo box; sync fills that
    // from the model.
    listObservation_ = std::make_unique<StoreObservation<std::vector<TavlinList>>>(
        &model, this, [this](const std::vector<TavlinList>& lists) { sheet_.setLists(lists); });
    listObservation_->observe(QStringLiteral("0"), [](const TavlinStore& store, Executor executor,
                                                      std::function<void(const std::vector<TavlinList>&)> onValue,
                                                      std::function<void(std::exception_ptr)> onError) {
        return store.observeLists(std::move(executor), std::move(onValue), std::move(onError));
    });
    conflicts_->observeBusy(&model);

    // A draft can start with text, so the field takes it before the first full sync.
    phrase_->setPhrase(sheet_.draft().text);
    triggerSection_->setVisible(triggerRows_ != nullptr);
    // Called with the form built and before the last sync, so that what the controls put into the
    // transcript layout is already counted when sync decides whether to show it.
    if (voiceControls()) voiceControls()(*this);
    retranslate();
    sync();
    // As tall as what the phrase made of the form, between its least and greatest height.
    FormGroup::fitHeightToForm(this, 640);
}

NewEntrySheet::~NewEntrySheet() {
    // The children outlive the sheet's own members: the phrase field reports losing the focus while it is being
    // destroyed, when the sheet model its connection writes to is already gone.
    QObject::disconnect(phrase_, nullptr, this, nullptr);
}

QString NewEntrySheet::highlightedHtml() const {
    return highlighted_->text();
}

// Qt sends a show event each time the window is shown again, and the flag limits the start-up step
// to the first. With an empty draft voice input is tried, and the phrase field takes the focus if
// that did not start. A draft that already has text gets neither.
void NewEntrySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    if (sheet_.draft().text.isEmpty() && !sheet_.startVoice()) phrase_->setFocus(Qt::OtherFocusReason);
}

// QDialog's own reject is not called. The discard goes to the model, and the dialog is finished by
// the dismissal request that comes back.
void NewEntrySheet::reject() {
    // Escape and the window's own close cancel as the cancel button does: at once when the sheet holds
    // nothing, otherwise after the discard question.
    if (sheet_.mayCloseByItself()) {
        sheet_.discard();
        return;
    }
    // With a question already open, a second Escape must not start another cancel.
    if (!confirm_) sheet_.cancel();
}

// QDialog handles a close by calling reject, which is overridden above, so an empty sheet is
// discarded on this way too. If there is something to lose the event is ignored, and the window
// stays until the question is answered.
void NewEntrySheet::closeEvent(QCloseEvent* event) {
    if (result() == QDialog::Accepted || sheet_.mayCloseByItself()) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    if (!confirm_) sheet_.cancel();
}

// Asks the sheet to get out of the way for the end of the run; done hears true when it is finished
// or holds nothing, false when the person goes back to it. The answer can come at once or much
// later, so the callback is kept. With a save under way sync waits for its outcome; with a
// question already open, that question's answer settles it; otherwise the person is asked now.
void NewEntrySheet::letGo(std::function<void(bool)> done) {
    if (result() == QDialog::Accepted || (!sheet_.saving() && sheet_.mayCloseByItself())) {
        done(true);
        return;
    }
    letGo_ = std::move(done);
    // Remembered because the save may fail, and then the question still has to be asked.
    letGoAfterSave_ = sheet_.saving();
    if (!letGoAfterSave_ && !confirm_) askAtEnd();
}

void NewEntrySheet::saveByKey() {
    // Goes through the button's click, so a key and the mouse take the same path. An open question
    // blocks it.
    if (save_->isEnabled() && !confirm_) save_->click();
}

// Returning true keeps the key from the field and from the dialog's default button, so one press
// cannot save twice. Other keys pass on untouched.
bool NewEntrySheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == phrase_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier) {
                // textCursor returns a copy, but inserting through it edits the field's document
                // at the caret and replaces a selection.
                phrase_->textCursor().insertText(QStringLiteral("\n"));
            } else {
                saveByKey();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void NewEntrySheet::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

// Sets the texts that depend on the language alone, both at construction and after a language
// change. Texts that also depend on state, such as the status rows, the footer and the list
// entries, are set in sync, hence the call at the end.
void NewEntrySheet::retranslate() {
    setWindowTitle(localized("Новая запись"));
    title_->setText(localized("Новая запись"));
    phrase_->setPlaceholderText(localized("Что записать? Например: завтра в 9 позвонить врачу"));
    phrase_->setAccessibleName(localized("Что записать?"));
    attachFile_->setAccessibleName(localized("Прикрепить файл"));
    attachFile_->setToolTip(localized("Прикрепить файл"));
    attachPhoto_->setAccessibleName(localized("Прикрепить фото"));
    attachPhoto_->setToolTip(localized("Прикрепить фото"));
    understoodHeader_->setText(localized("Понял так"));
    kindLabel_->setText(localized("Вид"));
    for (ItemKind kind : {ItemKind::note, ItemKind::reminder, ItemKind::task}) {
        kinds_->button(int(kind))->setText(EntryChips::kindOptionText(kind));
    }
    triggerHeader_->setText(localized("Напомнить по месту или в машине"));
    // Place notifications reach the phone only; car reminders also come here when the person's automation runs
    // `velmora car connect` or `velmora car disconnect`.
    triggerFooter_->setText(localized(
        "По месту сработает на iPhone: на компьютере нет уведомлений по месту. В машине — на iPhone и на этом компьютере по командам «velmora car connect» и «velmora car disconnect»."));
    alarm_->setText(localized("Важно (звонить будильником)"));
    listLabel_->setText(localized("Список"));
    sync();
}

// Writes the model's state into the widgets, one way only. The flag does two things: widget
// signals raised here are not taken for edits, and a nested call returns at once. It is cleared
// before the last part, which opens windows and may change the model again. Reading values
// straight after setting them, as the conflict section does, makes up for the nested calls that
// are dropped.
void NewEntrySheet::sync() {
    if (syncing_) return;
    syncing_ = true;
    // Resolved once and used throughout, so the parts of the form agree with each other.
    const EntryDraft::Resolved resolved = sheet_.resolved();
    phrase_->setPhrase(sheet_.draft().text);
    // Without an attachments folder the strip gets nullopt, and both attach buttons are disabled
    // below.
    strip_->setAttachments(sheet_.attachments(),
                           sheet_.appModel().files() ? std::optional(*sheet_.appModel().files()) : std::nullopt);
    strip_->setVisible(!sheet_.attachments().empty());
    attachFile_->setEnabled(sheet_.appModel().files() != nullptr);
    attachPhoto_->setEnabled(sheet_.appModel().files() != nullptr);

    // The phrase with what was understood coloured and emboldened.
    const std::vector<PhraseHighlight> marks = sheet_.highlighted(resolved.parsed);
    highlighted_->setVisible(!resolved.parsed.fragments.isEmpty());
    if (!marks.empty() || !resolved.parsed.fragments.isEmpty()) {
        const QString& text = sheet_.draft().text;
        QString html;
        qsizetype at = 0;
        const QString secondary = palette().color(QPalette::PlaceholderText).name();
        for (const PhraseHighlight& mark : marks) {
            // The position is the first character not yet written, so a mark that begins before it
            // overlaps the previous one and is skipped; otherwise its text would appear twice. For
            // "завтра в 9 врач" with marks 0 to 6 and 9 to 10, the output is a coloured "завтра",
            // a plain " в ", a coloured "9" and the plain rest.
            if (mark.range.start < at) continue;
            // Each piece is escaped on its own before tags are put around it, so that a "<" in the
            // phrase shows as typed and is not read as markup.
            html += text.mid(at, mark.range.start - at).toHtmlEscaped();
            html += QStringLiteral("<span style=\"color:%1; font-weight:600\">%2</span>")
                        .arg((mark.alarm ? Palette::alarm() : Palette::accent()).name(),
                             text.mid(mark.range.start, mark.range.length()).toHtmlEscaped());
            at = mark.range.end;
        }
        html += text.mid(at).toHtmlEscaped();
        highlighted_->setText(QStringLiteral("<span style=\"color:%1\">%2</span>").arg(secondary, html));
    }
    // The status line: attachments being added, a transcription under way, or a missing transcript.
    // (Why a voice note has no transcript shows only where the voice controls put their view.)
    const bool missing = sheet_.transcriptRetryDraft().has_value() && transcriptStatus_->count() > 0;
    // The container hides when none of its three rows shows, so it leaves no empty gap under the
    // phrase.
    status_->setVisible(sheet_.importing() > 0 || sheet_.transcribing() || missing);
    importStatus_->setVisible(sheet_.importing() > 0);
    importText_->setText(localized("Добавляю вложение…"));
    transcribeStatus_->setVisible(sheet_.transcribing());
    transcribeText_->setText(localized("Расшифровка…"));
    transcriptMissing_->setVisible(missing);

    const NewEntrySheetModel::Footer footer = sheet_.footer();
    footer_->setText(NewEntrySheetModel::footerText(footer));
    footer_->setVisible(footer != NewEntrySheetModel::Footer::none);
    // The warning is drawn in the warn colour itself; a style sheet's colour on the placeholder role would be
    // blended half away into the background.
    const bool warns = footer == NewEntrySheetModel::Footer::pastTime;
    footer_->setForegroundRole(warns ? QPalette::WindowText : QPalette::PlaceholderText);
    // As deep as it takes to read on the group's background.
    const QColor ground = footer_->parentWidget()->palette().color(QPalette::Base);
    const QColor ink = ControlColors::readableOn(Palette::warn(), ground, palette().color(QPalette::Text));
    // The empty style sheet takes the warning colour away again when the footer changes to a plain
    // remark.
    footer_->setStyleSheet(warns ? QStringLiteral("color: %1;").arg(ink.name()) : QString());
    footerAction_->setVisible(footer == NewEntrySheetModel::Footer::pastTime);
    footerAction_->setText(localized("Перенести на завтра"));

    conflictFields_->setKind(resolved.kind);
    // Set only when it differs, so that a sync caused by this very form does not put its own draft
    // back into it.
    if (!(conflictFields_->draft() == sheet_.scheduleDraft())) conflictFields_->setDraft(sheet_.scheduleDraft());
    // May raise the change signal, whose nested sync returns at once; the visibility is therefore
    // read right after it.
    conflicts_->setTask(sheet_.conflictInterval(), std::nullopt);
    conflictSection_->setVisible(conflicts_->isShown());

    if (QAbstractButton* kind = kinds_->button(int(resolved.kind))) kind->setChecked(true);
    when_->setVisible(sheet_.showsScheduleFields());
    whenFields_->setKind(resolved.kind);
    const ScheduleDraft when = sheet_.whenDraft();
    // The form is replaced only when it shows another day, time or duration, so an edit in progress stays.
    const ScheduleDraft& shown = whenFields_->draft();
    const Calendar& cal = sheet_.calendar();
    // The minute of the day in the sheet's calendar, such as 570 for 9:30. Seconds and the date an
    // instant happens to carry drop out.
    const auto minuteOf = [&cal](Instant instant) {
        const DateComponents c = cal.components(instant);
        return c.hour * 60 + c.minute;
    };
    // Instants are compared by what the form displays. Two dates on 10 March count as equal even
    // if one stands at midnight and the other at 15:00, and a day or time that is switched off is
    // not compared at all.
    const bool sameForm =
        shown.hasDate == when.hasDate && shown.hasTime == when.hasTime && shown.durationMin == when.durationMin &&
        (!when.hasDate || LocalDate::fromInstant(shown.date, cal) == LocalDate::fromInstant(when.date, cal)) &&
        (!when.hasTime || minuteOf(shown.time) == minuteOf(when.time));
    if (!sameForm) whenFields_->setDraft(when);
    alarm_->setVisible(sheet_.showsAlarmSwitch());
    alarm_->setChecked(resolved.alarm);

    // The lists, "Без списка" first.
    QStringList ids{QString()};
    for (const TavlinList& list : sheet_.lists()) ids.append(list.id.toString());
    // The ids in the box are compared with those of the model, in order. The box is refilled only
    // if they differ, as clearing it on each keystroke in the phrase would disturb a person who
    // has it open.
    QStringList shownIds;
    for (int i = 0; i < list_->count(); ++i) shownIds.append(list_->itemData(i).toString());
    if (ids != shownIds) {
        list_->clear();
        list_->addItem(localized("Без списка"), QString());
        for (const TavlinList& list : sheet_.lists())
            list_->addItem(shownListTitle(list, sheet_.appModel().birthdaysListId()), list.id.toString());
    } else {
        // The first entry is the one whose title is a translated text, so a change of language
        // reaches it even when the ids are the same.
        list_->setItemText(0, localized("Без списка"));
    }
    const QString current = sheet_.listId() ? sheet_.listId()->toString() : QString();
    // findData gives -1 for an id that is not in the box, and the maximum turns that into the
    // first entry, the one for no list.
    list_->setCurrentIndex(std::max(0, list_->findData(current)));

    save_->setEnabled(sheet_.canSave());
    // From here on sync may run again from inside the calls below, so the widgets have to be
    // finished by now.
    syncing_ = false;

    // The model asks for an editor by naming a target. The pointer keeps further syncs from
    // opening a second one while the first is up.
    if (sheet_.editing() && !editor_) openEditor(*sheet_.editing());
    if (letGoAfterSave_ && !sheet_.saving()) {
        // Cleared before anything is called, so that a sync started from below does not handle the
        // same finished save again. A stored save must have taken the waiting callback through the
        // dismissal by then; whatever is still waiting here is treated as a save that failed.
        letGoAfterSave_ = false;
        if (std::exchange(savedForEnd_, false)) {
            // The save the person chose stored nothing (the error is shown): the run goes on with the sheet.
            if (auto kept = std::exchange(letGo_, nullptr)) kept(false);
        } else if (letGo_ && !confirm_) {
            // A save under way when the end came failed (a stored one closes the sheet): the end asks now.
            askAtEnd();
        }
    }
    // Comes last, so a question just opened for the end of the run already fills the slot and the
    // discard question is not put on top of it.
    if (sheet_.confirmingDiscard() && !confirm_) askDiscard();
}

// Opened modal to this window without blocking: open returns at once and the result comes through
// the model. The editor deletes itself on closing, and finished clears the pointer before that, so
// that a later request can open a new one.
void NewEntrySheet::openEditor(ChipEditorTarget target) {
    auto* editor = new ChipEditorSheet(sheet_, target, this);
    editor_ = editor;
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::WindowModal);
    connect(editor, &QDialog::finished, this, [this] { editor_ = nullptr; });
    editor->open();
}

// Asks whether to drop the entry. The handlers run after this method has returned and hold a
// QPointer, which becomes null if the sheet is destroyed first. Going back has no action of its
// own, and the dismissed handler covers it.
void NewEntrySheet::askDiscard() {
    QPointer<NewEntrySheet> self = this;
    const auto answer = [self](bool discard) {
        return [self, discard] {
            if (!self) return;
            // The slot is freed before the model is touched, since either call below can lead to a
            // sync that looks at it.
            self->confirm_ = nullptr;
            // Kept: an end of the run waiting for the sheet gives up (a discard tells it through the dismissal).
            std::function<void(bool)> kept = discard ? nullptr : std::exchange(self->letGo_, nullptr);
            // The model's flag has to fall together with the slot: with the slot empty and the
            // flag still up, the next sync would ask again.
            self->sheet_.setConfirmingDiscard(false);
            if (discard) self->sheet_.discard();
            // The callback was moved into a local first, so it is called once and does not depend
            // on the sheet's members.
            if (kept) kept(false);
        };
    };
    confirm_ = ask(this, {.icon = QMessageBox::NoIcon,
                          .title = localized("Не сохранять запись?"),
                          .objectName = QStringLiteral("discardConfirmation"),
                          .choices = {{.title = localized("Не сохранять"),
                                       .role = QMessageBox::DestructiveRole,
                                       .action = answer(true),
                                       .objectName = QStringLiteral("discardEntry")},
                                      {.title = localized("Вернуться к записи"),
                                       .role = QMessageBox::RejectRole,
                                       .objectName = QStringLiteral("backToEntry"),
                                       .isDefault = true}},
                          .dismissed = answer(false)});
}

// Asks what to do with the entry when the run wants to end. Saving is offered only if the model
// can save at this moment, and then it is the default; otherwise going back is. Each way out
// answers the waiting callback: a save or discard through the dismissal, a return with false.
void NewEntrySheet::askAtEnd() {
    QPointer<NewEntrySheet> self = this;
    std::vector<Question::Choice> choices;
    const bool savable = sheet_.canSave();
    if (savable)
        choices.push_back({.title = localized("Сохранить"),
                           .role = QMessageBox::AcceptRole,
                           .action =
                               [self] {
                                   if (!self) return;
                                   self->confirm_ = nullptr;
                                   // The end goes on once it is stored (the dismissal tells it).
                                   self->letGoAfterSave_ = true;
                                   // Tells a save chosen here from one that was already under way
                                   // when the end came. If this one fails, sync answers false and
                                   // does not ask the same question again. Both flags stand before
                                   // save is called, so that they hold for any sync from then on.
                                   self->savedForEnd_ = true;
                                   self->sheet_.save();
                               },
                           .objectName = QStringLiteral("saveAndEnd"),
                           .isDefault = true});
    choices.push_back({.title = localized("Не сохранять"),
                       .role = QMessageBox::DestructiveRole,
                       .action =
                           [self] {
                               if (!self) return;
                               self->confirm_ = nullptr;
                               // The waiting callback is left in place; the dismissal that follows
                               // the discard answers it with true.
                               self->sheet_.discard();
                           },
                       .objectName = QStringLiteral("discardEntry")});
    choices.push_back({.title = localized("Вернуться к записи"),
                       .role = QMessageBox::RejectRole,
                       .objectName = QStringLiteral("backToEntry"),
                       .isDefault = !savable,
                       .isEscape = true});
    confirm_ = ask(this, {.icon = QMessageBox::NoIcon,
                          .title = localized("Сохранить запись?"),
                          .objectName = QStringLiteral("discardConfirmation"),
                          .choices = std::move(choices),
                          .dismissed = [self] {
                              if (!self) return;
                              self->confirm_ = nullptr;
                              // Kept: the end waiting for the sheet gives up.
                              if (auto kept = std::exchange(self->letGo_, nullptr)) kept(false);
                          }});
}

// The dialog does not block: the chosen path arrives by signal, and cancelling sends none, so the
// sheet stays as it was. The dialog deletes itself on closing.
void NewEntrySheet::chooseFile() {
    auto* dialog = new QFileDialog(this, localized("Прикрепить файл"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { sheet_.addFile(path); });
    dialog->open();
}

void NewEntrySheet::choosePhoto() {
    auto* dialog = new QFileDialog(this, localized("Прикрепить фото"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The filters narrow what the dialog lists; the path then goes to addPhoto and not to addFile,
    // so the two buttons stay distinct even for the same picture.
    dialog->setMimeTypeFilters({QStringLiteral("image/jpeg"), QStringLiteral("image/png"), QStringLiteral("image/heic"),
                                QStringLiteral("image/tiff"), QStringLiteral("image/webp"),
                                QStringLiteral("image/gif")});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { sheet_.addPhoto(path); });
    dialog->open();
}

}  // namespace tavlin
