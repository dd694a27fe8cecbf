/*
 * Drives the sign-in form both as a bare model and through its widgets, against a test server. The
 * mode and whether a code has been sent together decide the title, input, footer, button and
 * secondary actions. Tests that need the second step reach it through toCodeStep, then enter
 * codes, ask again or go back to the address. Requests are asynchronous, so the tests spin the
 * event loop until the model or form shows the outcome. The last two tests check the geometry of
 * the signed-out card and the pixels of its mark.
 */
#include "account_screen_fixture.h"

#include "account/account_form_components.h"
#include "account/account_view.h"
#include "account/code_cells.h"
#include "account/password_field.h"
#include "account/sign_in_form.h"
#include "app/language_state.h"
#include "app/view_kit/error_alert.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tavlin {
namespace {

using Mode = SignInFormModel::Mode;
using Input = SignInFormModel::Input;
using Secondary = SignInFormModel::Secondary;

class SignInFormTest : public testsupport::AccountScreenTest {
protected:
    // Loads the account but does not sign in, since the form belongs to the signed-out state.
    void SetUp() override {
        AccountScreenTest::SetUp();
        await(model_->load());
    }
    // Requests a code in `mode` for `email` through the form and waits until the form is in its code step.
    void toCodeStep(SignInFormModel& form, Mode mode, const QString& email) {
        // The mode comes first because it decides which request submit sends.
        form.setMode(mode);
        form.setEmail(email);
        form.submit();
        // An alert ends the wait too, so a refused request fails at once with its message instead
        // of running into the timeout. The ASSERT macros need a void function, and a failure
        // leaves only this helper, not the calling test.
        ASSERT_TRUE(testsupport::spinUntil([&] { return form.codeSentTo().has_value() || model_->alert(); }));
        ASSERT_FALSE(model_->alert()) << model_->alert()->message.toStdString();
    }
};

TEST_F(SignInFormTest, EveryModeAndStepShowsItsTitlePickerInputFooterButtonAndActions) {
    struct Row {
        Mode mode;
        bool codeSent;
        const char* title;
        bool picker;
        // The picker tab the mode belongs to. Signing in by code and resetting have no tab of
        // their own and count as the sign-in tab.
        Mode tab;
        Input input;
        const char* footer;  // null: none
        const char* button;
        Secondary secondary;
    };
    const char* codeFooter = "Пришлём на почту код — по нему войдёте без пароля. Новый аккаунт так не создаётся.";
    const char* signUpFooter =
        "Пришлём на почту код. После подтверждения Velmora сам придумает надёжный пароль и покажет его — его можно будет сменить.";
    const char* resetFooter =
        "Пришлём на почту код. После подтверждения Velmora выдаст новый пароль, а другие устройства выйдут из аккаунта.";
    // Sending the code changes the input, the footer, the button and the secondary actions, while
    // the title, picker and tab stay those of the mode. A footer is there only while the e-mail
    // address is the sole input, because it explains what asking for a code will do.
    const Row rows[] = {
        {Mode::signIn, false, "Вход в Velmora", true, Mode::signIn, Input::emailAndPassword, nullptr, "Войти",
         Secondary::none},
        {Mode::code, false, "Вход по коду", true, Mode::signIn, Input::email, codeFooter, "Получить код",
         Secondary::withPassword},
        {Mode::signUp, false, "Вход в Velmora", true, Mode::signUp, Input::email, signUpFooter, "Получить код",
         Secondary::none},
        {Mode::reset, false, "Сброс пароля", false, Mode::signIn, Input::email, resetFooter, "Получить код",
         Secondary::backToSignIn},
        {Mode::code, true, "Вход по коду", true, Mode::signIn, Input::codeStep, nullptr, "Войти",
         Secondary::resendAndChangeEmail},
        {Mode::signUp, true, "Вход в Velmora", true, Mode::signUp, Input::codeStep, nullptr, "Создать аккаунт",
         Secondary::resendAndChangeEmail},
        {Mode::reset, true, "Сброс пароля", false, Mode::signIn, Input::codeStep, nullptr, "Сбросить пароль",
         Secondary::resendAndChangeEmail},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title + std::string(row.codeSent ? " (code sent)" : ""));
        SignInFormModel form(*model_);
        form.setMode(row.mode);
        if (row.codeSent) {
            // Signing up takes an address other than ann's, whose account the sign-in tests use;
            // the other modes need an account that exists.
            const QString email =
                row.mode == Mode::signUp ? QStringLiteral("new@example.com") : QStringLiteral("ann@example.com");
            toCodeStep(form, row.mode, email);
        }
        EXPECT_STREQ(form.title(), row.title);
        EXPECT_EQ(form.showsPicker(), row.picker);
        EXPECT_EQ(form.tab(), row.tab);
        EXPECT_EQ(form.input(), row.input);
        if (row.footer) {
            EXPECT_STREQ(form.footer(), row.footer);
        } else {
            EXPECT_EQ(form.footer(), nullptr);
        }
        EXPECT_STREQ(form.buttonTitle(), row.button);
        EXPECT_EQ(form.secondary(), row.secondary);
    }
}

