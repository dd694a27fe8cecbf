#include "app/language_fixture.h"
#include "app/qt_environment.h"
#include "app/view_kit/text_styles.h"
#include "schedule_editors/repeat_section.h"
#include "schedule_editors/reschedule_sheet.h"
#include "schedule_editors/schedule_fields.h"
#include "support/application_font.h"
#include "support/fixed_calendars.h"
#include "support/wait_until.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace tavlin {
namespace {

using testsupport::ApplicationFont;
using testsupport::berlin;

// The width the sections get inside the narrowest sheet (420) less the form's insets.
constexpr int hostWidth = 388;

// A section in a window of a fixed width, as a sheet's form holds it: nothing may reach past that width.
struct Host {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    void hold(QWidget* section) {
        window->setFixedWidth(hostWidth);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(section);
        layout->addStretch(1);
        window->show();
        settle();
    }
    // Lays the window out again at its width and the height its content asks for, as a scrolling form would.
    void settle() {
        QApplication::processEvents();
        // Not adjustSize(): it keeps a window within two thirds of the screen.
        const int height =
            window->hasHeightForWidth() ? window->heightForWidth(hostWidth) : window->sizeHint().height();
        window->resize(hostWidth, std::max(height, window->minimumSizeHint().height()));
        QApplication::processEvents();
    }
    QRect rectOf(const QWidget* widget) const {
        return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    }
};

// One row that changes with the text size: its label and its control, in the mode the font asks for.
struct Row {
    QWidget* label;
    QWidget* control;
};

struct SectionCase {
    const char* name;
    // Builds the section into the host.
    std::function<void(Host&)> make;
    // Whether the section lays the row out stacked now.
    std::function<bool(const Host&)> stacked;
    // The row's label and control for the layout in force.
    std::function<Row(const Host&, bool stacked)> row;
    // Stacked rows put the label above the control; the others keep the label before the control and change it.
    bool labelAbove;
    // Further checks of the row in each layout (texts, accessibility).
    std::function<void(const Host&, bool stacked)> check = {};
};

template <typename T>
T* find(const Host& host, const char* name = nullptr) {
    T* found = name ? host.window->findChild<T*>(QString::fromLatin1(name)) : host.window->findChild<T*>();
    EXPECT_NE(found, nullptr) << (name ? name : "widget");
    return found;
}

// Every visible text and control lies inside the host, and every label gets at least the room its text asks for.
void expectNothingClipped(const Host& host) {
    const QRect bounds = host.window->rect();
    for (QWidget* widget : host.window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(host.window.get())) continue;
        const bool text = qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget);
        const bool control = qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget);
        if (!text && !control) continue;
        SCOPED_TRACE(widget->objectName().toStdString() + " " + widget->metaObject()->className());
        EXPECT_TRUE(bounds.contains(host.rectOf(widget))) << "outside the host";
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
            } else {
                EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
                EXPECT_LE(label->sizeHint().height(), label->height()) << label->text().toStdString();
            }
        }
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            EXPECT_LE(box->sizeHint().width(), box->width());
            EXPECT_LE(box->sizeHint().height(), box->height());
        }
    }
}

// A switch stands bare on its title's line at the trailing edge of its row (10 in), as the entry's Done switch
// does, in both layouts.
void expectSwitchAtTheTrailingEdge(const Host& host, QLabel* title, QCheckBox* toggle) {
    ASSERT_TRUE(title->isVisibleTo(host.window.get()));
    EXPECT_TRUE(toggle->text().isEmpty());
    const QRect label = host.rectOf(title);
    const QRect box = host.rectOf(toggle);
    EXPECT_TRUE(label.top() < box.bottom() && box.top() < label.bottom()) << "not on the title's line";
    EXPECT_EQ(box.right(), host.rectOf(toggle->parentWidget()).right() - 10);
}

void expectLayout(const Host& host, const SectionCase& section, bool stacked) {
    ASSERT_EQ(section.stacked(host), stacked);
    const Row row = section.row(host, stacked);
    ASSERT_TRUE(row.label && row.control);
    ASSERT_TRUE(row.label->isVisibleTo(host.window.get()));
    ASSERT_TRUE(row.control->isVisibleTo(host.window.get()));
    const QRect label = host.rectOf(row.label);
    const QRect control = host.rectOf(row.control);
    if (stacked && section.labelAbove) {
        // Label above, control below it, both at the leading edge; a field (a picker, a stepper) across the row's
        // whole width within its insets of 10, so that a wide sheet's form uses its width.
        EXPECT_LE(label.bottom(), control.top());
        EXPECT_EQ(label.left(), control.left());
        if (qobject_cast<QAbstractSpinBox*>(row.control) || qobject_cast<QComboBox*>(row.control)) {
            // A picker that sizes itself to its items asks for its place once more after a new text size: the
            // row's layout may place it in a later turn of the event loop.
            const auto edge = [&] { return host.rectOf(row.control->parentWidget()).right() - 10; };
            EXPECT_TRUE(testsupport::waitUntil([&] { return host.rectOf(row.control).right() == edge(); }))
                << host.rectOf(row.control).right() << " short of " << edge();
        }
    } else {
        // One line: the label leads, the control follows on the same line.
        EXPECT_LT(label.right(), control.left());
        EXPECT_TRUE(label.top() < control.bottom() && control.top() < label.bottom());
    }
    if (section.check) section.check(host, stacked);
}

