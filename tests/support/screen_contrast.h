#pragma once

#include "app/view_kit/application_style.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/segmented_control.h"
#include "support/reading_contrast.h"
#include "support/schemes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace tavlin::testsupport {

// What a screen must reach: text against what lies behind it, and a control's edge or chosen state against
// what surrounds it.
inline constexpr double readableText = 4.5;
inline constexpr double visibleEdge = 3.0;

// The picture of `root` as it is painted now, one pixel per logical pixel.
inline QImage pictureOf(QWidget* root) {
    QCoreApplication::processEvents();
    const QImage picture = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return picture.size() == root->size() ? picture : picture.scaled(root->size());
}

// The picture of `widget` as it shows inside its window (what its parents paint behind it included).
inline QImage pictureInWindow(QWidget* widget) {
    QWidget* window = widget->window();
    return pictureOf(window).copy(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
}

// The colour most pixels just outside `area` have (a ring up to three pixels wide): what a control stands on.
inline QColor groundAround(const QImage& picture, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect outer = area.adjusted(-3, -3, 3, 3).intersected(picture.rect());
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (!area.contains(x, y)) ++counts[picture.pixel(x, y) | 0xFF000000u];
    return mostFrequent(counts);
}

// How well a control drawn in `area` stands out from `ground`: along each side's middle (four pixels inwards from
// the edge, where a frame, a fill or a ring is and text is not) the strongest contrast to the ground; the weakest
// side counts, as a person sees a control by its whole outline.
inline double edgeContrast(const QImage& picture, const QRect& area, const QColor& ground) {
    constexpr int band = 4;
    const QRect inside = area.intersected(picture.rect());
    // Too thin for sides of its own (a progress track): its strongest pixel.
    if (inside.width() < 2 * band || inside.height() < 2 * band)
        return contrastRatio(strongestAgainst(picture, inside, ground), ground);
    const QPoint centre = inside.center();
    const auto strongest = [&](QPoint from, QPoint step) {
        double best = 1.0;
        for (int i = 0; i < band; ++i, from += step)
            best = std::max(best, contrastRatio(QColor::fromRgb(picture.pixel(from)), ground));
        return best;
    };
    return std::min({strongest({inside.left(), centre.y()}, {1, 0}), strongest({inside.right(), centre.y()}, {-1, 0}),
                     strongest({centre.x(), inside.top()}, {0, 1}), strongest({centre.x(), inside.bottom()}, {0, -1})});
}

// What `widget` shows of itself inside `root`, in `root`'s coordinates (empty when nothing).
inline QRect shownArea(const QWidget* widget, const QWidget* root) {
    if (!widget->isVisibleTo(root)) return {};
    const QRect shown = widget->visibleRegion().boundingRect();
    if (shown.isEmpty()) return {};
    return QRect(widget->mapTo(root, shown.topLeft()), shown.size()).intersected(root->rect());
}

// The text a widget shows as its own (its label, its caption, the placeholder of an empty field), or nothing.
inline QString shownText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (const auto* tool = qobject_cast<const QToolButton*>(widget))
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) return {};
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return field->text().isEmpty() ? field->placeholderText() : field->text();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return plain->toPlainText().isEmpty() ? plain->placeholderText() : plain->toPlainText();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return rich->toPlainText().isEmpty() ? rich->placeholderText() : rich->toPlainText();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    return {};
}

// A control whose outline says "act here": fields, pickers, framed buttons and buttons that are chosen or not. The
// segments of a segmented control share their edges: the control's outline is what counts.
inline bool hasOutline(const QWidget* widget) {
    if (qobject_cast<const SegmentedControl*>(widget)) return true;
    if (qobject_cast<const SegmentedControl*>(widget->parentWidget())) return false;
    if (qobject_cast<const QAbstractSpinBox*>(widget->parentWidget())) return false;  // its field, framed by it
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        // A field drawn clear is the input under a control that paints itself (code cells): judged by its tests.
        return !field->isReadOnly() && field->palette().color(QPalette::Text).alpha() > 0;
    if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) return true;
    if (const auto* button = qobject_cast<const QPushButton*>(widget))
        return !button->isFlat() || button->isCheckable();
    // A tool button the style frames has its frame, as has one that paints itself with a label (a chip); a
    // symbol that paints itself is judged by its own tests; a chosen symbol cell stands out by its state, an open
    // one is seen by its symbol alone.
    if (const auto* tool = qobject_cast<const QToolButton*>(widget)) {
        const bool ownFrame = tool->metaObject() == &QToolButton::staticMetaObject || !shownText(tool).isEmpty();
        return (!tool->autoRaise() && ownFrame) ||
               (tool->isCheckable() && (tool->isChecked() || tool->icon().isNull()));
    }
    return false;
}

