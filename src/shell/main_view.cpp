#include "shell/main_view.h"
#include "app/list_title.h"

#include "app/localized.h"
#include "app/screen_registry.h"
#include "app/view_kit/centred_text.h"
#include "app/view_kit/discard_question.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/question.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "shell/inspector_model.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QResizeEvent>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlin {

namespace {

// The widths of the window's parts, kept in this device's settings per text size (MainView::widthKey); without
// the size, as earlier versions kept them.
const QString sidebarWidthKey = QStringLiteral("window.main.sidebarWidth");
const QString inspectorWidthKey = QStringLiteral("window.main.inspectorWidth");
// The inspector's width at the first start, whatever the text size.
constexpr int usualInspectorWidth = 320;

QString textSizeOf(const QFont& font) {
    return font.pointSizeF() > 0 ? QString::number(font.pointSizeF()) + QStringLiteral("pt")
                                 : QString::number(font.pixelSize()) + QStringLiteral("px");
}

QString sizedWidthKey(const QString& part, const QString& textSize) {
    return QStringLiteral("window.main.%1Width.%2").arg(part, textSize);
}

constexpr int kindRole = Qt::UserRole + 1;
constexpr int listIdRole = Qt::UserRole + 2;
constexpr int headerRole = Qt::UserRole + 3;
constexpr int badgeRole = Qt::UserRole + 4;
constexpr int symbolRole = Qt::UserRole + 5;

struct FixedRow {
    WindowSection::Kind kind;
    const char* title;
    const char* symbol;
};

// The sidebar's fixed rows; the "Списки" header sits between habits and the list management row.
const FixedRow fixedRows[] = {
    {WindowSection::Kind::inbox, "Входящие", "tray"},
    {WindowSection::Kind::today, "Сегодня", "sun.max"},
    {WindowSection::Kind::calendar, "Календарь", "calendar"},
    {WindowSection::Kind::habits, "Привычки", "repeat"},
    {WindowSection::Kind::lists, "Управление списками", "list.bullet"},
    {WindowSection::Kind::allNotes, "Все заметки", "tray.full"},
};
constexpr int headerRow = 4;
constexpr int firstListRow = 7;

// Rows with a count badge at the trailing edge.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(size.height(), option.fontMetrics.height() + 12));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString badge = index.data(badgeRole).toString();
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // The selection's fill marks the current row; the focus frame would only split it in two.
        base.state &= ~QStyle::State_HasFocus;
        const bool selected = base.state & QStyle::State_Selected;
        // The row's fill spans the whole row, the badge included; the texts leave the badge its room.
        QStyle* style = base.widget ? base.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, base.widget);
        if (!badge.isEmpty()) base.rect.setRight(base.rect.right() - option.fontMetrics.horizontalAdvance(badge) - 16);
        QStyledItemDelegate::paint(painter, base, index);
        if (badge.isEmpty()) return;
        painter->save();
        QFont font = textStyleFont(TextStyle::footnote, option.font);
        painter->setFont(font);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(badge) + 12;
        const int height = metrics.height() + 2;
        const QRect pill(option.rect.right() - width - 6, option.rect.center().y() - height / 2, width, height);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // The row's text colour over the row, faintly: it shows on the light and the dark sidebar. On the
        // selection's fill the pill is a shade darker instead: a lighter one would take the count's contrast.
        const QColor ink = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        QColor fill = selected ? QColor(Qt::black) : ink;
        fill.setAlphaF(selected ? 0.25f : 0.18f);
        painter->setBrush(fill);
        painter->drawRoundedRect(pill, height / 2.0, height / 2.0);
        painter->setPen(ink);
        painter->drawText(pill, Qt::AlignCenter, badge);
        painter->restore();
    }
};

// A sidebar row's symbol in the accent colour, and in the highlighted-text colour on the selected row so it
// stays visible on the selection's fill.
QIcon rowIcon(const QString& symbol, const QPalette& palette) {
    return SymbolIcons::icon(symbol, Palette::accent(), palette.color(QPalette::Active, QPalette::HighlightedText));
}

bool isTextInput(QWidget* widget) {
    return widget && (widget->inherits("QLineEdit") || widget->inherits("QTextEdit") ||
                      widget->inherits("QPlainTextEdit") || widget->inherits("QAbstractSpinBox"));
}

}  // namespace

