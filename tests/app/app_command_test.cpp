#include "app/app_command.h"
#include "app/app_model.h"
#include "app/command_router.h"
#include "app/quick_entry_router.h"
#include "app/single_instance.h"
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

AppCommand command(Kind kind, QString url = {}, QuickEntryMode mode = QuickEntryMode::text, QString phrase = {}) {
    AppCommand c;
    c.kind = kind;
    c.url = std::move(url);
    c.mode = mode;
    c.phrase = std::move(phrase);
    return c;
}

TEST(CommandLineTest, ArgumentsToCommands) {
    struct Case {
        QStringList arguments;
        std::optional<AppCommand> expected;  // none: a usage error
        std::optional<QString> config = std::nullopt;
    };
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
        {{"add"}, std::nullopt},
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
            ASSERT_TRUE(std::holds_alternative<AppCommand>(line.request)) << std::get<QString>(line.request).toStdString();
            EXPECT_EQ(std::get<AppCommand>(line.request), *c.expected);
        } else {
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
    for (const AppCommand& c : {command(Kind::show), command(Kind::open, "tavlin://item/x"),
                                command(Kind::newEntry, {}, QuickEntryMode::voice),
                                command(Kind::add, {}, QuickEntryMode::text, "чай")}) {
        EXPECT_EQ(AppCommand::fromMessage(c.toMessage()), c);
    }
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
        {{"Command", "show"}},
    };
    for (const QJsonObject& message : rejected) {
        EXPECT_FALSE(AppCommand::fromMessage(message)) << QJsonDocument(message).toJson().toStdString();
    }
    EXPECT_EQ(CommandAnswer::fromMessage(CommandAnswer{3, "x"}.toMessage()), (CommandAnswer{3, "x"}));
    EXPECT_FALSE(CommandAnswer::fromMessage({{"exit", 1.5}, {"text", ""}}));
    EXPECT_FALSE(CommandAnswer::fromMessage({{"exit", -1}, {"text", ""}}));
    EXPECT_FALSE(CommandAnswer::fromMessage({{"exit", 0}}));
}

// A model on an in-memory store with the router of a running instance.
class CommandRouterTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        QuickEntryRouter::uninstall();
        AppModel::Opened opened{TavlinStore::inMemory([] { return testsupport::utcInstant(2026, 3, 10, 6); }),
                                AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt};
        model_ = std::make_unique<AppModel>(std::move(opened));
        QuickEntryRouter::installFor(*model_);
        links_ = std::make_unique<UrlHandler>(
            *model_, UrlHandler::Environment{[] { return testsupport::berlin(); },
                                             [] { return testsupport::utcInstant(2026, 3, 10, 6); }, {}});
        router_ = std::make_unique<CommandRouter>(
            CommandRouter::Actions{[this] { ++shown_; }, [this](const QString& url) { links_->handle(url); }, {}});
    }
    void TearDown() override {
        testsupport::settle();
        QuickEntryRouter::uninstall();
        LanguageFixture::TearDown();
    }
    CommandAnswer routed(const AppCommand& c) {
        std::optional<CommandAnswer> answer;
        router_->route(c, [&](const CommandAnswer& a) { answer = a; });
        EXPECT_TRUE(answer);
        return answer.value_or(CommandAnswer{-1, {}});
    }

    std::unique_ptr<AppModel> model_;
    std::unique_ptr<UrlHandler> links_;
    std::unique_ptr<CommandRouter> router_;
    int shown_ = 0;
};

TEST_F(CommandRouterTest, EachCommandReachesItsPlaceAndAnswers) {
    EXPECT_EQ(routed(command(Kind::show)), (CommandAnswer{0, {}}));
    EXPECT_EQ(shown_, 1);

    EXPECT_EQ(routed(command(Kind::newEntry, {}, QuickEntryMode::voice)), (CommandAnswer{0, {}}));
    EXPECT_EQ(model_->quickEntryRequest(), QuickEntryMode::voice);
    EXPECT_FALSE(model_->quickEntryFromLink());
    EXPECT_EQ(shown_, 2);

    // The same request through a link is marked as coming from a link.
    model_->setQuickEntryRequest(std::nullopt);
    EXPECT_EQ(routed(command(Kind::open, "velmora://new?mode=voice")), (CommandAnswer{0, {}}));
    EXPECT_EQ(model_->quickEntryRequest(), QuickEntryMode::voice);
    EXPECT_TRUE(model_->quickEntryFromLink());

    // No capture installed: "add" says so and fails.
    const CommandAnswer add = routed(command(Kind::add, {}, QuickEntryMode::text, "чай"));
    EXPECT_NE(add.exitCode, 0);
    EXPECT_FALSE(add.text.isEmpty());
}

TEST_F(CommandRouterTest, UnknownMessagesAreNotRouted) {
    int replies = 0;
    EXPECT_FALSE(router_->routeMessage({{"command", "quit"}}, [&](const QJsonObject&) { ++replies; }));
    EXPECT_FALSE(router_->routeMessage({{"command", "new"}, {"mode", "loud"}}, [&](const QJsonObject&) { ++replies; }));
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(shown_, 0);
    EXPECT_FALSE(model_->quickEntryRequest());
}

TEST_F(CommandRouterTest, ASecondStartForwardsToTheRunningInstance) {
    QTemporaryDir runtime;
    ASSERT_TRUE(QDir(runtime.path()).mkdir(QStringLiteral("velmora")));
    QFile::setPermissions(runtime.path() + QStringLiteral("/velmora"), QFileDevice::ReadOwner |
                                                                         QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto paths = SingleInstance::Paths::in(runtime.path() + QStringLiteral("/velmora"));
    const auto lock = SingleInstance::elect(paths);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(SingleInstance::elect(paths), nullptr);  // a second start is no first instance
    const auto server = SingleInstance::serve(paths, *router_);
    ASSERT_NE(server, nullptr);

    auto forwarded = std::async(std::launch::async, [&] {
        return SingleInstance::forward(paths, command(Kind::newEntry, {}, QuickEntryMode::voice), 5000);
    });
    while (forwarded.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const CommandAnswer answer = forwarded.get();
    EXPECT_EQ(answer.exitCode, 0) << answer.text.toStdString();
    EXPECT_EQ(model_->quickEntryRequest(), QuickEntryMode::voice);
    EXPECT_EQ(shown_, 1);
}

TEST_F(CommandRouterTest, ForwardingWithoutARunningInstanceFails) {
    QTemporaryDir runtime;
    const auto paths = SingleInstance::Paths::in(runtime.path());
    const CommandAnswer answer = SingleInstance::forward(paths, command(Kind::show), 0);
    EXPECT_NE(answer.exitCode, 0);
    EXPECT_TRUE(answer.text.contains(QStringLiteral("does not listen")));
}

}  // namespace
}  // namespace tavlin
