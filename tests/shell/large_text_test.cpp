// With the desktop's text at 22 points every sheet and the inspector are as wide as their forms: nothing scrolls
// sideways, no row reaches under the scroll bar or past the edge, and no button is narrower than its text. At
// both text sizes a sheet bounded only below takes the height of its form.

#include "alarms/alarms_screens.h"
#include "alarms/carplay_setup_sheet.h"
#include "app/screen_registry.h"
#include "app/view_kit/segmented_control.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/text_styles.h"
#include "items/item_editor_view.h"
#include "items/item_row.h"
#include "model_fixture.h"
#include "shell/installed_screens.h"
#include "shell/main_view.h"
#include "support/application_font.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace tavlin {
namespace {

using testsupport::settle;

const QString kLongTitle = QStringLiteral("Подарок для Анны на день рождения: шарф, перчатки и книга о путешествиях");

class LargeTextTest : public testsupport::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        ScreenRegistry::shared().clear();
        defaults_ =
            std::make_unique<QSettings>(sandbox_.root() + QStringLiteral("/velmora.conf"), QSettings::IniFormat);
        installScreens(ScreenRegistry::shared(), {defaults_.get(), nullptr, nullptr});
    }
    void TearDown() override {
        ScreenRegistry::shared().clear();
        ItemRow::setRepeatSummary({});
        ModelFixture::TearDown();
    }
    void setPoints(double points) { font_.set(points); }
    // Opens the sheet that the registry makes for `kind` on `request`.
    QDialog* openSheet(ScreenRegistry::SheetKind kind, const Presented& request) {
        return qobject_cast<QDialog*>((*ScreenRegistry::shared().sheet(kind))(*model_, request, nullptr));
    }
    Item repeating() {
        Item item;
        item.id = EntityID::generate(store_->now());
        item.kind = ItemKind::task;
        item.title = kLongTitle;
        item.createdAt = store_->now();
        item.timing = ItemTiming::allDay(LocalDate{2026, 3, 6});
        item.rrule = QStringLiteral("FREQ=WEEKLY");
        return store_->createItem(item);
    }
    static void layOut() {
        for (int i = 0; i < 6; ++i) QApplication::processEvents();
    }
    // Every scrolling form in `window` fits its viewport's width, and every visible button in it is whole and
    // inside the viewport.
    static void expectFormsFit(QWidget* window) {
        const QList<QScrollArea*> scrolls = window->findChildren<QScrollArea*>();
        ASSERT_FALSE(scrolls.isEmpty());
        for (QScrollArea* scroll : scrolls) {
            if (!scroll->isVisibleTo(window) || !scroll->widget() || !scroll->widgetResizable()) continue;
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
            QWidget* viewport = scroll->viewport();
            EXPECT_LE(scroll->widget()->minimumSizeHint().width(), viewport->width());
            for (QAbstractButton* button : scroll->widget()->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(window) || button->text().isEmpty()) continue;
                SCOPED_TRACE(button->text().toStdString());
                // A button of a fixed size (a weekday's round button) keeps it; any other is at least as wide as
                // its contents.
                const int least =
                    button->minimumWidth() > 0 ? button->minimumWidth() : button->minimumSizeHint().width();
                EXPECT_GE(button->width(), least);
                EXPECT_LE(button->mapTo(viewport, QPoint(button->width(), 0)).x(), viewport->width());
            }
        }
    }

    // The sheet's title, on one line or wrapped over more, keeps a visible gap from the buttons beside it.
    static void expectTitleClear(QWidget* window) {
        auto* cancel = window->findChild<SheetCancelButton*>();
        ASSERT_NE(cancel, nullptr);
        QGridLayout* bar = nullptr;
        for (QGridLayout* grid : window->findChildren<QGridLayout*>())
            if (grid->indexOf(cancel) >= 0) bar = grid;
        ASSERT_NE(bar, nullptr);
        auto* title = qobject_cast<QLabel*>(bar->itemAtPosition(0, 1)->widget());
        ASSERT_NE(title, nullptr);
        SCOPED_TRACE(title->text().toStdString());
        const int line = QFontMetrics(title->font()).horizontalAdvance(title->text());
        QRect text = title->geometry();
        if (line <= title->width()) {
            text.setLeft(title->geometry().center().x() - line / 2);
            text.setWidth(line);
        } else {
            EXPECT_TRUE(title->wordWrap());
            EXPECT_GE(title->height(), title->heightForWidth(title->width()));
        }
        EXPECT_GE(text.left() - cancel->geometry().right(), 12);
        if (QLayoutItem* confirm = bar->itemAtPosition(0, 2)) {
            EXPECT_GE(confirm->widget()->geometry().left() - text.right(), 12);
        }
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

TEST_F(LargeTextTest, EverySheetIsAsWideAsItsForm) {
    const Item item = repeating();
    struct Sheet {
        const char* name;
        std::function<QWidget*()> open;
    };
    const auto sheet = [this](ScreenRegistry::SheetKind kind, Presented request) {
        return [this, kind, request] { return openSheet(kind, request); };
    };
    const Sheet sheets[] = {
        {"new entry",
         sheet(ScreenRegistry::SheetKind::newEntry, Presented::newEntry(std::nullopt, std::nullopt, false))},
        {"entry", sheet(ScreenRegistry::SheetKind::item, Presented::item(Occurrence(item)))},
        {"reschedule", sheet(ScreenRegistry::SheetKind::reschedule, Presented::reschedule(Occurrence(item)))},
        {"day off", sheet(ScreenRegistry::SheetKind::dayOff, Presented::dayOff(LocalDate{2026, 3, 6}))},
        {"habit editor", sheet(ScreenRegistry::SheetKind::habitEditor, Presented::habitEditor(std::nullopt))},
    };
    for (const double points : {13.0, 22.0}) {
        setPoints(points);
        for (const Sheet& s : sheets) {
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(int(points)) + " pt");
            std::unique_ptr<QWidget> window(s.open());
            ASSERT_NE(window, nullptr);
            window->show();
            layOut();
            expectFormsFit(window.get());
            expectTitleClear(window.get());
            window->close();
        }
    }
}

