#pragma once

#include "sync/api_messages.h"

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace tavlin {

// Path data in the SVG notation, the subset the sign-in marks use: absolute and relative M, L, H, V, C, S and
// Z, with implicit repetition of the last command. Never fails: at a fault (a missing or malformed number,
// another command) it returns what was parsed before it. Separators are only the space, the comma and the
// line feed.
namespace SVGPath {
QPainterPath parse(const QString& text);
}

// The transform that fits `viewBox` into `frame`: the largest scale that keeps the whole box visible with
// its aspect ratio, its centre on the frame's centre, the y axis not flipped.
QTransform fittingTransform(const QRectF& viewBox, const QRectF& frame);

// The marks of the sign-in providers. Their path data are read from the application's resources
// (":/brand/<provider>.path", one path per line; shipped only from a source whose licence allows it, recorded
// beside the files); while a provider has none, its tiles show its name as text.
//   google.path: the four parts of the mark in its 48 x 48 square, in drawing order: the upper arc, the right side
//   with the bar, the left arc, the lower arc; each is filled with its own colour.
//   telegram.path: the plane, the fold under the wing and the tail; drawn fold (ink at 0.78 opacity), tail (0.66),
//   then the plane (full) on top, in the square around the three centred.
namespace BrandMarks {
struct Part {
    QPainterPath path;
    std::optional<QColor> colour;  // none: the ink the caller draws with
    double opacity = 1.0;
};
// A provider's mark: its parts in drawing order and its view box (no parts when no path data are shipped).
struct Mark {
    std::vector<Part> parts;
    QRectF viewBox;
};
// The mark from path data in the form above; no parts for Apple or when the data do not hold the mark's paths.
Mark parse(IdentityProvider provider, const QByteArray& pathData);
// The mark from the resources, parsed once.
const Mark& mark(IdentityProvider provider);
// Fills the mark's parts, fitted into `frame`, antialiased, with the non-zero rule.
void draw(QPainter& painter, const Mark& mark, const QRectF& frame, const QColor& ink);
// "Google", "Apple", "Telegram": names, never translated.
QString name(IdentityProvider provider);
}  // namespace BrandMarks

// A provider's tile: a rounded rectangle of the provider's colour (light and dark), its mark, or its name
// while no mark is shipped. Used as the sheet icon of the Telegram code sheet.
class BrandTile : public QWidget {
    Q_OBJECT
public:
    BrandTile(IdentityProvider provider, int side, double radius, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IdentityProvider provider_;
    int side_;
    double radius_;
};

// The sign-in tile of one provider under the sign-in form: full width, 30 high, corner radius 8, filled with
// the provider's colour; drawn at 0.75 opacity while pressed; no hover effect. Its accessible name is
// "Войти через …".
class LogoTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit LogoTile(IdentityProvider provider, QWidget* parent = nullptr);
    IdentityProvider provider() const { return provider_; }
    // The tile's fill and ink for an appearance.
    static QColor fill(IdentityProvider provider, bool dark);
    static QColor ink(IdentityProvider provider, bool dark);

    QSize sizeHint() const override { return {90, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    IdentityProvider provider_;
};

}  // namespace tavlin