TEST_F(SignInFormTest, CanSubmit) {
    struct Row {
        const char* name;
        Mode mode;
        const char* email;
        const char* password;
        bool expected;
    };
    // Only the address is trimmed, and only of spaces and tabs: "   \t " counts as empty, while a
    // lone line break counts as text. The address is not checked for its form, so "ann" may be
    // submitted. The password matters in the sign-in mode alone, where a single character or plain
    // spaces are enough.
    const Row rows[] = {
        {"an e-mail of spaces", Mode::signIn, "   \t ", "secret", false},
        {"an e-mail of spaces in a code mode", Mode::code, "  ", "", false},
        {"no password", Mode::signIn, "ann@example.com", "", false},
        {"a one-character password", Mode::signIn, "ann@example.com", "x", true},
        {"a password of spaces is not trimmed", Mode::signIn, "ann@example.com", "  ", true},
        {"a text without an at sign", Mode::signUp, "ann", "", true},
        {"a code mode asks for a code without a password", Mode::reset, " ann@example.com ", "", true},
        {"a line break is not white space here", Mode::code, "\n", "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SignInFormModel form(*model_);
        form.setMode(row.mode);
        form.setEmail(QString::fromUtf8(row.email));
        form.setPassword(QString::fromUtf8(row.password));
        EXPECT_EQ(form.canSubmit(), row.expected);
    }

    // The code step needs exactly six digits.
    SignInFormModel form(*model_);
    toCodeStep(form, Mode::code, QStringLiteral("ann@example.com"));
    for (const auto& [code, expected] : std::vector<std::pair<QString, bool>>{
             {QString(), false}, {QStringLiteral("12345"), false}, {QStringLiteral("123456"), true}}) {
        // The address stays filled in throughout, so the changing result comes from the code
        // alone.
        form.setCode(code);
        EXPECT_EQ(form.canSubmit(), expected) << code.toStdString();
    }
}

TEST_F(SignInFormTest, TrimmedAddressIsRequestedAndNamedAndModeChangesLeaveTheCodeStep) {
    SignInFormModel form(*model_);
    toCodeStep(form, Mode::signUp, QStringLiteral("  bob@example.com\t"));
    EXPECT_EQ(form.codeSentTo(), QStringLiteral("bob@example.com"));
    const auto requests = server_.requests(QStringLiteral("v1/auth/register"));
    ASSERT_EQ(requests.size(), 1u);
    // The quotes are part of the search: an address sent with its spaces or tab would not match.
    EXPECT_TRUE(requests.front().body.contains("\"bob@example.com\""));
    // Switching the picker to "Вход" returns to the e-mail and password fields with the code cleared.
    form.setCode(QStringLiteral("123"));
    // Part of a code was entered just before, since an empty code afterwards would otherwise prove
    // nothing.
    form.setTab(Mode::signIn);
    EXPECT_EQ(form.input(), Input::emailAndPassword);
    EXPECT_FALSE(form.codeSentTo());
    EXPECT_TRUE(form.code().isEmpty());
    EXPECT_EQ(form.email(), QStringLiteral("  bob@example.com\t"));  // the field keeps what was typed
    // Change e-mail returns to the address in the same mode.
    toCodeStep(form, Mode::reset, QStringLiteral("ann@example.com"));
    // Unlike the picker, this leaves only the code step; the mode and the address stay, ready to
    // be corrected.
    form.changeEmail();
    EXPECT_EQ(form.mode(), Mode::reset);
    EXPECT_EQ(form.input(), Input::email);
    EXPECT_EQ(form.email(), QStringLiteral("ann@example.com"));
}

TEST_F(SignInFormTest, ResendAsksAgainButNotWhileTheModelWorks) {
    SignInFormModel form(*model_);
    toCodeStep(form, Mode::code, QStringLiteral("ann@example.com"));
    EXPECT_EQ(count("v1/auth/login/code"), 1u);
    form.resend();
    // resend returns to the e-mail step before it asks, so a filled codeSentTo here means that the
    // second answer has arrived, not that the first is still remembered.
    ASSERT_TRUE(testsupport::spinUntil([&] { return form.codeSentTo().has_value(); }));
    EXPECT_EQ(count("v1/auth/login/code"), 2u);

    // While a request runs, resend only returns to the e-mail step.
    hold("POST", "v1/auth/login/code");
    // Leaves the code step so that submit asks for a new code instead of confirming one. The
    // server holds that request, which keeps the model working for as long as the test needs.
    form.changeEmail();
    form.submit();
    ASSERT_TRUE(testsupport::spinUntil([&] { return server_.heldCount() == 1; }));
    ASSERT_TRUE(model_->isWorking());
    form.resend();
    EXPECT_EQ(form.input(), Input::email);
    server_.releaseHeld();
    // The held request must finish before the count, so that the total is final: one from
    // toCodeStep, one from the first resend and one held.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !model_->isWorking(); }));
    EXPECT_EQ(count("v1/auth/login/code"), 3u);  // the held one; resend itself sent nothing
}

TEST_F(SignInFormTest, TheSixthDigitSubmitsOnceAndAWrongCodeEmptiesTheCells) {
    // The widget owns its form model. The test moves that model to the code step and expects the
    // widget to follow.
    SignInForm widget(*model_);
    widget.resize(380, 600);
    widget.show();
    SignInFormModel& form = widget.form();
    toCodeStep(form, Mode::code, QStringLiteral("ann@example.com"));
    ASSERT_TRUE(widget.codeCells()->isVisible());
    EXPECT_EQ(widget.codeSentLabel()->text(),
              QStringLiteral("Отправили на ann@example.com. Письма нет — проверьте «Спам»."));

    // A wrong code: the cells are emptied, the step still names the same address.
    const QString right = server_.mailedCode(QStringLiteral("ann@example.com"));
    // The mailed code could itself be 000000, so the wrong one is chosen to differ from it in
    // every case.
    const QString wrong = right == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // Five digits must neither enable the button nor send anything. The sixth then submits by
    // itself, without a click or Return.
    QTest::keyClicks(widget.codeCells()->input(), wrong.left(5));
    EXPECT_FALSE(widget.mainButton()->isEnabled());
    EXPECT_EQ(count("v1/auth/login/code/confirm"), 0u);
    QTest::keyClicks(widget.codeCells()->input(), wrong.right(1));
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->alert().has_value(); }));
    EXPECT_EQ(count("v1/auth/login/code/confirm"), 1u);
    // The cells are checked only after the failed attempt has ended, and the right code must not
    // be typed while the model still works.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !model_->isWorking(); }));
    EXPECT_TRUE(widget.codeCells()->model().code().isEmpty());
    EXPECT_EQ(form.codeSentTo(), QStringLiteral("ann@example.com"));
    model_->clearAlert();

    // The right code, typed digit by digit: one confirmation, signed in, the code step left.
    QTest::keyClicks(widget.codeCells()->input(), right);
    // Success clears codeSentTo, whereas the wrong code left it in place, so its loss marks the
    // end of the sign-in.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !form.codeSentTo(); }));
    EXPECT_TRUE(model_->isSignedIn());
    // One confirmation for the wrong code and one for the right one; a sixth digit that submitted
    // twice would raise the total.
    EXPECT_EQ(count("v1/auth/login/code/confirm"), 2u);
}

