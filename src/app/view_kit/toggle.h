#pragma once

#include <QCheckBox>

namespace tavlin {

// An on/off switch: a check box that the application style draws as a track with a knob. It is a QCheckBox in
// every other respect (signals, accessibility, keyboard).
class Toggle : public QCheckBox {
    Q_OBJECT
public:
    explicit Toggle(QWidget* parent = nullptr);
    explicit Toggle(const QString& text, QWidget* parent = nullptr);
};

}  // namespace tavlin
