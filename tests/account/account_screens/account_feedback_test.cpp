/*
 * Checks that toasts, alerts, the identity prompt and the Telegram code sheet raised on the shared
 * account model show on the one surface that is on top. The cases change model_ directly, then
 * look at AccountFeedbackModel objects or real dialogs built at a given level. Answers travel the
 * other way: a key press or click in a dialog clears the model's state and lets a suspended
 * coroutine finish. Such a coroutine is kept in a variable, answered or cancelled, and awaited
 * after that, because awaiting it first would wait for an answer nobody has given yet.
 */
#include "account_screen_fixture.h"

#include "account/account_feedback.h"
#include "account/account_form_components.h"
#include "account/account_sheet_content.h"
#include "account/code_cells.h"
#include "account/email_sheets.h"
#include "account/password_sheets.h"
#include "account/telegram_code_view.h"
#include "app/view_kit/application_style.h"
#include "app/view_kit/palette.h"
#include "platform/manual_clock.h"
#include "support/reading_contrast.h"
#include "support/schemes.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace tavlin {
namespace {

using namespace std::chrono_literals;
using Sheet = AccountModel::Sheet;

// Sets the kind and leaves the other fields at their defaults, which is enough for the cases here.
Sheet sheetOf(Sheet::Kind kind) {
    Sheet sheet;
    sheet.kind = kind;
    return sheet;
}

class AccountFeedbackTest : public testsupport::AccountScreenTest {
protected:
    // The base SetUp has to run first, since load() is called on the model_ it provides.
    void SetUp() override {
        AccountScreenTest::SetUp();
        await(model_->load());
    }
    // Starts a guarded operation that must ask (forced) and records whether it ran.
    void askForReauth() {
        // Reset on each call, because PromptAnswers asks several times and a true left from an
        // earlier round would hide an operation that did not run.
        ran_ = false;
        // The task is kept in a member so that the operation stays suspended at its prompt after
        // this helper returns. The test then answers the prompt and awaits guarded_ for the
        // result: true if the operation ran, false if the prompt gave no answer.
        guarded_ = model_->withReauth(QStringLiteral("Подтвердите смену."), true,
                                      [this](std::optional<Reauth>) -> QCoro::Task<void> {
                                          ran_ = true;
                                          co_return;
                                      });
        // The request is expected as soon as withReauth returns, with no event loop turn between.
        // A failed ASSERT here leaves this helper, not the test that called it.
        ASSERT_TRUE(model_->reauthRequest());
    }
    // Toast lifetimes are measured against this clock, so a test can step to the last millisecond
    // without sleeping.
    ManualClock clock_{QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()), QTimeZone("Europe/Berlin")};
    // Optional because no task exists until a test starts one. Tests move it out to await it, and
    // the next start assigns a new one.
    std::optional<QCoro::Task<bool>> guarded_;
    bool ran_ = false;
};

// The layer equals the number of sheets stacked over the screen: an open account sheet adds one
// and a Telegram wait adds one. So no sheet with a wait gives 0 + 1 = 1, and both together give 1
// + 1 = 2. Three surfaces at levels 0, 1 and 2 watch the same model, and just the one whose level
// equals the layer may present.
TEST_F(AccountFeedbackTest, OnlyTheSurfaceOfTheCurrentLayerPresents) {
    AccountFeedbackModel screen(*model_, 0, clock_), sheet(*model_, 1, clock_), code(*model_, 2, clock_);
    struct Row {
        bool sheetOpen;
        bool telegramWait;
        int layer;
    };
    const Row rows[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}, {true, true, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "sheet " << row.sheetOpen << ", wait " << row.telegramWait);
        // Set in each row, also to nullopt, so that the sheet of the row before does not carry
        // over into this one.
        model_->setSheet(row.sheetOpen ? std::optional(sheetOf(Sheet::Kind::changePassword)) : std::nullopt);
        std::optional<QCoro::Task<void>> telegram;
        if (row.telegramWait) {
            // Held outside the if block because the wait must last through the checks below and is
            // ended at the bottom of the loop.
            telegram = model_->signInWithTelegram();
            // The wait appears after a round trip to the test server, so the events are spun until
            // it is there; the layer would still lack its extra one before that.
            ASSERT_TRUE(testsupport::spinUntil([&] { return model_->telegramWait().has_value(); }));
        }
        EXPECT_EQ(AccountFeedbackModel::layer(*model_), row.layer);
        model_->showToast(QStringLiteral("Готово"), QStringLiteral("checkmark.circle.fill"));
        model_->showAlertText(QStringLiteral("Не получилось"), QStringLiteral("Попробуйте позже."));
        AccountFeedbackModel* surfaces[] = {&screen, &sheet, &code};
        // Each surface is checked for presence and absence. With layer 1, level 1 must have the
        // toast and the alert while levels 0 and 2 have neither.
        for (int level = 0; level < 3; ++level) {
            EXPECT_EQ(surfaces[level]->toast().has_value(), level == row.layer) << level;
            EXPECT_EQ(surfaces[level]->alert().has_value(), level == row.layer) << level;
        }
        // The Telegram code sheet comes from the screen without an account sheet, else from the sheet.
        EXPECT_EQ(screen.presentsTelegram(), !row.sheetOpen);
        // This depends on the account sheet alone, not on a wait: the row with a sheet and no wait
        // expects true as well.
        EXPECT_EQ(sheet.presentsTelegram(), row.sheetOpen);
        // The alert is cleared by hand since no dialog exists here to dismiss it.
        model_->clearAlert();
        // Cancel comes before await, because the sign-in finishes when its wait ends and no code
        // is typed in this test.
        if (telegram) {
            model_->cancelTelegram();
            await(std::move(*telegram));
        }
    }
}

