/*
 * Turns textual path data into painter paths, groups them into provider marks with colours and a
 * view box, and paints those marks on the sign-in tiles. A tile's paint event asks for the
 * provider's mark, which is read from the resources and parsed on first use and then kept in a map
 * shared by both tile classes. The drawing step scales the mark into a frame and fills it part by
 * part; an empty mark makes the tile paint the provider's name instead. Fill and ink depend on the
 * current appearance, looked up at each paint.
 */
#include "account/brand_marks.h"

#include "app/localized.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/text_styles.h"

#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <map>
#include <optional>

namespace tavlin {

namespace {

// The characters of the text as the person sees them, and the position among them.
class Tokens {
public:
    // Splits by grapheme, so a letter or digit with a combining mark stays one token and does not
    // pass for the plain character. toNextBoundary() gives -1 past the end, which stops the loop.
    explicit Tokens(const QString& text) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        while (finder.toNextBoundary() > 0) {
            chars_.push_back(text.mid(start, finder.position() - start));
            start = finder.position();
        }
    }
    bool atEnd() const { return position_ >= chars_.size(); }
    // Valid only while atEnd() is false; the index is not checked here. The reference points into
    // chars_, which does not change after construction, so it outlives advance().
    const QString& current() const { return chars_[position_]; }
    void advance() { ++position_; }

    void skipSeparators() {
        while (!atEnd() &&
               (current() == QLatin1String(" ") || current() == QLatin1String(",") || current() == QLatin1String("\n")))
            advance();
    }

    // Collects the longest run that can still be one number and leaves the character that ended it
    // for the next read. Hence "10-5" gives 10 and then -5, and "1.5.5" gives 1.5 and then .5,
    // with no separators needed. On failure the characters already taken are not given back, so
    // the caller has to stop.
    std::optional<double> number() {
        skipSeparators();
        QString text;
        bool point = false;
        bool exponent = false;
        while (!atEnd()) {
            const QString& c = current();
            const QChar first = c.at(0);
            // The second test looks at the whole code point, since a digit outside the basic plane
            // is stored as two surrogates and its first QChar alone is not a number.
            if (first.isNumber() || QChar::isNumber(c.toUcs4().value(0))) {
                text += c;
            } else if (c == QLatin1String("-") || c == QLatin1String("+")) {
                // A sign may open the number or follow the exponent mark, as in 1e-3; anywhere
                // else it starts the next number.
                if (!text.isEmpty() && !text.endsWith(QLatin1Char('e'))) break;
                text += c;
            } else if (c == QLatin1String(".")) {
                // A second point starts the next number, and an exponent takes no fraction:
                // "1e2.5" reads as 100 and then .5.
                if (point || exponent) break;
                point = true;
                text += c;
            } else if (c == QLatin1String("e")) {
                // Only a lower-case e with text before it counts as an exponent; otherwise it ends
                // the number and stays in place as the current token.
                if (text.isEmpty() || exponent) break;
                exponent = true;
                text += c;
            } else {
                break;
            }
            advance();
        }
        // The C locale's decimal conversion of the whole text; digits of other scripts are not numbers here.
        for (const QChar c : text)
            if (c.unicode() > 0x7F) return std::nullopt;
        const QByteArray bytes = text.toLatin1();
        if (bytes.isEmpty() || bytes.front() == 'e') return std::nullopt;
        bool ok = false;
        const double value = bytes.toDouble(&ok);
        // Text that passed the character checks can still be no number, such as a lone "-", or a
        // value too large for a double.
        if (!ok) return std::nullopt;
        return value;
    }

private:
    std::vector<QString> chars_;
    size_t position_ = 0;
};

}  // namespace

