/*
 * Shows the habit list and switches between it and the page of one habit. The view turns the
 * model's signals into widgets: it first tries to refill the existing rows, and builds the list
 * anew only when its structure has changed. Clicks go the other way, with ticks and menu choices
 * passed to the model by habit id, and a click on the row raised as openHabit. The section listens
 * for that signal and stacks a detail page over the list. The list is then hidden, which stops its
 * observation until it is shown again.
 */
#include "habits/habits_view.h"

#include "app/language_state.h"
#include "app/localized.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/scrolling_page.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "habits/habit_detail_view.h"
#include "habits/habit_widgets.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace tavlin {

namespace {

// A row that opens its habit on a click and offers its menu on a right click.
class HabitRowWidget : public QFrame {
public:
    std::function<void()> onOpen;
    std::function<void(const QPoint&)> onMenu;
    using QFrame::QFrame;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release must still lie inside the row, so dragging off it cancels the click. The
        // base handler runs after the callback, so the callback must not delete the row at once.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen) onOpen();
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Gives the keyboard the same way in as a click. Other keys go to the base class, so that
        // they can travel on to the parent.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
            onOpen)
            onOpen();
        else
            QFrame::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (onMenu) onMenu(event->globalPos());
    }
};

QLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    applyTextStyle(label, TextStyle::headline);
    label->setContentsMargins(4, 10, 0, 2);
    return label;
}

}  // namespace

