/*
 * These tests drive the settings page model, and the view built on it, against a real store and
 * app model supplied by the fixture. Edits go in through the page's setters or the view's
 * controls. The results are read back from the page, from the store, or from the widgets. Loading
 * and saving finish later on the event loop, so tests settle or wait before they look at stored
 * values. The list of unused files and the chosen language are shared by the whole process, so
 * tests that change them also clear or reset them between steps.
 */
#include "app/settings_page_model.h"
#include "alerts/reminder_engine.h"
#include "app/language_state.h"
#include "app/settings_view.h"
#include "app/view_kit/toggle.h"
#include "platform/unused_files.h"
#include "store/shared_container.h"
#include "support/await.h"
#include "support/fake_notification_centre.h"
#include "view_kit_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {
namespace {

using testsupport::settle;
using testsupport::waitUntil;

class SettingsPageModelTest : public testsupport::ViewKitFixture {
protected:
    // Stands in for the services a page normally takes from the model: a fixed storage status, and
    // an engine lookup that yields null. A page built with these has no reminder engine to ask for
    // permissions. Leaving the status out means none is known yet, which adds no lines to the data
    // section.
    SettingsPageModel::Services services(std::optional<StorageStatus> status = std::nullopt) {
        SettingsPageModel::Services s;
        s.storageStatus = [status] { return status; };
        s.engine = [] { return static_cast<ReminderEngine*>(nullptr); };
        return s;
    }
    // Reads the store directly, not through the page, so a test can tell a saved change from one
    // that is merely shown.
    AlertSettings stored() { return AlertSettings::fromValues(store_->settings()); }
};

// Files of settings found in the way are told in the settings screen's data section, each by its name and what
// stands in its place, before the data folder's own lines, in the chosen language.
TEST_F(SettingsPageModelTest, TheDataSectionTellsWhichFilesAreNotUsedAndWhy) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fifo = folder.filePath(QStringLiteral("defaults.conf"));
    const QString link = folder.filePath(QStringLiteral("pending-notifications.json"));
    const QString sub = folder.filePath(QStringLiteral("velmora.conf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The link's target need not exist, because symlink() does not check it.
    ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(sub));
    UnusedFiles::clear();
    UnusedFiles::report(fifo, QStringLiteral("a FIFO"));
    UnusedFiles::report(link, QStringLiteral("a link"));
    UnusedFiles::report(sub, QStringLiteral("a folder"));
    // A second report of the same path must not add a line. The four lines expected below are
    // three files plus the one for newer data in the old folder.
    UnusedFiles::report(fifo, QStringLiteral("a FIFO, again"));
    StorageStatus status;
    status.legacyNewer = true;
    SettingsPageModel page(*model_, services(status));
    const QStringList lines = page.dataLines();
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Файл %1 не используется: на его месте канал (FIFO).").arg(fifo));
    EXPECT_EQ(lines[1], QStringLiteral("Файл %1 не используется: на его месте символьная ссылка.").arg(link));
    EXPECT_EQ(lines[2], QStringLiteral("Файл %1 не используется: на его месте папка.").arg(sub));
    LanguageState::shared().choose(AppLanguage::en);
    // The same page object answers in English right after the switch, so its lines must be built
    // on each call and not kept from construction.
    EXPECT_EQ(page.dataLines().value(2), QStringLiteral("The file %1 is not used: a folder is in its place.").arg(sub));
    LanguageState::shared().choose(AppLanguage::ru);
    UnusedFiles::clear();
    // With the file entries cleared, the line from the storage status is what remains: 4 - 3 = 1.
    EXPECT_EQ(page.dataLines().size(), 1);
}

// A file too large to use, one that may not be read, and one read whose changes are not kept (another user's, one
// that may not be written, one whose write failed) are each told for what they are, in the chosen language.
TEST_F(SettingsPageModelTest, TheDataSectionTellsFilesTooLargeUnreadableOrNotWritten) {
    using Kind = UnusedFiles::Entry::Kind;
    const struct {
        Kind kind;
        const char* russian;
        const char* english;
    } cases[] = {
        {Kind::tooLarge, "Файл %1 не используется: он слишком большой.", "The file %1 is not used: it is too large."},
        {Kind::denied, "Файл %1 не используется: нет доступа к нему.",
         "The file %1 is not used: permission to read it is denied."},
        {Kind::foreign, "Изменения не сохраняются в файл %1: он принадлежит другому пользователю.",
         "Changes are not saved to the file %1: it belongs to another user."},
        {Kind::readOnly, "Изменения не сохраняются в файл %1: нет права на запись.",
         "Changes are not saved to the file %1: permission to write it is denied."},
        {Kind::unwritten, "Изменения не сохраняются в файл %1: его не удалось записать.",
         "Changes are not saved to the file %1: it could not be written."},
    };
    // One page serves all the cases, so each call has to pick up the current entries and language.
    // With no storage status, the reported file must give the single line in the list.
    SettingsPageModel page(*model_, services());
    for (const auto& c : cases) {
        const QString path = QStringLiteral("/home/someone/.config/velmora/defaults.conf");
        UnusedFiles::clear();
        // The test creates nothing at this path; the kind passed here selects the sentence. The
        // free-text reason must not appear in it, since the whole list is compared for equality.
        UnusedFiles::report(path, c.kind, QStringLiteral("the reason"));
        EXPECT_EQ(page.dataLines(), QStringList{QString::fromUtf8(c.russian).arg(path)});
        LanguageState::shared().choose(AppLanguage::en);
        EXPECT_EQ(page.dataLines(), QStringList{QString::fromUtf8(c.english).arg(path)});
        // The next case compares its Russian sentence first, so the language has to be back by
        // then.
        LanguageState::shared().choose(AppLanguage::ru);
    }
    UnusedFiles::clear();
}

TEST_F(SettingsPageModelTest, SnoozeOptionsKeepAStoredValueInItsPlace) {
    struct Case {
        int64_t stored;
        std::vector<int64_t> offered;
    };
    // The usual choices are 5, 10, 15 and 30. A stored 10 is already among them and is not
    // doubled, 45 goes at the end, 20 goes between 15 and 30, and 1 goes in front.
    const Case cases[] = {
        {10, {5, 10, 15, 30}}, {45, {5, 10, 15, 30, 45}}, {20, {5, 10, 15, 20, 30}}, {1, {1, 5, 10, 15, 30}}};
    for (const Case& c : cases) {
        AlertSettings settings;
        settings.snoozeMinutes = c.stored;
        store_->setSettings(settings.values());
        SettingsPageModel page(*model_, services());
        page.start();
        // The stored value reaches the page some time after start(), so the options are compared
        // once it has arrived.
        ASSERT_TRUE(waitUntil([&] { return page.settings().snoozeMinutes == c.stored; })) << c.stored;
        EXPECT_EQ(page.snoozeOptions(), c.offered) << c.stored;
    }
}

TEST_F(SettingsPageModelTest, ChangesShowAtOnceAndAreStored) {
    SettingsPageModel page(*model_, services());
    page.start();
    // Lets the first load finish, so that the comparison with the defaults sees the state of an
    // empty store.
    settle();
    EXPECT_EQ(page.settings(), AlertSettings::defaults());

    page.setSnoozeMinutes(15);
    EXPECT_EQ(page.settings().snoozeMinutes, 15);  // before the store answers
    page.setReviewTime(7, 45);
    page.setReviewEnabled(false);
    // The fields are snooze minutes, all-day time, review switch and review time. The all-day time
    // was not touched and keeps its default of 10:00, which shows that three edits made back to
    // back neither lose one another nor disturb the rest.
    const AlertSettings expected{15, ClockTime(10, 0), false, ClockTime(7, 45)};
    EXPECT_TRUE(waitUntil([&] { return stored() == expected && page.settings() == expected; }));
    EXPECT_FALSE(model_->errorMessage());
}

// The settings screen the program shows is made without services of its own: it works with the model's reminder
// engine. While notifications are not decided on, the permission button shows, and switching the evening review on
// lets the engine ask.
TEST_F(SettingsPageModelTest, WithoutServicesTheScreenWorksWithTheModelsEngine) {
    // Declared before the model and the page, so it is destroyed after them.
    testsupport::FakeNotificationCentre centre;
    centre.authorization = NotificationCentre::Authorization::notDetermined;
    TavlinStore store = TavlinStore::inMemory(TavlinStore::systemClock());
    AppModel model(AppModel::Opened{store, AttachmentFiles(sandbox_.root() + QStringLiteral("/files")), std::nullopt});
    model.attachNotifications(centre);
    ASSERT_NE(model.engine(), nullptr);
    // The engine learns the centre's answer through this refresh, so it must complete before the
    // permission state is checked.
    testsupport::await(model.engine()->refreshPermissions());
    ASSERT_EQ(model.engine()->notificationPermission(), PermissionState::notDetermined);
    // A flag left over from earlier would make the last expectation pass without the engine having
    // done anything.
    SharedContainer::standardDefaults()->remove(ReminderEngine::mayAskKey);

    SettingsPageModel page(model);
    page.start();
    settle();
    ASSERT_TRUE(page.settings().reviewEnabled);
    EXPECT_TRUE(page.showsPermissionButton());
    // The review is on by default, so it has to go off first for switching it on to be a change.
    // Switching it off must leave the flag unset, and a missing value reads as false.
    page.setReviewEnabled(false);
    EXPECT_FALSE(SharedContainer::standardDefaults()->value(ReminderEngine::mayAskKey).toBool());
    page.setReviewEnabled(true);
    // Checked without settling, so the flag has to be set within the setter call itself.
    EXPECT_TRUE(SharedContainer::standardDefaults()->value(ReminderEngine::mayAskKey).toBool())
        << "switching the review on did not reach the engine";
    settle();
}

TEST_F(SettingsPageModelTest, PickingTheSameTimeWritesNothing) {
    SettingsPageModel page(*model_, services());
    page.start();
    settle();
    page.setAllDayTime(10, 0);  // the shown value
    page.setReviewTime(21, 0);
    settle();
    // Picks equal to the shown 10:00 and 21:00 must leave the store without any settings, not
    // write the defaults into it.
    EXPECT_TRUE(store_->settings().empty());
    page.setAllDayTime(25, 70);  // out of range picks are clamped
    ASSERT_TRUE(waitUntil([&] { return !store_->settings().empty(); }));
    // 25:70 becomes 23:59, the last minute of the day; it does not wrap round to an early hour.
    EXPECT_EQ(stored().allDayTime, ClockTime(23, 59));
}

TEST_F(SettingsPageModelTest, DataSectionLinesFollowTheStatus) {
    StorageStatus failing;
    failing.failures = 2;
    failing.retryStopped = true;
    failing.lastError = QStringLiteral("EACCES: /old/velmora.sqlite");
    StorageStatus newer;
    newer.legacyNewer = true;
    StorageStatus fine;
    struct Case {
        const char* name;
        std::optional<StorageStatus> status;
        QStringList lines;
    };
    // The failing status yields its lines in a fixed order: the number of attempts, when the next
    // attempt comes, then the raw error text. A status with nothing to tell yields none, just like
    // a missing one.
    const Case cases[] = {
        {"none yet", std::nullopt, {}},
        {"all well", fine, {}},
        {"failed twice",
         failing,
         {QStringLiteral("Данные не перенесены в общую папку (попыток: 2). Velmora работает со старой папкой."),
          QStringLiteral("Следующая попытка — после обновления приложения."),
          QStringLiteral("EACCES: /old/velmora.sqlite")}},
        {"newer in the old folder",
         newer,
         {QStringLiteral("В старой папке есть данные, записанные после переноса. Автоматически они не объединяются.")}},
    };
    for (const Case& c : cases) {
        SettingsPageModel page(*model_, services(c.status));
        EXPECT_EQ(page.dataLines(), c.lines) << c.name;
        // The page reports a healthy status as no status at all, so "all well" gives an empty
        // optional although the service returned a value.
        EXPECT_EQ(page.storageStatus().has_value(), !c.lines.isEmpty()) << c.name;
        SettingsView view(*model_, services(c.status));
        // With nothing to tell, the view does not build the data section, so callers have to
        // expect null here.
        EXPECT_EQ(view.dataSection() != nullptr, !c.lines.isEmpty()) << c.name;
    }
}

TEST_F(SettingsPageModelTest, SignInFooterShowsUntilTheAccountIsSignedIn) {
    SettingsView view(*model_, services());
    // isVisible() is true only when the parents are shown too, so the view has to be on screen for
    // the footer checks.
    view.show();
    settle();
    // Not known yet: the footer asks for a sign-in.
    EXPECT_TRUE(view.accountFooter()->isVisible());
    EXPECT_EQ(view.accountFooter()->text(),
              QStringLiteral("Вход нужен для синхронизации записей между вашими устройствами."));
    view.setAccountSignedIn(true);
    EXPECT_FALSE(view.accountFooter()->isVisible());
    view.setAccountSignedIn(false);
    EXPECT_TRUE(view.accountFooter()->isVisible());
    model_->chooseLanguage(AppLanguage::en);
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers at once and does not take ownership, so the event can live on the stack
    // and the new text can be read on the next line.
    QCoreApplication::sendEvent(&view, &change);
    EXPECT_EQ(view.accountFooter()->text(), QStringLiteral("Sign in to sync your entries between your devices."));
}

TEST_F(SettingsPageModelTest, TheViewBindsTheControlsAndTheLanguage) {
    SettingsView view(*model_, services());
    settle();
    EXPECT_EQ(view.snoozePicker()->count(), 4);
    EXPECT_EQ(view.snoozePicker()->currentData().toLongLong(), 10);
    EXPECT_TRUE(view.reviewToggle()->isChecked());
    EXPECT_EQ(view.reviewTimePicker()->time(), QTime(21, 0));
    // The view is never shown in this test, so visibility is asked relative to it; isVisible()
    // would be false for every control.
    EXPECT_FALSE(view.permissionButton()->isVisibleTo(&view));  // no reminder engine

    view.reviewToggle()->click();
    EXPECT_FALSE(view.reviewTimePicker()->isVisibleTo(&view));
    ASSERT_TRUE(waitUntil([&] { return !stored().reviewEnabled; }));

    // Emits the picker's signal directly, as if the user had chosen the entry at index 2, which is
    // English.
    view.languagePicker()->activated(2);
    settle();
    EXPECT_EQ(LanguageState::shared().choice(), AppLanguage::en);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&view, &change);
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Account"));
    EXPECT_EQ(view.reviewToggle()->text(), QStringLiteral("Evening review"));
    // A language is listed under its own name, so this entry stays Russian while the rest of the
    // screen turns English.
    EXPECT_EQ(view.languagePicker()->itemText(1), QStringLiteral("Русский"));
}