// A toast lives 2600 ms from the moment a surface shows it. The first starts at 0 and would end at
// 2600; the second starts at 1000 and must end at 3600, so the timer of the replaced toast may not
// remove its successor.
TEST_F(AccountFeedbackTest, AToastReplacedAfterASecondLivesItsFullTime) {
    AccountFeedbackModel screen(*model_, 0, clock_);
    model_->showToast(QStringLiteral("Первый"), QStringLiteral("checkmark.circle.fill"));
    clock_.advance(1000ms);
    model_->showToast(QStringLiteral("Второй"), QStringLiteral("checkmark.circle.fill"));
    // The id tells the two toasts apart; a check for mere presence could not say which one is
    // left.
    const QUuid second = model_->toast()->id;
    clock_.advance(1600ms);  // the first one's time is up: the second stays
    ASSERT_TRUE(model_->toast());
    EXPECT_EQ(model_->toast()->id, second);
    // The second toast is now 1600 + 999 = 2599 ms old, one short of its limit, and the next step
    // reaches 2600.
    clock_.advance(999ms);
    EXPECT_TRUE(model_->toast());
    clock_.advance(1ms);
    EXPECT_FALSE(model_->toast());

    // A toast with no surface of its layer stays; it gets its full time once one shows it.
    model_->setSheet(sheetOf(Sheet::Kind::changePassword));
    model_->showToast(QStringLiteral("Третий"), QStringLiteral("checkmark.circle.fill"));
    // Far more than 2600 ms, yet nothing expires: the open sheet makes the layer 1, and the one
    // surface built so far is at level 0.
    clock_.advance(5000ms);
    EXPECT_TRUE(model_->toast());
    // Building the surface for layer 1 is what starts the time of the toast already waiting in the
    // model, hence another 2599 + 1 ms from here.
    AccountFeedbackModel sheet(*model_, 1, clock_);
    clock_.advance(2599ms);
    EXPECT_TRUE(model_->toast());
    clock_.advance(1ms);
    EXPECT_FALSE(model_->toast());

    // A tap removes it at once.
    model_->showToast(QStringLiteral("Четвёртый"), QStringLiteral("checkmark.circle.fill"));
    // The tap goes through the sheet's surface, which is the current layer as the sheet is still
    // set.
    sheet.tapToast();
    EXPECT_FALSE(model_->toast());
}

// The prompt and the alert compete for the same level. The prompt goes first, the model keeps the
// alert meanwhile, and closing the prompt brings it up.
TEST_F(AccountFeedbackTest, AnAlertWaitsWhileAPromptIsOpenAndEscapeAnswersNothing) {
    QWidget host;
    host.resize(500, 400);
    host.show();
    AccountFeedback feedback(*model_, 0, &host, clock_);
    // Asked before the alert is raised, so the alert arrives while the prompt is already open.
    askForReauth();
    model_->showAlertText(QStringLiteral("Не получилось"), QStringLiteral("Попробуйте позже."));
    EXPECT_FALSE(feedback.model().alert());
    EXPECT_FALSE(feedback.alertBox());
    ASSERT_TRUE(feedback.promptDialog());
    EXPECT_EQ(feedback.promptDialog()->windowTitle(), QStringLiteral("Подтвердите, что это вы"));
    // Escape: the prompt answers nothing, the operation does not run, and the alert comes up.
    QTest::keyClick(feedback.promptDialog(), Qt::Key_Escape);
    EXPECT_FALSE(model_->reauthRequest());
    // A prompt closed without an answer ends the guarded operation with false instead of leaving
    // it suspended.
    EXPECT_FALSE(await(std::move(*guarded_)));
    EXPECT_FALSE(ran_);
    ASSERT_TRUE(feedback.alertBox());
    EXPECT_EQ(feedback.alertBox()->informativeText(), QStringLiteral("Попробуйте позже."));
    // Escape on the alert clears it.
    QTest::keyClick(feedback.alertBox(), Qt::Key_Escape);
    EXPECT_FALSE(model_->alert());
}

