/*
 * Carries out the car command: a word becomes an event, the active triggers are read on a worker
 * thread, and their notifications are posted once the coroutine resumes. The failures it handles
 * come back as an exit code with text, so the caller only has to print the answer and exit.
 */
#include "alarms/car_connection.h"

#include "alarms/trigger_notification.h"
#include "app/app_model.h"
#include "app/error_text.h"
#include "app/language_state.h"
#include "app/localized.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

namespace tavlin {

namespace CarConnection {

namespace {
const QString kPrefix = QStringLiteral("Tavlin error: ");

struct Read {
    std::vector<ActiveTrigger> triggers;
    std::exception_ptr error;
};
}  // namespace

std::optional<TriggerEvent> eventOf(const QString& text) {
    if (text == QLatin1String("connect")) return TriggerEvent::carplayConnect;
    if (text == QLatin1String("disconnect")) return TriggerEvent::carplayDisconnect;
    return std::nullopt;
}

QCoro::Task<CommandAnswer> deliver(AppModel* model, NotificationCentre* centre, TriggerEvent event, Instant now) {
    if (!model || !model->store()) {
        const QString message = model && model->startupError() ? *model->startupError() : QString();
        co_return CommandAnswer{1,
                                kPrefix + ErrorText::description(std::make_exception_ptr(StoreUnavailable(message)))};
    }
    const TavlinStore store = *model->store();
    // The worker holds its own copy of the store object and does not touch the model. An exception
    // travels back in `Read::error`, so it becomes an answer below instead of being thrown out of
    // the wait.
    QFuture<Read> reading = QtConcurrent::run([store]() -> Read {
        try {
            return {store.activeTriggers(), nullptr};
        } catch (...) {
            return {{}, std::current_exception()};
        }
    });
    const Read read = co_await reading;
    if (read.error) co_return CommandAnswer{1, kPrefix + ErrorText::description(read.error)};
    // `centre` is used after the wait, so it must live until the task ends. With the check placed
    // here, a failed read is reported ahead of a missing centre.
    if (!centre) co_return CommandAnswer{1, kPrefix + QStringLiteral("notifications are not available")};
    const TriggerNotification::Delivery delivery =
        TriggerNotification::deliver(event, read.triggers, *centre, now, LanguageState::shared().code());
    // Notifications turned off are the person's choice, not a failure of the command: it succeeds and says that
    // nothing will show.
    const QString refused =
        delivery.refused > 0 ? localized("Уведомления для Velmora выключены: напоминание не появится.") : QString();
    if (delivery.failures.isEmpty()) co_return CommandAnswer{0, refused};
    // A notification that could not be added otherwise is reported, rather than counted as delivered.
    QStringList lines;
    // With both refusals and failures the answer is 1, and the refusal's line comes first, without
    // the error prefix.
    if (!refused.isEmpty()) lines << refused;
    for (const QString& failure : delivery.failures) lines << kPrefix + failure;
    co_return CommandAnswer{1, lines.join(u'\n')};
}

}  // namespace CarConnection

}  // namespace tavlin