// The inspector beside the list: the Done switch and every button of a repeating entry's form show without dragging
// the splitter, the scroll bar beside the form covers none of them, and the long title shows its start.
TEST_F(LargeTextTest, TheInspectorIsAsWideAsItsForm) {
    const Item item = repeating();
    for (const double points : {13.0, 22.0}) {
        SCOPED_TRACE(points);
        setPoints(points);
        MainView view(*model_);
        view.resize(1400, 900);
        view.show();
        settle();
        view.window().setShowInspector(true);
        view.window().open(Occurrence(item, OccurrenceStart::date(LocalDate{2026, 3, 6})));  // one occurrence
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return view.inspectorPane()->findChild<ItemEditorView*>() != nullptr; }));
        settle();
        layOut();
        auto* editor = view.inspectorPane()->findChild<ItemEditorView*>();
        expectFormsFit(view.inspectorPane());
        QCheckBox* done = editor->doneSwitch();
        ASSERT_TRUE(done->isVisibleTo(&view));
        QWidget* viewport = editor->scrollArea()->viewport();
        EXPECT_LE(done->mapTo(viewport, QPoint(done->width(), 0)).x(), viewport->width());
        EXPECT_GE(done->width(), done->sizeHint().width());
        QLineEdit* title = editor->titleField();
        EXPECT_EQ(title->text(), kLongTitle);
        EXPECT_EQ(title->cursorPosition(), 0);
        EXPECT_LT(title->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), title->width() / 4);
    }
}