QPainterPath SVGPath::parse(const QString& text) {
    QPainterPath path;
    Tokens tokens(text);
    QPointF current(0, 0);
    QPointF start(0, 0);
    // Data that open with a number instead of a letter are read as an absolute move.
    QString command = QStringLiteral("M");
    bool previousCurve = false;
    QPointF lastControl(0, 0);
    tokens.skipSeparators();
    if (tokens.atEnd()) return path;
    // Each round applies one command once. When no letter comes next, the previous command runs
    // again with new numbers, so "M0 0 10 0 10 10" is a move and two lines.
    while (true) {
        const QString& c = tokens.current();
        if (QChar::isLetter(c.toUcs4().value(0))) {
            command = c;
            tokens.advance();
        }
        const bool relative = command != command.toUpper();
        const QChar kind = command.toUpper().at(0);
        // Fixed before any point of the command is read, so all three points of a relative curve
        // are measured from where the curve starts, not from one another.
        const QPointF origin = relative ? current : QPointF(0, 0);
        const auto point = [&]() -> std::optional<QPointF> {
            const auto x = tokens.number();
            if (!x) return std::nullopt;
            const auto y = tokens.number();
            if (!y) return std::nullopt;
            return origin + QPointF(*x, *y);
        };
        bool curve = false;
        if (kind == QLatin1Char('M')) {
            const auto to = point();
            if (!to) return path;
            path.moveTo(*to);
            current = start = *to;
            // Further pairs after a move are lines, and they keep the move's relative or absolute
            // form.
            command = relative ? QStringLiteral("l") : QStringLiteral("L");
        } else if (kind == QLatin1Char('L')) {
            const auto to = point();
            if (!to) return path;
            path.lineTo(*to);
            current = *to;
        } else if (kind == QLatin1Char('H') || kind == QLatin1Char('V')) {
            // Only one coordinate is read; the other stays as it was in the current point.
            const auto value = tokens.number();
            if (!value) return path;
            if (kind == QLatin1Char('H'))
                current.setX(relative ? current.x() + *value : *value);
            else
                current.setY(relative ? current.y() + *value : *value);
            path.lineTo(current);
        } else if (kind == QLatin1Char('C') || kind == QLatin1Char('S')) {
            QPointF first = current;
            if (kind == QLatin1Char('C')) {
                const auto c1 = point();
                if (!c1) return path;
                first = *c1;
            } else if (previousCurve) {
                // Mirrors the last curve's second control point through the current point, so the
                // curves join smoothly: with the current point (10, 10) and the control (8, 6)
                // this gives (12, 14). After anything but a curve, the current point itself serves
                // as the first control.
                first = 2 * current - lastControl;
            }
            const auto c2 = point();
            if (!c2) return path;
            const auto to = point();
            if (!to) return path;
            path.cubicTo(first, *c2, *to);
            current = *to;
            lastControl = *c2;
            curve = true;
        } else if (kind == QLatin1Char('Z')) {
            path.closeSubpath();
            // A relative command after the close is measured from the start of the closed subpath.
            current = start;
            // Closing reads no numbers, so repeating it on a following number would never move
            // forward and the loop would not end. As a move, the next round either consumes
            // numbers or returns.
            command = QStringLiteral("M");
        } else {
            return path;
        }
        previousCurve = curve;
        if (!curve) lastControl = QPointF(0, 0);
        tokens.skipSeparators();
        if (tokens.atEnd()) return path;
    }
}

QTransform fittingTransform(const QRectF& viewBox, const QRectF& frame) {
    // An empty box would divide by zero below; the identity transform is returned instead.
    if (viewBox.width() <= 0 || viewBox.height() <= 0) return {};
    const double s = std::min(frame.width() / viewBox.width(), frame.height() / viewBox.height());
    // The shift puts the scaled box's centre on the frame's centre. A 48 x 48 box in a 16 x 16
    // frame at (37, 7) has s = 1/3, and tx = 45 - 24 / 3 = 37.
    const double tx = frame.center().x() - viewBox.center().x() * s;
    const double ty = frame.center().y() - viewBox.center().y() * s;
    return QTransform(s, 0, 0, s, tx, ty);
}

