// Pictures of the account screens that the screenshot run cannot reach through the real app (its session has
// no keyring, so a sign-in cannot be kept): the generated-password sheet, the signed-in page and the password
// prompt before deleting the account. The real widgets and models are driven against the test server on
// 127.0.0.1, in Russian and English, light and dark, and each window is grabbed into a PNG.
//
//   account_screens_shots OUTPUT_FOLDER
//
// Run it on a real display (scripts/screenshots.d/account.sh runs it under its Xvfb) so the fonts are real.
#include "account_screen_fixture.h"

#include "account/account_feedback.h"
#include "account/account_form_components.h"
#include "account/account_sheet_content.h"
#include "account/account_view.h"
#include "account/code_cells.h"
#include "account/password_field.h"
#include "account/password_sheets.h"
#include "account/sign_in_form.h"
#include "app/view_kit/application_style.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/sheet_buttons.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace tavlin {
namespace {

QString outputFolder;

struct Look {
    AppLanguage language;
    const char* languageName;
    DesktopColorScheme scheme;
    const char* schemeName;
};

class AccountShots : public testsupport::AccountAppScreenTest, public ::testing::WithParamInterface<Look> {
protected:
    void SetUp() override {
        AccountAppScreenTest::SetUp();
        AppearanceState::shared().setDesktopScheme(GetParam().scheme);
    }
    AppLanguage language() const override { return GetParam().language; }

    void settle() {
        ASSERT_TRUE(testsupport::spinUntil([&] { return !model_->isWorking(); }));
        for (int n = 0; n < 40; ++n) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Writes the window of `widget` as SCREEN-LANG-SCHEME.png.
    // The toast of the step before ("Код отправлен…") has gone by the time a person looks at the screen.
    void shoot(QWidget* widget, const char* screen) {
        if (model_->toast()) model_->clearToast(model_->toast()->id);
        QWidget* window = widget->window();
        for (int n = 0; n < 40; ++n) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QString name = QStringLiteral("%1-%2-%3.png")
                                 .arg(QLatin1String(screen), QLatin1String(GetParam().languageName),
                                      QLatin1String(GetParam().schemeName));
        const QString path = QDir(outputFolder).filePath(name);
        ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
        std::printf("screenshots: %s\n", qPrintable(path));
    }
};

TEST_P(AccountShots, GeneratedPasswordSignedInPageAndPasswordPrompt) {
    const QString email = QStringLiteral("zoe@example.com");
    const std::unique_ptr<AccountSheet> sheet = openSignedOutSheet();
    ASSERT_TRUE(sheet);
    AccountView* view = sheet->accountView();

    // A sign-up with the code from the letter: the generated password comes in the account sheet.
    GeneratedPasswordView* shown = signUpToGeneratedPassword(view, email);
    ASSERT_TRUE(shown);
    shoot(shown, "account-generated-password");

    // "Готово": the signed-in page.
    QTest::mouseClick(shown->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->sheets()->sheet() == nullptr && view->signedIn(); }));
    settle();
    shoot(view->signedIn(), "account-signed-in");

    // "Удалить аккаунт…": the prompt asks for the password first (typed, so its button is on).
    QTest::mouseClick(view->signedIn()->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->feedback()->promptDialog() != nullptr; }));
    QTest::keyClicks(view->feedback()->promptPassword(), server_.lastGeneratedPassword());
    settle();
    shoot(view->feedback()->promptDialog(), "account-password-prompt");
    QTest::keyClick(view->feedback()->promptDialog(), Qt::Key_Escape);
    settle();
}

INSTANTIATE_TEST_SUITE_P(Looks, AccountShots,
                         ::testing::Values(Look{AppLanguage::ru, "ru", DesktopColorScheme::preferLight, "light"},
                                           Look{AppLanguage::ru, "ru", DesktopColorScheme::preferDark, "dark"},
                                           Look{AppLanguage::en, "en", DesktopColorScheme::preferLight, "light"},
                                           Look{AppLanguage::en, "en", DesktopColorScheme::preferDark, "dark"}),
                         [](const ::testing::TestParamInfo<Look>& info) {
                             return std::string(info.param.languageName) + "_" + info.param.schemeName;
                         });

}  // namespace
}  // namespace tavlin

int main(int argc, char** argv) {
    // The application comes first, on the display given (the test environment only makes one when none exists).
    QApplication application(argc, argv);
    // The application's own style and palettes, as the running application has them (Fusion's would draw the
    // secondary text in its own faint grey).
    QApplication::setStyle(new tavlin::ApplicationStyle);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: account_screens_shots OUTPUT_FOLDER\n");
        return 2;
    }
    tavlin::outputFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(tavlin::outputFolder);
    return RUN_ALL_TESTS();
}
