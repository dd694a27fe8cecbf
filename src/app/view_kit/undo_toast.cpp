/*
 * Shows the app model's current undo offer as a toast at the bottom of a host widget. The app
 * model announces a changed offer, UndoToastModel copies it and sets its deadline, and
 * UndoToast::sync turns that copy into text, position and motion. The button and the expiry act on
 * the app model alone, and the toast goes when the resulting announcement comes back through
 * follow. A process-wide list of toasts lets the one in a window opened on top take over from
 * those beneath it.
 */
#include "app/view_kit/undo_toast.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/view_kit/reduced_motion.h"
#include "app/view_kit/text_styles.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>

namespace tavlin {

namespace {

// Every toast alive, so that each can tell whether another one shows over its window.
QList<QPointer<UndoToast>>& toasts() {
    // The constructor of UndoToast adds to this list and its destructor removes from it. There is
    // no lock, so toasts belong to the GUI thread.
    static QList<QPointer<UndoToast>> all;
    return all;
}

// Whether `over` was opened over `under`: `under` is one of the windows it descends from.
bool opensOver(const QWidget* over, const QWidget* under) {
    // The walk starts at the parent, so a window does not count as lying over itself. A dialog is
    // a window of its own but still has a parent widget, which is how the walk crosses into the
    // window beneath.
    for (const QWidget* parent = over->parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent->window() == under) return true;
    }
    return false;
}

// The corner radius of the toast's capsule.
qreal capsuleRadius(const QRectF& box) {
    // Up to 44 pixels of height the ends are full half circles (40 high gives 20); a taller box
    // keeps 22.
    return qMin(box.height() / 2, 22.0);
}

// The picture of a toast that leaves: it moves out and fades with its own effect, then goes.
class LeavingToast : public QWidget {
public:
    LeavingToast(const QPixmap& picture, QWidget* parent) : QWidget(parent), picture_(picture) {
        // The picture lies over the host until its exit ends, so clicks must pass through it to
        // what is beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, picture_); }

private:
    QPixmap picture_;
};

// The shadow of black at 15 %, about 8 pixels, 2 pixels down, as layers around the capsule.
constexpr int shadowSteps = 8;
constexpr int shadowDrop = 2;

}  // namespace

void ToastEffect::setProgress(qreal progress) {
    if (progress == progress_) return;
    progress_ = progress;
    // A repaint is enough: boundingRectFor covers the whole path, whatever the progress between 0
    // and 1.
    update();
}

void ToastEffect::setTravel(qreal travel) {
    if (travel == travel_) return;
    travel_ = travel;
    // The bounding rectangle depends on the travel, so Qt must be told, or the moved toast would
    // be clipped to the old one.
    updateBoundingRect();
}

QRectF ToastEffect::boundingRectFor(const QRectF& rect) const {
    const QRectF shadowed =
        rect.adjusted(-shadowSteps, -shadowSteps + shadowDrop, shadowSteps, shadowSteps + shadowDrop);
    // Covers both ends of the slide. A box 40 high with travel 56 has its shadow from -6 to 50,
    // and the united rectangle runs from -6 to 106.
    return shadowed.united(shadowed.translated(0, travel_));
}

void ToastEffect::draw(QPainter* painter) {
    if (progress_ <= 0) return;
    QPoint offset;
    // Without padding the pixmap is exactly the toast's own box; padding would make the shadow
    // layers below too large.
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) return;
    painter->save();
    painter->setOpacity(painter->opacity() * progress_);
    painter->translate(0, (1 - progress_) * travel_);
    // Back from device to logical pixels: at a ratio of 2, a pixmap of 600 × 80 gives a box of 300
    // × 40.
    const QRectF box(QPointF(offset), QSizeF(pixmap.size()) / pixmap.devicePixelRatio());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // Each layer adds a little darkness, the layers together about 15 % black near the capsule.
    painter->setBrush(QColor(0, 0, 0, 5));
    // Next to the capsule all eight layers overlap: 1 − (250/255)^8 is about 0.147. The outermost
    // ring has one layer, about 0.02, which makes the soft edge.
    for (int step = shadowSteps; step >= 1; --step) {
        const QRectF layer = box.adjusted(-step, -step + shadowDrop, step, step + shadowDrop);
        painter->drawRoundedRect(layer, capsuleRadius(box) + step, capsuleRadius(box) + step);
    }
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

UndoToastModel::Clock UndoToastModel::steadyClock() {
    return [] {
        // One timer serves every copy of the clock, so readings taken through different copies can
        // be compared. It starts at the first reading.
        static QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer.elapsed();
    };
}

UndoToastModel::UndoToastModel(AppModel& model, Clock clock, QObject* parent)
    : QObject(parent), model_(model), clock_(std::move(clock)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &UndoToastModel::tick);
    connect(&model, &AppModel::undoOfferChanged, this, &UndoToastModel::follow);
    // Picks up an offer that was made before this object existed. Nothing is connected to
    // shownChanged yet, so the owner has to read shown() itself afterwards.
    follow();
}

