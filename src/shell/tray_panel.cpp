/*
 * Shows a popup of fixed width with a capture field, a saved notice, the day's groups and two
 * links, all mirroring a TrayPanelModel. Edits and clicks go to the model, and its signals come
 * back to the sync methods, which copy its state into the widgets. The lists are built lazily: a
 * change marks them stale, and they are rebuilt at once if the panel is visible or else by the
 * next popup(). That method builds and sizes the content before it computes a position, and tells
 * the model of the opening last.
 */
#include "shell/tray_panel.h"

#include "app/localized.h"
#include "app/tray_panel_model.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlin {

namespace {

// Logical pixels. Rows in buildLists() derive their room from both: 320 less two insets of 14
// leaves 292.
constexpr int panelWidth = 320;
constexpr int inset = 14;

// Secondary text: the placeholder colour of the current palette.
void makeSecondary(QLabel* label) {
    // A palette role instead of a fixed colour lets the label follow a palette change by itself.
    label->setForegroundRole(QPalette::PlaceholderText);
}

QLabel* styledLabel(const QString& text, TextStyle style, QWidget* parent) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(textStyleFont(style));
    return label;
}

}  // namespace

// The panel keeps a reference to the model, which must outlive it. `savedRow_` and `groups_` have
// to be declared before the members that take them as parent, since initialisation follows the
// order of declaration.
TrayPanel::TrayPanel(TrayPanelModel& model, QWidget* parent)
    : QFrame(parent, Qt::Popup),
      model_(model),
      field_(new QLineEdit(this)),
      send_(new QToolButton(this)),
      startupMessage_(new QLabel(this)),
      savedRow_(new QWidget(this)),
      savedIcon_(new QLabel(savedRow_)),
      savedText_(new QLabel(savedRow_)),
      groups_(new QWidget(this)),
      groupsLayout_(new QVBoxLayout(groups_)),
      emptyNote_(new QLabel(this)),
      newEntry_(new QPushButton(this)),
      openWindow_(new QPushButton(this)) {
    setObjectName(QStringLiteral("trayPanel"));
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(panelWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(12);

    auto* capture = new QHBoxLayout;
    capture->setSpacing(8);
    field_->setObjectName(QStringLiteral("captureField"));
    field_->setClearButtonEnabled(false);
    send_->setObjectName(QStringLiteral("send"));
    send_->setAutoRaise(true);
    send_->setIconSize(QSize(24, 24));
    send_->setCursor(Qt::PointingHandCursor);
    capture->addWidget(field_, 1);
    capture->addWidget(send_);
    layout->addLayout(capture);

    // Plain text, so a character such as < in the message is displayed and not read as markup.
    startupMessage_->setTextFormat(Qt::PlainText);
    startupMessage_->setWordWrap(true);
    startupMessage_->setFont(textStyleFont(TextStyle::callout));
    makeSecondary(startupMessage_);
    layout->addWidget(startupMessage_);

    auto* savedLayout = new QHBoxLayout(savedRow_);
    savedLayout->setContentsMargins(0, 0, 0, 0);
    savedLayout->setSpacing(6);
    savedText_->setTextFormat(Qt::PlainText);
    savedText_->setWordWrap(true);
    savedText_->setFont(textStyleFont(TextStyle::callout));
    makeSecondary(savedText_);
    savedLayout->addWidget(savedIcon_, 0, Qt::AlignTop);
    savedLayout->addWidget(savedText_, 1);
    savedRow_->setObjectName(QStringLiteral("saved"));
    layout->addWidget(savedRow_);

    groupsLayout_->setContentsMargins(0, 0, 0, 0);
    groupsLayout_->setSpacing(12);
    layout->addWidget(groups_);

    emptyNote_->setObjectName(QStringLiteral("emptyNote"));
    emptyNote_->setFont(textStyleFont(TextStyle::callout));
    makeSecondary(emptyNote_);
    layout->addWidget(emptyNote_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* bottom = new QHBoxLayout;
    newEntry_->setObjectName(QStringLiteral("newEntry"));
    openWindow_->setObjectName(QStringLiteral("openWindow"));
    newEntry_->setFlat(true);
    openWindow_->setFlat(true);
    showAsLink(newEntry_);
    showAsLink(openWindow_);
    bottom->addWidget(newEntry_);
    bottom->addStretch();
    bottom->addWidget(openWindow_);
    layout->addLayout(bottom);

    // textEdited fires for the person's edits but not for setText(), so text that syncText()
    // writes into the field does not travel back to the model.
    connect(field_, &QLineEdit::textEdited, &model_, &TrayPanelModel::setText);
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        // Return can be pressed while sending is not possible, so the check is made here; the
        // button needs none, because it is disabled in that state.
        if (model_.canSend()) model_.save();
    });
    connect(send_, &QToolButton::clicked, &model_, &TrayPanelModel::save);
    connect(newEntry_, &QPushButton::clicked, this, [this] {
        // A popup grabs mouse and keyboard while it is shown, so it is closed before the model is
        // asked for something else to come up.
        hide();
        model_.newEntry();
    });
    connect(openWindow_, &QPushButton::clicked, this, [this] {
        hide();
        model_.openWindow();
    });
    connect(&model_, &TrayPanelModel::textChanged, this, &TrayPanel::syncText);
    connect(&model_, &TrayPanelModel::savedChanged, this, &TrayPanel::syncSaved);
    connect(&model_, &TrayPanelModel::listsChanged, this, &TrayPanel::syncLists);
    connect(&model_, &TrayPanelModel::focusRequested, this, [this] { field_->setFocus(Qt::PopupFocusReason); });
    // Icons are finished pixmaps and the overdue heading holds a computed colour, so neither
    // follows a new scheme without being made again.
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, [this] {
        repaintIcons();
        syncLists();
    });

    // This also calls syncLists(), which merely marks the lists stale here, as the panel is not
    // visible yet; the first popup() builds them.
    retranslate();
    repaintIcons();
    syncText();
    syncCapture();
    syncSaved();
}