// The page reads as one form in either language: the fields of its three groups start at one edge, and the
// evening review is turned on and off with the switch every other on/off choice uses.
TEST_F(SettingsPageModelTest, TheGroupsFieldsLineUpAndTheReviewIsASwitch) {
    SettingsView view(*model_, services());
    view.resize(520, 640);
    view.show();
    // Positions mean something only after the layout has run, hence the show and settle here and
    // another settle after each language change.
    settle();
    EXPECT_NE(qobject_cast<Toggle*>(view.reviewToggle()), nullptr);
    for (const AppLanguage language : {AppLanguage::ru, AppLanguage::en}) {
        SCOPED_TRACE(language == AppLanguage::en ? "en" : "ru");
        model_->chooseLanguage(language);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&view, &change);
        settle();
        QWidget* const fields[] = {view.languagePicker(), view.snoozePicker(), view.allDayTimePicker(),
                                   view.reviewTimePicker()};
        // Measured anew for each language, because captions of different length may move the
        // common edge. The fields have different parents, so their positions are mapped to the
        // view before they are compared.
        const int edge = view.languagePicker()->mapTo(&view, QPoint()).x();
        for (QWidget* field : fields)
            EXPECT_EQ(field->mapTo(&view, QPoint()).x(), edge) << field->metaObject()->className();
    }
    model_->chooseLanguage(AppLanguage::ru);
}

}  // namespace
}  // namespace tavlin
