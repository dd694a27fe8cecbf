#pragma once

#include "records/entity_id.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <optional>

namespace tavlin {

class AppModel;

// The confirm button of an editing sheet: the caller's title (a Russian key, looked up again on every
// language change) and action. No disabled state, shortcut or role of its own: callers decide.
class SheetConfirmButton : public QPushButton {
    Q_OBJECT
public:
    SheetConfirmButton(const char* titleKey, std::function<void()> action, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    const char* titleKey_;
};

// The cancel button of an editing sheet, "Отмена", running `action`.
class SheetCancelButton : public QPushButton {
    Q_OBJECT
public:
    explicit SheetCancelButton(std::function<void()> action, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
};

// The prominent "Новая запись" button of the list screens: pressing it asks the model for the new-entry
// sheet with `listId` preselected (none: no list), replacing whatever request was pending.
class NewEntryButton : public QToolButton {
    Q_OBJECT
public:
    NewEntryButton(AppModel& model, std::optional<EntityID> listId, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
};

// An explanatory footer under a form section: footnote size, secondary colour, wrapping over as many
// lines as it needs, the text shown as written.
class FormFooterText : public QLabel {
    Q_OBJECT
public:
    explicit FormFooterText(const QString& text = {}, QWidget* parent = nullptr);
};

// Gives a button drawn without a frame the colour of links: the accent, moved toward the text colour as far as it
// takes to read on `ground` (the window colour when none is given), kept through every change of scheme. It then
// reads as something to press rather than as a caption.
void showAsLink(QAbstractButton* button, std::function<QColor()> ground = {});

}  // namespace tavlin
