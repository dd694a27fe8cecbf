#include "items/item_row_delegate.h"

#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/text_styles.h"
#include "items/item_rows_model.h"
#include "items/row_style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavlin {

namespace {

QFont subtitleFont(const QFont& body) {
    return textStyleFont(TextStyle::subheadline, body);
}

// The done control is a symbol in the title style, the small icons follow the caption style.
int doneSize(const QFont& body) {
    return QFontMetrics(textStyleFont(TextStyle::title, body)).height();
}
// The symbols are drawn with a margin inside their square, so a symbol's square is a little taller than its line.
int captionSize(const QFont& body) {
    return QFontMetrics(textStyleFont(TextStyle::caption, body)).height() + 3;
}

const ItemRowsModel* rowsModel(const QModelIndex& index) {
    return qobject_cast<const ItemRowsModel*>(index.model());
}

// What a row is painted on: the list's viewport colour, laid over the window when the list tints it (the
// overdue rows of the today view lie on the warning colour).
QColor rowGround(const QStyleOptionViewItem& option) {
    const QColor window = option.palette.color(QPalette::Window);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
        const QWidget* viewport = view->viewport();
        if (viewport->autoFillBackground())
            return ControlColors::over(viewport->palette().color(viewport->backgroundRole()), window);
    }
    return ControlColors::over(option.palette.color(QPalette::Base), window);
}

}  // namespace

ItemRowGeometry ItemRowGeometry::compute(const QRect& row, const QFont& font, bool hasSubtitle, int iconCount,
                                         const std::vector<QString>& actionTitles) {
    ItemRowGeometry g;
    const bool stacked = RowStyle::isAccessibilityTextSize(font);
    const QFontMetrics title(font);
    const QFontMetrics second(subtitleFont(font));
    const QRect inner = row.adjusted(padding, 0, -padding, 0);
    const int size = doneSize(font);
    g.done = QRect(inner.left(), stacked ? row.top() + padding : row.center().y() - size / 2, size, size);

    // Trailing cluster: hover buttons when there are any, else the icons (below the texts when stacked).
    int right = inner.right();
    const int iconSize = title.height() + 3;
    for (auto it = actionTitles.rbegin(); it != actionTitles.rend(); ++it) {
        const int width = title.horizontalAdvance(*it) + iconSize + 16;
        const QRect rect(right - width + 1, row.center().y() - (iconSize + 8) / 2, width, iconSize + 8);
        g.actions.insert(g.actions.begin(), rect);
        right = rect.left() - iconSpacing;
    }
    const int left = g.done.right() + 1 + spacing;
    const int textHeight = title.height() + (hasSubtitle ? lineSpacing + second.height() : 0);
    const int top = stacked ? row.top() + padding : row.center().y() - textHeight / 2;
    if (actionTitles.empty() && !stacked) {
        // The last icon is the kind symbol at the default size; the others follow the caption style.
        for (int i = 0; i < iconCount; ++i) {
            const int side = i == 0 ? iconSize : captionSize(font);
            const QRect rect(right - side + 1, row.center().y() - side / 2, side, side);
            g.icons.insert(g.icons.begin(), rect);
            right = rect.left() - iconSpacing;
        }
    }
    g.title = QRect(left, top, std::max(0, right - left), title.height());
    if (hasSubtitle) g.subtitle = QRect(left, g.title.bottom() + 1 + lineSpacing, g.title.width(), second.height());
    if (actionTitles.empty() && stacked) {
        // One line under the texts, from the leading edge, centred on the kind symbol's line.
        const int line = top + textHeight + stackSpacing + iconSize / 2;
        int x = left;
        for (int i = 0; i < iconCount; ++i) {
            const int side = i == iconCount - 1 ? iconSize : captionSize(font);
            g.icons.emplace_back(x, line - side / 2, side, side);
            x += side + iconSpacing;
        }
    }
    return g;
}

int ItemRowGeometry::height(const QFont& font, bool hasSubtitle) {
    int text =
        QFontMetrics(font).height() + (hasSubtitle ? lineSpacing + QFontMetrics(subtitleFont(font)).height() : 0);
    if (RowStyle::isAccessibilityTextSize(font)) text += stackSpacing + QFontMetrics(font).height() + 3;
    return std::max(text, doneSize(font)) + 2 * padding;
}

ItemRowDelegate::ItemRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

ItemRowGeometry ItemRowDelegate::geometry(const QStyleOptionViewItem& option, const QModelIndex& index,
                                          bool hovered) const {
    const ItemRowsModel* model = rowsModel(index);
    if (!model) return {};
    const int row = index.row();
    std::vector<QString> titles;
    if (hovered) {
        for (const RowAction& action : hoverActions(row)) titles.push_back(action.title);
    }
    return ItemRowGeometry::compute(option.rect, option.font, !model->subtitle(row).isEmpty(),
                                    static_cast<int>(model->icons(row).size()), titles);
}

void ItemRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ItemRowsModel* model = rowsModel(index);
    if (!model) return;
    const int row = index.row();
    const QPalette& palette = option.palette;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const ItemRowGeometry g = geometry(option, index, hovered || actionsAlwaysShown_);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(ItemRowsModel::InspectedRole).toBool()) {
        painter->fillRect(option.rect, RowStyle::inspectedBackground());
    } else if (option.state & QStyle::State_Selected) {
        QColor selected = palette.color(QPalette::Highlight);
        selected.setAlphaF(0.08f);
        painter->fillRect(option.rect, selected);
    } else if (hovered) {
        QColor hover = palette.color(QPalette::Text);
        hover.setAlphaF(0.04f);
        painter->fillRect(option.rect, hover);
    }

    // Done control: the symbol in its tint.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const ItemRow::Symbol done = model->doneControl(row);
    painter->drawPixmap(g.done,
                        RowStyle::pixmap(done.name, g.done.width(), RowStyle::color(done.tint, palette), ratio));

    // Texts: the title as typed, struck through and secondary when done. Secondary text is made to read on what
    // the row lies on (the warning tint of overdue rows).
    const QColor secondary = ControlColors::secondaryTextOn(rowGround(option), palette);
    const bool isDone = index.data(ItemRowsModel::DoneRole).toBool();
    QFont titleFont = option.font;
    titleFont.setStrikeOut(isDone);
    painter->setFont(titleFont);
    painter->setPen(isDone ? secondary : palette.color(QPalette::Text));
    const QString title = index.data(ItemRowsModel::TitleRole).toString();
    painter->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, g.title.width()));
    if (!g.subtitle.isEmpty()) {
        const QFont second = subtitleFont(option.font);
        painter->setFont(second);
        painter->setPen(secondary);
        painter->drawText(g.subtitle, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(second).elidedText(model->subtitle(row), Qt::ElideRight, g.subtitle.width()));
    }

    // Trailing cluster.
    if (!g.actions.empty()) {
        const std::vector<RowAction> actions = hoverActions(row);
        painter->setFont(option.font);
        for (size_t i = 0; i < g.actions.size() && i < actions.size(); ++i) {
            const QRect rect = g.actions[i];
            const QColor hue = actions[i].destructive ? RowStyle::destructive()
                               : actions[i].warning   ? Palette::warn()
                                                      : RowStyle::color(ItemRow::Tint::ok, palette);
            QColor fill = hue;
            fill.setAlphaF(0.15f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(rect, 6, 6);
            // The title and its symbol in the hue, as dark (or light) as it takes to read on the tinted button.
            const QColor tint = ControlColors::readableOn(hue, ControlColors::over(fill, rowGround(option)),
                                                          palette.color(QPalette::Text));
            const int iconSize = rect.height() - 8;
            const QPixmap icon = RowStyle::pixmap(actions[i].symbol, iconSize, tint, ratio);
            int textLeft = rect.left() + 8;
            if (!icon.isNull()) {
                painter->drawPixmap(QRect(rect.left() + 6, rect.top() + 4, iconSize, iconSize), icon);
                textLeft += iconSize;
            }
            painter->setPen(tint);
            painter->drawText(QRect(textLeft, rect.top(), rect.right() - textLeft - 4, rect.height()),
                              Qt::AlignCenter | Qt::TextSingleLine, actions[i].title);
        }
    } else {
        const auto& icons = model->icons(row);
        for (size_t i = 0; i < g.icons.size() && i < icons.size(); ++i) {
            const QRect& rect = g.icons[i];
            painter->drawPixmap(
                rect, RowStyle::pixmap(icons[i].name, rect.width(), RowStyle::color(icons[i].tint, palette), ratio));
        }
    }
    painter->restore();
}

QSize ItemRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Every row has the height of a row with a second line, so sizing a long list formats no text. The width
    // asks for nothing: a row is as wide as the list's viewport.
    return {1, ItemRowGeometry::height(option.font, true)};
}

bool ItemRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid()) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const QPoint at = mouse->position().toPoint();
    const int row = index.row();
    const ItemRowGeometry g = geometry(option, index, true);
    const std::vector<RowAction> actions = hoverActions(row);
    for (size_t i = 0; i < g.actions.size() && i < actions.size(); ++i) {
        if (g.actions[i].contains(at)) {
            Q_EMIT actionTriggered(row, actions[i].id);
            return true;
        }
    }
    if (g.done.contains(at)) {
        if (!index.data(ItemRowsModel::SeriesRole).toBool()) Q_EMIT doneClicked(row);
        return true;
    }
    Q_EMIT openClicked(row);
    return true;
}

}  // namespace tavlin
