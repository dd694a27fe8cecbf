// Sheets whose size is only bounded below (or between two heights) take the height of what they hold: the whole
// form shows without scrolling and no empty band stays under it, unless the sheet stands at its least height.

#include "alarms/alarms_screens.h"
#include "app/screen_registry.h"
#include "model_fixture.h"
#include "shell/installed_screens.h"
#include "support/application_font.h"

#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

#include <functional>
#include <memory>

namespace tavlin {
namespace {

class SheetSizesTest : public testsupport::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        ScreenRegistry::shared().clear();
        defaults_ = std::make_unique<QSettings>(sandbox_.root() + QStringLiteral("/velmora.conf"), QSettings::IniFormat);
        installScreens(ScreenRegistry::shared(), {defaults_.get(), nullptr, nullptr});
    }
    void TearDown() override {
        ScreenRegistry::shared().clear();
        ModelFixture::TearDown();
    }
    Item entry() {
        Item item;
        item.id = EntityID::generate(store_->now());
        item.kind = ItemKind::task;
        item.title = QStringLiteral("Созвон с командой");
        item.createdAt = store_->now();
        item.timing = ItemTiming::allDay(LocalDate{2026, 3, 6});
        return store_->createItem(item);
    }
    static void layOut() {
        for (int i = 0; i < 6; ++i) QApplication::processEvents();
    }
    // The sheet opened last by a call that does not hand it back.
    static QDialog* openedSheet(const char* name) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String(name) && widget->isVisible()) return qobject_cast<QDialog*>(widget);
        return nullptr;
    }

    testsupport::ApplicationFont font_{13.0};
    std::unique_ptr<QSettings> defaults_;
};

// The empty height under the last shown widget of `form`, inside `viewport` (the column's bottom margin kept).
int emptyBelow(const QWidget* form, const QWidget* viewport) {
    int bottom = 0;
    for (const QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(form)) bottom = std::max(bottom, child->geometry().bottom() + 1);
    const int margin = form->layout() ? form->layout()->contentsMargins().bottom() : 0;
    return viewport->height() - form->mapTo(viewport, QPoint(0, bottom)).y() - margin;
}

TEST_F(SheetSizesTest, SheetsTakeTheHeightOfTheirContentWithinTheirBounds) {
    const Item item = entry();
    const ScreenRegistry& screens = ScreenRegistry::shared();
    struct Sheet {
        const char* name;
        std::function<QDialog*()> open;
        int least;  // the sheet's least height
        int most;   // its greatest (0: none but the screen)
    };
    const auto sheet = [&](ScreenRegistry::SheetKind kind, Presented request) {
        return [&, kind, request] { return qobject_cast<QDialog*>((*screens.sheet(kind))(*model_, request, nullptr)); };
    };
    const Sheet sheets[] = {
        {"reschedule", sheet(ScreenRegistry::SheetKind::reschedule, Presented::reschedule(Occurrence(item))), 420, 0},
        {"day off", sheet(ScreenRegistry::SheetKind::dayOff, Presented::dayOff(LocalDate{2026, 3, 6})), 440, 0},
        {"place picker",
         [&] {
             openPlacePicker(model_.get(), item.id, {}, nullptr);
             return openedSheet("placePicker");
         },
         300, 700},
        {"habit editor", sheet(ScreenRegistry::SheetKind::habitEditor, Presented::habitEditor(std::nullopt)), 300, 700},
        {"list editor", [&] { return (*screens.listEditor())(*model_, std::nullopt, nullptr); }, 360, 0},
    };
    for (const double points : {13.0, 22.0}) {
        font_.set(points);
        for (const Sheet& s : sheets) {
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(int(points)) + " pt");
            std::unique_ptr<QDialog> window(s.open());
            ASSERT_NE(window, nullptr);
            window->show();
            layOut();
            const int most = s.most ? s.most : QWIDGETSIZE_MAX;
            EXPECT_GE(window->height(), s.least);
            EXPECT_LE(window->height(), most);
            QScrollArea* scroll = window->findChild<QScrollArea*>();
            const QWidget* form = scroll ? scroll->widget() : window.get();
            const QWidget* viewport = scroll ? scroll->viewport() : window.get();
            if (scroll && window->height() < most) EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
            // No empty band under the content, except where the least height leaves one.
            if (window->height() > s.least) EXPECT_LE(emptyBelow(form, viewport), 2);
            window->close();
        }
    }
}

}  // namespace
}  // namespace tavlin
