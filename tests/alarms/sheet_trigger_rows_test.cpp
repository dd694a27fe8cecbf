#include "alarms/sheet_trigger_rows.h"
#include "alarms/carplay_setup_sheet.h"
#include "alarms/reminders_section.h"

#include "entry/capture/capture_fixture.h"
#include "entry/capture/new_entry_sheet.h"
#include "support/wait_until.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tavlin {
namespace {

using testsupport::await;
using testsupport::settle;

// The new-entry sheet with its trigger section as the application installs it; the place picker is a stand-in
// that hands back the place the test chose.
class SheetTriggerRowsTest : public testsupport::CaptureFixture {
protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        SheetTriggerRows::install(defaults_, [this](AppModel* model, const EntityID& itemId,
                                                    std::function<void(const TriggerReminder&)> onPick, QWidget*) {
            ++placePickers_;
            EXPECT_EQ(model, model_.get());
            TriggerReminder place;
            place.id = EntityID::generate(*now_);
            place.itemId = itemId;
            place.event = TriggerEvent::arrive;
            place.placeName = QStringLiteral("Офис");
            place.latitude = 52.52;
            place.longitude = 13.40;
            place.radius = 150;
            place.updatedAt = *now_;
            onPick(place);
        });
    }
    void TearDown() override {
        NewEntrySheet::setTriggerRows({});
        widget_.reset();
        CaptureFixture::TearDown();
    }

    NewEntrySheet& show(const QString& text) {
        NewEntrySheetModel::Options options;
        options.text = text;
        widget_ = std::make_unique<NewEntrySheet>(*model_, std::move(options), environment());
        widget_->show();
        return *widget_;
    }
    TriggerRows* rows() const { return qobject_cast<TriggerRows*>(widget_->triggerRows()); }
    void chooseCar(int item) const { rows()->carMenu()->menu()->actions().at(item)->trigger(); }
    int helpSheets() const { return int(widget_->findChildren<CarPlaySetupSheet*>().size()); }
    std::vector<TriggerEvent> events() const {
        std::vector<TriggerEvent> events;
        for (const TriggerReminder& trigger : widget_->sheetModel().triggers()) events.push_back(trigger.event);
        return events;
    }

    QSettings defaults_{sandbox_.root() + QStringLiteral("/defaults.ini"), QSettings::IniFormat};
    int placePickers_ = 0;
    std::unique_ptr<NewEntrySheet> widget_;
};

TEST_F(SheetTriggerRowsTest, PlaceAndCarTriggersAreEditedInTheSheetAndSavedWithTheEntry) {
    NewEntrySheet& sheet = show(QStringLiteral("Забрать посылку"));
    NewEntrySheetModel& entry = sheet.sheetModel();
    ASSERT_TRUE(rows());
    EXPECT_TRUE(rows()->isVisibleTo(&sheet));
    EXPECT_TRUE(rows()->rowTexts().isEmpty());

    chooseCar(0);  // "При подключении к CarPlay"
    EXPECT_EQ(events(), (std::vector{TriggerEvent::carplayConnect}));
    EXPECT_EQ(helpSheets(), 1);  // the help comes by itself after the first car trigger
    // The same event again: refused, and no second help although the first was only just shown.
    chooseCar(0);
    EXPECT_EQ(events(), (std::vector{TriggerEvent::carplayConnect}));
    EXPECT_EQ(helpSheets(), 1);
    chooseCar(1);  // "При отключении от CarPlay"
    rows()->placeButton()->click();
    EXPECT_EQ(placePickers_, 1);
    EXPECT_EQ(events(),
              (std::vector{TriggerEvent::carplayConnect, TriggerEvent::carplayDisconnect, TriggerEvent::arrive}));
    EXPECT_EQ(rows()->rowTexts(),
              (QStringList{QStringLiteral("При подключении к CarPlay"), QStringLiteral("При отключении от CarPlay"),
                           QStringLiteral("Когда приду: Офис")}));
    for (const TriggerReminder& trigger : entry.triggers()) EXPECT_EQ(trigger.itemId, entry.newItemId());

    // The remove button of the first row takes only that trigger out of the entry's list.
    QList<QToolButton*> removes;
    for (QToolButton* button : rows()->findChildren<QToolButton*>()) {
        if (button->accessibleName() == QStringLiteral("Удалить")) removes.append(button);
    }
    ASSERT_EQ(removes.size(), 3);  // made row by row, in list order
    removes.first()->click();
    EXPECT_EQ(events(), (std::vector{TriggerEvent::carplayDisconnect, TriggerEvent::arrive}));
    settle();
    EXPECT_EQ(rows()->rowTexts().size(), 2);
    EXPECT_TRUE(store_->triggers(entry.newItemId()).empty());  // nothing is written before saving

    const std::vector<TriggerReminder> pending = entry.triggers();
    await(entry.saveAndWait());
    ASSERT_TRUE(store_->item(entry.newItemId()));
    std::vector<TriggerReminder> saved = store_->triggers(entry.newItemId());
    ASSERT_EQ(saved.size(), 2u);
    std::vector<EntityID> savedIds, pendingIds;
    for (const TriggerReminder& trigger : saved) savedIds.push_back(trigger.id);
    for (const TriggerReminder& trigger : pending) pendingIds.push_back(trigger.id);
    std::sort(savedIds.begin(), savedIds.end());
    std::sort(pendingIds.begin(), pendingIds.end());
    EXPECT_EQ(savedIds, pendingIds);
    const auto place = std::find_if(saved.begin(), saved.end(),
                                    [](const TriggerReminder& t) { return t.event == TriggerEvent::arrive; });
    ASSERT_NE(place, saved.end());
    EXPECT_EQ(place->placeName, QStringLiteral("Офис"));
    EXPECT_EQ(place->radius, 150);
}