class TextSizeTest : public testsupport::LanguageFixture {
protected:
    static Instant berlinAt(int64_t month, int64_t day, int64_t hour) {
        return *berlin().instant(2026, month, day, hour, 0);
    }
    const Instant now = berlinAt(3, 9, 9);
};

TEST_F(TextSizeTest, RowsStackAtAnAccessibilityTextSizeAndNothingIsClipped) {
    const ItemTiming timing = ItemTiming::at(berlinAt(3, 12, 10), QStringLiteral("Europe/Berlin"));
    auto fieldsModel = std::make_shared<std::unique_ptr<ScheduleFieldsModel>>();
    auto makeFields = [&, fieldsModel](Host& host) {
        *fieldsModel =
            std::make_unique<ScheduleFieldsModel>(ScheduleDraft(timing, 90, now, berlin()), ItemKind::task, berlin());
        host.hold(new ScheduleFields(fieldsModel->get()));
    };
    auto fieldsStacked = [](const Host& host) { return find<ScheduleFields>(host)->stacked(); };
    auto repeatModel = std::make_shared<std::unique_ptr<RepeatSectionModel>>();
    const LocalDate start{2026, 3, 12};
    auto makeRepeat = [&, repeatModel](Host& host) {
        *repeatModel = std::make_unique<RepeatSectionModel>(
            RepeatDraft::read(QStringLiteral("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR;COUNT=12"), start, std::nullopt,
                              now, berlin()),
            start, TextContext{QStringLiteral("ru_RU"), berlin()});
        host.hold(new RepeatSection(repeatModel->get()));
    };

    const std::vector<SectionCase> cases = {
        {"the date row", makeFields, fieldsStacked,
         [](const Host& host, bool) -> Row {
             auto* fields = find<ScheduleFields>(host);
             return {fields->dateTitle(), fields->datePicker()};
         },
         true,
         [](const Host& host, bool stacked) {
             auto* fields = find<ScheduleFields>(host);
             expectSwitchAtTheTrailingEdge(host, fields->dateTitle(), fields->dateSwitch());
             EXPECT_EQ(fields->dateSwitch()->accessibleName(), QStringLiteral("Дата"));
             if (!stacked) {
                 EXPECT_LT(host.rectOf(fields->datePicker()).right(), host.rectOf(fields->dateSwitch()).left());
             }
         }},
        {"the time row", makeFields, fieldsStacked,
         [](const Host& host, bool) -> Row {
             auto* fields = find<ScheduleFields>(host);
             return {fields->timeTitle(), fields->timePicker()};
         },
         true,
         [](const Host& host, bool) {
             auto* fields = find<ScheduleFields>(host);
             expectSwitchAtTheTrailingEdge(host, fields->timeTitle(), fields->timeSwitch());
             // The date row's picker comes before the time row's switch.
             EXPECT_LT(host.rectOf(fields->datePicker()).bottom(), host.rectOf(fields->timeSwitch()).top());
             // The duration row stays one line in both layouts.
             EXPECT_TRUE(fields->durationPicker()->isVisibleTo(host.window.get()));
         }},
        {"the duration row", makeFields, fieldsStacked,
         [](const Host& host, bool) -> Row {
             auto* fields = find<ScheduleFields>(host);
             return {find<QLabel>(host, "scheduleTitleDuration"), fields->durationPicker()};
         },
         true},
        {"the repeat kind row", makeRepeat, [](const Host& host) { return find<RepeatSection>(host)->stacked(); },
         [](const Host& host, bool) -> Row {
             auto* kind = find<RepeatSection>(host)->kindPicker();
             return {kind->parentWidget()->findChildren<QLabel*>().value(0), kind};
         },
         true},
        {"the count row", makeRepeat, [](const Host& host) { return find<RepeatSection>(host)->stacked(); },
         [](const Host& host, bool) -> Row {
             auto* count = find<RepeatSection>(host)->countStepper();
             return {count->parentWidget()->findChildren<QLabel*>().value(0), count};
         },
         true,
         [](const Host& host, bool) {
             auto* count = find<RepeatSection>(host)->countStepper();
             EXPECT_EQ(count->parentWidget()->findChildren<QLabel*>().value(0)->text(),
                       QStringLiteral("Сколько раз: 12"));
         }},
        {"the interval row", makeRepeat, [](const Host& host) { return find<RepeatSection>(host)->stacked(); },
         [](const Host& host, bool stacked) -> Row {
             auto* section = find<RepeatSection>(host);
             return {stacked ? section->intervalPhrase() : section->intervalTitle(), section->intervalStepper()};
         },
         false,
         [](const Host& host, bool stacked) {
             auto* section = find<RepeatSection>(host);
             // The phrase alone labels the stepper; "Интервал" stays its accessible name. The number box stands
             // inside the phrase: "Каждые [2] недели".
             EXPECT_EQ(section->intervalTitle()->isVisibleTo(host.window.get()), !stacked);
             EXPECT_EQ(section->intervalPhrase()->text(), QStringLiteral("Каждые"));
             EXPECT_EQ(section->intervalUnit()->text(), QStringLiteral("недели"));
             EXPECT_EQ(section->intervalStepper()->accessibleName(), QStringLiteral("Интервал"));
             EXPECT_EQ(section->intervalStepper()->accessibleDescription(), QStringLiteral("Каждые 2 недели"));
             if (!stacked) {
                 EXPECT_LT(host.rectOf(section->intervalTitle()).right(),
                           host.rectOf(section->intervalPhrase()).left());
             }
             EXPECT_LT(host.rectOf(section->intervalPhrase()).right(), host.rectOf(section->intervalStepper()).left());
             EXPECT_LT(host.rectOf(section->intervalStepper()).right(), host.rectOf(section->intervalUnit()).left());
         }},
        {"a free-window suggestion",
         [](Host& host) {
             host.hold(new SuggestionButton(QStringLiteral("Пт, 13 мар., 11:00–12:00"), QStringLiteral("Свободно")));
         },
         [](const Host& host) { return find<SuggestionButton>(host)->stacked(); },
         [](const Host& host, bool) -> Row {
             auto* button = find<SuggestionButton>(host);
             return {button->titleLabel(), button->chooseLabel()};
         },
         true,
         [](const Host& host, bool stacked) {
             auto* button = find<SuggestionButton>(host);
             auto* subtitle = find<QLabel>(host, "suggestionSubtitle");
             EXPECT_LE(host.rectOf(button->titleLabel()).bottom(), host.rectOf(subtitle).top());
             if (stacked) {
                 // "Выбрать" under the whole title block.
                 EXPECT_LE(host.rectOf(subtitle).bottom(), host.rectOf(button->chooseLabel()).top());
             } else {
                 // "Выбрать" at the trailing side, centred on the title block.
                 const QRect choose = host.rectOf(button->chooseLabel());
                 EXPECT_GT(choose.left(), host.window->width() / 2);
                 const int block = (host.rectOf(button->titleLabel()).top() + host.rectOf(subtitle).bottom()) / 2;
                 EXPECT_LE(std::abs(choose.center().y() - block), 2);
             }
             EXPECT_TRUE(host.window->rect().contains(host.rectOf(button)));
         }},
        {"a whole-day suggestion",
         [](Host& host) { host.hold(new SuggestionButton(QStringLiteral("воскресенье, 27 сентября"), std::nullopt)); },
         [](const Host& host) { return find<SuggestionButton>(host)->stacked(); },
         [](const Host& host, bool) -> Row {
             auto* button = find<SuggestionButton>(host);
             return {button->titleLabel(), button->chooseLabel()};
         },
         true},
    };

    // Ordinary desktop sizes keep one line; from 20 points on the rows stack.
    const std::vector<std::pair<double, bool>> sizes = {{10, false}, {13, false}, {20, true}, {24, true}};
    for (const SectionCase& section : cases) {
        for (const auto& [points, stacked] : sizes) {
            SCOPED_TRACE(std::string(section.name) + " at " + std::to_string(points) + " pt");
            ApplicationFont font(points);
            Host host;
            section.make(host);
            expectLayout(host, section, stacked);
            expectNothingClipped(host);

            // A change of the text size while shown lays the row out again, and back.
            font.set(stacked ? 13 : 22);
            host.settle();
            expectLayout(host, section, !stacked);
            font.set(points);
            host.settle();
            expectLayout(host, section, stacked);
            expectNothingClipped(host);
        }
    }
}

}  // namespace
}  // namespace tavlin
