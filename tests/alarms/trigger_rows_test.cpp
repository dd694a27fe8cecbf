/*
 * Checks the model behind the trigger rows and the command that posts notifications when the car
 * connects or disconnects. The model works in two modes: saved writes each trigger to the store
 * and shows what comes back, while pending keeps the list in memory for an entry that does not
 * exist yet. CarConnection::deliver reads the active triggers from the store, posts them to the
 * centre and turns the outcome into an exit code and a text. The last tests cover parsing the
 * command, passing it on as a message and running it without a store.
 */
#include "alarms/car_connection.h"
#include "alarms/trigger_rows_model.h"

#include "app/app_command.h"
#include "app/app_model.h"
#include "sheet_fixture.h"
#include "support/await.h"
#include "support/fake_notification_centre.h"
#include "support/wait_until.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::settle;
using testsupport::waitUntil;

class TriggerRowsTest : public testsupport::SheetFixture {
protected:
    QSettings defaults{sandbox_.root() + QStringLiteral("/rows.ini"), QSettings::IniFormat};
    testsupport::FakeNotificationCentre centre;

    // Returns without waiting, so in saved mode a test must wait for the list before reading it.
    std::unique_ptr<TriggerRowsModel> rows(const EntityID& itemId, TriggerRowsModel::Mode mode) {
        auto model = std::make_unique<TriggerRowsModel>(model_.get(), itemId, mode, defaults, clock());
        model->observe();
        return model;
    }
};

// A saved item accepts the same car event twice, unlike a pending entry, which refuses the second.
TEST_F(TriggerRowsTest, SavedItemTakesEveryCarTriggerAndTheHelpComesOnce) {
    const Item item = makeItem(QStringLiteral("Забрать посылку"), ItemKind::task, ItemTiming::none());
    auto model = rows(item.id, TriggerRowsModel::Mode::saved);
    QSignalSpy help(model.get(), &TriggerRowsModel::helpRequested);
    model->addCarPlay(TriggerEvent::carplayConnect);
    // Checked with no wait: the signal is emitted within addCarPlay itself, not once the trigger
    // has been stored.
    EXPECT_EQ(help.count(), 1);
    // Emitting the signal does not count as showing the help. The receiver has to report it with
    // this call, and only then does the next car trigger stay quiet.
    model->helpShown();  // the sheet came up
    model->addCarPlay(TriggerEvent::carplayConnect);
    EXPECT_EQ(help.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return model->triggers().size() == 2; }));
    EXPECT_EQ(model->triggers()[0].event, TriggerEvent::carplayConnect);
    EXPECT_EQ(model->triggers()[1].event, TriggerEvent::carplayConnect);
    EXPECT_TRUE(model->triggers()[0].placeName.isEmpty());
    EXPECT_FALSE(model->triggers()[0].latitude);
    // Asked for by the person, the help comes whatever the flag holds.
    model->showHelp();
    EXPECT_EQ(help.count(), 2);

    // Takes row positions in the shown list, while remove() in the next test takes a trigger's id.
    model->removeAt({0, 1});
    EXPECT_TRUE(waitUntil([&] { return model->triggers().empty(); }));
    EXPECT_TRUE(store_->activeTriggers().empty());
}

TEST_F(TriggerRowsTest, PendingEntryRefusesADuplicateCarTrigger) {
    const EntityID future = EntityID::generate(*now_);
    auto model = rows(future, TriggerRowsModel::Mode::pending);
    QSignalSpy help(model.get(), &TriggerRowsModel::helpRequested);
    model->addCarPlay(TriggerEvent::carplayDisconnect);
    // No wait is needed in pending mode, because the list is changed in memory before addCarPlay
    // returns.
    ASSERT_EQ(model->triggers().size(), 1u);
    EXPECT_EQ(model->triggers()[0].itemId, future);
    EXPECT_EQ(help.count(), 1);
    // Already there: nothing added and no help, even though it was never shown.
    model->addCarPlay(TriggerEvent::carplayDisconnect);
    EXPECT_EQ(model->triggers().size(), 1u);
    EXPECT_EQ(help.count(), 1);
    model->addCarPlay(TriggerEvent::carplayConnect);
    EXPECT_EQ(model->triggers().size(), 2u);
    model->remove(model->triggers()[0].id);
    ASSERT_EQ(model->triggers().size(), 1u);
    EXPECT_EQ(model->triggers()[0].event, TriggerEvent::carplayConnect);
    // Gives a stray write time to arrive, so the check below cannot pass merely by being early.
    settle();
    EXPECT_TRUE(store_->activeTriggers().empty());  // nothing written for an unsaved entry
}