HabitsView::HabitsView(AppModel* model, Clock& clock, QWidget* parent) : QWidget(parent) {
    page_ = new HabitsPageModel(model, clock, this);
    QVBoxLayout* column = ScrollingPage::install(this, 4);
    QWidget* inner = column->parentWidget();
    auto* header = new QHBoxLayout;
    title_ = new QLabel(inner);
    applyTextStyle(title_, TextStyle::title);
    header->addWidget(title_, 1);
    newButton_ = new QPushButton(inner);
    newButton_->setObjectName(QStringLiteral("newHabit"));
    newButton_->setIcon(SymbolIcons::icon(QStringLiteral("plus"), Palette::accent()));
    connect(newButton_, &QPushButton::clicked, page_, &HabitsPageModel::newHabit);
    header->addWidget(newButton_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    content_ = new QWidget(inner);
    sections_ = new QVBoxLayout(content_);
    sections_->setContentsMargins(0, 0, 0, 0);
    sections_->setSpacing(4);
    column->addWidget(content_);
    column->addStretch(1);
    // Refilling is tried first because it keeps the row widgets, and with them the keyboard focus.
    connect(page_, &HabitsPageModel::dataChanged, this, [this] {
        if (!update()) rebuild();
    });
    connect(page_, &HabitsPageModel::dayChanged, this, [this] {
        if (!update()) rebuild();
    });
    // No snapshot has arrived yet, as observation starts with the first show event, so this first
    // build gives the empty panel.
    rebuild();
}

void HabitsView::showEvent(QShowEvent* event) {
    page_->show();
    QWidget::showEvent(event);
}

void HabitsView::hideEvent(QHideEvent* event) {
    page_->hide();
    QWidget::hideEvent(event);
}

void HabitsView::changeEvent(QEvent* event) {
    // Translated texts and tinted icons are fixed when the widgets are made, so a new language or
    // palette needs new widgets.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) rebuild();
    QWidget::changeEvent(event);
}

// Describes the structure of the list: language, emptiness, and for each row its section, id and
// kind, in order. A habit that stops being due changes its prefix from "d" to "o" and so forces a
// rebuild. Titles and counts are left out on purpose, as fillRow can change those in place.
QStringList HabitsView::layoutKey() const {
    QStringList key{LanguageState::shared().code(), page_->isEmpty() ? QStringLiteral("empty") : QString()};
    const std::pair<char, std::vector<Habit>> groups[] = {
        {'d', page_->due()}, {'o', page_->other()}, {'a', page_->archived()}};
    for (const auto& [section, habits] : groups)
        for (const Habit& h : habits)
            key << QString(QLatin1Char(section)) + h.id.string() + QString::number(int(h.kind));
    return key;
}

// Returns false when the rows on screen no longer fit the model. Some rows may have been refilled
// by then, which does no harm because both callers rebuild after a false.
bool HabitsView::update() {
    if (layoutKey() != shownKey_) return false;
    for (const Habit& habit : page_->data().habits) {
        const auto found = rows_.find(habit.id);
        if (found == rows_.end()) return false;
        fillRow(found->second, habit);
    }
    return true;
}

void HabitsView::rebuild() {
    // Stored together with the new widgets, so that the next update compares against what is
    // really on screen.
    shownKey_ = layoutKey();
    // The map holds plain pointers into the old rows, so it is emptied before those rows are given
    // up.
    rows_.clear();
    title_->setText(localized("Привычки"));
    newButton_->setText(localized("Новая привычка"));
    newButton_->setAccessibleName(localized("Новая привычка"));
    // takeAt hands over the layout item, which must be deleted here, but not its widget. The
    // widget goes by deleteLater, so one that is still handling an event is not destroyed under
    // its own handler.
    while (QLayoutItem* item = sections_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (page_->isEmpty()) {
        auto* panel = new QWidget(content_);
        panel->setObjectName(QStringLiteral("habitsEmpty"));
        auto* box = new QVBoxLayout(panel);
        box->setContentsMargins(24, 48, 24, 24);
        box->setSpacing(10);
        auto* icon = new QLabel(panel);
        setSymbol(icon, QStringLiteral("repeat"), 40, palette().color(QPalette::PlaceholderText));
        icon->setAlignment(Qt::AlignCenter);
        box->addWidget(icon);
        auto* label = new QLabel(localized("Пока нет привычек"), panel);
        applyTextStyle(label, TextStyle::headline);
        label->setAlignment(Qt::AlignCenter);
        box->addWidget(label);
        auto* description = new QLabel(
            localized("Зарядка, марафон «30 дней», «без сахара» или программа изучения языка с этапами."), panel);
        description->setWordWrap(true);
        description->setAlignment(Qt::AlignCenter);
        description->setForegroundRole(QPalette::PlaceholderText);
        box->addWidget(description);
        auto* action = new QPushButton(localized("Новая привычка"), panel);
        action->setDefault(true);
        connect(action, &QPushButton::clicked, page_, &HabitsPageModel::newHabit);
        box->addWidget(action, 0, Qt::AlignHCenter);
        sections_->addWidget(panel);
        // The panel stands in for all the sections, and rows_ stays empty.
        return;
    }
    const std::pair<const char*, std::vector<Habit>> groups[] = {{textKey("На сегодня"), page_->due()},
                                                                 {textKey("Не сегодня"), page_->other()},
                                                                 {textKey("В архиве"), page_->archived()}};
    for (const auto& [key, habits] : groups) {
        // A section without habits gets no header and no frame.
        if (habits.empty()) continue;
        sections_->addWidget(sectionHeader(localized(key), content_));
        auto* group = new QFrame(content_);
        group->setFrameShape(QFrame::StyledPanel);
        group->setBackgroundRole(QPalette::Base);
        // Without this, Qt would not paint the background role on a child widget.
        group->setAutoFillBackground(true);
        auto* rows = new QVBoxLayout(group);
        rows->setContentsMargins(10, 4, 10, 4);
        rows->setSpacing(0);
        // Rows are created under content_, and adding them to this layout makes the group their
        // parent, so they are deleted with it.
        for (const Habit& habit : habits) rows->addWidget(rowFor(habit));
        sections_->addWidget(group);
    }
}

QWidget* HabitsView::rowFor(const Habit& habit) {
    auto* row = new HabitRowWidget(content_);
    row->setObjectName(QStringLiteral("habitRow"));
    row->setFocusPolicy(Qt::StrongFocus);
    row->setCursor(Qt::PointingHandCursor);
    // The handlers keep the id and not the habit. A row outlives many snapshots, and a copy would
    // go stale, while the id is looked up again on each use.
    const EntityID id = habit.id;
    row->onOpen = [this, id] { Q_EMIT openHabit(id); };
    row->onMenu = [this, id](const QPoint& at) { showMenu(id, at); };
    RowParts parts;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(12);
    parts.symbol = new QLabel(row);
    // A fixed width lines up the titles, however wide each symbol is.
    parts.symbol->setFixedWidth(30);
    parts.symbol->setAlignment(Qt::AlignCenter);
    line->addWidget(parts.symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The texts start empty; fillRow at the end supplies them, so a new row and a refreshed one
    // are filled by the same code.
    parts.title = PlainText::label(QString(), row);
    texts->addWidget(parts.title);
    parts.detail = PlainText::label(QString(), row);
    applyTextStyle(parts.detail, TextStyle::caption);
    parts.detail->setForegroundRole(QPalette::PlaceholderText);
    parts.detail->setWordWrap(true);
    texts->addWidget(parts.detail);
    line->addLayout(texts, 1);
    line->addSpacing(8);
    // The streak's orange, deeper on the light rows so its number reads (4.5:1 and more on both).
    const QColor orange = PaletteColor{0xA85100, 0xF08A24}.resolve(AppearanceState::shared().appearance());
    parts.flame = new QLabel(row);
    setSymbol(parts.flame, QStringLiteral("flame.fill"), 13, orange);
    line->addWidget(parts.flame);
    parts.badge = new QLabel(row);
    parts.badge->setObjectName(QStringLiteral("streakBadge"));
    parts.badge->setTextFormat(Qt::PlainText);
    QFont font = textStyleFont(TextStyle::caption);
    font.setWeight(QFont::DemiBold);
    parts.badge->setFont(font);
    // The colour is written into the style sheet here and not touched by fillRow, so a new
    // appearance reaches it only through a rebuild.
    parts.badge->setStyleSheet(QStringLiteral("color: %1;").arg(orange.name()));
    line->addWidget(parts.badge);
    parts.tick = new HabitTickButton(row);
    connect(parts.tick, &HabitTickButton::clicked, page_, [this, id] { page_->tick(id); });
    line->addWidget(parts.tick);
    // Needs every part to exist already, as it sets them all without checking for null.
    fillRow(parts, habit);
    // Copies the pointers, not the widgets. They stay usable until the next rebuild clears the
    // map.
    rows_[id] = parts;
    return row;
}

void HabitsView::fillRow(RowParts& parts, const Habit& habit) {
    // Worked out anew from the model's present snapshot and day, so the row's texts, badge and
    // tick belong to the same moment.
    const HabitRowState state = page_->row(habit);
    // The title's parent is the row widget itself, so this names the focusable row for assistive
    // technologies.
    parts.title->parentWidget()->setAccessibleName(habit.title);
    setSymbol(parts.symbol, state.symbol, 22, Palette::accent());
    // Equal text is not set again, which spares the label a new layout at each snapshot.
    if (parts.title->text() != habit.title) PlainText::set(parts.title, habit.title);
    // Starts from the label's own font, so that only the strike-out changes and size and weight
    // are kept.
    QFont font = parts.title->font();
    font.setStrikeOut(state.struck);
    parts.title->setFont(font);
    parts.title->setForegroundRole(state.struck ? QPalette::PlaceholderText : QPalette::WindowText);
    if (parts.detail->text() != state.detail) PlainText::set(parts.detail, state.detail);
    // The flame and the number appear and vanish together. Hidden widgets take no room in the
    // layout, so the texts gain their space. A hidden badge may hold an old number, which is
    // replaced before it is shown again.
    parts.flame->setVisible(state.streak.has_value());
    parts.badge->setVisible(state.streak.has_value());
    if (state.streak) {
        parts.badge->setText(QString::number(*state.streak));
        parts.flame->setAccessibleName(state.streakAccessibleName());
        parts.badge->setAccessibleName(state.streakAccessibleName());
    }
    parts.tick->setVisible(state.tick.has_value());
    if (state.tick) parts.tick->setState(*state.tick);
}

void HabitsView::showMenu(const EntityID& id, const QPoint& at) {
    // The row may be older than the snapshot; if its habit is gone, no menu opens.
    const auto habit = page_->habit(id);
    if (!habit) return;
    QMenu menu(this);
    menu.addAction(SymbolIcons::icon(QStringLiteral("pencil"), palette().color(QPalette::WindowText)),
                   localized("Изменить…"), this, [this, id] { page_->edit(id); });
    // Both entries call resetToday, which chooses by kind itself; only the label and the icon
    // differ here.
    if (habit->kind == HabitKind::quit)
        menu.addAction(
            SymbolIcons::icon(QStringLiteral("arrow.counterclockwise"), palette().color(QPalette::WindowText)),
            localized("Сорвался сегодня"), this, [this, id] { page_->resetToday(id); });
    else
        menu.addAction(SymbolIcons::icon(QStringLiteral("xmark.circle"), palette().color(QPalette::WindowText)),
                       localized("Сбросить отметку за сегодня"), this, [this, id] { page_->resetToday(id); });
    // Blocks in an event loop of its own, during which new snapshots may arrive. The actions carry
    // only the id, so the model looks up the habit as it is when the choice is made.
    menu.exec(at);
}

HabitsSection::HabitsSection(AppModel* model, Clock& clock, QWidget* parent)
    : QStackedWidget(parent), model_(model), clock_(clock) {
    list_ = new HabitsView(model, clock, this);
    addWidget(list_);
    connect(list_, &HabitsView::openHabit, this, &HabitsSection::open);
}

void HabitsSection::open(const EntityID& id) {
    // Drops a page that is still open, so at most one detail page exists beside the list.
    back();
    detail_ = new HabitDetailView(model_, id, clock_, this);
    connect(detail_, &HabitDetailView::backRequested, this, &HabitsSection::back);
    addWidget(detail_);
    setCurrentWidget(detail_);
}

void HabitsSection::back() {
    // Makes a second call harmless, and lets open call this without checking first.
    if (!detail_) return;
    setCurrentWidget(list_);
    // removeWidget takes the page out of the stack but does not delete it. The deletion is
    // deferred because this slot can run from the page's own backRequested signal.
    removeWidget(detail_);
    detail_->deleteLater();
    detail_ = nullptr;
}

}  // namespace tavlin