// The red of a destructive prompt's confirm button reads on the button's face (4.5:1), light and dark.
TEST_F(AccountFeedbackTest, TheDestructiveConfirmButtonReadsInBothSchemes) {
    // The palette belongs to the whole application, so it is saved here and put back after the
    // loop for the tests that follow.
    const QPalette before = QApplication::palette();
    const auto themes = testsupport::bothSchemes();
    for (const testsupport::Scheme& theme : themes) {
        SCOPED_TRACE(theme.name);
        // Set before the host and the prompt are built, so that they are created with this
        // scheme's colours.
        QApplication::setPalette(theme.palette);
        QWidget host;
        host.show();
        AccountFeedback feedback(*model_, 0, &host, clock_);
        // The arguments after the operation give the prompt its own title and confirm text, and
        // the last one asks for the destructive look.
        guarded_ = model_->withReauth(
            QStringLiteral("Аккаунт будет удалён."), true,
            [](std::optional<Reauth>) -> QCoro::Task<void> { co_return; }, QStringLiteral("Удалить аккаунт?"),
            QStringLiteral("Удалить"), true);
        ASSERT_TRUE(feedback.promptDialog());
        auto* confirm = feedback.promptDialog()->findChild<QPushButton*>(QStringLiteral("confirm"));
        ASSERT_NE(confirm, nullptr);
        // A few rounds of events let pending layout and style work settle before the button is
        // grabbed.
        for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
        const QImage image = confirm->grab().toImage();
        // Four pixels are cut from each side so that the border and rounded corners do not count
        // as text or face: a 100 by 30 image is measured over 92 by 22.
        EXPECT_GE(testsupport::readingContrast(image, image.rect().adjusted(4, 4, -4, -4)), 4.5);
        // Escape ends the task within the same pass, while the dialog still exists and before the
        // next scheme assigns guarded_ again.
        QTest::keyClick(feedback.promptDialog(), Qt::Key_Escape);
        EXPECT_FALSE(await(std::move(*guarded_)));
    }
    QApplication::setPalette(before);
}

