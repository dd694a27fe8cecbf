/*
 * Drives the e-mail sheet and its model against the test server, from the address phase through
 * the code phase to one of two ends. An account that already has an e-mail and password is
 * dismissed after the right code, while one without them goes on to a phase showing a generated
 * password. Requests finish asynchronously, so each step spins the event loop until the phase or
 * the server shows the result, and only then checks. Request counts on the server prove that
 * nothing was sent.
 */
#include "account_screen_fixture.h"

#include "account/account_form_components.h"
#include "account/code_cells.h"
#include "account/email_sheets.h"

#include <QLineEdit>
#include <QTest>

namespace tavlin {
namespace {

using Phase = EmailFlowModel::Phase;

class EmailSheetsTest : public testsupport::AccountScreenTest {
protected:
    // Leaves Ann signed in with a password, so a flow opened straight after this is a change of
    // address, not an addition.
    void SetUp() override {
        AccountScreenTest::SetUp();
        await(model_->load());
        await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
        ASSERT_TRUE(model_->info());
    }
    // Inert callbacks for the view: the first drops the string it gets, the second answers false.
    PasswordSheetServices quiet() {
        return {[](const QString&) {}, [] { return false; }};
    }
};

TEST_F(EmailSheetsTest, ChangeThroughItsPhases) {
    int dismissed = 0;
    EmailFlowView view(
        *model_, [&] { ++dismissed; }, quiet());
    view.show();
    EmailFlowModel& flow = view.model();
    EXPECT_TRUE(flow.isChange());
    EXPECT_STREQ(flow.title(), "Сменить почту");
    EXPECT_EQ(flow.phase(), Phase::address);

    // Spaces only: nothing can be sent, Return sends nothing.
    QTest::keyClicks(view.emailField(), QStringLiteral("   "));
    EXPECT_FALSE(view.sendButton()->isEnabled());
    QTest::keyClick(view.emailField(), Qt::Key_Return);
    // Pending work runs before the count, so a request sent by mistake has a chance to show up.
    drain();
    EXPECT_EQ(count("v1/account/email"), 0u);

    // Spaces around the address: the code goes to the trimmed address, which the code phase names.
    QTest::keyClicks(view.emailField(), QStringLiteral("ann.new@example.com  "));
    QTest::mouseClick(view.sendButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return flow.phase() == Phase::code; }));
    EXPECT_EQ(flow.sentTo(), QStringLiteral("ann.new@example.com"));
    EXPECT_EQ(flow.codeText(),
              QStringLiteral("Мы отправили код из 6 цифр на ann.new@example.com. Письма нет — проверьте «Спам»."));

    // A wrong code empties the cells and stays.
    const QString right = server_.mailedCode(QStringLiteral("ann.new@example.com"));
    // If the mailed code happens to be 000000, 111111 is typed instead, so the wrong code can
    // never match.
    const QString wrong = right == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    QTest::keyClicks(view.cells()->input(), wrong.left(5));
    EXPECT_FALSE(view.confirmButton()->isEnabled());
    // The sixth digit alone submits the code; the confirm button is not clicked.
    QTest::keyClicks(view.cells()->input(), wrong.right(1));
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->alert().has_value() && !model_->isWorking(); }));
    drain();
    EXPECT_EQ(flow.phase(), Phase::code);
    EXPECT_TRUE(view.cells()->model().code().isEmpty());
    model_->clearAlert();

    // "Изменить адрес" returns to the address as it was; sending again comes back to the code.
    flow.changeAddress();
    EXPECT_EQ(flow.phase(), Phase::address);
    EXPECT_EQ(view.emailField()->text(), QStringLiteral("   ann.new@example.com  "));
    flow.send();
    ASSERT_TRUE(testsupport::spinUntil([&] { return flow.phase() == Phase::code; }));

    // The right code: no generated password for an account that has one, so the sheet closes.
    QTest::keyClicks(view.cells()->input(), server_.mailedCode(QStringLiteral("ann.new@example.com")));
    // The code is looked up again after the second send instead of reusing the earlier one.
    ASSERT_TRUE(testsupport::spinUntil([&] { return dismissed == 1; }));
    EXPECT_EQ(server_.account(userId_)->email, QStringLiteral("ann.new@example.com"));
}

TEST_F(EmailSheetsTest, ResendWhileWorkingEmptiesTheCodeButSendsNothing) {
    EmailFlowView view(
        *model_, [] {}, quiet());
    EmailFlowModel& flow = view.model();
    flow.setEmail(QStringLiteral("ann.new@example.com"));
    flow.send();
    ASSERT_TRUE(testsupport::spinUntil([&] { return flow.phase() == Phase::code; }));
    // Holding the confirmation at the server keeps the model working while the resend is tried.
    hold("POST", "v1/account/email/confirm");
    flow.setCode(QStringLiteral("123456"));
    flow.confirm(flow.code());
    ASSERT_TRUE(testsupport::spinUntil([&] { return server_.heldCount() == 1; }));
    // Read once the confirmation has arrived, so only the resend could change the count.
    const size_t before = count("v1/account/email");
    // Leaves two digits in place, so the empty code below is the resend's doing.
    flow.setCode(QStringLiteral("12"));
    flow.resend();
    EXPECT_TRUE(flow.code().isEmpty());
    drain();
    EXPECT_EQ(count("v1/account/email"), before);
    server_.releaseHeld();
    // The view and its flow are locals, so the released request finishes before they are
    // destroyed.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !model_->isWorking(); }));
}

TEST_F(EmailSheetsTest, AnAccountWithoutEMailIsOfferedAnAdditionAndGetsItsPassword) {
    // Bob signs in through Telegram: no e-mail, no password.
    auto signingIn = model_->signInWithTelegram();
    // The sign-in is left pending, because it needs the bot's code for the token that appears only
    // while it waits; it is awaited after that code is submitted.
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->telegramWait().has_value(); }));
    EXPECT_TRUE(await(model_->submitTelegramCode(server_.telegramBotCode(model_->telegramWait()->token))));
    await(std::move(signingIn));
    ASSERT_TRUE(model_->info());
    ASSERT_FALSE(model_->info()->email);

    int dismissed = 0;
    EmailFlowView view(
        *model_, [&] { ++dismissed; }, quiet());
    // The view must be shown, or the hidden bar checked at the end would prove nothing.
    view.show();
    EmailFlowModel& flow = view.model();
    EXPECT_FALSE(flow.isChange());
    EXPECT_STREQ(flow.title(), "Добавить почту");
    flow.setEmail(QStringLiteral("bob@example.com"));
    flow.send();
    ASSERT_TRUE(testsupport::spinUntil([&] { return flow.phase() == Phase::code; }));
    flow.setCode(server_.mailedCode(QStringLiteral("bob@example.com")));
    flow.confirm(flow.code());
    ASSERT_TRUE(testsupport::spinUntil([&] { return flow.phase() == Phase::password; }));
    EXPECT_EQ(flow.generated()->email, QStringLiteral("bob@example.com"));
    EXPECT_EQ(flow.generated()->password, server_.lastGeneratedPassword());
    EXPECT_FALSE(view.bar()->isVisible());  // no cancel in the password phase
    // The sheet stays open, unlike after a change, so the new password can be read.
    EXPECT_EQ(dismissed, 0);
}

}  // namespace
}  // namespace tavlin