// A push or tool button drawn without its frame: only its text can say it is one.
inline bool isBorderless(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QPushButton*>(widget))
        return button->isFlat() && !button->isCheckable();
    if (const auto* tool = qobject_cast<const QToolButton*>(widget)) return tool->autoRaise() && !tool->isCheckable();
    return false;
}

// Whether `ink` is a colour of actions (the accent of links, the red of destructive ones) rather than the grey of
// text that only informs.
inline bool isActionInk(const QColor& ink) {
    return ink.hsvSaturationF() >= 0.3f;
}

// The strongest contrast to the ground of the coloured ink in `area` (a link, a highlighted word in a text of
// another colour), or nothing where the ground itself is coloured or fewer than a dozen coloured pixels stand out.
inline std::optional<double> colouredInkContrast(const QImage& picture, const QRect& area) {
    const QColor ground = groundOf(picture, area);
    if (ground.hsvSaturationF() >= 0.3f) return std::nullopt;
    const QRect inside = area.intersected(picture.rect());
    double strongest = 1.0;
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = QColor::fromRgb(picture.pixel(x, y));
            if (pixel.hsvSaturationF() < 0.3f) continue;
            const double ratio = contrastRatio(pixel, ground);
            if (ratio < 1.5) continue;
            ++count;
            strongest = std::max(strongest, ratio);
        }
    if (count < 12) return std::nullopt;
    return strongest;
}

// How well the handle of `bar` (shown in `picture` of `root`) stands out from its track: its edge against the
// colour most of the track around it has.
inline double handleContrast(const QImage& picture, const QScrollBar* bar, const QWidget* root) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    option.subControls = QStyle::SC_All;
    const QPoint origin = bar->mapTo(root, QPoint(0, 0));
    const QRect handle =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).translated(origin);
    const QRect groove =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar).translated(origin);
    QHash<QRgb, int> counts;
    for (int y = groove.top(); y <= groove.bottom(); ++y)
        for (int x = groove.left(); x <= groove.right(); ++x)
            if (!handle.contains(x, y) && picture.rect().contains(x, y)) ++counts[picture.pixel(x, y) | 0xFF000000u];
    // A handle that fills its whole groove leaves no track to stand out from.
    if (counts.isEmpty()) return 21.0;
    return edgeContrast(picture, handle, mostFrequent(counts));
}

// One text or edge of a screen that a person cannot make out well enough.
struct Faint {
    QString what;
    double ratio;
    double wanted;
};

inline QString describe(const QWidget* widget, const QString& part, const QRect& area) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) name += QLatin1Char('#') + widget->objectName();
    return QStringLiteral("%1 %2 \"%3\" at %4,%5 %6x%7")
        .arg(name, part, shownText(widget).left(40))
        .arg(area.x())
        .arg(area.y())
        .arg(area.width())
        .arg(area.height());
}