// --- Sidebar ---------------------------------------------------------------------------------------

Sidebar::Sidebar(MainWindowModel& window, QWidget* parent)
    : QWidget(parent), window_(window), view_(new QListView(this)), rows_(new QStandardItemModel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setModel(rows_);
    view_->setItemDelegate(new SidebarDelegate(view_));
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setUniformItemSizes(false);
    // A list name longer than the sidebar ends in an ellipsis; the sidebar never scrolls sideways.
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setTextElideMode(Qt::ElideRight);
    // Rows laid out again at every width (see eventFilter).
    view_->viewport()->installEventFilter(this);
    fitToText();
    buildFixedRows();
    syncLists();
    syncBadge();
    syncSelection();

    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (syncing_ || !index.isValid() || index.data(headerRole).toBool()) return;
        const auto kind = static_cast<WindowSection::Kind>(index.data(kindRole).toInt());
        if (kind == WindowSection::Kind::list) {
            const auto id = EntityID::fromString(index.data(listIdRole).toString());
            if (id) window_.select(WindowSection::list(*id));
        } else {
            window_.select(WindowSection::of(kind));
        }
    });
    connect(&window_, &MainWindowModel::listsChanged, this, &Sidebar::syncLists);
    connect(&window_.model(), &AppModel::birthdaysListIdChanged, this, &Sidebar::syncLists);
    connect(&window_, &MainWindowModel::inboxCountChanged, this, &Sidebar::syncBadge);
    connect(&window_, &MainWindowModel::selectionChanged, this, &Sidebar::syncSelection);
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &Sidebar::retranslate);
}

void Sidebar::buildFixedRows() {
    for (const FixedRow& row : fixedRows) {
        auto* item = new QStandardItem;
        item->setData(static_cast<int>(row.kind), kindRole);
        item->setData(QString::fromUtf8(row.symbol), symbolRole);
        rows_->appendRow(item);
    }
    auto* header = new QStandardItem;
    header->setData(true, headerRole);
    header->setFlags(Qt::ItemIsEnabled);
    rows_->insertRow(headerRow, header);

    header_ = new QWidget;
    auto* line = new QHBoxLayout(header_);
    line->setContentsMargins(8, 8, 4, 0);
    headerTitle_ = new QLabel;
    headerTitle_->setFont(textStyleFont(TextStyle::subheadline));
    headerTitle_->setForegroundRole(QPalette::PlaceholderText);
    newList_ = new QToolButton;
    newList_->setAutoRaise(true);
    line->addWidget(headerTitle_);
    line->addStretch();
    line->addWidget(newList_);
    connect(newList_, &QToolButton::clicked, this, &Sidebar::newListRequested);
    view_->setIndexWidget(rows_->index(headerRow, 0), header_);
    retranslate();
}

void Sidebar::retranslate() {
    int fixed = 0;
    for (int row = 0; row < firstListRow; ++row) {
        QStandardItem* item = rows_->item(row);
        if (item->data(headerRole).toBool()) continue;
        const FixedRow& spec = fixedRows[fixed++];
        item->setText(localized(spec.title));
        item->setIcon(rowIcon(QString::fromUtf8(spec.symbol), palette()));
    }
    for (int row = firstListRow; row < rows_->rowCount(); ++row) {
        QStandardItem* item = rows_->item(row);
        item->setIcon(rowIcon(item->data(symbolRole).toString(), palette()));
    }
    headerTitle_->setText(localized("Списки"));
    newList_->setIcon(SymbolIcons::icon(QStringLiteral("plus"), palette().color(QPalette::WindowText)));
    newList_->setToolTip(localized("Новый список"));
    newList_->setAccessibleName(localized("Новый список"));
    fitToText();  // the titles of this language may need another width
}

// The fixed rows' titles whole and the symbols as large as the text: both grow with the desktop's text size.
void Sidebar::fitToText() {
    const int symbol = grownWithText(18, font());
    view_->setIconSize(QSize(symbol, symbol));
    setMinimumWidth(std::max(grownWithText(200, font()), fixedRowsWidth()));
}

