#include "app/add_entry_intent.h"
#include "alerts/reminder_engine.h"
#include "app/app_launcher.h"
#include "app/app_model.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "store/shared_container.h"
#include "support/fake_notification_centre.h"
#include "support/fixed_calendars.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFile>
#include <QPromise>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>

#include <thread>

namespace tavlin {
namespace {

using namespace testsupport;

// A centre whose permission question stays open until the test answers it, as a person takes their time.
class AskingCentre : public FakeNotificationCentre {
public:
    AskingCentre() {
        authorization = Authorization::notDetermined;
        answer_->start();
    }
    QCoro::Task<bool> requestAuthorization() override {
        ++prompts;
        QFuture<bool> answered = answer_->future();
        const bool allowed = co_await answered;
        authorization = allowed ? Authorization::authorized : Authorization::denied;
        co_return allowed;
    }
    void answer(bool allowed) {
        if (answer_->future().isFinished()) return;
        answer_->addResult(allowed);
        answer_->finish();
    }
    // Answers "no" if the question is still open when the test ends, so no run waits past its engine.
    struct Closing {
        AskingCentre& centre;
        ~Closing() {
            centre.answer(false);
            settle();
        }
    };

private:
    std::shared_ptr<QPromise<bool>> answer_ = std::make_shared<QPromise<bool>>();
};

// A centre that leaves every permission question open until the test answers it, and decides nothing by the
// answer: each run with a signal to arm asks again.
class UndecidedCentre : public FakeNotificationCentre {
public:
    UndecidedCentre() { authorization = Authorization::notDetermined; }
    QCoro::Task<bool> requestAuthorization() override {
        ++prompts;
        auto question = std::make_shared<QPromise<bool>>();
        question->start();
        open_.push_back(question);
        QFuture<bool> answered = question->future();
        co_return co_await answered;
    }
    void answerOpenQuestions() {
        for (const auto& question : std::exchange(open_, {})) {
            question->addResult(false);
            question->finish();
        }
    }
    // Refuses from now on and answers what is open, so no run waits past its engine.
    struct Closing {
        UndecidedCentre& centre;
        ~Closing() {
            centre.authorization = Authorization::denied;
            centre.answerOpenQuestions();
            settle();
        }
    };

private:
    std::vector<std::shared_ptr<QPromise<bool>>> open_;
};

class NoTimer final : public DelayTimer {
public:
    void start(double, std::function<void()>) override {}
    void cancel() override {}
};

// A launcher whose start-up waits for a data-folder move the test finishes, over an in-memory store; Berlin
// as the calendar and Monday 9 March 2026, 10:20 as the clock.
class AddEntryIntentTest : public LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        auto ticks = std::make_shared<int>(0);
        store_.emplace(TavlinStore::inMemory([ticks] { return utcInstant(2026, 3, 1) + double((*ticks)++); }));
    }
    AppLauncher::Environment launcherEnvironment(std::optional<QString> startupError = std::nullopt) {
        return {
            [] { return true; },
            [] {},
            [this] {
                move_ = std::make_shared<QPromise<void>>();
                move_->start();
                return move_->future();
            },
            [this, startupError] {
                if (startupError)
                    return std::make_unique<AppModel>(AppModel::Opened{std::nullopt, std::nullopt, startupError});
                auto model = std::make_unique<AppModel>(AppModel::Opened{
                    *store_, AttachmentFiles(folder_.path() + QStringLiteral("/attachments")), std::nullopt});
                if (centre_) model->attachNotifications(*centre_);
                return model;
            },
            [] { return std::make_unique<NoTimer>(); },
        };
    }
    AddEntryIntent::Environment environment() {
        return {[] { return *berlin().instant(2026, 3, 9, 10, 20); }, [] { return berlin(); },
                [this] { return std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat); },
                // Generous, so a loaded machine still lets the engine finish before the answer is made.
                std::chrono::milliseconds(10000), ownCentre_};
    }
    // Starts the intent and leaves it running; the answer lands in the returned value when it comes.
    std::shared_ptr<std::optional<CommandAnswer>> start(AppLauncher& launcher, const QString& text,
                                                        AddEntryIntent::Environment env,
                                                        const QString& request = QString()) {
        auto answer = std::make_shared<std::optional<CommandAnswer>>();
        [](AppLauncher* launcher, QString text, AddEntryIntent::Environment env, QString request,
           std::shared_ptr<std::optional<CommandAnswer>> answer) -> QCoro::Task<void> {
            QCoro::Task<CommandAnswer> adding = AddEntryIntent::perform(launcher, text, std::move(env), request);
            *answer = co_await adding;
        }(&launcher, text, std::move(env), request, answer);
        return answer;
    }
    // An earlier entry's run waits for the person to answer the permission question; its own answer did not wait.
    void holdARunInTheQuestion(AppLauncher& launcher, const AskingCentre& centre) {
        AddEntryIntent::Environment impatient = environment();
        impatient.planningWait = std::chrono::milliseconds(0);
        const auto earlier = start(launcher, QStringLiteral("Позвонить маме завтра в 10"), impatient);
        settle();
        move_->finish();
        ASSERT_TRUE(waitUntil([&] { return earlier->has_value(); }));
        ASSERT_TRUE(launcher.model() && launcher.model()->engine());
        ASSERT_TRUE(waitUntil([&] { return centre.prompts == 1; })) << "the engine's run waits for the person";
    }
    // The engine's own user defaults allow it to ask for permission.
    static void allowAsking() {
        auto defaults = SharedContainer::standardDefaults();
        defaults->setValue(ReminderEngine::mayAskKey, true);
        defaults->sync();
    }
    QString settingsPath() const { return folder_.path() + QStringLiteral("/defaults.ini"); }
    bool mayAsk() const {
        return QSettings(settingsPath(), QSettings::IniFormat).value(ReminderEngine::mayAskKey).toBool();
    }

    // Runs the intent; the move finishes once the intent is waiting, unless `finishMove` is false.
    std::optional<CommandAnswer> perform(AppLauncher& launcher, const QString& text, bool finishMove = true,
                                         const QString& request = QString()) {
        std::optional<CommandAnswer> answer;
        auto run = [&]() -> QCoro::Task<void> {
            answer = co_await AddEntryIntent::perform(&launcher, text, environment(), request);
        };
        QCoro::Task<void> task = run();
        settle();
        if (finishMove && move_ && !answer) {
            EXPECT_FALSE(launcher.model()) << "the intent waited for start-up";
            move_->finish();
        }
        settle();
        return answer;
    }

    QTemporaryDir folder_;
    std::unique_ptr<FakeNotificationCentre> centre_;  // when set, the model gets a reminder engine over it
    FakeNotificationCentre* ownCentre_ = nullptr;     // the centre of the intent's own engine, when the model has none
    std::optional<TavlinStore> store_;
    std::shared_ptr<QPromise<void>> move_;
};

