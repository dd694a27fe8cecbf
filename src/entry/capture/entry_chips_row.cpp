/*
 * Draws the chips as capsule buttons and keeps a wrapping row of them in step with the sheet
 * model. A change of the model leads to sync, which computes the chips anew and, if they differ
 * from those shown, replaces the buttons together with their menus. A menu action writes to the
 * model, whose change signal brings control back to sync, so the row holds no state of its own
 * beyond the chips last shown. Buttons can therefore be replaced while one of their own menu
 * actions is still running.
 */
#include "entry/capture/entry_chips_row.h"

#include "app/language_state.h"
#include "app/localized.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "entry/capture/flow_layout.h"
#include "entry/capture/new_entry_sheet_model.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace tavlin {

namespace {

// The size hint, the painting and the text rectangle share these spaces; a change made in just one
// of those places would cut the text or leave a hole.
constexpr int kGap = 5;
constexpr int kPadX = 10;
constexpr int kPadY = 6;

// The base colour of a style. For tinted chips the painting may still deepen it to keep the text
// readable.
QColor foreground(ChipStyle style, const QPalette& palette) {
    switch (style) {
        case ChipStyle::accent:
            return Palette::accent();
        case ChipStyle::alarm:
            return Palette::alarm();
        case ChipStyle::plain:
            return palette.color(QPalette::WindowText);
    }
    return palette.color(QPalette::WindowText);
}

}  // namespace

// The font is set first because the symbol's side and the size hint are measured from it.
// InstantPopup opens the menu on the press itself, so the button has no click action of its own.
ChipButton::ChipButton(const EntryChip& chip, QWidget* parent) : QToolButton(parent), chip_(chip) {
    setFont(textStyleFont(TextStyle::subheadline));
    setPopupMode(QToolButton::InstantPopup);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setText(chip.text);
    setAccessibleName(chip.text);
}

int ChipButton::iconSide() const {
    return grownWithText(14, font());
}

// For a 14 wide symbol and a text 60 wide and 17 high this gives 10 + 14 + 5 + 60 + 10 = 99 by 6 +
// 17 + 6 = 29. At that width textRect leaves 99 - 20 - 14 - 5 = 60, exactly the text.
QSize ChipButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int side = iconSide();
    const int width = kPadX + side + kGap + metrics.horizontalAdvance(chip_.text) + kPadX;
    const int height = kPadY + std::max(side, metrics.height()) + kPadY;
    return {width, height};
}

void ChipButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards on each side, so that the outline, 1 wide and centred on its path, is
    // not clipped at the widget's edge.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = bounds.height() / 2;
    QColor ink = foreground(chip_.style, palette());
    // A chip is a button: its edge stands out from the sheet as every control's does (a plain chip in the outline
    // colour, a coloured one in its own readable ink).
    if (chip_.style == ChipStyle::plain) {
        painter.setPen(QPen(ControlColors::outline(palette()), 1));
        painter.setBrush(Qt::NoBrush);
    } else {
        // The fill is the ink made mostly transparent. Hovering or pressing adds 0.08, taking an
        // accent chip from 0.14 to 0.22, and the readable ink is worked out after that because it
        // depends on the final tint.
        QColor fill = ink;
        fill.setAlphaF(chip_.style == ChipStyle::accent ? 0.14 : 0.16);
        if (isDown() || underMouse()) fill.setAlphaF(fill.alphaF() + 0.08);
        painter.setBrush(fill);
        // The symbol and the words in the chip's colour, as deep as it takes to read on its own tint.
        ink = ControlColors::readableOn(ink, ControlColors::over(fill, palette().color(QPalette::Window)),
                                        palette().color(QPalette::WindowText));
        painter.setPen(QPen(ink, 1));
    }
    painter.drawRoundedRect(bounds, radius, radius);
    const int side = iconSide();
    // Rendered for the screen's pixel ratio, in the same ink as the words, so the symbol stays
    // sharp and matches them.
    const QPixmap icon = SymbolIcons::pixmap(chip_.icon, side, ink, devicePixelRatioF());
    const int iconTop = (height() - side) / 2;
    painter.drawPixmap(QRect(kPadX, iconTop, side, side), icon);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(textRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownText());
}

QRect ChipButton::textRect() const {
    const int side = iconSide();
    return {kPadX + side + kGap, 0, width() - kPadX * 2 - side - kGap, height()};
}

// Room is held at 0 or more, since a chip squeezed below its paddings and symbol would give a
// negative text width.
QString ChipButton::shownText() const {
    const int room = std::max(0, textRect().width());
    // The size hint gives the text exactly its advance: that is room enough.
    if (fontMetrics().horizontalAdvance(chip_.text) <= room) return chip_.text;
    return fontMetrics().elidedText(chip_.text, Qt::ElideRight, room);
}

void ChipButton::resizeEvent(QResizeEvent* event) {
    QToolButton::resizeEvent(event);
    // A chip narrowed by its row names the whole text where the person points.
    setToolTip(shownText() == chip_.text ? QString() : chip_.text);
}