int Sidebar::fixedRowsWidth() const {
    QStyleOptionViewItem option;
    option.initFrom(view_);
    option.font = view_->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.decorationSize = view_->iconSize();
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.widget = view_;
    int widest = 0;
    for (int row = 0; row < std::min(firstListRow, rows_->rowCount()); ++row) {
        const QModelIndex index = rows_->index(row, 0);
        if (index.data(headerRole).toBool()) continue;
        int width = view_->itemDelegate()->sizeHint(option, index).width();
        // The count's pill takes its room from the title (SidebarDelegate::paint).
        const QString badge = index.data(badgeRole).toString();
        if (!badge.isEmpty()) width += option.fontMetrics.horizontalAdvance(badge) + 16;
        widest = std::max(widest, width);
    }
    // The list's own frame, and a vertical scroll bar beside the rows when they are more than its height.
    return widest + 2 * view_->frameWidth() + view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_);
}

int Sidebar::preferredWidth() const {
    return std::max(grownWithText(230, font()), minimumWidth());
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
    // A list view lays its rows out as wide as the widest width it has had and does not narrow them with itself:
    // the lists' header row would keep its "+" beyond the sidebar's edge once the sidebar narrows. Laid out again
    // before the view places the header at its row.
    if (watched == view_->viewport() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size().width() != resize->oldSize().width()) view_->doItemsLayout();
    }
    return QWidget::eventFilter(watched, event);
}

void Sidebar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) fitToText();
    if (event->type() == QEvent::LanguageChange) syncLists();
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) retranslate();
    QWidget::changeEvent(event);
}

void Sidebar::syncLists() {
    syncing_ = true;
    if (rows_->rowCount() > firstListRow) rows_->removeRows(firstListRow, rows_->rowCount() - firstListRow);
    for (const TavlinList& list : window_.lists()) {
        auto* item = new QStandardItem;
        // Titles are shown as typed (the built-in birthdays list's name aside): never markup.
        const QString title = shownListTitle(list, window_.model().birthdaysListId());
        item->setText(title);
        item->setToolTip(title.toHtmlEscaped());
        item->setData(title, Qt::AccessibleTextRole);
        const QString symbol = list.icon.isEmpty() ? QStringLiteral("list.bullet") : list.icon;
        item->setData(symbol, symbolRole);
        item->setIcon(rowIcon(symbol, palette()));
        item->setData(static_cast<int>(WindowSection::Kind::list), kindRole);
        item->setData(list.id.string(), listIdRole);
        rows_->appendRow(item);
    }
    syncing_ = false;
    syncSelection();
}

void Sidebar::syncBadge() {
    QStandardItem* inbox = rows_->item(0);
    const int count = window_.inboxCount();
    inbox->setData(count > 0 ? QString::number(count) : QString(), badgeRole);
    fitToText();
}

int Sidebar::rowOf(const WindowSection& section) const {
    for (int row = 0; row < rows_->rowCount(); ++row) {
        const QStandardItem* item = rows_->item(row);
        if (item->data(headerRole).toBool()) continue;
        const auto kind = static_cast<WindowSection::Kind>(item->data(kindRole).toInt());
        if (kind != section.kind) continue;
        if (kind != WindowSection::Kind::list) return row;
        if (section.listId && item->data(listIdRole).toString() == section.listId->string()) return row;
    }
    return -1;
}

QString Sidebar::rowTitle(int row) const {
    return rows_->item(row)->text();
}
QString Sidebar::rowBadge(int row) const {
    return rows_->item(row)->data(badgeRole).toString();
}

