#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tavlin {

// Texts that come from the store, a peer or the server are shown exactly as written: never as rich text,
// never with an accelerator.
namespace PlainText {

// The text for an action, button or menu title: every '&' doubled, so none becomes a mnemonic.
QString actionText(const QString& text);

// A label showing `text` verbatim (Qt::PlainText).
QLabel* label(const QString& text, QWidget* parent = nullptr);
// Makes the label plain and sets its text.
void set(QLabel* label, const QString& text);

}  // namespace PlainText

}  // namespace tavlin
