#include "shell/notification_question.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "app/localized.h"

namespace tavlin {

NotificationQuestion::NotificationQuestion(std::function<QWidget*()> window, QObject* parent)
    : QObject(parent), window_(std::move(window)) {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { showWhenInFront(); });
}

NotificationQuestion::~NotificationQuestion() {
    // Going away is no answer.
    answer_ = nullptr;
    delete box_.data();
}

void NotificationQuestion::ask(std::function<void(std::optional<bool>)> answer) {
    answer_ = std::move(answer);
    showWhenInFront();
}

bool NotificationQuestion::shown() const { return box_ && box_->isVisible(); }

void NotificationQuestion::showWhenInFront() {
    QWidget* window = window_ ? window_() : nullptr;
    if (!answer_ || box_ || !window) return;
    if (!window->isVisible() || !window->isActiveWindow() || QApplication::activePopupWidget()) return;
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Velmora"),
                                localized("Разрешить Velmora показывать уведомления о напоминаниях?"),
                                QMessageBox::Yes | QMessageBox::No, window);
    box->setObjectName(QStringLiteral("notificationQuestion"));
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box_ = box;
    // Only a button the person pressed is an answer; a box closed on the way out answers nothing.
    connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton* button) {
        const bool allowed = box->standardButton(button) == QMessageBox::Yes;
        if (auto answer = std::exchange(answer_, nullptr)) answer(allowed);
    });
    // Closed without a button (its window's close button, the program quitting): no answer.
    connect(box, &QObject::destroyed, this, [this] {
        box_.clear();
        if (auto answer = std::exchange(answer_, nullptr)) answer(std::nullopt);
    });
    box->show();
}

}  // namespace tavlin