// The layout must exist before the first sync, which fills it.
EntryChipsRow::EntryChipsRow(NewEntrySheetModel& sheet, QWidget* parent) : QWidget(parent), sheet_(sheet) {
    new FlowLayout(this, 8);
    connect(&sheet_, &NewEntrySheetModel::changed, this, [this] { sync(); });
    sync(true);
}

// Read from the layout and not from the widget's children: buttons already replaced stay children
// until the event loop deletes them.
QList<ChipButton*> EntryChipsRow::buttons() const {
    QList<ChipButton*> result;
    for (int i = 0; i < layout()->count(); ++i) {
        if (auto* button = qobject_cast<ChipButton*>(layout()->itemAt(i)->widget())) result.append(button);
    }
    return result;
}

void EntryChipsRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Forced, because menu texts are translated when the menu is built and a chip such as the
    // title can stay equal across languages.
    if (event->type() == QEvent::LanguageChange) sync(true);
}

// The menu belongs to its button and goes with it. The check mark and the wording are fixed when
// it is built; they stay right because a new kind or alarm state changes a chip, which makes sync
// build the menus again.
QMenu* EntryChipsRow::menuFor(const EntryChip& chip, QWidget* owner) {
    auto* menu = new QMenu(owner);
    NewEntrySheetModel* sheet = &sheet_;
    using Role = EntryChip::Role;
    if (chip.role == Role::kind) {
        menu->addSection(localized("Вид"));
        auto* group = new QActionGroup(menu);
        const ItemKind current = sheet_.resolved().kind;
        for (ItemKind kind : {ItemKind::note, ItemKind::reminder, ItemKind::task}) {
            QAction* action =
                menu->addAction(SymbolIcons::icon(EntryChips::kindIcon(kind), palette().color(QPalette::WindowText)),
                                EntryChips::kindOptionText(kind));
            action->setCheckable(true);
            action->setChecked(kind == current);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [sheet, kind] { sheet->chooseKind(kind); });
        }
    } else if (chip.role == Role::alert) {
        // The entry offers the opposite of the present state, and the action sets that opposite as
        // it was when the menu was made.
        const bool on = sheet_.resolved().alarm;
        QAction* action = menu->addAction(SymbolIcons::icon(on ? QStringLiteral("bell") : QStringLiteral("alarm"),
                                                            palette().color(QPalette::WindowText)),
                                          on ? localized("Обычное уведомление") : localized("Звонить будильником"));
        connect(action, &QAction::triggered, this, [sheet, on] { sheet->setAlarm(!on); });
    } else if (chip.role == Role::title) {
        QAction* action =
            menu->addAction(SymbolIcons::icon(QStringLiteral("pencil"), palette().color(QPalette::WindowText)),
                            localized("Изменить заголовок…"));
        connect(action, &QAction::triggered, this, [sheet] { sheet->setEditing(ChipEditorTarget::title); });
    } else {
        // Day, time, duration and repeat chips come here, and each of them has an editor target.
        const std::optional<ChipEditorTarget> target = chip.editorTarget();
        QAction* edit = menu->addAction(
            SymbolIcons::icon(QStringLiteral("pencil"), palette().color(QPalette::WindowText)), localized("Изменить…"));
        connect(edit, &QAction::triggered, this, [sheet, target] { sheet->setEditing(target); });
        if (chip.removable) {
            QAction* remove =
                menu->addAction(SymbolIcons::icon(QStringLiteral("xmark"), Palette::alarm()), localized("Убрать"));
            // Safe to dereference only while removable is set for no role but these four.
            const PhraseComponent component = *chip.component();
            connect(remove, &QAction::triggered, this, [sheet, component] {
                // The draft is edited as a copy and handed back whole, so the model sees one
                // change.
                EntryDraft draft = sheet->draft();
                draft.remove(component);
                sheet->setDraft(std::move(draft));
            });
        }
    }
    return menu;
}

// Without force, equal chips leave the buttons alone, so a menu that is open stays open while
// unrelated parts of the sheet change.
void EntryChipsRow::sync(bool force) {
    const std::vector<EntryChip> chips =
        EntryChips::chips(sheet_.resolved(), sheet_.environment().clock(),
                          TextContext{LanguageState::shared().locale(), sheet_.calendar()});
    if (!force && chips == shown_) return;
    shown_ = chips;
    while (QLayoutItem* item = layout()->takeAt(0)) {
        // Deleted later, not at once: this may run inside an action of the very menu the button
        // owns. The layout item is not a QObject in use there and can go right away.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (const EntryChip& chip : shown_) {
        auto* button = new ChipButton(chip, this);
        button->setMenu(menuFor(chip, button));
        layout()->addWidget(button);
    }
    // The new chips may wrap into another number of lines, so the parent has to ask for the height
    // again.
    updateGeometry();
}

}  // namespace tavlin
