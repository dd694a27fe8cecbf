/*
 * Turns symbol names into tinted pixmaps and icons drawn from bundled SVG files. A name is first
 * looked up in a fixed table, which gives the file name used for both the resource path and the
 * cache key. The icon functions wrap name and tints in an engine, and that engine calls back into
 * pixmap() whenever QIcon needs a rendering. Renderings go to QPixmapCache, which may drop them,
 * while parsed SVGs stay in a static hash, so a dropped pixmap is drawn again without parsing. The
 * static hash has no lock.
 */
#include "app/view_kit/symbol_icons.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <memory>
#include <optional>

namespace tavlin {

namespace {

// Maps a symbol name to a file name without folder or extension. The two can differ by more than
// punctuation: "sun.max" gives "sun" and "gearshape" gives "gear". Returning a reference to the
// one static hash matters to the callers, which compare an iterator from one call with constEnd()
// from another.
const QHash<QString, QString>& table() {
    static const QHash<QString, QString> map{
        // Rows, the item editor and the lists.
        {QStringLiteral("repeat.circle"), QStringLiteral("repeat-circle")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("checkmark-circle-fill")},
        {QStringLiteral("checkmark"), QStringLiteral("checkmark")},
        {QStringLiteral("waveform"), QStringLiteral("waveform")},
        {QStringLiteral("photo"), QStringLiteral("photo")},
        {QStringLiteral("paperclip"), QStringLiteral("paperclip")},
        {QStringLiteral("note.text"), QStringLiteral("note-text")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("arrow-uturn-backward")},
        {QStringLiteral("arrow.uturn.backward.circle"), QStringLiteral("arrow-uturn-backward-circle")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("calendar-badge-clock")},
        {QStringLiteral("pencil"), QStringLiteral("pencil")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-badge-plus")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("ellipsis"), QStringLiteral("ellipsis")},
        {QStringLiteral("moon.zzz"), QStringLiteral("moon-zzz")},
        {QStringLiteral("alarm"), QStringLiteral("alarm")},
        {QStringLiteral("airplane"), QStringLiteral("airplane")},
        {QStringLiteral("graduationcap"), QStringLiteral("graduationcap")},
        {QStringLiteral("fork.knife"), QStringLiteral("fork-knife")},
        {QStringLiteral("figure.run"), QStringLiteral("figure-run")},
        {QStringLiteral("tray"), QStringLiteral("tray")},
        {QStringLiteral("tray.full"), QStringLiteral("tray-full")},
        {QStringLiteral("sun.max"), QStringLiteral("sun")},
        {QStringLiteral("calendar"), QStringLiteral("calendar")},
        {QStringLiteral("repeat"), QStringLiteral("repeat")},
        {QStringLiteral("list.bullet"), QStringLiteral("list-bullet")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        {QStringLiteral("sidebar.right"), QStringLiteral("sidebar-right")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("warning-triangle")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("person-circle")},
        {QStringLiteral("gift"), QStringLiteral("gift")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("checkmark-circle")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        {QStringLiteral("trash"), QStringLiteral("trash")},
        {QStringLiteral("bell"), QStringLiteral("bell")},
        {QStringLiteral("mic"), QStringLiteral("mic")},
        {QStringLiteral("star"), QStringLiteral("star")},
        {QStringLiteral("book"), QStringLiteral("book")},
        {QStringLiteral("briefcase"), QStringLiteral("briefcase")},
        {QStringLiteral("cart"), QStringLiteral("cart")},
        {QStringLiteral("house"), QStringLiteral("house")},
        {QStringLiteral("heart"), QStringLiteral("heart")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("gearshape"), QStringLiteral("gear")},
        {QStringLiteral("checklist"), QStringLiteral("checklist")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("arrow-up-circle-fill")},
        // The new-entry sheet: chips, the footer and the composer.
        {QStringLiteral("timer"), QStringLiteral("timer")},
        {QStringLiteral("mic.fill"), QStringLiteral("mic-fill")},
        {QStringLiteral("doc"), QStringLiteral("doc")},
        {QStringLiteral("clock.badge.exclamationmark"), QStringLiteral("clock-badge-exclamationmark")},
        {QStringLiteral("play.fill"), QStringLiteral("play-fill")},
        {QStringLiteral("pause.fill"), QStringLiteral("pause-fill")},
        {QStringLiteral("xmark"), QStringLiteral("xmark")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("xmark-circle-fill")},
        // Attachments and voice notes.
        {QStringLiteral("play.circle.fill"), QStringLiteral("play-circle-fill")},
        {QStringLiteral("pause.circle.fill"), QStringLiteral("pause-circle-fill")},
        {QStringLiteral("icloud.slash"), QStringLiteral("icloud-slash")},
        {QStringLiteral("icloud.and.arrow.down"), QStringLiteral("icloud-arrow-down")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow-clockwise")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("square-arrow-up")},
        {QStringLiteral("circle.fill"), QStringLiteral("circle-fill")},
        // Habits.
        {QStringLiteral("flag.checkered"), QStringLiteral("flag-checkered")},
        {QStringLiteral("nosign"), QStringLiteral("nosign")},
        {QStringLiteral("flame.fill"), QStringLiteral("flame-fill")},
        {QStringLiteral("xmark.circle"), QStringLiteral("xmark-circle")},
        {QStringLiteral("dumbbell"), QStringLiteral("dumbbell")},
        {QStringLiteral("drop"), QStringLiteral("drop")},
        {QStringLiteral("brain.head.profile"), QStringLiteral("brain")},
        {QStringLiteral("bed.double"), QStringLiteral("bed-double")},
        {QStringLiteral("leaf"), QStringLiteral("leaf")},
        {QStringLiteral("character.bubble"), QStringLiteral("character-bubble")},
        {QStringLiteral("music.note"), QStringLiteral("music-note")},
        {QStringLiteral("cup.and.saucer"), QStringLiteral("cup-and-saucer")},
        {QStringLiteral("archivebox"), QStringLiteral("archivebox")},
        {QStringLiteral("tray.and.arrow.up"), QStringLiteral("tray-and-arrow-up")},
        {QStringLiteral("largecircle.fill.circle"), QStringLiteral("largecircle-fill-circle")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("arrow-counterclockwise")},
        {QStringLiteral("bell.badge"), QStringLiteral("bell-badge")},
        {QStringLiteral("plus.rectangle.on.rectangle"), QStringLiteral("plus-rectangle-on-rectangle")},
        // The account screens.
        {QStringLiteral("key.fill"), QStringLiteral("key-fill")},
        {QStringLiteral("doc.on.doc.fill"), QStringLiteral("doc-on-doc-fill")},
        {QStringLiteral("envelope.fill"), QStringLiteral("envelope-fill")},
        {QStringLiteral("envelope.open.fill"), QStringLiteral("envelope-open-fill")},
        {QStringLiteral("envelope.badge.fill"), QStringLiteral("envelope-badge-fill")},
        {QStringLiteral("envelope.badge"), QStringLiteral("envelope-badge")},
        {QStringLiteral("eye"), QStringLiteral("eye")},
        {QStringLiteral("eye.slash"), QStringLiteral("eye-slash")},
        {QStringLiteral("person.fill"), QStringLiteral("person-fill")},
        {QStringLiteral("plus.circle"), QStringLiteral("plus-circle")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warning-triangle-fill")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("xmark-octagon-fill")},
        {QStringLiteral("externaldrive.badge.exclamationmark"), QStringLiteral("externaldrive-badge-exclamationmark")},
        // Alarms, reminders and their triggers.
        {QStringLiteral("alarm.fill"), QStringLiteral("alarm-fill")},
        {QStringLiteral("iphone.slash"), QStringLiteral("iphone-slash")},
        {QStringLiteral("bell.badge.plus"), QStringLiteral("bell-badge-plus")},
        {QStringLiteral("zzz"), QStringLiteral("zzz")},
        {QStringLiteral("car"), QStringLiteral("car")},
        {QStringLiteral("car.fill"), QStringLiteral("car-fill")},
        {QStringLiteral("location"), QStringLiteral("location")},
        {QStringLiteral("location.fill"), QStringLiteral("location-fill")},
        {QStringLiteral("location.slash"), QStringLiteral("location-slash")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("questionmark-circle")},
    };
    return map;
}

// Each bundled SVG parsed once, on first use, and kept for the life of the process (a few dozen small files).
QSvgRenderer* parsed(const QString& file) {
    // Shared pointers make the values copyable, as QHash requires, and keep each renderer at a
    // fixed address when the hash grows, so the raw pointer handed out stays valid.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.constFind(file);
    if (found == renderers.constEnd()) {
        auto renderer = std::make_shared<QSvgRenderer>(QStringLiteral(":/icons/%1.svg").arg(file));
        // A file that fails to load is stored as null, so the failure is remembered and the file
        // is not tried again at the next paint.
        found = renderers.insert(file, renderer->isValid() ? renderer : nullptr);
    }
    return found.value().get();
}

// An icon that renders its symbol only at the sizes it is painted at, through the shared pixmaps.
class SymbolIconEngine final : public QIconEngine {
public:
    // The name must already be in the table, which both icon() functions check before they create
    // an engine.
    SymbolIconEngine(QString name, QColor tint, std::optional<QColor> selectedTint)
        : name_(std::move(name)), tint_(tint), selectedTint_(selectedTint) {}

    // QIcon clones the engine when a shared icon is about to be modified; the copy needs just the
    // name and the tints, as the renderings live outside the engine.
    QIconEngine* clone() const override { return new SymbolIconEngine(*this); }
    QString key() const override { return QStringLiteral("velmora-symbol"); }
    // Constant because engines are made for known names only. If the SVG itself cannot be loaded,
    // the icon still counts as present but paints nothing.
    bool isNull() override { return false; }

    // Symbols are square, so the shorter side decides: a request for 40 by 24 gives 24 by 24.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }
    // Suggestions for callers that ask for sizes; the engine renders at other sizes too.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(20, 20), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

    // `size` in device pixels, as QIcon asks for it.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // The size already counts device pixels, so the ratio parameter is left unused and 1.0 is
    // passed on. A 20-pixel icon at ratio 1.5 and a 30-pixel icon at ratio 1 thereby share one
    // cache entry.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal) override {
        const int side = qMin(size.width(), size.height());
        if (side <= 0) return {};
        // The caller's selected colour must be handled before the general case below, which would
        // leave the selected form to the style.
        if (mode == QIcon::Selected && selectedTint_) return SymbolIcons::pixmap(name_, side, *selectedTint_, 1.0);
        QPixmap normal = SymbolIcons::pixmap(name_, side, tint_, 1.0);
        // A null pixmap returns here as well, so the style is not asked to alter an empty image.
        if (mode == QIcon::Normal || mode == QIcon::Active || normal.isNull()) return normal;
        // Disabled and selected as the style draws them for any icon.
        QStyleOption option;
        // The engine knows no widget, so the style gets the application's palette to work from.
        option.palette = QGuiApplication::palette();
        return QApplication::style() ? QApplication::style()->generatedIconPixmap(mode, normal, &option) : normal;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // A painter without a device counts as ratio 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = qMin(rect.width(), rect.height());
        // The product is rounded to whole pixels: side 18 at ratio 1.25 is 22.5 and gives a
        // 23-pixel image, which the target rectangle below fits back to 18.
        QPixmap image = scaledPixmap(QSize(side, side) * ratio, mode, state, ratio);
        if (image.isNull()) return;
        // Changes this copy alone: QPixmap detaches before the write, so the cached image keeps
        // its ratio of 1.
        image.setDevicePixelRatio(ratio);
        // Centres the square in the rectangle: 40 by 24 gives side 24, moved 8 to the right and 0
        // down.
        const QRect target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(target, image);
    }

private:
    QString name_;
    QColor tint_;
    // When empty, the selected form is generated by the style from the normal rendering.
    std::optional<QColor> selectedTint_;
};

}  // namespace

namespace SymbolIcons {

QString resourcePath(const QString& symbolName) {
    const auto found = table().constFind(symbolName);
    if (found == table().constEnd()) return {};
    return QStringLiteral(":/icons/%1.svg").arg(found.value());
}

bool contains(const QString& symbolName) {
    return table().contains(symbolName);
}

// The order is that of a QHash and therefore arbitrary; sort the list where a stable order
// matters.
QStringList names() {
    return table().keys();
}

// Checks the name and side, then the cache, and only after a miss fetches the parsed SVG and draws
// it. A file that could not be loaded gives a null pixmap, like an unknown name, and nothing is
// cached for it here.
QPixmap pixmap(const QString& symbolName, int side, const QColor& tint, qreal devicePixelRatio) {
    const auto found = table().constFind(symbolName);
    if (found == table().constEnd() || side <= 0) return {};
    // Side 16 at ratio 1.25 gives 20 pixels. The lower bound of 1 keeps a small ratio from
    // rounding the size down to an empty pixmap.
    const int pixels = qMax(1, qRound(side * devicePixelRatio));
    // For "tray" at side 16, ratio 1.5 and opaque red, the part after the prefix reads
    // tray:24:ffff0000:1.5. The tint includes its alpha. The ratio is needed beside the pixel
    // count because the stored pixmap carries it: 24 pixels at ratio 1 would otherwise come back
    // with the wrong logical size.
    const QString key = QStringLiteral("velmora-symbol:%1:%2:%3:%4")
                            .arg(found.value())
                            .arg(pixels)
                            .arg(tint.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(devicePixelRatio);
    QPixmap image;
    if (QPixmapCache::find(key, &image)) return image;
    QSvgRenderer* renderer = parsed(found.value());
    if (!renderer) return {};
    image = QPixmap(pixels, pixels);
    // A new QPixmap has undefined contents, and the tinting below colours whatever is not
    // transparent, so the ground must be cleared first.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is given its ratio and shared with
        // the cache. With the ratio still at 1 here, the painter works in plain pixels.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer->render(&painter, QRectF(0, 0, pixels, pixels));
        // The drawing gives the shape; the tint gives the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn keeps the tint in proportion to the alpha already drawn: a half-covered edge
        // pixel gets the tint at half its alpha, and empty pixels stay empty. The SVG's own
        // colours are lost.
        painter.fillRect(image.rect(), tint);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, image);
    return image;
}

QIcon icon(const QString& symbolName, const QColor& tint) {
    if (!contains(symbolName)) return {};
    // The QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(symbolName, tint, std::nullopt));
}

QIcon icon(const QString& symbolName, const QColor& tint, const QColor& selectedTint) {
    if (!contains(symbolName)) return {};
    return QIcon(new SymbolIconEngine(symbolName, tint, selectedTint));
}

}  // namespace SymbolIcons

}  // namespace tavlin