TEST_F(AddEntryIntentTest, APhraseWithADayWaitsForStartUpThenStoresTheEntryWithItsReminder) {
    AppLauncher launcher(launcherEnvironment());
    const std::optional<CommandAnswer> answer = perform(launcher, QStringLiteral("\n  Позвонить маме завтра в 10 \n"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->exitCode, 0);
    EXPECT_TRUE(answer->text.startsWith(QStringLiteral("Записано: Позвонить маме, "))) << answer->text.toStdString();
    EXPECT_TRUE(mayAsk());
    const std::vector<Item> items = store_->inboxItems();
    EXPECT_TRUE(items.empty());
    const std::vector<Occurrence> tomorrow = store_->scheduledOccurrences({2026, 3, 10}, {2026, 3, 10}, berlin());
    ASSERT_EQ(tomorrow.size(), 1u);
    EXPECT_EQ(tomorrow[0].stored().title, QStringLiteral("Позвонить маме"));
    EXPECT_EQ(store_->reminders(tomorrow[0].stored().id).size(), 1u);
}

// Once allowed, a dated add leaves the defaults file as it is: a rewrite (which would also drop the comment and the
// spacing written here by hand) saves nothing.
TEST_F(AddEntryIntentTest, ADatedAddDoesNotRewriteTheDefaultsOnceAskingIsAllowed) {
    const QByteArray written = "[General]\n; kept\ntavlin.alerts.may_ask = true\n";
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(written);
    }
    AppLauncher launcher(launcherEnvironment());
    const std::optional<CommandAnswer> answer = perform(launcher, QStringLiteral("Позвонить маме завтра в 10"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->exitCode, 0);
    ASSERT_TRUE(mayAsk());
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written);
}