// --- the car commands ------------------------------------------------------------------------------------

TriggerReminder carTrigger(const Item& item, TriggerEvent event, Instant at) {
    // Only builds the trigger; the caller adds it to the store. The place fields keep their
    // defaults, as a car event has no place.
    TriggerReminder trigger;
    trigger.id = EntityID::generate(at);
    trigger.itemId = item.id;
    trigger.event = event;
    trigger.updatedAt = at;
    return trigger;
}

// Five connect triggers are added, and three must drop out: one because its item is done, one
// because its item is deleted, and one deleted itself. That leaves one for a and one for b. The
// disconnect trigger on a must not be posted either.
TEST_F(TriggerRowsTest, ConnectionPostsOneNotificationPerOpenItemTrigger) {
    const Item a = makeItem(QStringLiteral("Купить хлеб"), ItemKind::task, ItemTiming::none());
    const Item b = makeItem(QStringLiteral("Позвонить маме"), ItemKind::task, ItemTiming::none());
    const Item done = makeItem(QStringLiteral("Сделано"), ItemKind::task, ItemTiming::none());
    const Item gone = makeItem(QStringLiteral("Удалено"), ItemKind::task, ItemTiming::none());
    for (const Item* item : {&a, &b, &done, &gone})
        store_->addTrigger(carTrigger(*item, TriggerEvent::carplayConnect, *now_));
    store_->addTrigger(carTrigger(a, TriggerEvent::carplayDisconnect, *now_));
    // Belongs to b, which stays open, so its absence can only be due to the trigger's own
    // deletion.
    const TriggerReminder deleted = carTrigger(b, TriggerEvent::carplayConnect, *now_);
    store_->addTrigger(deleted);
    store_->deleteTrigger(deleted.id);
    store_->setDone(done.id, true);
    store_->deleteItem(gone.id);

    const CommandAnswer answer =
        testsupport::await(CarConnection::deliver(model_.get(), &centre, TriggerEvent::carplayConnect, *now_));
    EXPECT_EQ(answer, (CommandAnswer{0, {}}));
    const auto pending = centre.pendingRequests();
    ASSERT_EQ(pending.size(), 2u);
    QStringList titles{pending[0].request.content.title, pending[1].request.content.title};
    // Sorted so that the test does not depend on the order in which the store returns triggers.
    // The body checked below needs no sorting, since both requests share one event and so one
    // text.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Купить хлеб"), QStringLiteral("Позвонить маме")}));
    EXPECT_EQ(pending[0].request.content.body, QStringLiteral("При подключении к CarPlay"));

    // A second run posts again, under new identifiers.
    testsupport::await(CarConnection::deliver(model_.get(), &centre, TriggerEvent::carplayConnect, *now_));
    // 2 from the first run and 2 from the second: earlier requests are added to, not replaced.
    EXPECT_EQ(centre.pendingRequests().size(), 4u);
}