// The sidebar at 22 points: its rows' titles show whole (no sideways scroll bar under them) and its symbols grow
// with the text.
TEST_F(LargeTextTest, TheSidebarShowsItsRowsWhole) {
    for (const double points : {13.0, 22.0}) {
        SCOPED_TRACE(points);
        setPoints(points);
        MainView view(*model_);
        view.resize(1180, 720);
        view.show();
        settle();
        layOut();
        auto* sidebar = view.findChild<Sidebar*>();
        ASSERT_NE(sidebar, nullptr);
        QListView* rows = sidebar->view();
        EXPECT_FALSE(rows->horizontalScrollBar()->isVisible());
        EXPECT_LE(rows->sizeHintForColumn(0), rows->viewport()->width());
        EXPECT_GE(rows->iconSize().height(), QFontMetrics(rows->font()).ascent());
    }
}

// Every section at 22 points in a window restored at the width it had at the usual text size: no page scrolls
// sideways (the window grows to what the section needs) and nothing of it ends past the window's edge.
TEST_F(LargeTextTest, NoSectionScrollsSideways) {
    setPoints(22.0);
    const WindowSection::Kind kinds[] = {WindowSection::Kind::today,    WindowSection::Kind::inbox,
                                         WindowSection::Kind::calendar, WindowSection::Kind::habits,
                                         WindowSection::Kind::lists,    WindowSection::Kind::allNotes};
    MainView view(*model_);
    view.resize(1180, 720);
    view.show();
    settle();
    for (const WindowSection::Kind kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        view.window().select(WindowSection::of(kind));
        settle();
        layOut();
        QWidget* content = view.detailContent();
        ASSERT_NE(content, nullptr);
        for (QScrollArea* scroll : content->findChildren<QScrollArea*>()) {
            if (!scroll->isVisibleTo(&view)) continue;
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << scroll->metaObject()->className();
        }
        EXPECT_LE(content->mapTo(&view, QPoint(content->width(), 0)).x(), view.width());
    }
}

// Every section's page stands its title and its New entry button the same distance in from the page's edges, at
// both text sizes: moving between the sections nothing jumps sideways. The title keeps clear of the buttons beside
// it.
TEST_F(LargeTextTest, EverySectionsPageHasTheSameMargins) {
    TavlinList list;
    list.id = EntityID::generate(store_->now());
    list.title = QStringLiteral("Дом");
    store_->createList(list);
    repeating();
    const WindowSection sections[] = {
        WindowSection::of(WindowSection::Kind::today),    WindowSection::of(WindowSection::Kind::inbox),
        WindowSection::of(WindowSection::Kind::calendar), WindowSection::of(WindowSection::Kind::lists),
        WindowSection::of(WindowSection::Kind::allNotes), WindowSection::list(list.id),
    };
    for (const double points : {13.0, 22.0}) {
        setPoints(points);
        const QFont titleFont = textStyleFont(TextStyle::title);
        MainView view(*model_);
        view.resize(1400, 900);
        view.show();
        settle();
        std::optional<std::pair<int, int>> first;  // the title's left inset and the button's right inset
        for (const WindowSection& section : sections) {
            SCOPED_TRACE(std::to_string(int(section.kind)) + " at " + std::to_string(int(points)) + " pt");
            view.window().select(section);
            settle();
            layOut();
            QWidget* page = view.detailContent();
            ASSERT_NE(page, nullptr);
            NewEntryButton* button = nullptr;
            for (NewEntryButton* candidate : page->findChildren<NewEntryButton*>())
                if (candidate->isVisibleTo(page)) button = candidate;
            ASSERT_NE(button, nullptr);
            const int buttonInset = page->width() - button->mapTo(page, QPoint(button->width(), 0)).x();
            // The page's title: the first visible text in the title style, on the button's line.
            std::optional<int> titleInset;
            QLabel* title = nullptr;
            for (QLabel* label : page->findChildren<QLabel*>()) {
                if (!label->isVisibleTo(page) || label->text().isEmpty()) continue;
                if (label->font().pointSizeF() < titleFont.pointSizeF() - 0.01) continue;
                const int left = label->mapTo(page, label->contentsRect().topLeft()).x();
                const int across = label->mapTo(page, QPoint(0, label->height() / 2)).y();
                const int buttonMiddle = button->mapTo(page, QPoint(0, button->height() / 2)).y();
                if (std::abs(across - buttonMiddle) > label->height()) continue;
                if (!titleInset || left < *titleInset) {
                    titleInset = left;
                    title = label;
                }
            }
            // The title (its text fills its label, or wraps within it) stands at least a line of body text clear
            // of the first control after it on its line.
            ASSERT_NE(title, nullptr);
            const QRect titleRect(title->mapTo(page, QPoint()), title->size());
            std::optional<int> next;
            for (QWidget* widget : page->findChildren<QWidget*>()) {
                if (widget == title || !widget->isVisibleTo(page) || !widget->focusPolicy()) continue;
                const QRect rect(widget->mapTo(page, QPoint()), widget->size());
                if (rect.left() <= titleRect.right() || rect.top() > titleRect.bottom() ||
                    rect.bottom() < titleRect.top())
                    continue;
                if (!next || rect.left() < *next) next = rect.left();
            }
            ASSERT_TRUE(next);
            EXPECT_GE(*next - titleRect.right() - 1, QFontMetrics(QApplication::font()).height());
            // The calendar's title stands after its arrows; its first arrow stands where the others' titles do.
            if (section.kind == WindowSection::Kind::calendar) {
                QToolButton* back = nullptr;
                for (QToolButton* candidate : page->findChildren<QToolButton*>())
                    if (candidate->isVisibleTo(page) &&
                        (!back || candidate->mapTo(page, QPoint()).x() < back->mapTo(page, QPoint()).x()))
                        back = candidate;
                ASSERT_NE(back, nullptr);
                titleInset = back->mapTo(page, QPoint()).x();
            }
            ASSERT_TRUE(titleInset);
            const std::pair insets{*titleInset, buttonInset};
            if (!first) first = insets;
            EXPECT_EQ(insets, *first);
        }
    }
}

