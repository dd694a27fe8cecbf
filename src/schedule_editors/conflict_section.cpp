/*
 * Shows a tinted warning with an icon, a button that moves the task to a free window, and a
 * footer. The constructor builds the widgets once, and sync() fills them from the model whenever
 * the model, the appearance, the font or the language changes. A click goes the other way: the
 * model edits a copy of the draft, which is then handed back to the fields.
 */
#include "schedule_editors/conflict_section.h"

#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlin {

ConflictSection::ConflictSection(ConflictSectionModel* model, ScheduleFieldsModel* fields, QWidget* parent)
    : QWidget(parent),
      model_(model),
      fields_(fields),
      group_(new QWidget(this)),
      icon_(new QLabel(group_)),
      warning_(new QLabel(group_)),
      move_(new QPushButton(group_)),
      footer_(new FormFooterText({}, this)) {
    setObjectName(QStringLiteral("conflictSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    group_->setObjectName(QStringLiteral("conflictRows"));
    // Has the style sheet paint this widget's background, which sync() sets to the tint.
    group_->setAttribute(Qt::WA_StyledBackground);
    auto* rows = new QVBoxLayout(group_);
    rows->setContentsMargins(10, 8, 10, 8);
    rows->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(icon_, 0, Qt::AlignTop);
    warning_->setWordWrap(true);
    // Keeps characters that look like markup literal; by default a label guesses whether its text
    // is rich.
    warning_->setTextFormat(Qt::PlainText);
    line->addWidget(warning_, 1);
    rows->addLayout(line);
    move_->setObjectName(QStringLiteral("conflictMove"));
    move_->setFlat(true);
    rows->addWidget(move_, 0, Qt::AlignLeft);
    outer->addWidget(group_);
    outer->addWidget(footer_);

    connect(move_, &QPushButton::clicked, this, [this] {
        if (!model_ || !fields_) return;
        ScheduleDraft draft = fields_->draft();
        // The draft is a local copy, so when the model reports no move the fields stay untouched.
        if (model_->moveToFreeWindow(draft)) fields_->setDraft(draft);
    });
    if (model_) connect(model_, &ConflictSectionModel::changed, this, &ConflictSection::sync);
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &ConflictSection::sync);
    // Sets the first contents and visibility, since no signal has arrived yet.
    sync();
}

void ConflictSection::changeEvent(QEvent* event) {
    // The icon follows the text size.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange) sync();
    QWidget::changeEvent(event);
}

// Rebuilds everything shown from the model's current state, so it can run at any time and in any
// number. Without a model the section stays hidden.
void ConflictSection::sync() {
    const bool shown = model_ && model_->isShown();
    setVisible(shown);
    if (!shown) return;
    const QColor warn = Palette::warn();
    QColor tint = warn;
    // The tint is see-through, so its name must carry the alpha: 0.15 becomes the leading 26 in
    // #26rrggbb, where the plain name would paint a solid colour.
    tint.setAlphaF(0.15);
    group_->setStyleSheet(
        QStringLiteral("#conflictRows { background: %1; border-radius: 8px; }").arg(tint.name(QColor::HexArgb)));
    // As high as a line of the warning (16 pixels at least).
    const int side = std::max(16, QFontMetrics(warning_->font()).height());
    icon_->setPixmap(SymbolIcons::pixmap(QStringLiteral("exclamationmark.triangle"), side, warn, devicePixelRatioF()));
    // The texts in the warning and accent colours, made to read on the tinted ground.
    const QColor ground = ControlColors::over(tint, palette().color(QPalette::Window));
    const QColor text = palette().color(QPalette::WindowText);
    // From here on the local variable hides the widget's palette() method, so the ground and text
    // colours have to be read before it.
    QPalette palette = warning_->palette();
    palette.setColor(QPalette::WindowText, ControlColors::readableOn(warn, ground, text));
    warning_->setPalette(palette);
    warning_->setText(model_->warningText());
    const std::optional<QString> moveText = model_->moveText();
    // Without a move text the button is hidden and its old text cleared, leaving just the warning
    // and footer.
    move_->setVisible(moveText.has_value());
    move_->setText(moveText ? PlainText::actionText(*moveText) : QString());
    move_->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; padding: 2px 0; }")
                             .arg(ControlColors::readableOn(Palette::accent(), ground, text).name()));
    footer_->setText(ConflictSectionModel::footerText());
}

}  // namespace tavlin
