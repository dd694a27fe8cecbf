// The account screens as painted, in both schemes: the signed-out card (its fields labelled only by their
// placeholders, the provider tiles), the form asking for the code, the generated password, the signed-in page and
// the password prompt; the sheet asking for the code from Telegram, the offer of an e-mail and the e-mail's steps,
// and the change of password. Every text reads against what lies behind it (4.5:1) and every control's outline stands
// out (3:1).
#include "account_screen_fixture.h"

#include "account/account_feedback.h"
#include "account/account_form_components.h"
#include "account/account_sheet_content.h"
#include "account/account_view.h"
#include "account/brand_marks.h"
#include "account/code_cells.h"
#include "account/email_sheets.h"
#include "account/password_field.h"
#include "account/password_sheets.h"
#include "account/sign_in_form.h"
#include "account/telegram_code_view.h"
#include "app/view_kit/sheet_buttons.h"

#include "support/screen_contrast.h"

#include <QFrame>
#include <QLineEdit>
#include <QTest>

namespace tavlin {
namespace {

class AccountContrastTest : public testsupport::AccountAppScreenTest,
                            public ::testing::WithParamInterface<DesktopColorScheme> {
protected:
    void SetUp() override {
        AccountAppScreenTest::SetUp();
        AppearanceState::shared().setDesktopScheme(GetParam());
    }
    void settle() {
        ASSERT_TRUE(testsupport::spinUntil([&] { return !model_->isWorking(); }));
        drain();
    }

    // Set before SetUp makes the models, undone after TearDown let them go.
    testsupport::ApplicationLook look_;
    testsupport::DesktopSchemeReset reset_;
};

TEST_P(AccountContrastTest, SignedOutGeneratedPasswordAndSignedIn) {
    const std::unique_ptr<AccountSheet> sheet = openSignedOutSheet();
    ASSERT_TRUE(sheet);
    AccountView* view = sheet->accountView();
    {
        SCOPED_TRACE("signed out");
        testsupport::expectNothingFaint(sheet.get());
        // The provider tiles are buttons drawn by hand: each stands out from the card, its name reads on it.
        const QImage picture = testsupport::pictureOf(sheet.get());
        for (const IdentityProvider provider : {IdentityProvider::google, IdentityProvider::telegram}) {
            LogoTile* tile = view->signedOut()->tiles()->tile(provider);
            if (!tile || !tile->isVisible()) continue;
            SCOPED_TRACE(tile->accessibleName().toStdString());
            const QRect area(tile->mapTo(sheet.get(), QPoint()), tile->size());
            EXPECT_GE(testsupport::edgeContrast(picture, area, testsupport::groundAround(picture, area)), 3.0);
            EXPECT_GE(testsupport::readingContrast(picture, area.adjusted(4, 4, -4, -4)), 4.5);
        }
        // The rules either side of "или войдите через" are seen on the card, as the forms' separators are.
        int rules = 0;
        for (QFrame* rule : view->signedOut()->findChildren<QFrame*>()) {
            if (rule->frameShape() != QFrame::HLine || !rule->isVisible()) continue;
            ++rules;
            const QRect area(rule->mapTo(sheet.get(), QPoint()), rule->size());
            EXPECT_GE(testsupport::edgeContrast(picture, area, testsupport::groundAround(picture, area)), 1.4);
        }
        EXPECT_EQ(rules, 2);
    }

    // A sign-up with the code from the letter: the generated password comes in the account sheet.
    // The form asking for the code from the letter, its code cells and what is said around them.
    GeneratedPasswordView* shown = signUpToGeneratedPassword(view, QStringLiteral("zoe@example.com"), [&] {
        SCOPED_TRACE("code asked");
        drain();
        testsupport::expectNothingFaint(sheet.get());
    });
    ASSERT_TRUE(shown);
    // The toast of the step before ("Код отправлен…") has gone by the time a person reads the sheet.
    if (model_->toast()) model_->clearToast(model_->toast()->id);
    drain();
    {
        SCOPED_TRACE("generated password");
        testsupport::expectNothingFaint(shown->window());
    }

    QTest::mouseClick(shown->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->sheets()->sheet() == nullptr && view->signedIn(); }));
    settle();
    {
        SCOPED_TRACE("signed in");
        testsupport::expectNothingFaint(sheet.get());
    }