TEST_F(AddEntryIntentTest, APhraseWithoutADayIsAnInboxNoteAndAsksNothing) {
    AppLauncher launcher(launcherEnvironment());
    const std::optional<CommandAnswer> answer = perform(launcher, QStringLiteral("Купить хлеб"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (CommandAnswer{0, QStringLiteral("Записано во Входящие: Купить хлеб")}));
    EXPECT_FALSE(mayAsk());
}

TEST_F(AddEntryIntentTest, APhraseOfOnlyDateWordsIsTitledWithItself) {
    AppLauncher launcher(launcherEnvironment());
    const std::optional<CommandAnswer> answer = perform(launcher, QStringLiteral("завтра в 10"));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->text.startsWith(QStringLiteral("Записано: завтра в 10, "))) << answer->text.toStdString();
}

TEST_F(AddEntryIntentTest, ABlankPhraseIsAskedForAtOnceAndStoresNothing) {
    AppLauncher launcher(launcherEnvironment());
    const std::optional<CommandAnswer> answer = perform(launcher, QStringLiteral(" \n\t "), false);
    ASSERT_TRUE(answer) << "answered without waiting for start-up";
    EXPECT_EQ(*answer, (CommandAnswer{1, QStringLiteral("Что записать?")}));
    move_->finish();
    settle();
    EXPECT_TRUE(store_->inboxItems().empty());
}

// Phrases from a terminal or another process: no control or direction character reaches the title or the
// answer, and a phrase that shows nothing is asked for again.
TEST_F(AddEntryIntentTest, ControlCharactersAreCleanedAndAnInvisiblePhraseIsAskedFor) {
    struct Case {
        const char* name;
        QString phrase;
        std::optional<QString> title;  // none: answered "Что записать?", nothing stored
    };
    const Case cases[] = {
        {"escape sequences, bell and delete", QString::fromUtf16(u"\x1b]Xpwned\x07Купить\x1b[J хлеб\x7f"),
         QStringLiteral("]XpwnedКупить[J хлеб")},
        {"a NUL inside", QString::fromUtf16(u"Чай\0 с лимоном", 14), QStringLiteral("Чай с лимоном")},
        {"C1 controls", QString::fromUtf16(u"Сыр\u009b\u0085 свежий"), QStringLiteral("Сыр свежий")},
        {"a line break inside the title", QStringLiteral("Купить\nмолоко"), QStringLiteral("Купить молоко")},
        {"only zero-width characters", QString::fromUtf16(u"\u200b\u200c\u200d\ufeff"), std::nullopt},
        {"invisible characters and controls", QString::fromUtf16(u" \u2060\x1b\u00ad\u200e "), std::nullopt},
        {"a direction override that would show the name turned round", QString::fromUtf16(u"bidi \u202egnp.exe"),
         QStringLiteral("Bidi gnp.exe")},
        {"isolates and marks in Russian text", QString::fromUtf16(u"\u2067Сок\u2069\u200f яблочный\u200e"),
         QStringLiteral("Сок яблочный")},
    };
    AppLauncher launcher(launcherEnvironment());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CommandAnswer> answer = perform(launcher, c.phrase);
        ASSERT_TRUE(answer);
        if (!c.title) {
            EXPECT_EQ(*answer, (CommandAnswer{1, QStringLiteral("Что записать?")}));
            continue;
        }
        EXPECT_EQ(*answer, (CommandAnswer{0, QStringLiteral("Записано во Входящие: %1").arg(*c.title)}));
    }
    QStringList stored;
    for (const Item& item : store_->inboxItems()) stored << item.title;
    stored.sort();
    QStringList expected;
    for (const Case& c : cases)
        if (c.title) expected << *c.title;
    expected.sort();
    EXPECT_EQ(stored, expected);
}

// A request sent again (its first answer was lost) adds nothing and is answered as the first time.
TEST_F(AddEntryIntentTest, ARequestSentAgainIsAnsweredWithItsFirstEntry) {
    centre_ = std::make_unique<FakeNotificationCentre>();
    AppLauncher launcher(launcherEnvironment());
    const QString request = QStringLiteral("5b1c3f0e-8d6a-4f5e-9a43-2f0d7c9b1e21");
    const QString phrase = QStringLiteral("Позвонить маме завтра в 10");
    const std::optional<CommandAnswer> first = perform(launcher, phrase, true, request);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->exitCode, 0) << first->text.toStdString();
    const std::optional<CommandAnswer> again = perform(launcher, phrase, true, request);
    EXPECT_EQ(again, first);
    const std::vector<Occurrence> tomorrow = store_->scheduledOccurrences({2026, 3, 10}, {2026, 3, 10}, berlin());
    ASSERT_EQ(tomorrow.size(), 1u);
    EXPECT_EQ(store_->reminders(tomorrow[0].stored().id).size(), 1u);

    // Without an identifier, or with another one, the same phrase is another entry.
    EXPECT_EQ(perform(launcher, phrase), first);
    EXPECT_EQ(perform(launcher, phrase, true, QStringLiteral("0a7e4a52-31f3-4d7e-b1f8-9c6f25d04b77")), first);
    EXPECT_EQ(store_->scheduledOccurrences({2026, 3, 10}, {2026, 3, 10}, berlin()).size(), 3u);
}