void UndoToastModel::follow() {
    const std::optional<UndoOffer>& offer = model_.undoOffer();
    if (!offer) {
        if (!shown_) return;
        shown_.reset();
        timer_.stop();
        Q_EMIT shownChanged();
        return;
    }
    // A repeated announcement of the same offer must not prolong its life.
    if (shown_ && shown_->id == offer->id) return;
    shown_ = offer;
    // At clock 10000 the deadline is 16000. Starting a timer that already runs restarts it, so the
    // older offer's timeout is dropped.
    deadline_ = clock_() + lifetimeMs;
    timer_.start(static_cast<int>(lifetimeMs));
    Q_EMIT shownChanged();
}

void UndoToastModel::undo() {
    if (!shown_) return;
    // A copy, because the model clears its offer during the call; that comes back through follow
    // and resets shown_ while the undo still needs the offer.
    const UndoOffer offer = *shown_;
    model_.performUndo(offer);
}

void UndoToastModel::tick() {
    if (!shown_) return;
    // The timer may fire early: with deadline 16000 and clock 15990 it is armed again for the
    // remaining 10 ms.
    const qint64 left = deadline_ - clock_();
    if (left > 0) {
        timer_.start(static_cast<int>(left));
        return;
    }
    const std::optional<UndoOffer>& current = model_.undoOffer();
    if (current && current->id == shown_->id) model_.setUndoOffer(std::nullopt);
}