// The place picker's sections (the arrive/leave control, the finding card, the map, the place card) stand as far
// apart as the new-entry sheet's sections do, at both text sizes.
TEST_F(LargeTextTest, ThePlacePickersSectionsStandTheFormsSpacingApart) {
    const Item item = repeating();
    // The gaps between the visible sections of a sheet's form, top to bottom, each after the section it follows.
    const auto gaps = [](QDialog* window) {
        QScrollArea* scroll = window->findChild<QScrollArea*>();
        std::vector<std::pair<QWidget*, int>> found;
        QWidget* above = nullptr;
        for (QWidget* child : scroll->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isVisibleTo(window)) continue;
            if (above) found.emplace_back(above, child->geometry().top() - above->geometry().bottom() - 1);
            above = child;
        }
        return found;
    };
    for (const double points : {13.0, 22.0}) {
        SCOPED_TRACE(points);
        setPoints(points);
        std::unique_ptr<QDialog> entry(
            qobject_cast<QDialog*>((*ScreenRegistry::shared().sheet(ScreenRegistry::SheetKind::newEntry))(
                *model_, Presented::newEntry(std::nullopt, std::nullopt, false), nullptr)));
        entry->show();
        layOut();
        // The new entry's gap between its Kind card (the one holding its segmented control) and the next section.
        QWidget* kinds = entry->findChild<SegmentedControl*>();
        ASSERT_NE(kinds, nullptr);
        std::optional<int> formGap;
        for (const auto& [section, gap] : gaps(entry.get()))
            if (section->isAncestorOf(kinds)) formGap = gap;
        ASSERT_TRUE(formGap);
        openPlacePicker(model_.get(), item.id, {}, nullptr);
        QDialog* picker = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("placePicker") && widget->isVisible())
                picker = qobject_cast<QDialog*>(widget);
        ASSERT_NE(picker, nullptr);
        std::unique_ptr<QDialog> owned(picker);
        layOut();
        const auto pickerGaps = gaps(picker);
        ASSERT_GE(pickerGaps.size(), 3u);
        for (const auto& [section, gap] : pickerGaps) EXPECT_EQ(gap, *formGap) << section->metaObject()->className();
    }
}