// Where `widget` inks its symbol and where its text begins, in `root`'s coordinates: the left edges of the first
// two runs of columns holding a pixel unlike the one at the widget's top left.
std::pair<int, int> symbolAndTextLeft(QWidget* widget, QWidget* root) {
    const QImage image = widget->grab().toImage();
    const QRgb ground = image.pixel(0, 0);
    std::vector<int> starts;
    bool inked = false;
    for (int x = 0; x < image.width() && starts.size() < 2; ++x) {
        bool column = false;
        for (int y = 0; y < image.height() && !column; ++y) {
            const QRgb p = image.pixel(x, y);
            column = std::abs(qGray(p) - qGray(ground)) > 40;
        }
        if (column && !inked) starts.push_back(x);
        inked = column;
    }
    EXPECT_EQ(starts.size(), 2u);
    starts.resize(2, -1000);
    const int origin = widget->mapTo(root, QPoint()).x();
    return {origin + starts[0], origin + starts[1]};
}

// The added triggers' rows and the flat buttons that add them are one column: their symbols start at one left edge
// and their texts at another.
TEST_F(SheetTriggerRowsTest, TriggerRowsAndTheButtonsUnderThemShareTheirColumns) {
    NewEntrySheet& sheet = show(QStringLiteral("Заправить машину"));
    chooseCar(0);
    chooseCar(1);
    settle();
    ASSERT_EQ(rows()->rowTexts().size(), 2);
    const std::pair place = symbolAndTextLeft(rows()->placeButton(), rows());
    EXPECT_NEAR(symbolAndTextLeft(rows()->carMenu(), rows()).first, place.first, 1);
    for (QLabel* text : rows()->findChildren<QLabel*>(QStringLiteral("triggerText"))) {
        SCOPED_TRACE(text->text().toStdString());
        QWidget* row = text->parentWidget();
        const std::pair shown = symbolAndTextLeft(row, rows());
        // The row's symbol, and its text where the label starts inking it.
        EXPECT_NEAR(shown.first, place.first, 1);
        EXPECT_NEAR(shown.second, place.second, 1);
    }
    EXPECT_TRUE(sheet.isVisible());
}

// The middle of what is inked inside `area` of `image` (pixels unlike the image's top left), from top to bottom.
double inkMiddle(const QImage& image, const QRect& area) {
    const QRgb ground = image.pixel(0, 0);
    int top = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (std::abs(qGray(image.pixel(x, y)) - qGray(ground)) > 40) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
        }
    }
    EXPECT_GE(top, 0) << "nothing inked";
    return (top + bottom) / 2.0;
}

// A trigger's symbol stands on its text's line, though the remove button makes the row taller than the text.
TEST_F(SheetTriggerRowsTest, ARowsSymbolStandsOnTheLineOfItsText) {
    show(QStringLiteral("Заправить машину"));
    chooseCar(0);
    chooseCar(1);
    settle();
    const QList<QLabel*> texts = rows()->findChildren<QLabel*>(QStringLiteral("triggerText"));
    ASSERT_EQ(texts.size(), 2);
    for (QLabel* text : texts) {
        SCOPED_TRACE(text->text().toStdString());
        QWidget* row = text->parentWidget();
        const QImage image = row->grab().toImage();
        QLabel* symbol = nullptr;
        for (QLabel* label : row->findChildren<QLabel*>()) {
            if (!label->pixmap().isNull()) symbol = label;
        }
        ASSERT_NE(symbol, nullptr);
        ASSERT_GT(row->height(), text->sizeHint().height() + 4) << "a row no taller than its text shows nothing";
        EXPECT_NEAR(inkMiddle(image, symbol->geometry()), inkMiddle(image, text->geometry()), 2.0);
    }
}

TEST_F(SheetTriggerRowsTest, TriggersAloneAreContentButNoTitle) {
    NewEntrySheet& sheet = show(QString());
    NewEntrySheetModel& entry = sheet.sheetModel();
    EXPECT_TRUE(entry.mayCloseByItself());
    rows()->placeButton()->click();
    EXPECT_FALSE(entry.mayCloseByItself());  // closing would lose the place: it asks first
    EXPECT_FALSE(entry.canSave());
}

TEST_F(SheetTriggerRowsTest, TheRowsFollowTheSheetsList) {
    NewEntrySheet& sheet = show(QStringLiteral("Заправить машину"));
    TriggerReminder car;
    car.id = EntityID::generate(*now_);
    car.itemId = sheet.sheetModel().newItemId();
    car.event = TriggerEvent::carplayDisconnect;
    sheet.sheetModel().setTriggers({car});
    EXPECT_EQ(rows()->rowTexts(), QStringList{QStringLiteral("При отключении от CarPlay")});
    chooseCar(1);  // already in the sheet's list
    EXPECT_EQ(sheet.sheetModel().triggers().size(), 1u);
}

}  // namespace
}  // namespace tavlin