UndoToast::UndoToast(AppModel& model, QWidget* host, UndoToastModel::Clock clock)
    : QWidget(host), state_(model, std::move(clock)), message_(new QLabel(this)), undo_(new QPushButton(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(message_, 1);
    row->addWidget(undo_, 0);
    const QFont font = textStyleFont(TextStyle::subheadline);
    message_->setFont(font);
    // Keeps markup characters in a message visible as typed instead of having them interpreted.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    message_->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2 + 2);
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    undo_->setFont(bold);
    undo_->setFlat(true);
    undo_->setCursor(Qt::PointingHandCursor);
    undo_->setText(localized("Отменить"));
    connect(undo_, &QPushButton::clicked, this, [this] { state_.undo(); });

    effect_ = new ToastEffect(this);
    setGraphicsEffect(effect_);
    // A spring of 0.5 s with little bounce, as an ease-out of the same length.
    entrance_ = new QPropertyAnimation(effect_, "progress", this);
    entrance_->setDuration(transitionMs);
    entrance_->setEasingCurve(QEasingCurve::OutCubic);
    entrance_->setStartValue(0.0);
    entrance_->setEndValue(1.0);

    host->installEventFilter(this);
    // The host's own events give its size, its window's events tell when it is shown or hidden.
    // When the host is the window, one filter serves both.
    if (host->window() != host) host->window()->installEventFilter(this);
    connect(&state_, &UndoToastModel::shownChanged, this, &UndoToast::sync);
    toasts().append(this);
    // Shows an offer that state_ took up before the connection above was made, and lets toasts
    // beneath this one step back.
    syncAll();
}

UndoToast::~UndoToast() {
    // Leaves the list first, so that syncAll reaches only the others; one that this toast covered
    // may now show.
    toasts().removeAll(this);
    syncAll();
}

bool UndoToast::covered() const {
    const QWidget* own = parentWidget() ? parentWidget()->window() : nullptr;
    if (!own) return false;
    for (const QPointer<UndoToast>& other : toasts()) {
        // Toasts of another model carry other offers and never cover this one.
        if (!other || other == this || &other->state_.model() != &state_.model()) continue;
        const QWidget* window = other->parentWidget() ? other->parentWidget()->window() : nullptr;
        // With windows A, B over A and C over B, all shown and each with a toast, A and B both
        // count as covered and only C shows the offer.
        if (window && window != own && window->isVisible() && opensOver(window, own)) return true;
    }
    return false;
}

void UndoToast::syncAll() {
    for (const QPointer<UndoToast>& toast : toasts()) {
        if (toast) toast->sync();
    }
}

void UndoToast::sync() {
    const std::optional<UndoOffer>& offer = state_.shown();
    if (!offer || covered()) {
        // The offer is gone: the toast leaves with its transition. A window opened over this one takes the
        // offer over without one.
        if (!offer && isVisible()) leave();
        // Clearing showing_ makes the next appearance a fresh entrance, even for the same offer
        // returning from a window that covered it.
        entrance_->stop();
        hide();
        showing_.reset();
        return;
    }
    // Worked out before showing_ and the visibility change below, since it depends on both. A sync
    // with nothing new only places and raises the toast again.
    const bool entering = !isVisible() || showing_ != offer->id;
    // A newer offer: the older toast leaves as the new one enters.
    if (isVisible() && showing_ != offer->id) leave();
    showing_ = offer->id;
    message_->setText(offer->message);
    setAccessibleName(offer->message);
    // Needs the new text, which decides the height, and must precede enter, which slides by the
    // travel set here.
    place();
    show();
    raise();
    if (entering) enter();
}

void UndoToast::enter() {
    entrance_->stop();
    if (ReducedMotion::shared().reduced()) {
        effect_->setProgress(1);
        return;
    }
    effect_->setProgress(0);
    entrance_->start();
}

void UndoToast::leave() {
    QWidget* host = parentWidget();
    if (!host || ReducedMotion::shared().reduced()) return;
    // The picture without the effect: the leaving picture draws its own shadow as it moves.
    effect_->setEnabled(false);
    const QPixmap picture = grab();
    effect_->setEnabled(true);
    auto* leaving = new LeavingToast(picture, host);
    leaving->setGeometry(geometry());
    auto* effect = new ToastEffect(leaving);
    effect->setTravel(effect_->travel());
    // A toast caught halfway through its entrance leaves from there: the exit animation has no
    // start value, so it begins at the current progress.
    effect->setProgress(effect_->progress());
    leaving->setGraphicsEffect(effect);
    auto* exit = new QPropertyAnimation(effect, "progress", leaving);
    exit->setDuration(transitionMs);
    exit->setEasingCurve(QEasingCurve::InCubic);
    exit->setEndValue(0.0);
    // The picture owns its effect and its animation, so deleting it frees all three. If the host
    // goes first, it takes the picture with it.
    connect(exit, &QPropertyAnimation::finished, leaving, &QObject::deleteLater);
    leaving->show();
    leaving->raise();
    exit->start();
    leaving_ = leaving;
}

void UndoToast::place() {
    QWidget* host = parentWidget();
    if (!host) return;
    // A host 400 wide gives 368, one 1000 wide gives 488. At 32 or less there is no room, and the
    // toast keeps its old geometry.
    const int width = qMin(host->width() - 32, 520 - 32);
    if (width <= 0) return;
    setFixedWidth(width);
    // A layout without height-for-width answers -1; the size hint then stands in.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setFixedHeight(height);
    // In a host 600 high, a toast 44 high rests at y = 540, and its travel of 60 takes its top
    // exactly to the bottom edge.
    move((host->width() - width) / 2, host->height() - height - 16);
    // From where it rests to just below the bottom edge.
    effect_->setTravel(height + 16);
}

bool UndoToast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        // A hidden toast needs no placing here, because sync places it before showing it.
        if (isVisible()) place();
    }
    // A window shown or hidden over another: each toast decides again where the offer shows.
    if (watched == parentWidget()->window() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        syncAll();
    return QWidget::eventFilter(watched, event);
}

void UndoToast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor surface = palette().color(QPalette::Window);
    surface.setAlpha(242);
    // The half-pixel inset keeps the outline inside the widget, where it would otherwise be cut at
    // the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsuleRadius(box);
    painter.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    painter.setBrush(surface);
    painter.drawRoundedRect(box, radius, radius);
}

void UndoToast::changeEvent(QEvent* event) {
    // The message is not translated again; it stays as the offer wrote it.
    if (event->type() == QEvent::LanguageChange) undo_->setText(localized("Отменить"));
    QWidget::changeEvent(event);
}

}  // namespace tavlin