// The car help at 22 points, where its usual height grows past the screen: it stays within the screen and its
// steps scroll.
TEST_F(LargeTextTest, TheCarHelpStaysWithinTheScreen) {
    setPoints(22.0);
    CarPlaySetupSheet sheet({}, nullptr);
    sheet.show();
    layOut();
    ASSERT_NE(sheet.screen(), nullptr);
    EXPECT_LE(sheet.height(), sheet.screen()->availableGeometry().height());
    QScrollArea* scroll = sheet.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), scroll->widget()->height() > scroll->viewport()->height());
}

// Sheets whose size is only bounded below (or between two heights) take the height of what they hold: the whole
// form shows without scrolling and no empty band stays under it, unless the sheet stands at its least height.
TEST_F(LargeTextTest, SheetsTakeTheHeightOfTheirContentWithinTheirBounds) {
    const Item item = repeating();
    const ScreenRegistry& screens = ScreenRegistry::shared();
    struct Sheet {
        const char* name;
        std::function<QDialog*()> open;
        int least;  // the sheet's least height
        int most;   // its greatest (0: none but the screen)
    };
    const auto sheet = [this](ScreenRegistry::SheetKind kind, Presented request) {
        return [this, kind, request] { return openSheet(kind, request); };
    };
    const Sheet sheets[] = {
        {"new entry",
         sheet(ScreenRegistry::SheetKind::newEntry, Presented::newEntry(std::nullopt, std::nullopt, false)), 300, 640},
        {"entry", sheet(ScreenRegistry::SheetKind::item, Presented::item(Occurrence(item))), 300, 640},
        {"reschedule", sheet(ScreenRegistry::SheetKind::reschedule, Presented::reschedule(Occurrence(item))), 420, 0},
        {"day off", sheet(ScreenRegistry::SheetKind::dayOff, Presented::dayOff(LocalDate{2026, 3, 6})), 440, 0},
        {"place picker",
         [&] {
             openPlacePicker(model_.get(), item.id, {}, nullptr);
             for (QWidget* widget : QApplication::topLevelWidgets()) {
                 if (widget->objectName() == QLatin1String("placePicker") && widget->isVisible())
                     return qobject_cast<QDialog*>(widget);
             }
             return static_cast<QDialog*>(nullptr);
         },
         300, 700},
        {"habit editor", sheet(ScreenRegistry::SheetKind::habitEditor, Presented::habitEditor(std::nullopt)), 300, 700},
        {"list editor", [&] { return (*screens.listEditor())(*model_, std::nullopt, nullptr); }, 360, 0},
    };
    for (const double points : {13.0, 22.0}) {
        setPoints(points);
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
            if (scroll && window->height() < most) {
                EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
            }
            // No empty band under the content, except where the least height leaves one.
            if (window->height() > s.least) {
                EXPECT_LE(emptyBelow(form, viewport), 2);
            }
            window->close();
        }
    }
}