TEST_F(SignInFormTest, PasswordSignInThroughTheWidgets) {
    SignInForm widget(*model_);
    widget.show();
    EXPECT_FALSE(widget.mainButton()->isEnabled());
    // The spaces around the address are deliberate: the field accepts them, and the status at the
    // end must name the address without them.
    QTest::keyClicks(widget.emailField(), QStringLiteral(" ann@example.com "));
    QTest::keyClicks(widget.passwordField()->edit(), QStringLiteral("wrong"));
    ASSERT_TRUE(widget.mainButton()->isEnabled());
    QTest::keyClick(widget.passwordField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->alert().has_value(); }));
    // A failed sign-in keeps what was typed.
    EXPECT_EQ(widget.form().password(), QStringLiteral("wrong"));
    model_->clearAlert();
    widget.passwordField()->edit()->clear();
    QTest::keyClicks(widget.passwordField()->edit(), QStringLiteral("correct horse"));
    QTest::mouseClick(widget.mainButton(), Qt::LeftButton);
    // Being signed in and having finished are separate conditions, and the checks below need both.
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->isSignedIn() && !model_->isWorking(); }));
    drain();
    // A successful sign-in empties the password, while the failed one above kept it for
    // correction.
    EXPECT_TRUE(widget.form().password().isEmpty());
    EXPECT_EQ(model_->status().email, QStringLiteral("ann@example.com"));
    // The eye button shows the text.
    EXPECT_EQ(widget.passwordField()->edit()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(widget.passwordField()->eyeButton(), Qt::LeftButton);
    EXPECT_EQ(widget.passwordField()->edit()->echoMode(), QLineEdit::Normal);
}