// Three rounds on one feedback object: empty confirm, typed password, cancel. Each must fully end
// its request, or the next askForReauth would meet an old one.
TEST_F(AccountFeedbackTest, PromptAnswers) {
    QWidget host;
    host.show();
    AccountFeedback feedback(*model_, 0, &host, clock_);
    // The confirm button with an empty field answers nothing.
    askForReauth();
    ASSERT_TRUE(feedback.promptDialog());
    QTest::mouseClick(feedback.promptDialog()->findChild<QPushButton*>(QStringLiteral("confirm")), Qt::LeftButton);
    EXPECT_FALSE(await(std::move(*guarded_)));
    EXPECT_FALSE(ran_);
    // A typed password is handed over untrimmed.
    askForReauth();
    QTest::keyClicks(feedback.promptPassword(), QStringLiteral(" pass "));
    QTest::mouseClick(feedback.promptDialog()->findChild<QPushButton*>(QStringLiteral("confirm")), Qt::LeftButton);
    EXPECT_TRUE(await(std::move(*guarded_)));
    EXPECT_TRUE(ran_);
    // "Отмена".
    askForReauth();
    QTest::mouseClick(feedback.promptDialog()->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
    EXPECT_FALSE(await(std::move(*guarded_)));
    EXPECT_FALSE(model_->reauthRequest());
}

// Needs no fixture, as promptMessage works from the request alone. A password is asked for first,
// a linked provider comes next, and with neither the purpose is dropped and the text says why
// confirming is impossible.
TEST(AccountFeedbackTexts, PromptMessageByRequest) {
    AccountModel::ReauthRequest request;
    request.purpose = QStringLiteral("Подтвердите, что это вы, чтобы создать пароль.");
    request.hasPassword = true;
    EXPECT_EQ(AccountFeedbackModel::promptMessage(request),
              QStringLiteral("Подтвердите, что это вы, чтобы создать пароль. Введите пароль аккаунта."));
    request.hasPassword = false;
    request.providers = {IdentityProvider::telegram};
    EXPECT_EQ(
        AccountFeedbackModel::promptMessage(request),
        QStringLiteral(
            "Подтвердите, что это вы, чтобы создать пароль. Войдите ещё раз способом, уже привязанным к аккаунту."));
    request.providers.clear();
    EXPECT_EQ(AccountFeedbackModel::promptMessage(request),
              QStringLiteral("Подтвердить можно паролем или входом через Google или Telegram, но у аккаунта их нет."));
    EXPECT_EQ(AccountFeedbackModel::providerButtonTitle(IdentityProvider::google),
              QStringLiteral("Подтвердить через Google"));
}

// Follows one sign-in through a wrong code and then the right one, on the same sheet and the same
// wait.
TEST_F(AccountFeedbackTest, TelegramCodeSheetNamesTheAnnouncedLengthTakesTheCodeAndShowsAlertsOverItself) {
    QWidget host;
    host.resize(500, 500);
    host.show();
    AccountFeedback screen(*model_, 0, &host, clock_);
    auto signingIn = model_->signInWithTelegram();
    ASSERT_TRUE(testsupport::spinUntil([&] { return screen.telegramSheet() != nullptr; }));
    auto* sheet = qobject_cast<TelegramCodeView*>(screen.telegramSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->model().codeLength(), 6);
    EXPECT_EQ(sheet->body()->titleLabel()->text(), QStringLiteral("Введите код из Telegram"));
    EXPECT_EQ(
        sheet->body()->textLabel()->text(),
        QStringLiteral(
            "Бот Velmora прислал вам в Telegram код из 6 цифр. Если Telegram не открылся или сообщения нет, откройте его ещё раз."));
    // The server is asked by the wait's token, so this has to happen while the wait exists.
    const QString right = server_.telegramBotCode(model_->telegramWait()->token);
    // Picks a code sure to differ from the right one: if the server chose 111111, the wrong code
    // becomes 222222, otherwise it is 111111.
    const QString wrong = right == QStringLiteral("111111") ? QStringLiteral("222222") : QStringLiteral("111111");

    // Five digits: "Продолжить" stays off. The sixth sends the code once; the alert shows over the code sheet.
    QTest::keyClicks(sheet->cells()->input(), wrong.left(5));
    EXPECT_FALSE(sheet->continueButton()->isEnabled());
    QTest::keyClicks(sheet->cells()->input(), wrong.right(1));
    QTest::mouseClick(sheet->continueButton(), Qt::LeftButton);  // while the request runs: nothing
    // Both conditions are needed: the alert must be up and the request over before the count and
    // the cleared cells are checked.
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->alert().has_value() && !model_->isWorking(); }));
    // One request in all, so the click on the button did not send the code a second time after the
    // sixth digit had.
    EXPECT_EQ(count("v1/auth/telegram/bot/verify"), 1u);
    EXPECT_TRUE(sheet->feedback()->alertBox());
    EXPECT_FALSE(screen.alertBox());
    // The cells are emptied for another try, and the sheet stays open because a wrong code does
    // not end the wait.
    EXPECT_TRUE(sheet->cells()->model().code().isEmpty());
    EXPECT_TRUE(screen.telegramSheet());
    QTest::keyClick(sheet->feedback()->alertBox(), Qt::Key_Escape);

    // A return to the application refocuses the cells; then the right code signs in and the sheet closes.
    model_->telegramNudge();
    QTest::keyClicks(sheet->cells()->input(), right);
    // No click is needed before this, as the sixth digit submits the code by itself.
    await(std::move(signingIn));
    EXPECT_TRUE(model_->isSignedIn());
    EXPECT_FALSE(screen.telegramSheet());
}

// Escape on the code sheet counts as a cancel, not a failure: the sign-in coroutine returns, and
// the model is left with no wait, no account and no alert.
TEST_F(AccountFeedbackTest, ClosingTheCodeSheetEndsTheWaitWithoutAResult) {
    QWidget host;
    host.show();
    AccountFeedback screen(*model_, 0, &host, clock_);
    auto signingIn = model_->signInWithTelegram();
    ASSERT_TRUE(testsupport::spinUntil([&] { return screen.telegramSheet() != nullptr; }));
    QTest::keyClick(screen.telegramSheet(), Qt::Key_Escape);
    await(std::move(signingIn));
    EXPECT_FALSE(model_->telegramWait());
    EXPECT_FALSE(model_->isSignedIn());
    EXPECT_FALSE(model_->alert());
}