// Every text `root` shows through its widgets (labels, buttons, fields and their placeholders, pickers) against
// what is painted behind it, every control's outline against what surrounds it and every scroll bar's handle
// against its track, in the picture as painted.
// Disabled widgets are left out (they need not read), as is what lies scrolled out of sight.
inline QList<Faint> faintParts(QWidget* root) {
    const QImage picture = pictureInWindow(root);
    QList<Faint> faint;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isEnabled()) continue;
        const QRect shown = shownArea(widget, root);
        if (shown.width() < 4 || shown.height() < 4) continue;
        const QString text = shownText(widget).trimmed();
        if (!text.isEmpty()) {
            // Inside a control, the text lies away from its frame.
            const bool framed = hasOutline(widget) || qobject_cast<const QAbstractButton*>(widget);
            const int inset = framed ? std::min(4, shown.height() / 4) : 0;
            const double ratio = readingContrast(picture, shown.adjusted(inset, inset, -inset, -inset));
            if (ratio < readableText)
                faint.append({describe(widget, QStringLiteral("text"), shown), ratio, readableText});
            // A label's words in a colour of their own read as well as the rest.
            if (qobject_cast<const QLabel*>(widget))
                if (const auto coloured = colouredInkContrast(picture, shown); coloured && *coloured < readableText)
                    faint.append({describe(widget, QStringLiteral("coloured words"), shown), *coloured, readableText});
            // A button without a frame says what it is by the colour of actions, or it reads as a caption.
            if (isBorderless(widget) && !isActionInk(strongestAgainst(picture, shown, groundOf(picture, shown))) &&
                edgeContrast(picture, shown, groundAround(picture, shown)) < visibleEdge)
                faint.append({describe(widget, QStringLiteral("plain-text button"), shown), 1.0, visibleEdge});
        }
        if (const auto* bar = qobject_cast<const QScrollBar*>(widget); bar && bar->maximum() > bar->minimum())
            if (const double ratio = handleContrast(picture, bar, root); ratio < visibleEdge)
                faint.append({describe(widget, QStringLiteral("handle"), shown), ratio, visibleEdge});
        if (hasOutline(widget)) {
            const QRect whole(widget->mapTo(root, QPoint(0, 0)), widget->size());
            if (whole != shown) continue;  // cut by a scrolled area: its outline is not all in sight
            const double ratio = edgeContrast(picture, whole, groundAround(picture, whole));
            if (ratio < visibleEdge)
                faint.append({describe(widget, QStringLiteral("edge"), whole), ratio, visibleEdge});
        }
    }
    return faint;
}

// Whether a horizontal progress bar drawn in `bar` of `picture`, partly done, shows its part done apart from the
// rest of its track: along its middle each stands out from `ground` (3:1), and the two differ by 3:1 or a gap of
// the ground lies between them (else the bar reads as one).
inline ::testing::AssertionResult doneStandsApart(const QImage& picture, const QRect& bar, const QColor& ground) {
    const int y = bar.center().y();
    const QColor done = picture.pixelColor(bar.left() + 1, y);
    const QColor rest = picture.pixelColor(bar.right() - 1, y);
    const auto named = [](const QColor& c) { return c.name().toStdString(); };
    if (contrastRatio(done, ground) < visibleEdge || contrastRatio(rest, ground) < visibleEdge)
        return ::testing::AssertionFailure()
               << "done " << named(done) << " or track " << named(rest) << " faint on " << named(ground);
    if (contrastRatio(done, rest) >= visibleEdge) return ::testing::AssertionSuccess();
    for (int x = bar.left(); x <= bar.right(); ++x)
        if (contrastRatio(picture.pixelColor(x, y), ground) < 1.5) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "done " << named(done) << " runs into the track " << named(rest);
}

// The faint parts as lines for a failure message.
inline QString listed(const QList<Faint>& faint) {
    QStringList lines;
    for (const Faint& f : faint)
        lines << QStringLiteral("%1: %2:1 (wants %3:1)").arg(f.what).arg(f.ratio, 0, 'f', 2).arg(f.wanted);
    return lines.join(QLatin1Char('\n'));
}

// The application's own style, as the running application sets it, for as long as the object lives.
class ApplicationLook {
public:
    ApplicationLook() : previous_(QApplication::style()->name()) { QApplication::setStyle(new ApplicationStyle); }
    ~ApplicationLook() { QApplication::setStyle(previous_); }
    ApplicationLook(const ApplicationLook&) = delete;
    ApplicationLook& operator=(const ApplicationLook&) = delete;

private:
    QString previous_;
};

// Runs `check` once in the light and once in the dark scheme of the application (its style and that scheme's
// palette), the scheme's name in the trace.
template <class Check>
void inBothSchemes(Check check) {
    // The reset is made first so that it goes last: the palette it puts back is that of the style the look put
    // back, as a test that runs next in the same program expects.
    const DesktopSchemeReset reset;
    const ApplicationLook look;
    for (const auto& [scheme, name] : bothDesktopSchemes()) {
        SCOPED_TRACE(name);
        AppearanceState::shared().setDesktopScheme(scheme);
        check();
    }
}

// Expects every text and outline `root` shows to read (the faint ones listed in the failure).
inline void expectNothingFaint(QWidget* root) {
    const QList<Faint> faint = faintParts(root);
    EXPECT_TRUE(faint.isEmpty()) << listed(faint).toStdString();
}

}  // namespace tavlin::testsupport