void TrayPanel::popup(const QRect& anchor) {
    // The position depends on the height, so the rows must exist and the size be settled before
    // anything is computed.
    if (listsStale_) buildLists();
    adjustSize();
    const QPoint cursor = QCursor::pos();
    // An empty anchor means the icon's place is unknown; a single pixel at the cursor stands in
    // for it.
    const QRect around = anchor.isEmpty() ? QRect(cursor, QSize(1, 1)) : anchor;
    QScreen* screen = QGuiApplication::screenAt(around.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // Below the icon when it sits in the upper half of the screen, above it otherwise.
    QPoint at(around.center().x() - width() / 2, around.bottom() + 4);
    if (around.center().y() > area.center().y()) at.setY(around.top() - height() - 4);
    // Keeps the panel inside the available area. With an area of 1920 × 1080, an icon of 24 × 24
    // at (1800, 1050) and a panel of 320 × 400, centring gives x = 1651, which is cut to 1599; y
    // is 1050 − 400 − 4 = 646 and stays.
    at.setX(qBound(area.left(), at.x(), area.right() - width()));
    at.setY(qBound(area.top(), at.y(), area.bottom() - height()));
    move(at);
    // No model signal is connected to syncCapture(), so the start-up message and the enabled state
    // are read again at each opening.
    syncCapture();
    show();
    raise();
    activateWindow();
    // Called once the panel is visible, so a list change the model reports in response is built at
    // once instead of being left stale.
    model_.opened();
}

void TrayPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::PaletteChange) repaintIcons();
    QFrame::changeEvent(event);
}

void TrayPanel::retranslate() {
    field_->setPlaceholderText(localized("Записать во Входящие…"));
    send_->setToolTip(localized("Записать"));
    send_->setAccessibleName(localized("Записать"));
    field_->setAccessibleName(localized("Записать во Входящие…"));
    emptyNote_->setText(localized("На сегодня больше ничего"));
    newEntry_->setText(localized("Новая запись…"));
    openWindow_->setText(localized("Открыть Velmora"));
    // Group headings are translated while the lists are built, so a new language makes the
    // existing ones stale.
    syncLists();
}

void TrayPanel::repaintIcons() {
    send_->setIcon(SymbolIcons::icon(QStringLiteral("arrow.up.circle.fill"), Palette::accent()));
    savedIcon_->setPixmap(
        SymbolIcons::pixmap(QStringLiteral("checkmark.circle.fill"), 16, Palette::ok(), devicePixelRatioF()));
}

