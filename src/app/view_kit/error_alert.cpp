#include "app/view_kit/error_alert.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/view_kit/text_styles.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QWidget>

namespace tavlin {

namespace {

// The message, as written: never read as markup.
QLabel* messageLabel(QMessageBox* box) {
    return box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
}

}  // namespace

QPixmap ErrorAlert::applicationSymbol(int side, qreal devicePixelRatio) {
    const QIcon own = QApplication::windowIcon();
    if (!own.isNull()) return own.pixmap(QSize(side, side), devicePixelRatio);
    // The application's mark, as the sign-in card shows it: a white check stroke in the shape of a "V" on a
    // rounded square shaded from a lighter to the full accent blue.
    QPixmap mark(QSize(side, side) * devicePixelRatio);
    mark.setDevicePixelRatio(devicePixelRatio);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, side, side);
    const double unit = side / 52.0;  // the mark is drawn on a 52-point square
    QPainterPath shape;
    shape.addRoundedRect(tile, 11.7 * unit, 11.7 * unit);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, QColor(0x2F5BD3).lighter(125));
    fill.setColorAt(1, QColor(0x2F5BD3));
    painter.fillPath(shape, fill);
    painter.setPen(QPen(Qt::white, 5.5 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath stroke;
    stroke.moveTo(15 * unit, 17 * unit);
    stroke.lineTo(26 * unit, 37 * unit);
    stroke.lineTo(37 * unit, 17 * unit);
    painter.drawPath(stroke);
    return mark;
}

ErrorAlert::ErrorAlert(AppModel& model, QWidget* window) : QObject(window), model_(model), window_(window) {
    connect(&model, &AppModel::errorMessageChanged, this, &ErrorAlert::sync);
    sync();
}

void ErrorAlert::sync() {
    const std::optional<QString>& message = model_.errorMessage();
    if (!message) {
        if (box_) box_->done(QMessageBox::Ok);
        return;
    }
    if (!box_) {
        auto* box = new QMessageBox(window_);
        box->setObjectName(QStringLiteral("errorAlert"));
        box->setIconPixmap(applicationSymbol(64, window_ ? window_->devicePixelRatioF() : 1.0));
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowTitle(localized("Ошибка"));
        // The title line in bold over the message, as alerts are laid out.
        box->setText(localized("Ошибка"));
        if (auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            title->setFont(textStyleFont(TextStyle::headline));
        }
        QPushButton* ok = box->addButton(localized("OK"), QMessageBox::RejectRole);
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
        connect(box, &QMessageBox::finished, this, [this] { model_.setErrorMessage(std::nullopt); });
        box_ = box;
        showMessage(*message);
        box->open();
        return;
    }
    showMessage(*message);
}

void ErrorAlert::showMessage(const QString& message) {
    box_->setInformativeText(message);
    if (QLabel* label = messageLabel(box_)) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        // Room for a sentence or two on few lines: about 60 average characters wide.
        label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 60);
    }
}

QString ErrorAlert::message() const {
    if (!box_) return {};
    const QLabel* label = messageLabel(box_);
    return label ? label->text() : box_->informativeText();
}

}  // namespace tavlin
