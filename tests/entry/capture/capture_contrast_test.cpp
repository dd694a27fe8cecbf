// The new-entry sheet as painted, in both schemes, with what the phrase gave (an alarm among it): every text
// reads against what lies behind it (4.5:1), the chips' and the highlighted phrase's alarm orange included, and
// every control's outline (the chips' too) stands out (3:1).
#include <gtest/gtest.h>

#include "entry/capture/capture_fixture.h"
#include "entry/capture/entry_chips_row.h"
#include "entry/capture/new_entry_sheet.h"
#include "support/screen_contrast.h"

#include <QApplication>

namespace tavlin {
namespace {

using namespace testsupport;

class CaptureContrastTest : public CaptureFixture {};

TEST_F(CaptureContrastTest, TheNewEntrySheetWithAnAlarm) {
    inBothSchemes([&] {
        NewEntrySheetModel::Options options;
        options.text = QStringLiteral("завтра в 7 позвонить маме с будильником");
        NewEntrySheet sheet(*model_, std::move(options), environment());
        sheet.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        bool alarmChip = false;
        for (ChipButton* chip : sheet.findChildren<ChipButton*>())
            alarmChip |= chip->isVisible() && chip->text() == QStringLiteral("Будильник");
        ASSERT_TRUE(alarmChip);
        expectNothingFaint(&sheet);
    });
}

// A phrase with no date: the sheet says where the entry goes (the inbox) with its chips, each a button whose
// edge stands out.
TEST_F(CaptureContrastTest, TheNewEntrySheetForTheInbox) {
    inBothSchemes([&] {
        NewEntrySheetModel::Options options;
        options.text = QStringLiteral("Купить молоко и хлеб");
        NewEntrySheet sheet(*model_, std::move(options), environment());
        sheet.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        bool chips = false;
        for (ChipButton* chip : sheet.findChildren<ChipButton*>()) chips |= chip->isVisible();
        ASSERT_TRUE(chips);
        expectNothingFaint(&sheet);
    });
}

}  // namespace
}  // namespace tavlin
