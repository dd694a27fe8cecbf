/*
 * Opens the forms that installScreens registers, and the settings view, and compares their visible
 * section labels with a reference label made by FormGroup::header. A table gives for each form a
 * function that builds it and functions that return its expected header texts, so one loop covers
 * the forms in Russian and then in English. A second test shows the settings in both colour
 * schemes. The screen registry, the row's repeat summary and the chosen language outlive a test
 * body, so the fixture resets them.
 */
#include "app/localized.h"
#include "app/screen_registry.h"
#include "app/settings_view.h"
#include "app/view_kit/form_group.h"
#include "items/item_row.h"
#include "model_fixture.h"
#include "shell/installed_screens.h"
#include "support/screen_contrast.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QLabel>
#include <QSettings>

#include <functional>
#include <memory>

namespace tavlin {
namespace {

class FormHeadersTest : public testsupport::ModelFixture {
protected:
    void TearDown() override {
        ScreenRegistry::shared().clear();
        ItemRow::setRepeatSummary({});
        // The language loop ends in English. The switch back goes through model_, so it comes
        // before the base fixture's teardown.
        model_->chooseLanguage(AppLanguage::ru);
        ModelFixture::TearDown();
    }
};

// Every form heads its sections alike, in both languages: the header's size, weight and colour, and sentence case as
// the text stands. The entry sheet had "Вложения" as written beside "ПОВТОР" and "НАПОМИНАНИЯ" in capitals, its
// subtasks and note headers a size smaller, and "Вид" in the body's size and colour.
TEST_F(FormHeadersTest, EveryFormHeadsItsSectionsAlike) {
    ScreenRegistry::shared().clear();
    // An INI file at an explicit path inside the sandbox keeps the test away from the settings of
    // whoever runs it.
    QSettings defaults(sandbox_.root() + QStringLiteral("/velmora.conf"), QSettings::IniFormat);
    installScreens(ScreenRegistry::shared(), {&defaults, nullptr, nullptr});

    Item item;
    item.id = EntityID::generate(store_->now());
    item.kind = ItemKind::task;
    item.title = QStringLiteral("Отчёт");
    item.createdAt = store_->now();
    item.timing = ItemTiming::allDay(LocalDate{2026, 3, 6});
    item.rrule = QStringLiteral("FREQ=WEEKLY");
    // The stored entry replaces the draft: the attachment below takes its id from it, and the
    // entry sheet opens on it.
    item = store_->createItem(item);
    const QByteArray bytes("%PDF report");
    Attachment file;
    file.id = EntityID::generate(store_->now());
    file.itemId = item.id;
    file.kind = AttachmentKind::file;
    // The record's hash and size come from the same bytes that files()->store() receives, so
    // record and content agree; the size here is 11.
    file.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    file.mime = QStringLiteral("application/pdf");
    file.size = bytes.size();
    file.filename = QStringLiteral("report.pdf");
    file.updatedAt = store_->now();
    model_->files()->store(bytes);
    store_->addAttachment(file);

    // Made without a parent, so the unique_ptr owns it. The size, weight and colour role expected
    // below are read from this label, not written out as numbers.
    const std::unique_ptr<QLabel> reference(FormGroup::header(nullptr));
    const ScreenRegistry& screens = ScreenRegistry::shared();
    struct Form {
        const char* name;
        std::function<QWidget*()> open;
        // Functions rather than strings: each text is looked up when it is compared, after the
        // language was chosen. Strings built with the table would stay in the language of that
        // moment.
        std::vector<std::function<QString()>> headers;
    };
    // Captures only the pointer, which is enough for string literals, since they live as long as
    // the program.
    const auto key = [](const char* text) { return [text] { return localized(text); }; };
    const Form forms[] = {
        {"entry sheet",
         [&] {
             return (*screens.sheet(ScreenRegistry::SheetKind::item))(*model_, Presented::item(Occurrence(item)),
                                                                      nullptr);
         },
         {key("Вложения"), key("Вид"), key("Напоминания"), key("Подзадачи"), key("Заметка")}},
        {"list editor", [&] { return (*screens.listEditor())(*model_, std::nullopt, nullptr); }, {key("Значок")}},
        {"habit editor",
         [&] {
             return (*screens.sheet(ScreenRegistry::SheetKind::habitEditor))(
                 *model_, Presented::habitEditor(std::nullopt), nullptr);
         },
         {[] { return localizedAs("Когда", "habit"); }, key("Напоминания"), key("Значок"), key("Заметка")}},
        {"settings", [&] { return new SettingsView(*model_); }, {key("Напоминания")}},
    };
    for (const AppLanguage language : {AppLanguage::ru, AppLanguage::en}) {
        model_->chooseLanguage(language);
        testsupport::settle();
        for (const Form& form : forms) {
            SCOPED_TRACE(std::string(form.name) + (language == AppLanguage::en ? " en" : " ru"));
            // The form is built with a null parent and owned here, so it is gone before the next
            // one opens and its labels can't be counted twice.
            const std::unique_ptr<QWidget> shown(form.open());
            shown->show();
            // Waits until each expected text is visible in some label, of whatever size. ASSERT
            // ends the test if one never appears, since the checks below would have nothing to
            // compare.
            ASSERT_TRUE(testsupport::eventually([&] {
                for (const auto& header : form.headers) {
                    bool found = false;
                    for (QLabel* label : shown->findChildren<QLabel*>()) {
                        found |= label->isVisible() && label->text() == header();
                    }
                    if (!found) return false;
                }
                return true;
            }));
            for (const auto& header : form.headers) {
                const QString text = header();
                SCOPED_TRACE(text.toStdString());
                int seen = 0;
                for (QLabel* label : shown->findChildren<QLabel*>()) {
                    // A label with a buddy names the control beside it, so it is no section header
                    // even when its text is the same.
                    if (label->text() != text || !label->isVisible() || label->buddy()) continue;
                    if (label->font().pointSizeF() != reference->font().pointSizeF()) continue;  // a row's own label
                    ++seen;
                    // text() returns the string as it was set even when the font draws it in
                    // capitals, so the case has to be checked on the font.
                    EXPECT_EQ(label->font().capitalization(), QFont::MixedCase);
                    EXPECT_EQ(label->font().weight(), reference->font().weight());
                    EXPECT_EQ(label->foregroundRole(), reference->foregroundRole());
                }
                // This is also the check of the size: a header of another size is skipped above,
                // leaves the count at 0 and fails here. Two labels of the same text and size would
                // give 2.
                EXPECT_EQ(seen, 1) << "one header of the header's size";
            }
        }
    }
}

// The settings read in both schemes and their controls stand out.
TEST_F(FormHeadersTest, TheSettingsReadInBothSchemes) {
    testsupport::inBothSchemes([&] {
        // Built inside the callback, so each scheme gets a view of its own and not one left from
        // the scheme before.
        SettingsView settings(*model_);
        settings.resize(560, 700);
        settings.show();
        testsupport::settle();
        testsupport::expectNothingFaint(&settings);
    });
}

}  // namespace
}  // namespace tavlin