TEST_F(AddEntryIntentTest, WithoutAStoreTheStartUpMessageIsTheAnswer) {
    AppLauncher launcher(launcherEnvironment(QStringLiteral("Папка данных недоступна")));
    const std::optional<CommandAnswer> answer = perform(launcher, QStringLiteral("Позвонить маме завтра в 10"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (CommandAnswer{1, QStringLiteral("Папка данных недоступна")}));
    EXPECT_TRUE(mayAsk()) << "set before the store was reached, and kept";
}

TEST_F(AddEntryIntentTest, RefusedNotificationsWarnOnlyForAnEntryWithAReminder) {
    centre_ = std::make_unique<FakeNotificationCentre>();
    centre_->authorization = NotificationCentre::Authorization::denied;
    AppLauncher launcher(launcherEnvironment());
    const std::optional<CommandAnswer> reminder = perform(launcher, QStringLiteral("Позвонить маме завтра в 10"));
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->exitCode, 0);
    EXPECT_TRUE(reminder->text.startsWith(QStringLiteral("Записано: Позвонить маме, ")))
        << reminder->text.toStdString();
    EXPECT_TRUE(reminder->text.endsWith(QStringLiteral(". Но уведомления выключены — напоминание не придёт.")))
        << reminder->text.toStdString();

    const std::optional<CommandAnswer> note = perform(launcher, QStringLiteral("Купить хлеб"));
    ASSERT_TRUE(note);
    EXPECT_EQ(*note, (CommandAnswer{0, QStringLiteral("Записано во Входящие: Купить хлеб")}));
}

TEST_F(AddEntryIntentTest, WithoutAReminderEngineTheAddMakesOneThatPlansTheEntry) {
    FakeNotificationCentre allowed;
    ownCentre_ = &allowed;
    AppLauncher launcher(launcherEnvironment());
    const std::optional<CommandAnswer> planned = perform(launcher, QStringLiteral("Позвонить маме завтра в 10"));
    ASSERT_TRUE(planned);
    ASSERT_FALSE(launcher.model()->engine()) << "the model has no engine of its own";
    EXPECT_EQ(planned->exitCode, 0);
    EXPECT_FALSE(planned->text.contains(QStringLiteral("Но "))) << planned->text.toStdString();
    EXPECT_FALSE(allowed.pendingIdentifiers().isEmpty()) << "the entry's reminder was planned";

    FakeNotificationCentre denied;
    denied.authorization = NotificationCentre::Authorization::denied;
    ownCentre_ = &denied;
    const std::optional<CommandAnswer> warned = perform(launcher, QStringLiteral("Позвонить папе завтра в 11"));
    ASSERT_TRUE(warned);
    EXPECT_TRUE(warned->text.endsWith(QStringLiteral(". Но уведомления выключены — напоминание не придёт.")))
        << warned->text.toStdString();
}

TEST_F(AddEntryIntentTest, TheWarningWaitsForTheRunThatPlansTheNewEntry) {
    allowAsking();
    auto asking = std::make_unique<AskingCentre>();
    AskingCentre& centre = *asking;
    centre_ = std::move(asking);
    AppLauncher launcher(launcherEnvironment());
    const AskingCentre::Closing closing{centre};
    ASSERT_NO_FATAL_FAILURE(holdARunInTheQuestion(launcher, centre));

    // A phrase added now is planned by the run after the one going on: its answer waits for that run.
    const auto later = start(launcher, QStringLiteral("Позвонить папе завтра в 11"), environment());
    settle();
    EXPECT_FALSE(later->has_value()) << (*later ? (*later)->text.toStdString() : std::string());
    centre.answer(false);
    ASSERT_TRUE(waitUntil([&] { return later->has_value(); }));
    EXPECT_FALSE((*later)->text.contains(u'\n')) << "no time-out note: " << (*later)->text.toStdString();
    EXPECT_TRUE((*later)->text.endsWith(QStringLiteral(". Но уведомления выключены — напоминание не придёт.")))
        << (*later)->text.toStdString();
}