    // "Удалить аккаунт…": the prompt for the password, typed, so its button is on.
    QTest::mouseClick(view->signedIn()->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->feedback()->promptDialog() != nullptr; }));
    QTest::keyClicks(view->feedback()->promptPassword(), server_.lastGeneratedPassword());
    settle();
    {
        SCOPED_TRACE("password prompt");
        testsupport::expectNothingFaint(view->feedback()->promptDialog());
    }
    QTest::keyClick(view->feedback()->promptDialog(), Qt::Key_Escape);
    settle();
}

// A sign-in through Telegram (the sheet asking for its code, half typed), then the account without an e-mail: the
// offer of one, the e-mail's address, code and password steps, and the change of the password it got.
TEST_P(AccountContrastTest, TelegramCodeEmailStepsAndPasswordChange) {
    QWidget host;
    host.resize(520, 700);
    host.show();
    AccountFeedback screen(*model_, 0, &host, clock_);
    AccountSheetPresenter presenter(*model_, &host, {[](const QString&) {}, [] { return false; }});
    // The step as a person reads it: the toast of the step before gone, every text and edge of `root` checked.
    const auto expectStepReads = [&](const char* step, QWidget* root) {
        SCOPED_TRACE(step);
        settle();
        if (model_->toast()) model_->clearToast(model_->toast()->id);
        drain();
        testsupport::expectNothingFaint(root);
    };
    auto signingIn = model_->signInWithTelegram();
    ASSERT_TRUE(testsupport::spinUntil([&] { return screen.telegramSheet() != nullptr; }));
    auto* telegram = qobject_cast<TelegramCodeView*>(screen.telegramSheet());
    ASSERT_TRUE(telegram);
    const QString code = server_.telegramBotCode(model_->telegramWait()->token);
    QTest::keyClicks(telegram->cells()->input(), code.left(3));
    expectStepReads("telegram code", telegram);
    QTest::keyClicks(telegram->cells()->input(), code.mid(3));
    await(std::move(signingIn));
    ASSERT_TRUE(model_->isSignedIn());

    AccountModel::Sheet offer;
    offer.kind = AccountModel::Sheet::Kind::offerEmail;
    model_->setSheet(offer);
    ASSERT_TRUE(presenter.sheet());
    expectStepReads("e-mail offered", presenter.sheet());
    QTest::mouseClick(qobject_cast<OfferEmailView*>(presenter.sheet()->page())->addButton(), Qt::LeftButton);
    drain();
    auto* flow = qobject_cast<EmailFlowView*>(presenter.sheet()->page());
    ASSERT_TRUE(flow);
    QTest::keyClicks(flow->emailField(), QStringLiteral("bob@example.com"));
    expectStepReads("e-mail address", presenter.sheet());
    QTest::mouseClick(flow->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return flow->model().phase() == EmailFlowModel::Phase::code; }));
    expectStepReads("e-mail code", presenter.sheet());
    QTest::keyClicks(flow->cells()->input(), server_.mailedCode(QStringLiteral("bob@example.com")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return flow->model().phase() == EmailFlowModel::Phase::password; }));
    expectStepReads("e-mail's password", presenter.sheet());
    const QString password = server_.lastGeneratedPassword();

    AccountModel::Sheet change;
    change.kind = AccountModel::Sheet::Kind::changePassword;
    model_->setSheet(change);
    drain();
    auto* changing = qobject_cast<ChangePasswordView*>(presenter.sheet()->page());
    ASSERT_TRUE(changing);
    QTest::keyClicks(changing->currentField()->edit(), password);
    QTest::keyClicks(changing->newField()->edit(), QStringLiteral("another pass"));
    expectStepReads("password change", presenter.sheet());
    model_->setSheet(std::nullopt);
    settle();
}

INSTANTIATE_TEST_SUITE_P(Schemes, AccountContrastTest,
                         ::testing::Values(DesktopColorScheme::preferLight, DesktopColorScheme::preferDark),
                         [](const ::testing::TestParamInfo<DesktopColorScheme>& info) {
                             return std::string(info.param == DesktopColorScheme::preferDark ? "dark" : "light");
                         });

}  // namespace
}  // namespace tavlin
