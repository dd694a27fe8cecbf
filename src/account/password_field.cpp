/*
 * A password input with an eye button that reveals or hides the text. The button does not switch
 * anything itself: it emits showsToggled with the wanted state, and the field changes when its
 * owner calls setShows. That one method sets the echo mode, input hints, icon and labels together.
 */
#include "account/password_field.h"

#include "account/account_form_components.h"
#include "app/localized.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/symbol_icons.h"

#include <QEvent>
#include <QHBoxLayout>

namespace tavlin {

PasswordField::PasswordField(const char* titleKey, bool isNew, QWidget* parent)
    : QWidget(parent), titleKey_(titleKey), isNew_(isNew), edit_(new QLineEdit(this)), eye_(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(edit_, 1);
    row->addWidget(eye_);
    eye_->setAutoRaise(true);
    eye_->setCursor(Qt::PointingHandCursor);
    styleAuthField(edit_);
    // onSubmit is looked up at each press, so it may be assigned after construction or left empty.
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        if (onSubmit) onSubmit();
    });
    connect(eye_, &QToolButton::clicked, this, [this] { Q_EMIT showsToggled(!shows_); });
    // Applies the hidden state and the first texts; both child widgets must exist by now.
    setShows(false);
}

void PasswordField::setShows(bool shows) {
    // Stored before retranslate, which picks the icon and label from it.
    shows_ = shows;
    // Hidden text cannot be copied or dragged out of a password-mode line edit; shown text stays sensitive.
    edit_->setEchoMode(shows ? QLineEdit::Normal : QLineEdit::Password);
    edit_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                               (shows ? Qt::ImhNone : Qt::ImhHiddenText));
    retranslate();
}

void PasswordField::changeEvent(QEvent* event) {
    // The icon is drawn in the accent colour, so a palette change needs a new one just as a
    // language change needs new texts.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) retranslate();
    QWidget::changeEvent(event);
}

void PasswordField::retranslate() {
    edit_->setPlaceholderText(localized(titleKey_));
    edit_->setAccessibleName(localized(titleKey_));
    // Icon and label name what a click will do, not the current state: the struck-out eye appears
    // while the password is visible.
    eye_->setIcon(SymbolIcons::icon(shows_ ? QStringLiteral("eye.slash") : QStringLiteral("eye"), Palette::accent()));
    const QString label = shows_ ? localized("Скрыть пароль") : localized("Показать пароль");
    eye_->setAccessibleName(label);
    eye_->setToolTip(label);
}

}  // namespace tavlin