// A follow-up run whose worker reads were already done when it looked ends right after the run before it,
// before the event loop turns; the engine then says twice in one go that a run finished. Both count: the
// answer comes at once, not after the wait's bound, and nothing is left to hear of a run that is over.
TEST_F(AddEntryIntentTest, RunsThatEndBackToBackAreBothCounted) {
    allowAsking();
    auto asking = std::make_unique<AskingCentre>();
    AskingCentre& centre = *asking;
    centre_ = std::move(asking);
    AppLauncher launcher(launcherEnvironment());
    const AskingCentre::Closing closing{centre};
    ASSERT_NO_FATAL_FAILURE(holdARunInTheQuestion(launcher, centre));
    ReminderEngine* engine = launcher.model()->engine();

    const auto later = start(launcher, QStringLiteral("Позвонить папе завтра в 11"), environment());
    settle();
    ASSERT_FALSE(later->has_value()) << "the answer waits for the run after the one going on";
    Q_EMIT engine->runFinished();
    Q_EMIT engine->runFinished();
    ASSERT_TRUE(waitUntil([&] { return later->has_value(); }, 5000));
    EXPECT_EQ((*later)->exitCode, 0);
    EXPECT_FALSE((*later)->text.contains(u'\n')) << "answered at the end of the runs: " << (*later)->text.toStdString();
    settle();
}

// The run going on read the entry already (in the running application the entry's own commit starts a run before
// the add asks for one): the answer follows that run, and no follow-up run is made for the entry.
TEST_F(AddEntryIntentTest, TheRunGoingOnThatReadTheEntryIsTheOneTheAnswerWaitsFor) {
    allowAsking();
    auto undecided = std::make_unique<UndecidedCentre>();
    UndecidedCentre& centre = *undecided;
    centre_ = std::move(undecided);
    AppLauncher launcher(launcherEnvironment());
    const UndecidedCentre::Closing closing{centre};
    const QString phrase = QStringLiteral("Позвонить маме завтра в 10");
    const QString request = QStringLiteral("7c2f0e43-request");
    // The first add stores the entry and does not wait; the run that planned it asks and waits for the person.
    AddEntryIntent::Environment impatient = environment();
    impatient.planningWait = std::chrono::milliseconds(0);
    const auto first = start(launcher, phrase, impatient, request);
    settle();
    move_->finish();
    ASSERT_TRUE(waitUntil([&] { return first->has_value() && centre.prompts == 1; }));

    // The same request again: the entry is already stored, and the run going on read it.
    const auto again = start(launcher, phrase, environment(), request);
    settle();
    ASSERT_FALSE(again->has_value()) << "the answer waits for the run going on";
    centre.answerOpenQuestions();
    ASSERT_TRUE(waitUntil([&] { return again->has_value(); }, 5000))
        << "the follow-up run is still in its question: " << centre.prompts;
    EXPECT_EQ((*again)->exitCode, 0);
    EXPECT_FALSE((*again)->text.contains(u'\n')) << "answered at the end of the run: " << (*again)->text.toStdString();
    // The run going on planned the entry: no second run follows it to plan it again.
    settle();
    EXPECT_EQ(centre.prompts, 1);
    EXPECT_EQ(store_->read([](Database& database) {
        return *database.fetchValue(QStringLiteral("SELECT count(*) FROM item"))->integer();
    }),
              1);
}

