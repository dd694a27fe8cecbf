#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace tavlin::testsupport {

// The WCAG contrast ratio of two opaque colours, computed here rather than taken from the code under test.
inline double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour counted most often.
inline QColor mostFrequent(const QHash<QRgb, int>& counts) {
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    }
    return QColor::fromRgb(most);
}

// The colour most pixels of `area` have: the ground a text in it lies on.
inline QColor groundOf(const QImage& picture, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[picture.pixel(x, y) | 0xFF000000u];
    return mostFrequent(counts);
}

// The pixel of `area` that stands out most from `ground` (the ground itself where none does).
inline QColor strongestAgainst(const QImage& picture, const QRect& area, const QColor& ground) {
    const QRect inside = area.intersected(picture.rect());
    QColor strongest = ground;
    double best = 1.0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = QColor::fromRgb(picture.pixel(x, y));
            if (const double ratio = contrastRatio(pixel, ground); ratio > best) {
                best = ratio;
                strongest = pixel;
            }
        }
    return strongest;
}

// How well the text painted in `area` of `picture` reads: the contrast of the area's strongest pixel (the ink
// of the text's stems) against its most frequent colour (the ground).
inline double readingContrast(const QImage& picture, const QRect& area) {
    const QColor ground = groundOf(picture, area);
    return contrastRatio(strongestAgainst(picture, area, ground), ground);
}

}  // namespace tavlin::testsupport