// Beside the list the inspector's title field shows a title wider than itself ending in one ellipsis, painted as a
// field holding just that start and "…" would be, in Russian and in English, at the usual text size and at 22
// points; the full title is its text and its tooltip. With the focus it holds the full title, and what is typed
// there saves the full title.
TEST_F(LargeTextTest, TheInspectorsTitleEndsInAnEllipsisWhereItIsCut) {
    const QString titles[] = {
        QStringLiteral("Подготовить презентацию для совета директоров к итоговому собранию квартала"),
        QStringLiteral("Prepare the slides for the board of directors before the quarterly review meeting"),
    };
    const QString ellipsis = QStringLiteral("…");
    for (const QString& title : titles) {
        for (const double points : {13.0, 22.0}) {
            SCOPED_TRACE(title.toStdString() + " at " + std::to_string(points));
            setPoints(points);
            Item item;
            item.id = EntityID::generate(store_->now() + points + title.size());
            item.kind = ItemKind::task;
            item.title = title;
            item.createdAt = store_->now();
            item = store_->createItem(item);
            MainView view(*model_);
            view.resize(1400, 900);
            view.show();
            settle();
            view.window().setShowInspector(true);
            view.window().open(Occurrence(item));
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return view.inspectorPane()->findChild<ItemEditorView*>() != nullptr; }));
            settle();
            layOut();
            auto* editor = view.inspectorPane()->findChild<ItemEditorView*>();
            QLineEdit* field = editor->titleField();
            editor->doneSwitch()->setFocus();
            settle();
            ASSERT_FALSE(field->hasFocus());
            ASSERT_GT(QFontMetrics(field->font()).horizontalAdvance(title), field->width()) << "the title is cut";

            // The painted field is the same picture as a plain field holding one start of the title and "…", all of
            // which the plain field shows: with its cursor at the end it does not scroll.
            const QImage painted = field->grab().toImage();
            auto* plain = new QLineEdit(field->parentWidget());
            plain->setFont(field->font());
            plain->setTextMargins(field->textMargins());
            plain->setGeometry(field->geometry());
            plain->setFocusPolicy(Qt::NoFocus);
            plain->show();
            const auto plainShowing = [&](const QString& text, qsizetype cursor = 0) {
                plain->setText(text);
                plain->setCursorPosition(int(cursor));
                return plain->grab().toImage();
            };
            const auto showsWhole = [&](const QString& text, const QImage& image) {
                return plainShowing(text) == image && plainShowing(text, text.size()) == image;
            };
            qsizetype kept = -1;
            for (qsizetype n = title.size() - 1; n > 0 && kept < 0; --n) {
                if (showsWhole(title.left(n) + ellipsis, painted)) kept = n;
            }
            ASSERT_GT(kept, 0) << "the field shows no start of the title with an ellipsis";
            // The ellipsis stands at the end of what fits: one more letter and it would not.
            const int room = field->contentsRect().width() - field->textMargins().left() - field->textMargins().right();
            EXPECT_GT(QFontMetrics(field->font()).horizontalAdvance(title.left(kept + 1) + ellipsis), room - 8);
            EXPECT_NE(plainShowing(title), painted) << "not the title cut at the field's edge";
            EXPECT_EQ(field->text(), title);
            EXPECT_EQ(field->toolTip(), title);

            // With the focus the field holds the full title and shows its end, where typing goes on.
            field->setFocus(Qt::OtherFocusReason);
            settle();
            ASSERT_TRUE(field->hasFocus());
            EXPECT_EQ(field->text(), title);
            EXPECT_EQ(field->cursorPosition(), title.size());
            const QImage focused = field->grab().toImage();
            EXPECT_NE(focused, painted);
            for (qsizetype n = title.size() - 1; n > 0; --n) {
                ASSERT_FALSE(showsWhole(title.left(n) + ellipsis, focused)) << "shortened while focused";
            }
            // Leaving the field shortens it again, from the title's start.
            editor->doneSwitch()->setFocus();
            settle();
            EXPECT_EQ(field->grab().toImage(), painted);
            delete plain;  // before the save, which builds the editor anew

            field->setFocus(Qt::OtherFocusReason);
            settle();
            QTest::keyClicks(field, QStringLiteral(" 2"));
            settle();
            ASSERT_TRUE(editor->saveButton()->isEnabled());
            editor->saveButton()->click();
            ASSERT_TRUE(testsupport::waitUntil([&] { return store_->item(item.id)->title == title + " 2"; }))
                << store_->item(item.id)->title.toStdString();
        }
    }
}

}  // namespace
}  // namespace tavlin
