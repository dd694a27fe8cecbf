/*
 * Exercises the password sheets through real Qt widgets and a test server, along with the
 * clipboard helper, the command parsing and the password field they sit beside. The sheet tests
 * sign in first, then type and click with QTest and wait for the model's alert or the sheet's
 * callback before they check results. Clipboard expiry runs on a manual clock, so a minute passes
 * without any waiting.
 */
#include "account_screen_fixture.h"

#include "account/account_form_components.h"
#include "account/password_clipboard.h"
#include "account/password_field.h"
#include "account/password_sheets.h"
#include "app/view_kit/sheet_buttons.h"
#include "platform/manual_clock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

namespace tavlin {
namespace {

using namespace std::chrono_literals;

// The length counts user-perceived characters rather than UTF-16 code units. The thumb with a skin
// tone takes four code units and the accented letter two, yet each counts as 1.
TEST(ChangePasswordRulesTest, NewPasswordLengthCountsWhatThePersonSees) {
    struct Row {
        const char* name;
        QString text;
        int length;
    };
    const Row rows[] = {
        {"seven letters", QStringLiteral("abcdefg"), 7},
        {"eight letters", QStringLiteral("abcdefgh"), 8},
        {"eight emoji (sixteen code units)", QString::fromUtf8("😀😀😀😀😀😀😀😀"), 8},
        {"an emoji with a skin tone is one", QString::fromUtf8("👍🏽"), 1},
        {"a letter with a combining accent is one", QString::fromUtf8("e\u0301"), 1},
    };
    for (const Row& row : rows) EXPECT_EQ(ChangePasswordModel::visibleLength(row.text), row.length) << row.name;
}

class PasswordSheetsTest : public testsupport::AccountScreenTest {
protected:
    // The account is loaded before the sign-in, and the tests of this fixture start signed in. A
    // fatal failure here keeps the test body from running, so no test works on a signed-out model.
    void SetUp() override {
        AccountScreenTest::SetUp();
        await(model_->load());
        await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
        ASSERT_TRUE(model_->isSignedIn());
    }
};

TEST_F(PasswordSheetsTest, ChangePasswordCanSubmitAndItsKeys) {
    struct Row {
        const char* name;
        QString current;
        QString next;
        bool expected;
    };
    // The rule has two halves: the new password needs at least eight visible characters, and the
    // current one must merely be non-empty. Three spaces pass as the current password, so it is
    // not trimmed, and the form does not compare the two values.
    const Row rows[] = {
        {"new of 7", QStringLiteral("old"), QStringLiteral("1234567"), false},
        {"new of 8", QStringLiteral("old"), QStringLiteral("12345678"), true},
        {"new of 8 emoji", QStringLiteral("old"), QString::fromUtf8("😀😀😀😀😀😀😀😀"), true},
        {"current of spaces counts", QStringLiteral("   "), QStringLiteral("12345678"), true},
        {"no current", QString(), QStringLiteral("12345678"), false},
        {"new may equal current", QStringLiteral("12345678"), QStringLiteral("12345678"), true},
    };
    for (const Row& row : rows) {
        // A fresh form for each row, so nothing typed for one case can make the next one pass.
        ChangePasswordModel form(*model_);
        form.setCurrent(row.current);
        form.setNewPassword(row.next);
        EXPECT_EQ(form.canSubmit(), row.expected) << row.name;
    }

    int dismissed = 0;
    ChangePasswordView view(*model_, [&] { ++dismissed; });
    view.show();
    QTest::keyClicks(view.currentField()->edit(), QStringLiteral("wrong one"));
    QTest::keyClicks(view.newField()->edit(), QStringLiteral("brand new pass"));
    // The form cannot know that the current password is wrong; only the server's answer tells. The
    // enabled button also gives the next check its meaning: Return is ignored although the form
    // could be submitted.
    ASSERT_TRUE(view.submitButton()->isEnabled());
    // Return in the current password does nothing.
    QTest::keyClick(view.currentField()->edit(), Qt::Key_Return);
    // A request started by that Return needs a chance to run before a count of zero proves
    // anything.
    drain();
    EXPECT_EQ(count("v1/account/password"), 0u);
    // One eye shows both rows.
    QTest::mouseClick(view.currentField()->eyeButton(), Qt::LeftButton);
    EXPECT_EQ(view.currentField()->edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(view.newField()->edit()->echoMode(), QLineEdit::Normal);
    // Return in the new password with a wrong current one: the alert, the sheet stays with what was typed.
    QTest::keyClick(view.newField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->alert().has_value(); }));
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(view.model().current(), QStringLiteral("wrong one"));
    model_->clearAlert();
    // The alert can be up while the model is still working, so the second attempt waits for the
    // first to end.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !model_->isWorking(); }));
    // keyClicks inserts at the cursor and replaces nothing. Without the clear, the field would
    // hold both the wrong and the right password.
    view.currentField()->edit()->clear();
    QTest::keyClicks(view.currentField()->edit(), QStringLiteral("correct horse"));
    QTest::mouseClick(view.submitButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return dismissed == 1; }));
    EXPECT_EQ(model_->toast()->text, QStringLiteral("Пароль изменён"));
    // Read from the server's own record, which shows more than the toast does. The new password
    // was typed once, before the failed attempt, so it also survived that failure.
    EXPECT_EQ(server_.account(userId_)->password, QStringLiteral("brand new pass"));
}