BrandMarks::Mark BrandMarks::parse(IdentityProvider provider, const QByteArray& pathData) {
    std::vector<QPainterPath> paths;
    // Blank lines are dropped, so a line feed at the end of the data does not upset the path
    // counts checked below. A path that was cut short at a fault still counts as one.
    for (const QByteArray& line : pathData.split('\n'))
        if (!line.trimmed().isEmpty()) paths.push_back(SVGPath::parse(QString::fromUtf8(line)));
    Mark mark;
    switch (provider) {
        case IdentityProvider::google: {
            if (paths.size() != 4) return {};
            const QColor colours[] = {QColor(234, 67, 53), QColor(66, 133, 244), QColor(251, 188, 5),
                                      QColor(52, 168, 83)};
            // Colours are paired with paths by position, so the order of the lines in the data
            // decides which part gets which colour.
            for (size_t i = 0; i < 4; ++i) mark.parts.push_back({paths[i], colours[i], 1.0});
            mark.viewBox = QRectF(0, 0, 48, 48);
            return mark;
        }
        case IdentityProvider::telegram: {
            if (paths.size() != 3) return {};
            const QPainterPath& plane = paths[0];
            const QPainterPath& fold = paths[1];
            const QPainterPath& tail = paths[2];
            mark.parts = {{fold, std::nullopt, 0.78}, {tail, std::nullopt, 0.66}, {plane, std::nullopt, 1.0}};
            const QRectF bounds = plane.boundingRect().united(fold.boundingRect()).united(tail.boundingRect());
            const double side = std::max(bounds.width(), bounds.height());
            // The square takes the longer side and shares the bounds' centre: bounds of 20 x 16 at
            // (2, 4) give a 20 x 20 box at (2, 2).
            mark.viewBox = QRectF(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
            return mark;
        }
        case IdentityProvider::apple:
            return {};
    }
    return {};
}

const BrandMarks::Mark& BrandMarks::mark(IdentityProvider provider) {
    // References handed out stay valid, because a std::map does not move its entries when others
    // are added. There is no lock, so calls have to stay on one thread, as they do when made from
    // paint events.
    static std::map<IdentityProvider, Mark> marks;
    auto found = marks.find(provider);
    if (found != marks.end()) return found->second;
    // The lower-cased name is part of the resource path, so changing what name() returns also
    // changes which file is looked up.
    QFile file(QStringLiteral(":/brand/") + name(provider).toLower() + QStringLiteral(".path"));
    // A file that cannot be opened gives an empty mark, which is stored as well, so the lookup is
    // not tried again in this run.
    Mark mark = file.open(QIODevice::ReadOnly) ? parse(provider, file.readAll()) : Mark{};
    return marks.emplace(provider, std::move(mark)).first->second;
}

void BrandMarks::draw(QPainter& painter, const Mark& mark, const QRectF& frame, const QColor& ink) {
    const QTransform fit = fittingTransform(mark.viewBox, frame);
    const double opacity = painter.opacity();  // a pressed tile's
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Part& part : mark.parts) {
        // Multiplied, not replaced, so the caller's opacity still shows: a part at 0.78 on a
        // pressed tile at 0.75 is drawn at 0.585.
        painter.setOpacity(opacity * part.opacity);
        painter.setBrush(part.colour.value_or(ink));
        QPainterPath path = fit.map(part.path);
        // Set on the mapped copy, leaving the cached path alone. The default odd-even rule would
        // cut holes where subpaths of the same direction overlap.
        path.setFillRule(Qt::WindingFill);
        painter.drawPath(path);
    }
    painter.restore();
}

QString BrandMarks::name(IdentityProvider provider) {
    switch (provider) {
        case IdentityProvider::google:
            return QStringLiteral("Google");
        case IdentityProvider::apple:
            return QStringLiteral("Apple");
        case IdentityProvider::telegram:
            return QStringLiteral("Telegram");
    }
    return {};
}

namespace {

bool isDark() {
    return AppearanceState::shared().appearance() == Appearance::dark;
}

// The mark in `frame`, or the name when no mark is shipped.
void drawMark(QPainter& painter, IdentityProvider provider, const QRectF& frame, const QColor& ink, const QFont& font) {
    const BrandMarks::Mark& mark = BrandMarks::mark(provider);
    if (!mark.parts.empty()) {
        BrandMarks::draw(painter, mark, frame, ink);
        return;
    }
    // The pen is set here because the callers arrive with none or with the rim's. Pen and font
    // stay changed on return, unlike after drawing a mark, which restores the painter.
    painter.setPen(ink);
    painter.setFont(font);
    painter.drawText(frame, Qt::AlignCenter, BrandMarks::name(provider));
}

}  // namespace

