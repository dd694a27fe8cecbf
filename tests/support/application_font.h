#pragma once

#include <QApplication>
#include <QFont>

namespace tavlin::testsupport {

// The application font at a point size for the length of a scope (the desktop's text size as a person sets it);
// the font before comes back at the scope's end.
class ApplicationFont {
public:
    explicit ApplicationFont(double points) : saved_(QApplication::font()) { set(points); }
    ~ApplicationFont() { QApplication::setFont(saved_); }
    ApplicationFont(const ApplicationFont&) = delete;
    ApplicationFont& operator=(const ApplicationFont&) = delete;

    void set(double points) {
        QFont font = saved_;
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }

private:
    QFont saved_;
};

}  // namespace tavlin::testsupport