TEST_F(PasswordSheetsTest, GeneratedPasswordCopiesAndSaves) {
    std::vector<QString> copied;
    bool managerInstalled = false;
    int managerOpened = 0;
    // The first callback receives the password to copy; the second reports whether a password
    // manager was opened, which decides the toast. Both capture by reference, so changing
    // managerInstalled later affects the view already built.
    PasswordSheetServices services{[&](const QString& password) { copied.push_back(password); },
                                   [&] {
                                       if (managerInstalled) ++managerOpened;
                                       return managerInstalled;
                                   }};
    int done = 0;
    GeneratedPasswordView view(
        *model_, {QStringLiteral("ann@example.com"), QStringLiteral("Xk4-pQ9-zz7")}, [&] { ++done; }, services);
    view.show();
    EXPECT_EQ(view.passwordLabel()->text(), QStringLiteral("Xk4-pQ9-zz7"));
    // Never selectable with the mouse (a selection would reach the X11 selection).
    EXPECT_FALSE(view.passwordLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

    struct Row {
        WideButton* button;
        bool installed;
        const char* toast;
        // A running total after the row, not the openings of that row alone, so the order of the
        // rows matters.
        int opened;
    };
    // Saving copies in either case. Without a manager it ends with the same toast as the copy
    // button; with one, the toast asks to paste the password there. The first row shows that
    // copying opens no manager even when one is installed.
    const Row rows[] = {
        {view.copyButton(), true, "Пароль скопирован", 0},
        {view.saveButton(), false, "Пароль скопирован", 0},
        {view.saveButton(), true, "Пароль скопирован — вставьте его в менеджер паролей", 1},
    };
    for (const Row& row : rows) {
        managerInstalled = row.installed;
        const size_t before = copied.size();
        // The first two rows give the same text, so only a changed id proves that the second click
        // made a new toast. Before the first click there may be no toast, and a null id stands for
        // it.
        const QUuid previous = model_->toast() ? model_->toast()->id : QUuid();
        QTest::mouseClick(row.button, Qt::LeftButton);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_EQ(copied.size(), before + 1) << row.toast;
        EXPECT_EQ(copied.back(), QStringLiteral("Xk4-pQ9-zz7"));
        ASSERT_TRUE(model_->toast());
        EXPECT_EQ(model_->toast()->text, QString::fromUtf8(row.toast));
        EXPECT_EQ(model_->toast()->systemImage, QStringLiteral("doc.on.doc.fill"));
        EXPECT_NE(model_->toast()->id, previous);
        EXPECT_EQ(managerOpened, row.opened);
    }
    QTest::mouseClick(view.doneButton(), Qt::LeftButton);
    EXPECT_EQ(done, 1);
}

TEST(PasswordClipboardTest, MarkedSecretOnlyOnTheClipboardAndClearedAfterAMinuteIfStillThere) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()), QTimeZone("Europe/Berlin"));
    PasswordClipboard careful(clipboard, clock);

    careful.copy(QStringLiteral("s3cret-one"));
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("s3cret-one"));
    // Clipboard managers that honour this hint keep the text out of their history.
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
    // Only some platforms, such as X11, have a separate mouse selection.
    if (clipboard->supportsSelection()) {
        EXPECT_NE(clipboard->text(QClipboard::Selection), QStringLiteral("s3cret-one"));
    }
    clock.advance(59s);
    EXPECT_EQ(clipboard->text(), QStringLiteral("s3cret-one"));
    // The limit is inclusive: 59 s leaves the text, and 59 + 1 = 60 s clears it.
    clock.advance(1s);
    EXPECT_TRUE(clipboard->text().isEmpty());

    // Something the person copied meanwhile stays.
    careful.copy(QStringLiteral("s3cret-two"));
    clipboard->setText(QStringLiteral("a shopping list"));
    clock.advance(60s);
    EXPECT_EQ(clipboard->text(), QStringLiteral("a shopping list"));

    // A second copy restarts the minute.
    careful.copy(QStringLiteral("s3cret-three"));
    clock.advance(40s);
    careful.copy(QStringLiteral("s3cret-three"));
    // Now 80 s after the first copy but 40 s after the second. The text is the same both times, so
    // a leftover first timer would find its own password and clear it too early.
    clock.advance(40s);
    EXPECT_EQ(clipboard->text(), QStringLiteral("s3cret-three"));
    clock.advance(20s);
    EXPECT_TRUE(clipboard->text().isEmpty());
}

