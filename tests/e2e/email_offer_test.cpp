// After a Telegram sign-in of an account without an e-mail the program offers, once for that person on this
// device, to add one; an account with an e-mail is offered nothing and leaves no mark in the settings.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "e2e/services.h"
#include "support/core_application.h"

namespace tavlin::e2e::email_offer {
namespace {

const QString email = QStringLiteral("anna@example.com");
const QString password = QStringLiteral("correct horse battery");
const QString botCode = QStringLiteral("424242");
const QString offerTitle = QStringLiteral("Добавить почту?");
const QString offeredPrefix = QStringLiteral("account.offeredEmail.");
// The code sheet's cells, named by their length.
const QString codeCells = QStringLiteral("Код из 6 цифр");
// How long a sheet that must not come is looked for after the sign-in ended: the offer is decided as it ends.
constexpr int noOfferMs = 10000;

class EmailOffer : public ::testing::Test {
protected:
    // `serverOptions`: more of the product server's command-line options.
    explicit EmailOffer(const QStringList& serverOptions = {})
        : server_({email + QLatin1Char(':') + password},
                  QStringList{QStringLiteral("--telegram-bot-code"), botCode} + serverOptions) {}

    void SetUp() override {
        ASSERT_TRUE(server_.isReady());
        ASSERT_TRUE(keyring_.isReady());
        desktop_.setServer(server_.url());
        // The links to the bot's chat go to an opener of the test's own, never to a browser.
        const QString bin = desktop_.root() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile opener(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nexit 0\n");
        opener.close();
        ASSERT_TRUE(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther));
        desktop_.setVariable(QStringLiteral("PATH"), bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
        ASSERT_TRUE(velmora_.start()) << state();
    }

    std::string state() {
        return "windows:\n" + QJsonDocument(velmora_.windows()).toJson().toStdString() + "\nstandard error:\n" +
               velmora_.log().toStdString();
    }

    bool anyWindowShows(const QString& text) {
        for (const QJsonValue& window : velmora_.windows())
            if (shows(window.toObject(), text)) return true;
        return false;
    }

    // Signed in and done: the account screen offers "Выйти", enabled, once the sign-in's work is over.
    bool signedInAndIdle() {
        for (const QJsonValue& window : velmora_.windows())
            for (const QJsonValue& widget : window[QStringLiteral("widgets")].toArray())
                if (widget[QStringLiteral("text")].toString() == QStringLiteral("Выйти") &&
                    widget[QStringLiteral("enabled")].toBool(true))
                    return true;
        return false;
    }

    // The account screen from the settings, as a person opens it.
    void openAccount() {
        ASSERT_TRUE(waitUntil([&] { return velmora_.press(QStringLiteral("Настройки…")); })) << state();
        ASSERT_TRUE(waitUntil([&] { return velmora_.press(QStringLiteral("Войти в Velmora")); })) << state();
    }

    // The Telegram tile, the code from the bot's chat typed into the code sheet, up to the end of the sign-in.
    void signInWithTelegram() {
        // The tile is pressed until the code sheet opens: the account screen asks the server for its ways of
        // signing in when it shows, and a press before that answer is told that they are unknown. A press starts
        // the sign-in anew, so the next one waits for the sheet long enough for a busy computer to show it.
        QElapsedTimer sincePress;
        ASSERT_TRUE(waitUntil(
            [&] {
                if (anyWindowShows(codeCells)) return true;
                if (velmora_.press(QStringLiteral("OK"))) {
                    sincePress.invalidate();
                } else if ((!sincePress.isValid() || sincePress.elapsed() > 20000) &&
                           velmora_.press(QStringLiteral("Войти через Telegram"))) {
                    sincePress.start();
                }
                return false;
            },
            90000))
            << state();
        ASSERT_TRUE(waitUntil([&] { return velmora_.type(codeCells, botCode); })) << state();
        ASSERT_TRUE(waitUntil([&] { return !anyWindowShows(codeCells) && signedInAndIdle(); })) << state();
    }

    QStringList offeredKeys() const {
        QStringList keys;
        for (const QString& key : desktop_.defaultKeys())
            if (key.startsWith(offeredPrefix)) keys << key;
        return keys;
    }

    ProductServer server_;
    Desktop desktop_;
    Keyring keyring_{desktop_};
    NotificationServer notifications_{desktop_.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora_{desktop_};
};

// The first Telegram sign-in of the person opens the offer and marks it as made; after signing out, the next one
// opens nothing.
TEST_F(EmailOffer, ATelegramSignInWithoutAnEmailOffersToAddOneTheFirstTimeOnly) {
    ASSERT_NO_FATAL_FAILURE(openAccount());
    ASSERT_NO_FATAL_FAILURE(signInWithTelegram());
    ASSERT_TRUE(waitUntil([&] { return anyWindowShows(offerTitle); })) << "no offer after the first sign-in\n"
                                                                       << state();
    ASSERT_TRUE(waitUntil([&] { return offeredKeys().size() == 1; })) << offeredKeys().join(u' ').toStdString();
    EXPECT_TRUE(desktop_.defaultValue(offeredKeys().first()).toBool());

    ASSERT_TRUE(velmora_.press(QStringLiteral("Позже"))) << state();
    ASSERT_TRUE(waitUntil([&] { return !anyWindowShows(offerTitle); })) << state();
    ASSERT_TRUE(waitUntil([&] { return velmora_.press(QStringLiteral("Выйти")); })) << state();
    ASSERT_TRUE(waitUntil([&] { return anyWindowShows(QStringLiteral("Войти через Telegram")); })) << state();

    ASSERT_NO_FATAL_FAILURE(signInWithTelegram());
    EXPECT_FALSE(waitUntil([&] { return anyWindowShows(offerTitle); }, noOfferMs)) << "the offer came again\n"
                                                                                   << state();
    EXPECT_EQ(offeredKeys().size(), 1) << offeredKeys().join(u' ').toStdString();
}

class EmailOfferWithEmail : public EmailOffer {
protected:
    EmailOfferWithEmail() : EmailOffer({QStringLiteral("--telegram-account"), email}) {}
};

// The Telegram person belongs to an account with an e-mail: the sign-in offers nothing and writes no mark.
TEST_F(EmailOfferWithEmail, ATelegramSignInOfAnAccountWithAnEmailOffersNothingAndLeavesNoMark) {
    ASSERT_NO_FATAL_FAILURE(openAccount());
    ASSERT_NO_FATAL_FAILURE(signInWithTelegram());
    ASSERT_TRUE(waitUntil([&] { return anyWindowShows(email); })) << "not signed in to the account\n" << state();
    EXPECT_FALSE(waitUntil([&] { return anyWindowShows(offerTitle); }, noOfferMs)) << state();
    // What the program keeps is on disk once it has ended as the desktop's log-out ends it.
    ASSERT_TRUE(velmora_.terminate()) << state();
    EXPECT_TRUE(offeredKeys().isEmpty()) << offeredKeys().join(u' ').toStdString();
}

}  // namespace
}  // namespace tavlin::e2e::email_offer
