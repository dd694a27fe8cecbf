/*
 * Builds push buttons that run a callback, a tool button that asks the model for a new entry, a
 * small-print label, and a link look for existing buttons. The buttons look their titles up again
 * when a LanguageChange event arrives. Colours taken from the accent are worked out again when the
 * shared AppearanceState reports a change, since an icon or palette already made would keep the
 * old ones.
 */
#include "app/view_kit/sheet_buttons.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/view_kit/application_style.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"

#include <QApplication>
#include <QEvent>

namespace tavlin {

// Keeps the titleKey pointer and not a copy of its characters, so the string must outlive the
// button, as a literal does.
SheetConfirmButton::SheetConfirmButton(const char* titleKey, std::function<void()> action, QWidget* parent)
    : QPushButton(localized(titleKey), parent), titleKey_(titleKey) {
    setDefault(true);
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void SheetConfirmButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) setText(localized(titleKey_));
    QPushButton::changeEvent(event);
}

SheetCancelButton::SheetCancelButton(std::function<void()> action, QWidget* parent)
    : QPushButton(localized("Отмена"), parent) {
    // An auto-default button in a dialog takes over Enter while it has the focus; without that,
    // Enter stays with the dialog's default button.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void SheetCancelButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) setText(localized("Отмена"));
    QPushButton::changeEvent(event);
}

NewEntryButton::NewEntryButton(AppModel& model, std::optional<EntityID> listId, QWidget* parent) : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(false);
    retranslate();
    // The model is captured by reference and must outlive the button's last click; listId is
    // copied.
    connect(this, &QToolButton::clicked, this,
            [&model, listId] { model.setPresented(Presented::newEntry(listId, std::nullopt, false)); });
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &NewEntryButton::retranslate);
}

void NewEntryButton::changeEvent(QEvent* event) {
    // The icon has the accent drawn into it, so a palette change needs a new icon just as a
    // language change needs new texts.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) retranslate();
    QToolButton::changeEvent(event);
}

void NewEntryButton::retranslate() {
    setText(localized("Новая запись"));
    setToolTip(localized("Новая запись (Ctrl+N)"));
    setAccessibleName(localized("Новая запись"));
    setIcon(SymbolIcons::icon(QStringLiteral("plus"), Palette::accent()));
}

FormFooterText::FormFooterText(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setFont(textStyleFont(TextStyle::footnote));
    setForegroundRole(QPalette::PlaceholderText);
}

void showAsLink(QAbstractButton* button, std::function<QColor()> ground) {
    // The lambda keeps its own copy of ground and calls it at each change, so whatever ground
    // refers to must live as long as the button.
    const auto paint = [button, ground = std::move(ground)] {
        // The application's palette: at a change of scheme it is the new one before the widgets have taken it.
        const QPalette application = QApplication::palette(button);
        const QColor under = ground ? ground() : application.color(QPalette::Window);
        const QColor ink = ControlColors::readableOn(Palette::accent(), under, application.color(QPalette::Text));
        QPalette colours = button->palette();
        colours.setColor(QPalette::ButtonText, ink);
        colours.setColor(QPalette::WindowText, ink);
        button->setPalette(colours);
    };
    paint();
    // With the button as context object, the connection ends when the button is destroyed, and
    // paint does not run on a dangling pointer.
    QObject::connect(&AppearanceState::shared(), &AppearanceState::changed, button, paint);
    // Drawn by the style as a link: its text at its edges, in line with the texts around it.
    button->setProperty(ApplicationStyle::linkProperty, true);
    button->updateGeometry();
}

}  // namespace tavlin