TEST(PasswordManagerTest, DesktopEntryCommandWithoutFieldCodes) {
    EXPECT_EQ(PasswordManager::command(QStringLiteral("seahorse %U")), QStringList{QStringLiteral("seahorse")});
    EXPECT_EQ(PasswordManager::command(QStringLiteral("keepassxc --pw-stdin %f")),
              (QStringList{QStringLiteral("keepassxc"), QStringLiteral("--pw-stdin")}));
    // Quotes group an argument, so the path with a space stays one element, without its quotes.
    EXPECT_EQ(PasswordManager::command(QStringLiteral("\"/opt/my tool/run\" %u")),
              QStringList{QStringLiteral("/opt/my tool/run")});
    EXPECT_TRUE(PasswordManager::command(QString()).isEmpty());
}

class PasswordFieldTest : public testsupport::AccountScreenTest {};

TEST_F(PasswordFieldTest, SensitiveHintsAndTheEye) {
    PasswordField field("Пароль", false);
    bool asked = false;
    // The field reports the wanted state by signal, and the handler gives it back through
    // setShows, as an owner of the field can do.
    QObject::connect(&field, &PasswordField::showsToggled, [&](bool shows) {
        asked = shows;
        field.setShows(shows);
    });
    EXPECT_EQ(field.edit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(field.edit()->inputMethodHints() & Qt::ImhSensitiveData);
    EXPECT_TRUE(field.edit()->inputMethodHints() & Qt::ImhHiddenText);
    EXPECT_EQ(field.eyeButton()->accessibleName(), QStringLiteral("Показать пароль"));
    QTest::mouseClick(field.eyeButton(), Qt::LeftButton);
    EXPECT_TRUE(asked);
    EXPECT_EQ(field.edit()->echoMode(), QLineEdit::Normal);
    // Showing the text does not make it less secret: input methods must still not store it, for
    // example in a predictive dictionary.
    EXPECT_TRUE(field.edit()->inputMethodHints() & Qt::ImhSensitiveData);
    EXPECT_EQ(field.eyeButton()->accessibleName(), QStringLiteral("Скрыть пароль"));
}

}  // namespace
}  // namespace tavlin
