#include "app/view_kit/symbol_icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace tavlin {

namespace {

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

}  // namespace

namespace SymbolIcons {

QString resourcePath(const QString& symbolName) {
    const auto found = table().constFind(symbolName);
    if (found == table().constEnd()) return {};
    return QStringLiteral(":/icons/%1.svg").arg(found.value());
}

bool contains(const QString& symbolName) { return table().contains(symbolName); }

QStringList names() { return table().keys(); }

QPixmap pixmap(const QString& symbolName, int side, const QColor& tint, qreal devicePixelRatio) {
    const QString path = resourcePath(symbolName);
    if (path.isEmpty() || side <= 0) return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return {};
    const int pixels = qMax(1, qRound(side * devicePixelRatio));
    QPixmap image(pixels, pixels);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // The drawing gives the shape; the tint gives the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon icon(const QString& symbolName, const QColor& tint) {
    if (!contains(symbolName)) return {};
    QIcon result;
    for (const int side : {16, 20, 24, 32, 48}) {
        result.addPixmap(pixmap(symbolName, side, tint, 1.0));
        result.addPixmap(pixmap(symbolName, side, tint, 2.0));
    }
    return result;
}

}  // namespace SymbolIcons

}  // namespace tavlin
