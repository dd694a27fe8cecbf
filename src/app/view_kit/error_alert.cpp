#include "app/view_kit/error_alert.h"

#include "app/app_model.h"
#include "app/localized.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace tavlin {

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
        box->setIcon(QMessageBox::Warning);
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowTitle(localized("Ошибка"));
        QPushButton* ok = box->addButton(localized("OK"), QMessageBox::RejectRole);
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
        connect(box, &QMessageBox::finished, this, [this] { model_.setErrorMessage(std::nullopt); });
        box_ = box;
        box->setText(*message);
        box->open();
        return;
    }
    box_->setText(*message);
}

}  // namespace tavlin