// Notifications turned off for Velmora: the command still succeeds and says, in the interface language, that
// nothing will show. Any other failed addition is reported as a failure.
TEST_F(TriggerRowsTest, RefusedNotificationsSucceedWithANoteAndOtherFailuresFail) {
    const Item a = makeItem(QStringLiteral("Купить хлеб"), ItemKind::task, ItemTiming::none());
    store_->addTrigger(carTrigger(a, TriggerEvent::carplayDisconnect, *now_));
    struct Case {
        const char* what;
        NotificationError failure;
        AppLanguage language;
        CommandAnswer expected;
    };
    // A refusal gives exit code 0 with a note in the chosen language. Another failure gives 1 and
    // the error's own message behind a fixed prefix.
    const Case cases[] = {
        {"refused, Russian",
         NotificationError::notAllowed(),
         AppLanguage::ru,
         {0, QStringLiteral("Уведомления для Velmora выключены: напоминание не появится.")}},
        {"refused, English",
         NotificationError::notAllowed(),
         AppLanguage::en,
         {0, QStringLiteral("Notifications are turned off for Velmora: no reminder will appear.")}},
        {"failed",
         NotificationError::failed(QStringLiteral("bus gone")),
         AppLanguage::ru,
         {1, QStringLiteral("Tavlin error: bus gone")}},
    };
    for (const Case& c : cases) {
        // The language is set before the command runs, because the note is worded while the answer
        // is being made.
        choose(c.language);
        centre.failAdds = c.failure;
        const CommandAnswer answer =
            testsupport::await(CarConnection::deliver(model_.get(), &centre, TriggerEvent::carplayDisconnect, *now_));
        EXPECT_EQ(answer, c.expected) << c.what;
    }
    // Nothing of that event: a success with nothing posted and nothing to say.
    const CommandAnswer none =
        testsupport::await(CarConnection::deliver(model_.get(), &centre, TriggerEvent::carplayConnect, *now_));
    // The centre is still set to fail from the last case, so a success here also shows that no
    // addition was tried.
    EXPECT_EQ(none, (CommandAnswer{0, {}}));
}

// A case without an event is a command line that must not parse as an app command: the event
// missing, unknown, or followed by an extra word.
TEST(CarCommand, CommandLineAndMessages) {
    const struct {
        QStringList arguments;
        std::optional<QString> event;
    } cases[] = {
        {{"car", "connect"}, QStringLiteral("connect")},
        {{"car", "disconnect"}, QStringLiteral("disconnect")},
        {{"car"}, std::nullopt},
        {{"car", "arrive"}, std::nullopt},
        {{"car", "connect", "now"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const CommandLine line = CommandLine::parse(c.arguments);
        const auto* command = std::get_if<AppCommand>(&line.request);
        // Both must be present or both absent. This is what makes it valid to read *c.event once
        // the null command has been skipped.
        ASSERT_EQ(command != nullptr, c.event.has_value()) << c.arguments.join(u' ').toStdString();
        if (!command) continue;
        EXPECT_EQ(command->kind, AppCommand::Kind::car);
        EXPECT_EQ(command->carEvent, *c.event);
        // A command must survive being turned into a message and back without any loss.
        EXPECT_EQ(AppCommand::fromMessage(command->toMessage()), *command);
    }
    // Messages are checked as strictly as the command line: an unknown event or a missing one
    // gives no command.
    EXPECT_FALSE(AppCommand::fromMessage({{"command", "car"}, {"event", "arrive"}}));
    EXPECT_FALSE(AppCommand::fromMessage({{"command", "car"}}));
    EXPECT_EQ(CarConnection::eventOf(QStringLiteral("connect")), TriggerEvent::carplayConnect);
    // The words are matched exactly, including their case.
    EXPECT_FALSE(CarConnection::eventOf(QStringLiteral("Connect")));
}

TEST(CarCommand, WithoutAStoreTheStartupErrorIsReported) {
    // Stands for a start at which the store could not be opened: both optional parts are empty and
    // only the error text is given.
    AppModel model(AppModel::Opened{std::nullopt, std::nullopt, QStringLiteral("База повреждена")});
    model.setConsole([](const QString&) {});
    // The null centre and the default instant are never needed, as the missing store ends the
    // command before anything is posted.
    const CommandAnswer answer =
        testsupport::await(CarConnection::deliver(&model, nullptr, TriggerEvent::carplayConnect, {}));
    EXPECT_EQ(answer.exitCode, 1);
    EXPECT_TRUE(answer.text.startsWith(QStringLiteral("Tavlin error: "))) << answer.text.toStdString();
    EXPECT_TRUE(answer.text.contains(QStringLiteral("База повреждена"))) << answer.text.toStdString();
}

}  // namespace
}  // namespace tavlin