void TrayPanel::syncText() {
    // setText() moves the cursor to the end. While the person types, the model reports back the
    // text the field already holds, and skipping it keeps the cursor in the middle of a word.
    if (field_->text() != model_.text()) field_->setText(model_.text());
    send_->setEnabled(model_.canSend());
}

void TrayPanel::syncCapture() {
    const bool enabled = model_.captureEnabled();
    field_->setEnabled(enabled);
    send_->setEnabled(model_.canSend());
    const std::optional<QString> message = model_.startupMessage();
    startupMessage_->setText(message.value_or(QString()));
    // Without a message the label is hidden, so it takes no room in the layout.
    startupMessage_->setVisible(message.has_value());
}

void TrayPanel::syncSaved() {
    const std::optional<QString>& saved = model_.saved();
    savedText_->setText(saved.value_or(QString()));
    savedRow_->setVisible(saved.has_value());
    // Showing or hiding the notice changes the height the layout needs.
    adjustSize();
}

void TrayPanel::syncLists() {
    // Most of the time the panel is closed, while the day's lists change with every entry written.
    listsStale_ = true;
    // However many changes arrive while the panel is closed, the next opening pays for one build.
    if (isVisible()) buildLists();
}

void TrayPanel::buildLists() {
    listsStale_ = false;
    // Deleting a layout item leaves its widget alive, so both are deleted; the box takes its
    // labels and inner layouts with it. takeAt() returns null once the layout is empty, which ends
    // the loop.
    while (QLayoutItem* item = groupsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<TrayPanelModel::Group> groups = model_.groups();
    for (const TrayPanelModel::Group& group : groups) {
        auto* box = new QWidget(groups_);
        box->setObjectName(group.overdue ? QStringLiteral("overdueGroup") : QStringLiteral("upcomingGroup"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);

        auto* heading = new QHBoxLayout;
        QFont headingFont = textStyleFont(TextStyle::caption);
        headingFont.setWeight(QFont::DemiBold);
        QLabel* title = PlainText::label(localized(group.titleKey), box);
        title->setFont(headingFont);
        if (group.overdue) {
            // The colour is worked out against this label's own background and stored in its
            // palette, so it is fixed until the next build.
            QPalette palette = title->palette();
            palette.setColor(QPalette::WindowText,
                             ControlColors::readableOn(Palette::warn(), palette.color(QPalette::Window),
                                                       palette.color(QPalette::WindowText)));
            title->setPalette(palette);
        } else {
            makeSecondary(title);
        }
        QLabel* count = styledLabel(QString::number(group.count), TextStyle::caption, box);
        makeSecondary(count);
        heading->addWidget(title);
        heading->addStretch();
        heading->addWidget(count);
        column->addLayout(heading);

        for (const TrayPanelModel::Row& row : group.rows) {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            // Created empty because the title can be shortened only with the metrics of the font
            // the label has been given.
            QLabel* text = styledLabel(QString(), TextStyle::callout, box);
            // One line: a long title is cut with an ellipsis instead of widening the panel.
            const int room = panelWidth - 2 * inset - (row.when ? 8 + 64 : 0);
            // The room is 292 pixels for a row without `when` and 220 with it: 8 are kept for the
            // gap and 64 for that label.
            text->setText(text->fontMetrics().elidedText(row.title, Qt::ElideRight, room));
            // The full title is offered just where it was cut. It is escaped because a tooltip
            // that looks like rich text is rendered as such, and tags in a title would disappear.
            if (text->text() != row.title) text->setToolTip(row.title.toHtmlEscaped());
            line->addWidget(text);
            line->addStretch();
            line->addSpacing(8);
            if (row.when) {
                QLabel* when = styledLabel(*row.when, TextStyle::caption, box);
                makeSecondary(when);
                line->addWidget(when);
            }
            column->addLayout(line);
        }
        if (group.more) {
            QLabel* more = styledLabel(*group.more, TextStyle::caption, box);
            more->setObjectName(QStringLiteral("more"));
            makeSecondary(more);
            column->addWidget(more);
        }
        groupsLayout_->addWidget(box);
    }
    // An empty container is hidden so that it adds no spacing; whether the note appears instead is
    // the model's decision, not simply the opposite of this.
    groups_->setVisible(!groups.empty());
    emptyNote_->setVisible(model_.showsEmptyNote());
    adjustSize();
}

}  // namespace tavlin