void Sidebar::syncSelection() {
    syncing_ = true;
    const int row = rowOf(window_.selection());
    if (row < 0) {
        view_->selectionModel()->clearSelection();
    } else {
        const QModelIndex index = rows_->index(row, 0);
        view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    syncing_ = false;
}

// --- Inspector ---------------------------------------------------------------------------------------

InspectorPane::InspectorPane(MainWindowModel& window, QWidget* parent)
    : QWidget(parent),
      window_(window),
      pages_(new QStackedWidget(this)),
      placeholder_(new QWidget),
      placeholderIcon_(new QLabel),
      placeholderTitle_(new QLabel),
      placeholderText_(new QLabel),
      host_(new QWidget),
      hostLayout_(new QVBoxLayout(host_)) {
    limitWidth();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    auto* empty = new QVBoxLayout(placeholder_);
    empty->addStretch();
    empty->addWidget(placeholderIcon_, 0, Qt::AlignHCenter);
    empty->addWidget(placeholderTitle_, 0, Qt::AlignHCenter);
    addCentredText(empty, placeholderText_);
    empty->addStretch();
    empty->setSpacing(8);
    placeholderTitle_->setFont(textStyleFont(TextStyle::headline));
    placeholderText_->setFont(textStyleFont(TextStyle::callout));
    placeholderText_->setForegroundRole(QPalette::PlaceholderText);
    placeholderText_->setWordWrap(true);
    placeholderText_->setAlignment(Qt::AlignCenter);
    hostLayout_->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(placeholder_);
    pages_->addWidget(host_);
    retranslate();
    connect(&window_, &MainWindowModel::inspectedChanged, this, &InspectorPane::sync);
    // Edits given up at the discard question: the editor starts again from the entry as stored.
    connect(&window_, &MainWindowModel::inspectorDiscarded, this, [this] {
        if (inspector_) inspector_->setDirty(false);
        rebuildEditor();
    });
    sync();
}

void InspectorPane::retranslate() {
    placeholderTitle_->setText(localized("Запись не выбрана"));
    placeholderText_->setText(localized("Нажмите на запись, чтобы увидеть её свойства."));
    placeholderIcon_->setPixmap(SymbolIcons::pixmap(QStringLiteral("sidebar.right"), 40,
                                                    palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
}

void InspectorPane::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) retranslate();
    if (event->type() == QEvent::FontChange) limitWidth();
    QWidget::changeEvent(event);
}

QSize InspectorPane::minimumSizeHint() const {
    const QSize content = QWidget::minimumSizeHint();
    return {std::max(grownWithText(280, font()), content.width()), content.height()};
}

bool InspectorPane::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The editor's form asked for another width (sections filled in, another entry shown).
    if (event->type() == QEvent::LayoutRequest) limitWidth();
    return handled;
}

void InspectorPane::limitWidth() {
    setMaximumWidth(std::max(grownWithText(520, font()), minimumSizeHint().width()));
}

void InspectorPane::sync() {
    const std::optional<Occurrence>& inspected = window_.inspected();
    if (!inspected) {
        delete inspector_;
        inspector_ = nullptr;
        delete editor_;
        window_.setInspectorDirty(false);
        window_.setInspectorSave(nullptr);
        pages_->setCurrentWidget(placeholder_);
        return;
    }
    if (!inspector_) {
        inspector_ = new InspectorModel(
            window_.model(), *inspected, [this] { window_.close(); }, this);
        connect(inspector_, &InspectorModel::shownChanged, this, &InspectorPane::rebuildEditor);
        rebuildEditor();
    } else {
        inspector_->setOccurrence(*inspected);
    }
    pages_->setCurrentWidget(host_);
}

void InspectorPane::rebuildEditor() {
    delete editor_;
    window_.setInspectorSave(nullptr);
    const ScreenRegistry::InspectorFactory* factory = ScreenRegistry::shared().inspector();
    if (!factory || !inspector_) return;
    // A new editor starts clean.
    window_.setInspectorDirty(false);
    QPointer<InspectorModel> inspector = inspector_;
    QPointer<MainWindowModel> window = &window_;
    InspectorEditorHooks hooks;
    hooks.onDirtyChange = [inspector, window](bool dirty) {
        if (inspector) inspector->setDirty(dirty);
        if (window) window->setInspectorDirty(dirty);
    };
    hooks.onClose = [inspector] {
        if (inspector) inspector->close();
    };
    InspectorEditor editor = (*factory)(window_, inspector_->shown(), std::move(hooks));
    editor_ = editor.widget;
    if (!editor_) return;
    hostLayout_->addWidget(editor_);
    window_.setInspectorSave(std::move(editor.save));
}

// --- Main view -------------------------------------------------------------------------------------------

