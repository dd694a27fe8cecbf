// The new-entry sheet as painted, in both schemes, with what the phrase gave (an alarm, or the inbox): every text
// reads against what lies behind it (4.5:1), the chips' and the highlighted phrase's alarm orange included, and
// every control's outline (the chips' too) stands out (3:1).
#include <gtest/gtest.h>

#include "entry/capture/capture_fixture.h"
#include "entry/capture/chip_editor_sheet.h"
#include "entry/capture/entry_chips_row.h"
#include "entry/capture/new_entry_sheet.h"
#include "support/screen_contrast.h"

#include <QApplication>
#include <QLabel>

namespace tavlin {
namespace {

using namespace testsupport;

class CaptureContrastTest : public CaptureFixture {};

// The phrase typed and a chip the sheet shows for it: with an alarm (its orange chip), and with no date (the
// chips saying the entry goes to the inbox, each a button whose edge stands out).
struct SheetCase {
    const char* name;
    const char* phrase;
    const char* chip;
};

const SheetCase sheets[] = {
    {"with an alarm", "завтра в 7 позвонить маме с будильником", "Будильник"},
    {"for the inbox", "Купить молоко и хлеб", "Заметка во входящие"},
    // At 10:20: the warning that the time has passed and its link to move the entry to tomorrow.
    {"with a time already past", "позвонить маме сегодня в 9", "Сегодня"},
};

TEST_F(CaptureContrastTest, TheNewEntrySheet) {
    for (const SheetCase& shown : sheets) {
        SCOPED_TRACE(shown.name);
        inBothSchemes([&] {
            NewEntrySheetModel::Options options;
            options.text = QString::fromUtf8(shown.phrase);
            NewEntrySheet sheet(*model_, std::move(options), environment());
            sheet.show();
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            bool chip = false;
            for (ChipButton* button : sheet.findChildren<ChipButton*>())
                chip |= button->isVisible() && button->text() == QString::fromUtf8(shown.chip);
            ASSERT_TRUE(chip);
            if (sheet.sheetModel().footer() == NewEntrySheetModel::Footer::pastTime) {
                auto* warning = sheet.findChild<QLabel*>(QStringLiteral("entryFooter"));
                ASSERT_NE(warning, nullptr);
                EXPECT_TRUE(warning->isVisible());
            }
            expectNothingFaint(&sheet);
        });
    }
}

// Each chip's editor over the sheet, as painted in both schemes: its title, its control and its buttons.
TEST_F(CaptureContrastTest, TheChipEditors) {
    const std::pair<ChipEditorTarget, const char*> targets[] = {{ChipEditorTarget::date, "date"},
                                                                {ChipEditorTarget::time, "time"},
                                                                {ChipEditorTarget::duration, "duration"},
                                                                {ChipEditorTarget::repeat, "repeat"},
                                                                {ChipEditorTarget::title, "title"}};
    inBothSchemes([&] {
        NewEntrySheetModel::Options options;
        options.text = QStringLiteral("завтра в 7 позвонить маме на 30 минут каждую неделю");
        NewEntrySheet sheet(*model_, std::move(options), environment());
        sheet.show();
        for (const auto& [target, name] : targets) {
            SCOPED_TRACE(name);
            ChipEditorSheet editor(sheet.sheetModel(), target, &sheet);
            editor.show();
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            expectNothingFaint(&editor);
        }
    });
}

}  // namespace
}  // namespace tavlin