// The answer comes once the run has handed the entry's signal to the notification centre: the alert statuses the
// run writes after that (thousands of rows in a person's store) do not hold it up, and the run ends all the same.
TEST_F(AddEntryIntentTest, TheAnswerDoesNotWaitForTheStatusesWrittenAfterTheHandingOver) {
    centre_ = std::make_unique<FakeNotificationCentre>();
    AppLauncher launcher(launcherEnvironment());
    // From the handing over on, the store's writer is held by another thread until the test lets it go.
    QSemaphore held;
    QSemaphore letGo;
    std::thread holder;
    bool finished = false;
    const auto release = qScopeGuard([&] {
        letGo.release();
        if (holder.joinable()) holder.join();
    });
    QObject::connect(&launcher, &AppLauncher::modelChanged, &launcher, [&] {
        ReminderEngine* engine = launcher.model() ? launcher.model()->engine() : nullptr;
        if (!engine) return;
        QObject::connect(engine, &ReminderEngine::runFinished, engine, [&] { finished = true; });
        QObject::connect(engine, &ReminderEngine::planHandedOver, engine, [&] {
            if (holder.joinable()) return;
            holder = std::thread([&] {
                store_->write([&](Database&) {
                    held.release();
                    letGo.acquire();
                });
            });
            held.acquire();
        });
    });
    const auto answer = start(launcher, QStringLiteral("Позвонить маме завтра в 10"), environment());
    settle();
    move_->finish();
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }, 3000)) << "the answer waited for the statuses";
    EXPECT_TRUE(holder.joinable());
    EXPECT_FALSE(finished);
    EXPECT_EQ((*answer)->exitCode, 0);
    EXPECT_FALSE((*answer)->text.contains(u'\n')) << (*answer)->text.toStdString();
    EXPECT_EQ(centre_->adds, 1);
    letGo.release();
    holder.join();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(launcher.model()->engine()->lastError(), std::nullopt);
    settle();
}

TEST_F(AddEntryIntentTest, ANoteIsAnsweredWithoutWaitingForThePlanning) {
    allowAsking();
    auto asking = std::make_unique<AskingCentre>();
    AskingCentre& centre = *asking;
    centre_ = std::move(asking);
    AppLauncher launcher(launcherEnvironment());
    const AskingCentre::Closing closing{centre};
    ASSERT_NO_FATAL_FAILURE(holdARunInTheQuestion(launcher, centre));

    // A note has no reminder to warn about: its answer does not wait for that run, nor for the wait's bound.
    const auto note = start(launcher, QStringLiteral("Купить хлеб"), environment());
    ASSERT_TRUE(waitUntil([&] { return note->has_value(); }, 5000));
    EXPECT_EQ(**note, (CommandAnswer{0, QStringLiteral("Записано во Входящие: Купить хлеб")}));
}

TEST_F(AddEntryIntentTest, ThePlanningWaitCountsFromTheCommandsArrival) {
    allowAsking();
    auto asking = std::make_unique<AskingCentre>();
    AskingCentre& centre = *asking;
    centre_ = std::move(asking);
    AppLauncher launcher(launcherEnvironment());
    const AskingCentre::Closing closing{centre};
    AddEntryIntent::Environment env = environment();
    env.planningWait = std::chrono::milliseconds(2000);
    QElapsedTimer since;
    since.start();
    const auto answer = start(launcher, QStringLiteral("Позвонить маме завтра в 10"), env);
    // Start-up takes the whole wait; the engine's run then stays on the permission question.
    waitUntil([&] { return since.elapsed() >= 2000; });
    ASSERT_FALSE(answer->has_value()) << "the add waited for start-up";
    move_->finish();
    // Nothing of the wait is left: the answer comes once the entry is stored, not a whole wait later.
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }, 1500));
    EXPECT_EQ((*answer)->exitCode, 0);
    const QStringList lines = (*answer)->text.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << (*answer)->text.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Записано: Позвонить маме, "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Напоминание ещё планируется — разрешения на уведомления не проверены."));
    EXPECT_EQ(store_->scheduledOccurrences({2026, 3, 10}, {2026, 3, 10}, berlin()).size(), 1u);
}

TEST_F(AddEntryIntentTest, APlanningThatOutlastsTheWaitIsSaidInTheAnswer) {
    allowAsking();
    auto asking = std::make_unique<AskingCentre>();
    AskingCentre& centre = *asking;
    centre_ = std::move(asking);
    AppLauncher launcher(launcherEnvironment());
    const AskingCentre::Closing closing{centre};
    AddEntryIntent::Environment env = environment();
    env.planningWait = std::chrono::milliseconds(1);
    const auto answer = start(launcher, QStringLiteral("Позвонить маме завтра в 10"), env);
    settle();
    move_->finish();
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    EXPECT_EQ((*answer)->exitCode, 0);
    const QStringList lines = (*answer)->text.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << (*answer)->text.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Записано: Позвонить маме, "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Напоминание ещё планируется — разрешения на уведомления не проверены."));
}

}  // namespace
}  // namespace tavlin
