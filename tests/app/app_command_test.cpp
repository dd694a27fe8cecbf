/*
 * Exercises the path of a command from program arguments to its effect in the running instance.
 * CommandLine::parse turns arguments into an AppCommand or an error text, and toMessage and
 * fromMessage carry commands and answers as JSON. CommandRouter then calls the action for the
 * command's kind and hands back a CommandAnswer with an exit code and text. The router tests share
 * a fixture whose model sits on an in-memory store, and some of them go through SingleInstance,
 * with the sender on a second thread while the test thread serves.
 */
#include "app/app_command.h"
#include "app/app_model.h"
#include "app/command_router.h"
#include "app/quick_entry_router.h"
#include "app/single_instance_server.h"
#include "app/url_routes.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "support/fixed_calendars.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <future>

namespace tavlin {
namespace {

using Kind = AppCommand::Kind;

// Leaves askPhrase and request at their defaults, so a test that needs either sets it on the
// returned value.
AppCommand command(Kind kind, QString url = {}, QuickEntryMode mode = QuickEntryMode::text, QString phrase = {}) {
    AppCommand c;
    c.kind = kind;
    c.url = std::move(url);
    c.mode = mode;
    c.phrase = std::move(phrase);
    return c;
}

// "velmora add" without a phrase: the running instance asks for it.
AppCommand askPhrase() {
    AppCommand c = command(Kind::add);
    c.askPhrase = true;
    return c;
}

TEST(CommandLineTest, ArgumentsToCommands) {
    // An absent config means the path is not checked for that row, not that it must be absent.
    struct Case {
        QStringList arguments;
        std::optional<AppCommand> expected;  // none: a usage error
        std::optional<QString> config = std::nullopt;
    };
    // The rows fix these rules: no arguments means show, and a bare link means open. Options may
    // stand before or after the command, as "--mode voice" or "--mode=voice", and mode names are
    // case-sensitive. The words after add are joined with one space, so "купить" "молоко" becomes
    // "купить молоко", and "--" lets a phrase begin with dashes. A mode is refused with add or
    // with no command at all.
    const Case cases[] = {
        {{}, command(Kind::show)},
        {{"open", "tavlin://new?mode=voice"}, command(Kind::open, "tavlin://new?mode=voice")},
        {{"new"}, command(Kind::newEntry)},
        {{"new", "--mode", "voice"}, command(Kind::newEntry, {}, QuickEntryMode::voice)},
        {{"new", "--mode=text"}, command(Kind::newEntry, {}, QuickEntryMode::text)},
        {{"--mode", "voice", "new"}, command(Kind::newEntry, {}, QuickEntryMode::voice)},
        {{"--config", "/tmp/v.conf", "new"}, command(Kind::newEntry), QStringLiteral("/tmp/v.conf")},
        {{"--config=/tmp/v.conf"}, command(Kind::show), QStringLiteral("/tmp/v.conf")},
        {{"add", "купить молоко завтра в 9"}, command(Kind::add, {}, QuickEntryMode::text, "купить молоко завтра в 9")},
        {{"add", "купить", "молоко"}, command(Kind::add, {}, QuickEntryMode::text, "купить молоко")},
        {{"add", "--", "--mode is a word here"}, command(Kind::add, {}, QuickEntryMode::text, "--mode is a word here")},
        // A blank phrase reaches the running instance, which asks "Что записать?".
        {{"add", "   "}, command(Kind::add, {}, QuickEntryMode::text, "   ")},
        {{"new", "--mode", "Voice"}, std::nullopt},
        {{"new", "--mode"}, std::nullopt},
        {{"new", "extra"}, std::nullopt},
        {{"open"}, std::nullopt},
        {{"open", "a", "b"}, std::nullopt},
        {{"add"}, askPhrase()},
        {{"--mode", "voice"}, std::nullopt},
        {{"add", "--mode", "voice", "x"}, std::nullopt},
        {{"tavlin://item/x"}, command(Kind::open, "tavlin://item/x")},
        {{"frobnicate"}, std::nullopt},
        {{"tavlin://item/x", "more"}, std::nullopt},
        {{"--bogus"}, std::nullopt},
        {{"--config"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CommandLine line = CommandLine::parse(c.arguments);
        if (c.expected) {
            // The assertion comes before std::get, which throws when the variant holds the other
            // alternative. The streamed std::get<QString> is evaluated only if the assertion
            // fails, and then shows the parser's error text. A failure here ends the whole test,
            // so later rows are not run.
            ASSERT_TRUE(std::holds_alternative<AppCommand>(line.request))
                << std::get<QString>(line.request).toStdString();
            EXPECT_EQ(std::get<AppCommand>(line.request), *c.expected);
        } else {
            // A usage error has to carry some text for the user; its wording is left open here.
            ASSERT_TRUE(std::holds_alternative<QString>(line.request));
            EXPECT_FALSE(std::get<QString>(line.request).isEmpty());
        }
        if (c.config) {
            EXPECT_EQ(line.configPath, c.config);
        }
    }
    EXPECT_TRUE(CommandLine::parse({"--version"}).version);
}

TEST(CommandLineTest, MessagesRoundTripAndOnlyWellFormedOnesAreCommands) {
    // The empty phrase and the missing phrase are both in the list because the router treats them
    // differently: the first is passed on as a phrase, the second makes it ask. Both must survive
    // the trip through JSON.
    for (const AppCommand& c :
         {command(Kind::show), command(Kind::open, "tavlin://item/x"),
          command(Kind::newEntry, {}, QuickEntryMode::voice), command(Kind::add, {}, QuickEntryMode::text, "чай"),
          command(Kind::add, {}, QuickEntryMode::text, ""), askPhrase()}) {
        EXPECT_EQ(AppCommand::fromMessage(c.toMessage()), c);
    }
    // The request identifier is optional in a message, so it gets its own round trip.
    AppCommand identified = command(Kind::add, {}, QuickEntryMode::text, "чай");
    identified.request = QStringLiteral("5b1c3f0e-8d6a-4f5e-9a43-2f0d7c9b1e21");
    EXPECT_EQ(AppCommand::fromMessage(identified.toMessage()), identified);
    // Parsing is strict: a missing field, a wrong JSON type, an unknown value or a surplus key
    // refuses the whole message. Keys and mode names are case-sensitive. A request identifier must
    // be a UUID written without braces, and show does not accept one at all.
    const QJsonObject rejected[] = {
        {},
        {{"command", "quit"}},
        {{"command", 1}},
        {{"command", "show"}, {"url", "x"}},
        {{"command", "open"}},
        {{"command", "open"}, {"url", 5}},
        {{"command", "new"}},
        {{"command", "new"}, {"mode", "Voice"}},
        {{"command", "new"}, {"mode", "voice"}, {"extra", true}},
        {{"command", "add"}, {"phrase", QJsonArray{"a"}}},
        {{"command", "add"}, {"phrase", "a"}, {"request", 7}},
        {{"command", "add"}, {"phrase", "a"}, {"request", "request-1"}},
        {{"command", "add"}, {"phrase", "a"}, {"request", "{5b1c3f0e-8d6a-4f5e-9a43-2f0d7c9b1e21}"}},
        {{"command", "add"}, {"phrase", "a"}, {"request", "5b1c3f0e-8d6a-4f5e-9a43-2f0d7c9b1e21"}, {"extra", 1}},
        {{"command", "show"}, {"request", "5b1c3f0e-8d6a-4f5e-9a43-2f0d7c9b1e21"}},
        {{"Command", "show"}},
    };
    for (const QJsonObject& message : rejected) {
        EXPECT_FALSE(AppCommand::fromMessage(message)) << QJsonDocument(message).toJson().toStdString();
    }
    // The outer parentheses around the expected value keep the preprocessor from splitting the
    // macro argument at the comma inside the braces.
    EXPECT_EQ(CommandAnswer::fromMessage(CommandAnswer{3, "x"}.toMessage()), (CommandAnswer{3, "x"}));
    // JSON numbers arrive as doubles, so a fraction has to be refused explicitly. Exit codes run
    // from 0 to 255: among the values below, 4294967296 + 3 would turn into 3 if wrapped to 32
    // bits, 255.5 would truncate to 255, and 256 is the first whole number above the range.
    EXPECT_FALSE(CommandAnswer::fromMessage({{"exit", 1.5}, {"text", ""}}));
    EXPECT_FALSE(CommandAnswer::fromMessage({{"exit", -1}, {"text", ""}}));
    EXPECT_FALSE(CommandAnswer::fromMessage({{"exit", 0}}));
    // Out of int's range: refused before any conversion (converting 1e300 to int is undefined).
    for (const double exit : {1e300, -1e300, 4294967296.0 + 3, 2147483648.0, -2147483649.0, 255.5, 256.0})
        EXPECT_FALSE(CommandAnswer::fromMessage({{"exit", exit}, {"text", ""}})) << exit;
    // The upper bound itself is accepted.
    EXPECT_EQ(CommandAnswer::fromMessage({{"exit", 255}, {"text", "t"}}), (CommandAnswer{255, "t"}));
}

// A model on an in-memory store with the router of a running instance.
class CommandRouterTest : public testsupport::LanguageFixture {
protected:
    // The quick entry router is installed per model, so one left from earlier is removed before
    // this test's model gets its own.
    void SetUp() override {
        LanguageFixture::SetUp();
        QuickEntryRouter::uninstall();
        // The store's clock is fixed at the same instant as the link handler's below, so results
        // do not depend on when the test runs.
        AppModel::Opened opened{TavlinStore::inMemory([] { return testsupport::utcInstant(2026, 3, 10, 6); }),
                                AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt};
        model_ = std::make_unique<AppModel>(std::move(opened));
        QuickEntryRouter::installFor(*model_);
        links_ = std::make_unique<UrlHandler>(
            *model_,
            UrlHandler::Environment{
                [] { return testsupport::berlin(); }, [] { return testsupport::utcInstant(2026, 3, 10, 6); }, {}});
        // The actions are, in order: show, open a link, add a phrase, one these tests leave empty,
        // and ask for a phrase. With the third and fifth empty, add has nowhere to go and must
        // fail with a text. The link action reads links_ when called, not when the router is
        // built.
        router_ = std::make_unique<CommandRouter>(CommandRouter::Actions{
            [this] { ++shown_; }, [this](const QString& url) { links_->handle(url); }, {}, {}, {}});
    }
    // The fixture's members are destroyed after TearDown, so model_ still exists while the router
    // installed for it is removed.
    void TearDown() override {
        testsupport::settle();
        QuickEntryRouter::uninstall();
        LanguageFixture::TearDown();
    }
    // Works only for commands answered before route returns: the callback writes to a local
    // variable, so a later answer would reach a dead object. With no answer the expectation fails
    // and the result is -1, a code no valid message can carry.
    CommandAnswer routed(const AppCommand& c) {
        std::optional<CommandAnswer> answer;
        router_->route(c, [&](const CommandAnswer& a) { answer = a; });
        EXPECT_TRUE(answer);
        return answer.value_or(CommandAnswer{-1, {}});
    }

    // Members are destroyed in reverse order, so the router and the link handler go before the
    // model that the handler was built on.
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<UrlHandler> links_;
    std::unique_ptr<CommandRouter> router_;
    // Counts calls of the show action.
    int shown_ = 0;
};

TEST_F(CommandRouterTest, EachCommandReachesItsPlaceAndAnswers) {
    EXPECT_EQ(routed(command(Kind::show)), (CommandAnswer{0, {}}));
    EXPECT_EQ(shown_, 1);

    // A new entry also shows the window, which is why the count goes from 1 to 2 below.
    EXPECT_EQ(routed(command(Kind::newEntry, {}, QuickEntryMode::voice)), (CommandAnswer{0, {}}));
    EXPECT_EQ(model_->quickEntryRequest(), QuickEntryMode::voice);
    EXPECT_FALSE(model_->quickEntryFromLink());
    EXPECT_EQ(shown_, 2);

    // The same request through a link is marked as coming from a link.
    model_->setQuickEntryRequest(std::nullopt);
    // The request was cleared just before, so the voice mode found afterwards must come from the
    // link and not from the previous command.
    EXPECT_EQ(routed(command(Kind::open, "velmora://new?mode=voice")), (CommandAnswer{0, {}}));
    EXPECT_EQ(model_->quickEntryRequest(), QuickEntryMode::voice);
    EXPECT_TRUE(model_->quickEntryFromLink());

    // No capture installed: "add" says so and fails, with or without a phrase.
    for (const AppCommand& c : {command(Kind::add, {}, QuickEntryMode::text, "чай"), askPhrase()}) {
        const CommandAnswer add = routed(c);
        EXPECT_NE(add.exitCode, 0);
        EXPECT_FALSE(add.text.isEmpty());
    }
}

TEST_F(CommandRouterTest, AnAddWithoutAPhraseShowsTheQuestionAndEndsTheStartingCommandAtOnce) {
    int asked = 0;
    QStringList added;
    // Replaces the fixture's router with one that has both add actions. The phrase action never
    // answers, so the phrase below is sent with route directly; routed would report a missing
    // answer.
    router_ = std::make_unique<CommandRouter>(
        CommandRouter::Actions{[this] { ++shown_; },
                               {},
                               [&](const QString& phrase, const QString&, CommandRouter::Answer) { added << phrase; },
                               {},
                               [&] { ++asked; }});
    // The answer arrives inside route, with code 0, so the starting command does not wait for the
    // user to type.
    EXPECT_EQ(routed(askPhrase()), (CommandAnswer{0, {}}));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(added.isEmpty());
    // An empty phrase typed on the command line is still the phrase's own answer ("Что записать?"), not a question.
    router_->route(command(Kind::add, {}, QuickEntryMode::text, ""), [](const CommandAnswer&) {});
    EXPECT_EQ(asked, 1);
    // QString compares null and empty as equal, so this matches the empty phrase while still
    // requiring exactly one call.
    EXPECT_EQ(added, QStringList{QString()});
}

TEST_F(CommandRouterTest, UnknownMessagesAreNotRouted) {
    int replies = 0;
    // A refused message returns false and gets no reply, so whoever passed it in has to deal with
    // the sender.
    EXPECT_FALSE(router_->routeMessage({{"command", "quit"}}, [&](const QJsonObject&) { ++replies; }));
    EXPECT_FALSE(router_->routeMessage({{"command", "new"}, {"mode", "loud"}}, [&](const QJsonObject&) { ++replies; }));
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(shown_, 0);
    EXPECT_FALSE(model_->quickEntryRequest());
}

TEST_F(CommandRouterTest, ASecondStartForwardsToTheRunningInstance) {
    QTemporaryDir runtime;
    ASSERT_TRUE(QDir(runtime.path()).mkdir(QStringLiteral("velmora")));
    // Set explicitly because the mode given by mkdir depends on the process's umask.
    QFile::setPermissions(runtime.path() + QStringLiteral("/velmora"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto paths = SingleInstance::Paths::in(runtime.path() + QStringLiteral("/velmora"));
    // The lock has to stay alive to the end of the test: holding it is what makes the next
    // election return null.
    const auto lock = SingleInstance::elect(paths);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(SingleInstance::elect(paths), nullptr);  // a second start is no first instance
    const auto server = SingleInstance::serve(paths, *router_);
    ASSERT_NE(server, nullptr);

    // send blocks for up to 5000 ms while the server needs this thread to handle events, so the
    // two cannot share a thread. The launch policy matters: a deferred task never reports ready,
    // and the loop below would not end.
    auto forwarded = std::async(std::launch::async, [&] {
        return SingleInstance::send(paths, command(Kind::newEntry, {}, QuickEntryMode::voice), 5000);
    });
    while (forwarded.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        testsupport::waitForEventOrTick();
    const SingleInstance::Sent sent = forwarded.get();
    ASSERT_EQ(sent.status, SingleInstance::Sent::Status::answered);
    EXPECT_EQ(sent.answer.exitCode, 0) << sent.answer.text.toStdString();
    EXPECT_EQ(model_->quickEntryRequest(), QuickEntryMode::voice);
    EXPECT_EQ(shown_, 1);
}

// A phrase or a link over the limit is answered as too long, through the channel as well as in this start;
// however long it is and whatever its characters, its message fits the channel's line.
TEST_F(CommandRouterTest, OnePhraseAndLinkLimitWithAnAnswerSayingSo) {
    QStringList captured;
    // Gives the fixture's router the add action it lacks. It answers at once, so the same action
    // serves both routed and the channel.
    router_->setAddPhrase([&](const QString& phrase, const QString&, CommandRouter::Answer answer) {
        captured << phrase;
        answer({0, QStringLiteral("ok")});
    });
    QTemporaryDir runtime;
    const auto paths = SingleInstance::Paths::in(runtime.path());
    const auto server = SingleInstance::serve(paths, *router_);
    ASSERT_NE(server, nullptr);
    // Sends through the channel and keeps this thread handling events until the answer is there. A
    // failed send is not told apart here; it shows up as an answer that does not match.
    auto forward = [&](const AppCommand& c) {
        auto forwarded = std::async(std::launch::async, [&] { return SingleInstance::send(paths, c, 10000); });
        while (forwarded.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            testsupport::waitForEventOrTick();
        return forwarded.get().answer;
    };
    const CommandAnswer tooLong{1, QStringLiteral("Слишком длинный текст: можно не больше 10\u00a0000 знаков")};
    // Counted in characters, not UTF-16 units: 10000 emoji are 20000 code units and 40000 bytes in
    // UTF-8, and still pass.
    const qsizetype limit = 10000;
    struct Case {
        const char* name;
        QString text;
        bool taken;
    };
    const Case cases[] = {
        {"at the limit", QString(limit, u'a'), true},
        {"at the limit in characters, twice as long in code units",
         QString::fromUcs4(std::u32string(limit, U'\U0001F600').data(), limit), true},
        {"one over", QString(limit + 1, u'a'), false},
        {"100 KB", QString(100 * 1024, u'a'), false},
        {"a million escaped characters", QString(1000000, QChar(0x01)), false},
        {"a million characters of four bytes",
         QString::fromUcs4(std::u32string(1000000, U'\U0001F600').data(), 1000000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captured.clear();
        const QByteArray line = QJsonDocument(command(Kind::add, {}, QuickEntryMode::text, c.text).toMessage())
                                    .toJson(QJsonDocument::Compact);
        EXPECT_LT(line.size(), 65536) << "the line of the message with its end";
        for (const bool throughChannel : {true, false}) {
            SCOPED_TRACE(throughChannel ? "through the channel" : "in this start");
            // Cleared for both passes; otherwise the second would find the phrase of the first as
            // well.
            captured.clear();
            const AppCommand add = command(Kind::add, {}, QuickEntryMode::text, c.text);
            const CommandAnswer answer = throughChannel ? forward(add) : routed(add);
            if (c.taken) {
                EXPECT_EQ(answer, (CommandAnswer{0, QStringLiteral("ok")}));
                EXPECT_EQ(captured, QStringList{c.text});
            } else {
                EXPECT_EQ(answer, tooLong);
                EXPECT_TRUE(captured.isEmpty());
            }
        }
    }
    // The valid part stands at the front, so a link that was merely cut to length and then
    // followed would still open a voice entry. The checks after the loop rule that out.
    const QString longLink = QStringLiteral("velmora://new?mode=voice&pad=") + QString(100 * 1024, u'x');
    for (const bool throughChannel : {true, false}) {
        const CommandAnswer answer =
            throughChannel ? forward(command(Kind::open, longLink)) : routed(command(Kind::open, longLink));
        EXPECT_EQ(answer, tooLong);
    }
    EXPECT_FALSE(model_->quickEntryRequest()) << "a link over the limit is not followed";
    EXPECT_EQ(shown_, 0);
}

// A request sent again while it is still being carried out (its sender gave up waiting) is carried out once;
// every sender gets its answer.
TEST_F(CommandRouterTest, ARequestSentAgainWhileRunningIsCarriedOutOnce) {
    // Answers are kept here instead of being called, which leaves a request running for as long as
    // the test wants.
    std::vector<CommandRouter::Answer> pending;
    QStringList requests;
    router_->setAddPhrase([&](const QString&, const QString& request, CommandRouter::Answer answer) {
        requests << request;
        pending.push_back(std::move(answer));
    });
    AppCommand add = command(Kind::add, {}, QuickEntryMode::text, "чай");
    add.request = QStringLiteral("5b1c3f0e-8d6a-4f5e-9a43-2f0d7c9b1e21");
    std::vector<CommandAnswer> answers;
    router_->route(add, [&](const CommandAnswer& a) { answers.push_back(a); });
    router_->route(add, [&](const CommandAnswer& a) { answers.push_back(a); });
    // Two routes with one identifier led to one call of the action. This must hold before
    // pending[0] is used below.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_TRUE(answers.empty());
    // One call of the kept answer has to reach both senders.
    pending[0]({0, QStringLiteral("Записано во Входящие: Чай")});
    // Parentheses, not braces, make a vector of two equal answers.
    EXPECT_EQ(answers, (std::vector<CommandAnswer>(2, CommandAnswer{0, QStringLiteral("Записано во Входящие: Чай")})));

    // Once answered, the request goes on again (the store answers a repeat from what it recorded); requests
    // without an identifier are never joined.
    router_->route(add, [&](const CommandAnswer& a) { answers.push_back(a); });
    AppCommand plain = command(Kind::add, {}, QuickEntryMode::text, "чай");
    router_->route(plain, [&](const CommandAnswer& a) { answers.push_back(a); });
    router_->route(plain, [&](const CommandAnswer& a) { answers.push_back(a); });
    // Five routes give four calls: one for the joined pair, one for the repeat after the answer,
    // and two for the commands without an identifier, which stay separate despite their equal
    // phrase.
    EXPECT_EQ(requests, (QStringList{add.request, add.request, QString(), QString()}));
}

TEST_F(CommandRouterTest, SendingWithoutARunningInstanceReachesNone) {
    QTemporaryDir runtime;
    const auto paths = SingleInstance::Paths::in(runtime.path());
    // Nothing serves in this fresh directory, and with a waiting time of 0 send must report that
    // as its own status, distinct from an answer with a failing exit code.
    const SingleInstance::Sent sent = SingleInstance::send(paths, command(Kind::show), 0);
    EXPECT_EQ(sent.status, SingleInstance::Sent::Status::noInstance);
}

}  // namespace
}  // namespace tavlin
