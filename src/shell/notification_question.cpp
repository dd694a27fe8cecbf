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
    answers_.clear();
    delete box_.data();
}

void NotificationQuestion::ask(std::function<void(std::optional<bool>)> answer, QWidget* from) {
    answers_.push_back(std::move(answer));
    if (from) from_ = from->window();
    if (box_ && from) {
        box_->raise();
        box_->activateWindow();
        return;
    }
    showWhenInFront();
}

bool NotificationQuestion::shown() const {
    return box_ && box_->isVisible();
}

void NotificationQuestion::answer(std::optional<bool> allowed) {
    // Taken first: an asker may ask again from its answer.
    for (const auto& each : std::exchange(answers_, {})) each(allowed);
}

void NotificationQuestion::showWhenInFront() {
    if (answers_.empty() || box_) return;
    QWidget* window = from_ ? from_.data() : window_ ? window_() : nullptr;
    if (!window) return;
    if (!from_ && (!window->isVisible() || !window->isActiveWindow() || QApplication::activePopupWidget())) return;
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Velmora"),
                                localized("Разрешить Velmora показывать уведомления о напоминаниях?"),
                                QMessageBox::Yes | QMessageBox::No, window);
    box->setObjectName(QStringLiteral("notificationQuestion"));
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box_ = box;
    // Only a button the person pressed is an answer; a box closed on the way out answers nothing.
    connect(box, &QMessageBox::buttonClicked, this,
            [this, box](QAbstractButton* button) { answer(box->standardButton(button) == QMessageBox::Yes); });
    // Closed without a button (its window's close button, the program quitting, the window it was asked over
    // going): no answer.
    connect(box, &QObject::destroyed, this, [this] {
        box_.clear();
        from_.clear();
        answer(std::nullopt);
    });
    box->show();
}

}  // namespace tavlin
