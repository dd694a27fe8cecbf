#include "app/view_kit/error_alert.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QWidget>

namespace tavlin {

namespace {

// The message, as written: never read as markup.
QLabel* messageLabel(QMessageBox* box) { return box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")); }

}  // namespace

QPixmap ErrorAlert::applicationSymbol(int side, qreal devicePixelRatio) {
    const QIcon own = QApplication::windowIcon();
    if (!own.isNull()) return own.pixmap(QSize(side, side), devicePixelRatio);
    // The application's mark: its checklist in white on a rounded square of the accent colour.
    QPixmap mark(QSize(side, side) * devicePixelRatio);
    mark.setDevicePixelRatio(devicePixelRatio);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::accent());
    painter.drawRoundedRect(QRectF(0, 0, side, side), side * 0.22, side * 0.22);
    const int inset = side / 5;
    painter.drawPixmap(QRect(inset, inset, side - 2 * inset, side - 2 * inset),
                       SymbolIcons::pixmap(QStringLiteral("checklist"), side - 2 * inset, Qt::white, devicePixelRatio));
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
