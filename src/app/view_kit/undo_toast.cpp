#include "app/view_kit/undo_toast.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/view_kit/text_styles.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace tavlin {

UndoToastModel::Clock UndoToastModel::steadyClock() {
    return [] {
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
    follow();
}

void UndoToastModel::follow() {
    const std::optional<UndoOffer>& offer = model_.undoOffer();
    if (!offer) {
        if (!shown_) return;
        shown_.reset();
        timer_.stop();
        emit shownChanged();
        return;
    }
    if (shown_ && shown_->id == offer->id) return;
    shown_ = offer;
    deadline_ = clock_() + lifetimeMs;
    timer_.start(static_cast<int>(lifetimeMs));
    emit shownChanged();
}

void UndoToastModel::undo() {
    if (!shown_) return;
    const UndoOffer offer = *shown_;
    model_.performUndo(offer);
}

void UndoToastModel::tick() {
    if (!shown_) return;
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

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 38));
    setGraphicsEffect(shadow);

    host->installEventFilter(this);
    connect(&state_, &UndoToastModel::shownChanged, this, &UndoToast::sync);
    sync();
}

void UndoToast::sync() {
    const std::optional<UndoOffer>& offer = state_.shown();
    if (!offer) {
        hide();
        return;
    }
    message_->setText(offer->message);
    setAccessibleName(offer->message);
    place();
    show();
    raise();
}

void UndoToast::place() {
    QWidget* host = parentWidget();
    if (!host) return;
    const int width = qMin(host->width() - 32, 520 - 32);
    if (width <= 0) return;
    setFixedWidth(width);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setFixedHeight(height);
    move((host->width() - width) / 2, host->height() - height - 16);
}

bool UndoToast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        if (isVisible()) place();
    }
    return QWidget::eventFilter(watched, event);
}

void UndoToast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor surface = palette().color(QPalette::Window);
    surface.setAlpha(242);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = qMin(box.height() / 2, 22.0);
    painter.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    painter.setBrush(surface);
    painter.drawRoundedRect(box, radius, radius);
}

void UndoToast::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) undo_->setText(localized("Отменить"));
    QWidget::changeEvent(event);
}

}  // namespace tavlin
