/*
 * Keeps markup and ampersands in a text literal; label() creates the QLabel and leaves format and
 * text to set().
 */
#include "app/view_kit/plain_text.h"

#include <QLabel>

namespace tavlin::PlainText {

QString actionText(const QString& text) {
    QString result = text;
    // "R&D" becomes "R&&D", which a button draws as "R&D".
    result.replace(QLatin1Char('&'), QLatin1String("&&"));
    return result;
}

QLabel* label(const QString& text, QWidget* parent) {
    auto* result = new QLabel(parent);
    set(result, text);
    return result;
}

void set(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

}  // namespace tavlin::PlainText