MainView::MainView(AppModel& model, QSettings* settings, QWidget* parent)
    : QWidget(parent),
      window_(model, WindowSection::of(WindowSection::Kind::today), std::nullopt, settings, this),
      settings_(settings),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      sidebar_(new Sidebar(window_)),
      detail_(new QWidget),
      detailLayout_(new QVBoxLayout(detail_)),
      inspector_(new InspectorPane(window_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    splitter_->addWidget(inspector_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    splitter_->setObjectName(QStringLiteral("mainSplitter"));
    textSize_ = textSizeOf(font());
    // The detail takes what the window has beyond the sidebar and the inspector.
    splitter_->setSizes({keptSidebarWidth(), 600, keptInspectorWidth()});
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    detail_->setFocusPolicy(Qt::StrongFocus);
    detail_->setObjectName(QStringLiteral("detail"));
    inspector_->setVisible(window_.showInspector());

    space_ = new QShortcut(QKeySequence(Qt::Key_Space), detail_, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    delete_ = new QShortcut(QKeySequence::Delete, detail_, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(space_, &QShortcut::activated, this, [this] {
        if (isTextInput(QApplication::focusWidget())) return;
        window_.toggleDone();
    });
    connect(delete_, &QShortcut::activated, this, [this] {
        if (isTextInput(QApplication::focusWidget())) return;
        window_.requestDelete();
    });

    connect(&window_, &MainWindowModel::selectionChanged, this, &MainView::rebuildDetail);
    connect(&window_, &MainWindowModel::listsChanged, this, [this] {
        if (window_.selection().kind != WindowSection::Kind::list) return;
        if ((window_.listOf(window_.selection()) != nullptr) != contentHasList_) rebuildDetail();
    });
    connect(&window_, &MainWindowModel::showInspectorChanged, this, [this] {
        // A hidden inspector has no width of its own: the one it had comes back with it.
        if (!window_.showInspector()) inspectorWidth_ = splitter_->sizes().value(2, inspectorWidth_);
        inspector_->setVisible(window_.showInspector());
    });
    connect(&window_, &MainWindowModel::focusContentRequested, this, [this] { detail_->setFocus(); });
    connect(&window_, &MainWindowModel::inspectedChanged, this, &MainView::syncShortcuts);
    connect(&window_, &MainWindowModel::confirmDeleteChanged, this, &MainView::askDelete);
    connect(&window_, &MainWindowModel::confirmDiscardChanged, this, &MainView::askDiscard);
    connect(sidebar_, &Sidebar::newListRequested, this, [this] {
        const ScreenRegistry::ListEditorFactory* factory = ScreenRegistry::shared().listEditor();
        if (!factory) return;
        QDialog* editor = (*factory)(window_.model(), std::nullopt, this);
        if (!editor) return;
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->setWindowModality(Qt::WindowModal);
        editor->open();
    });
    rebuildDetail();
    syncShortcuts();
    window_.startObserving();
}

QString MainView::widthKey(const QString& part, const QFont& font) {
    return sizedWidthKey(part, textSizeOf(font));
}

int MainView::keptWidth(const QString& part, const QString& unsizedKey, int usual) const {
    if (!settings_) return usual;
    const QVariant atThisSize = settings_->value(sizedWidthKey(part, textSize_));
    if (atThisSize.isValid()) return atThisSize.toInt();
    // Kept without its text size: it may be one a larger text forced, so it never widens the part beyond what
    // it takes by itself at this size.
    const QVariant unsized = settings_->value(unsizedKey);
    return unsized.isValid() ? std::min(unsized.toInt(), usual) : usual;
}

int MainView::keptSidebarWidth() const {
    // Never narrower than the titles of this text size need.
    return std::max(keptWidth(QStringLiteral("sidebar"), sidebarWidthKey, sidebar_->preferredWidth()),
                    sidebar_->minimumWidth());
}

int MainView::keptInspectorWidth() {
    const int least = inspector_->minimumSizeHint().width();
    const int kept = keptWidth(QStringLiteral("inspector"), inspectorWidthKey, std::max(usualInspectorWidth, least));
    inspectorWidth_ = std::clamp(kept, least, std::max(least, inspector_->maximumWidth()));
    return inspectorWidth_;
}

void MainView::saveLayout() {
    if (!settings_) return;
    const QList<int> sizes = splitter_->sizes();
    if (!inspector_->isHidden()) inspectorWidth_ = sizes[2];
    settings_->setValue(sizedWidthKey(QStringLiteral("sidebar"), textSize_), sizes[0]);
    settings_->setValue(sizedWidthKey(QStringLiteral("inspector"), textSize_), inspectorWidth_);
    // What the widths were kept as before they were kept per text size is read no more.
    settings_->remove(sidebarWidthKey);
    settings_->remove(inspectorWidthKey);
}

void MainView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange || !settings_) return;
    const QString size = textSizeOf(font());
    if (size == textSize_) return;
    // The widths shown belong to the text size they were given at; the new size has its own. Given once the
    // parts have taken the least widths of the new text.
    saveLayout();
    textSize_ = size;
    QMetaObject::invokeMethod(
        this,
        [this] {
            QList<int> sizes = splitter_->sizes();
            const int total = sizes.value(0) + sizes.value(1) + sizes.value(2);
            sizes[0] = keptSidebarWidth();
            const int inspector = keptInspectorWidth();
            if (!inspector_->isHidden()) sizes[2] = inspector;
            sizes[1] = std::max(0, total - sizes[0] - sizes[2]);
            splitter_->setSizes(sizes);
        },
        Qt::QueuedConnection);
}

int MainView::neededWidth() const {
    // The detail's own minimum stands in for its page's while it gives way: add back what it gave.
    return minimumSizeHint().width() + detailGivesWay_;
}

void MainView::setDetailGivesWay(int pixels) {
    const int page = detail_->minimumSizeHint().width();
    pixels = std::clamp(pixels, 0, std::max(0, page - 1));
    if (pixels == detailGivesWay_) return;
    detailGivesWay_ = pixels;
    // A minimum of its own replaces the page's in the splitter; none gives the page's back.
    detail_->setMinimumWidth(pixels > 0 ? page - pixels : 0);
}

void MainView::syncShortcuts() {
    // Without an inspected entry the keys are not taken: they reach the focused widget as usual.
    space_->setEnabled(window_.inspected().has_value());
    delete_->setEnabled(window_.inspected().has_value());
}

void MainView::rebuildDetail() {
    delete content_;
    contentHasList_ = false;
    const WindowSection& section = window_.selection();
    const ScreenRegistry::SectionFactory* factory = ScreenRegistry::shared().section(section.kind);
    const TavlinList* list = window_.listOf(section);
    if (section.kind == WindowSection::Kind::list && !list) return;  // no such list: the detail stays empty
    contentHasList_ = list != nullptr;
    if (!factory) return;
    content_ = (*factory)(window_, list);
    if (content_) detailLayout_->addWidget(content_);
}

void MainView::askDiscard() {
    if (!window_.confirmingDiscard() || discardQuestion_) return;
    QPointer<MainWindowModel> window = &window_;
    discardQuestion_ = askSaveChanges(this, [window](UnsavedAnswer answer) {
        if (!window) return;
        switch (answer) {
            case UnsavedAnswer::save:
                window->saveAndLeave();
                break;
            case UnsavedAnswer::discard:
                window->discardAndLeave();
                break;
            case UnsavedAnswer::cancel:
                window->keepEditing();
                break;
        }
    });
}

void MainView::askDelete() {
    if (!window_.confirmDelete()) return;
    const std::optional<Occurrence> inspected = window_.inspected();
    if (!inspected) {
        window_.setConfirmDelete(false);
        return;
    }
    const QPointer<MainWindowModel> window = &window_;
    Question question{.title = window_.deleteTitle(*inspected)};
    // Return takes the safe answer: the first that destroys less (only this occurrence), else Cancel.
    bool milder = false;
    for (DeleteChoice& choice : window_.deleteChoices(*inspected)) {
        const bool isDefault = !choice.destructive && !milder;
        milder = milder || isDefault;
        question.choices.push_back({.title = choice.title,
                                    .role = choice.destructive ? QMessageBox::DestructiveRole : QMessageBox::ActionRole,
                                    .action =
                                        [window, action = choice.action] {
                                            if (!window) return;
                                            window->setConfirmDelete(false);
                                            action();
                                        },
                                    .isDefault = isDefault});
    }
    question.choices.push_back(
        {.title = localized("Отмена"), .role = QMessageBox::RejectRole, .isDefault = !milder, .isEscape = true});
    question.dismissed = [window] {
        if (window) window->setConfirmDelete(false);
    };
    ask(this, std::move(question));
}

}  // namespace tavlin