// The signed-out card gives its column the room the wrapped lines need at the card's real width, in both languages,
// on the e-mail step and on the code step: no label is squeezed below the height of its text (a squeezed title
// slides under the app mark above it), and the mark keeps its size.
TEST_F(SignInFormTest, TheSignedOutCardGivesEveryLineItsHeight) {
    for (const AppLanguage language : {AppLanguage::ru, AppLanguage::en}) {
        SCOPED_TRACE(language == AppLanguage::ru ? "ru" : "en");
        // The language is shared by the whole process. It is chosen before the view is built, so
        // the view starts with the right texts.
        LanguageState::shared().choose(language);
        SignedOutView view(*model_);
        view.resize(520, 600);
        view.show();
        const auto check = [&view](const char* step) {
            SCOPED_TRACE(step);
            // Layout requests are posted events, and laying out wrapped text can post further
            // ones, so several rounds let the sizes settle before they are measured.
            for (int n = 0; n < 20; ++n) QCoreApplication::processEvents();
            AppMark* mark = view.findChild<AppMark*>();
            ASSERT_NE(mark, nullptr);
            EXPECT_EQ(mark->height(), mark->sizeHint().height());
            for (QLabel* label : view.form()->findChildren<QLabel*>()) {
                // Labels of the step not on show are hidden and need no room, and only wrapped
                // text grows taller as its column narrows.
                if (!label->isVisible() || label->text().isEmpty() || !label->wordWrap()) continue;
                SCOPED_TRACE(label->text().toStdString());
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            }
            // The title and the mark may have different parents, so both are mapped to the view
            // before their positions are compared.
            const QRect title(view.form()->titleLabel()->mapTo(&view, QPoint()), view.form()->titleLabel()->size());
            const QRect tile(mark->mapTo(&view, QPoint()), mark->size());
            EXPECT_LE(tile.bottom(), title.top());
        };
        check("e-mail step");
        // The code is requested but not entered, so this round creates no account and the next
        // language can use the same address.
        toCodeStep(view.form()->form(), Mode::signUp, QStringLiteral("zoe@example.com"));
        check("code step");
    }
    // Other tests compare Russian texts, so the shared language must not stay English after this
    // one.
    LanguageState::shared().choose(AppLanguage::ru);
}

// The sign-in card shows the application's own mark, the one its alerts show: inside the tile (clear of the
// shadow around it) the two agree pixel for pixel.
TEST_F(SignInFormTest, TheCardsMarkIsTheApplicationsSymbol) {
    AppMark mark;
    mark.show();
    for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
    // Both images are brought to one pixel format, so that equal colours give equal values.
    const QImage shown = mark.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The symbol is rendered at the mark's own pixel ratio, since another scale would give an
    // image of a different size.
    const QImage symbol =
        ErrorAlert::applicationSymbol(52, mark.devicePixelRatioF()).toImage().convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    // Compares 36 by 36 pixels, leaving out a border of 8 on each side of the 52-pixel symbol at a
    // pixel ratio of 1. The mark holds its tile 2 pixels further in, so the symbol's pixel (8, 8)
    // is matched with the mark's (10, 10).
    for (int y = 8; y < 44; ++y)
        for (int x = 8; x < 44; ++x)
            if (shown.pixel(x + 2, y + 2) != symbol.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace tavlin