TEST_F(AccountFeedbackTest, ATelegramWaitOverAnAccountSheetOpensTheCodeSheetOverThatSheet) {
    QWidget host;
    host.show();
    AccountFeedback screen(*model_, 0, &host, clock_);
    AccountSheetPresenter presenter(*model_, &host);
    model_->setSheet(sheetOf(Sheet::Kind::offerEmail));
    ASSERT_TRUE(presenter.sheet());
    auto signingIn = model_->signInWithTelegram();
    // The code sheet is looked for on the account sheet's own feedback, because with that sheet
    // open the layer below the code is 1, not 0.
    ASSERT_TRUE(testsupport::spinUntil([&] { return presenter.sheet()->feedback()->telegramSheet() != nullptr; }));
    EXPECT_FALSE(screen.telegramSheet());
    auto* code = qobject_cast<TelegramCodeView*>(presenter.sheet()->feedback()->telegramSheet());
    ASSERT_TRUE(code);
    // The screen is level 0 and the account sheet level 1, so the feedback inside the code sheet
    // is level 2.
    EXPECT_EQ(code->feedback()->model().level(), 2);
    // The model's alert shows over the code sheet, not under it.
    model_->showAlertText(QStringLiteral("Не получилось"), QStringLiteral("Попробуйте позже."));
    EXPECT_TRUE(code->feedback()->alertBox());
    EXPECT_FALSE(presenter.sheet()->feedback()->alertBox());
    EXPECT_FALSE(screen.alertBox());
    model_->clearAlert();
    // The wait is cancelled and the task awaited while the presenter, the screen feedback and the
    // host are still alive.
    model_->cancelTelegram();
    await(std::move(signingIn));
}

TEST_F(AccountFeedbackTest, TheAccountSheetRefusesToCloseWhileWorkingAndRoutesEachCase) {
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    QWidget host;
    host.show();
    AccountSheetPresenter presenter(*model_, &host);
    model_->setSheet(sheetOf(Sheet::Kind::changePassword));
    ASSERT_TRUE(presenter.sheet());
    EXPECT_TRUE(qobject_cast<ChangePasswordView*>(presenter.sheet()->page()));
    // A toast over an open sheet shows on the sheet, not behind it.
    AccountFeedback screen(*model_, 0, &host, clock_);
    model_->showToast(QStringLiteral("Готово"), QStringLiteral("checkmark.circle.fill"));
    // isVisibleTo asks whether the banner would show if the given ancestor did, so the result does
    // not depend on the window itself being on screen.
    EXPECT_TRUE(presenter.sheet()->feedback()->banner()->isVisibleTo(presenter.sheet()));
    EXPECT_FALSE(screen.banner()->isVisibleTo(&host));

    // Placed before the call, so that the request stops at the server and the model stays busy for
    // as long as the test wants.
    hold("POST", "v1/account/password");
    auto changing = model_->changePassword(QStringLiteral("correct horse"), QStringLiteral("another pass"));
    ASSERT_TRUE(model_->isWorking());
    // Waits for the request to arrive; releasing earlier would find nothing held.
    ASSERT_TRUE(testsupport::spinUntil([&] { return server_.heldCount() == 1; }));
    // The same key is pressed twice in this test. While the model works it must change neither the
    // dialog nor the model's sheet; after the release it closes both.
    QTest::keyClick(presenter.sheet(), Qt::Key_Escape);
    EXPECT_TRUE(presenter.sheet());
    EXPECT_TRUE(model_->sheet());
    server_.releaseHeld();
    EXPECT_TRUE(await(std::move(changing)));
    QTest::keyClick(presenter.sheet(), Qt::Key_Escape);
    EXPECT_FALSE(presenter.sheet());
    EXPECT_FALSE(model_->sheet());

    // The e-mail case opens at its address step, empty; the offer switches the same sheet to it.
    model_->setSheet(sheetOf(Sheet::Kind::offerEmail));
    // Kept to compare after the click: the sheet object must stay the same while its page is
    // replaced, so the page itself is fetched again.
    AccountSheetContent* sheet = presenter.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(qobject_cast<OfferEmailView*>(sheet->page()));
    QTest::mouseClick(qobject_cast<OfferEmailView*>(sheet->page())->addButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(presenter.sheet(), sheet);
    ASSERT_TRUE(qobject_cast<EmailFlowView*>(sheet->page()));
    auto* flow = qobject_cast<EmailFlowView*>(sheet->page());
    EXPECT_EQ(flow->model().phase(), EmailFlowModel::Phase::address);
    EXPECT_TRUE(flow->emailField()->text().isEmpty());
}

}  // namespace
}  // namespace tavlin