BrandTile::BrandTile(IdentityProvider provider, int side, double radius, QWidget* parent)
    : QWidget(parent), provider_(provider), side_(side), radius_(radius) {
    setFixedSize(side, side);
}

void BrandTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(LogoTile::fill(provider_, isDark()));
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    QFont font = textStyleFont(TextStyle::caption);
    font.setWeight(QFont::DemiBold);
    // A fifth of the side is left free on each edge: a tile of 60 has a margin of 12 and a mark
    // square of 36.
    drawMark(painter, provider_, QRectF(rect()).adjusted(side_ * 0.2, side_ * 0.2, -side_ * 0.2, -side_ * 0.2),
             LogoTile::ink(provider_, isDark()), font);
}

LogoTile::LogoTile(IdentityProvider provider, QWidget* parent) : QAbstractButton(parent), provider_(provider) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(30);
    setCursor(Qt::PointingHandCursor);
    // The colours are not stored, so a repaint is enough to pick up the new appearance.
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, qOverload<>(&QWidget::update));
    retranslate();
}

// Paired with ink(): a change to one needs the other checked, in both appearances, for the name or
// mark to stay readable. A value outside the enum gives an invalid colour.
QColor LogoTile::fill(IdentityProvider provider, bool dark) {
    switch (provider) {
        case IdentityProvider::apple:
            return dark ? Qt::white : Qt::black;
        case IdentityProvider::google:
            return dark ? QColor(44, 44, 46) : QColor(242, 242, 242);
        case IdentityProvider::telegram:
            // The brand's blue, deepened in light so that its white name reads (the brand's own gave 2.6:1).
            return dark ? QColor(42, 171, 238) : QColor(23, 116, 184);
    }
    return {};
}

QColor LogoTile::ink(IdentityProvider provider, bool dark) {
    switch (provider) {
        case IdentityProvider::apple:
            return dark ? Qt::black : Qt::white;
        case IdentityProvider::google:
            return dark ? QColor(242, 242, 242) : QColor(60, 60, 67);
        case IdentityProvider::telegram:
            // On the brand's bright blue of the dark scheme the name is dark: white reads there at 2.6:1 only.
            return dark ? QColor(11, 31, 46) : QColor(Qt::white);
    }
    return {};
}

void LogoTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.75 : 1.0);
    // Google's tile is a grey close to the card's own: a rim in the outline colour shows where it is.
    const bool rimmed = provider_ == IdentityProvider::google;
    painter.setPen(rimmed ? QPen(ControlColors::outline(palette()), 1) : QPen(Qt::NoPen));
    painter.setBrush(fill(provider_, isDark()));
    painter.drawRoundedRect(rimmed ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect()), 8, 8);
    QFont font = textStyleFont(TextStyle::subheadline);
    font.setWeight(QFont::Medium);
    const QRectF frame = QRectF(rect()).adjusted(4, 0, -4, 0);
    const BrandMarks::Mark& mark = BrandMarks::mark(provider_);
    const double side = provider_ == IdentityProvider::telegram ? 18 : 16;
    drawMark(
        painter, provider_,
        mark.parts.empty() ? frame : QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side),
        ink(provider_, isDark()), font);
    if (hasFocus()) {
        // Keeps the focus ring at full strength while the tile is pressed.
        painter.setOpacity(1.0);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::accent(), 2));
        // With a pen of 2, the inset of 1 puts the ring's outer edge on the tile's edge, and
        // radius 7 plus half the pen gives the tile's own 8.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
}

void LogoTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QAbstractButton::changeEvent(event);
}

void LogoTile::retranslate() {
    QString label;
    switch (provider_) {
        case IdentityProvider::apple:
            label = localized("Войти через Apple");
            break;
        case IdentityProvider::google:
            label = localized("Войти через Google");
            break;
        case IdentityProvider::telegram:
            label = localized("Войти через Telegram");
            break;
    }
    // The mark or name is only painted, so assistive technology learns the tile's purpose from
    // this text.
    setAccessibleName(label);
    setToolTip(label);
}

}  // namespace tavlin
