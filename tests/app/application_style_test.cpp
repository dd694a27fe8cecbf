#include "app/view_kit/application_style.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/toggle.h"
#include "qt_environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace tavlin {
namespace {

// WCAG relative luminance and contrast ratio of two opaque colours.
double luminance(const QColor& color) {
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
constexpr double uiComponentContrast = 3.0;

// --- Indicator size follows the text ---------------------------------------------------------------

struct SizeCase {
    const char* name;
    double pointSize;
    bool grows;
};

class IndicatorSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(IndicatorSizeTest, GrowsWithTheFontAboveTheNormalSizeOnly) {
    ApplicationStyle style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QCheckBox box(QStringLiteral("Сделано"));
    QFont font = box.font();
    font.setPointSizeF(GetParam().pointSize);
    box.setFont(font);
    const double ratio = GetParam().pointSize / ApplicationStyle::normalPointSize;
    for (const QStyle::PixelMetric metric : {QStyle::PM_IndicatorWidth, QStyle::PM_IndicatorHeight,
                                             QStyle::PM_ExclusiveIndicatorWidth, QStyle::PM_ExclusiveIndicatorHeight}) {
        SCOPED_TRACE(static_cast<int>(metric));
        const int base = fusion->pixelMetric(metric, nullptr, &box);
        const int size = style.pixelMetric(metric, nullptr, &box);
        if (!GetParam().grows) {
            EXPECT_EQ(size, base);
        } else {
            // The font's height grows about as its point size does.
            EXPECT_GT(size, base);
            EXPECT_NEAR(size, base * ratio, base * ratio * 0.2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IndicatorSizeTest,
                         ::testing::Values(SizeCase{"small_10pt", 10.0, false}, SizeCase{"normal_13pt", 13.0, false},
                                           SizeCase{"accessibility_22pt", 22.0, true},
                                           SizeCase{"largest_30pt", 30.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IndicatorSizeTest, ACheckBoxAtALargeFontAsksForTheLargerIndicator) {
    ApplicationStyle style;
    QCheckBox normal(QStringLiteral("Сделано")), large(QStringLiteral("Сделано"));
    normal.setStyle(&style);
    large.setStyle(&style);
    QFont font = normal.font();
    font.setPointSizeF(13.0);
    normal.setFont(font);
    font.setPointSizeF(22.0);
    large.setFont(font);
    EXPECT_GE(large.sizeHint().height(), style.pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &large));
    EXPECT_GT(style.pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &large),
              style.pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &normal));
}

// A switch with a label stands at the trailing end of its row, its label at the leading end, as the switches beside
// the schedule rows' titles do; a click on the switch turns it. A check box keeps its box before the text.
TEST(ToggleLayoutTest, ALabelledSwitchStandsAtTheTrailingEndOfItsRow) {
    ApplicationStyle style;
    struct Case {
        const char* name;
        bool toggle;
        Qt::LayoutDirection direction;
        bool indicatorTrails;
    };
    const Case cases[] = {
        {"switch", true, Qt::LeftToRight, true},
        {"switch right to left", true, Qt::RightToLeft, true},
        {"check box", false, Qt::LeftToRight, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QCheckBox> box(c.toggle ? new Toggle(QStringLiteral("Сделано"))
                                                : new QCheckBox(QStringLiteral("Сделано")));
        box->setStyle(&style);
        box->setLayoutDirection(c.direction);
        box->resize(320, box->sizeHint().height());
        box->show();
        QStyleOptionButton option;
        option.initFrom(box.get());
        option.text = box->text();
        const QRect indicator = style.subElementRect(QStyle::SE_CheckBoxIndicator, &option, box.get());
        const QRect label = style.subElementRect(QStyle::SE_CheckBoxContents, &option, box.get());
        const bool trailing =
            c.direction == Qt::LeftToRight ? indicator.right() >= box->width() - 2 : indicator.left() <= 1;
        EXPECT_EQ(trailing, c.indicatorTrails) << indicator.x() << "+" << indicator.width();
        EXPECT_FALSE(indicator.intersects(label));
        EXPECT_GE(label.width(), box->fontMetrics().horizontalAdvance(box->text()));
        // Drawn there too: something is painted at the row's trailing end only where the switch stands.
        const QImage image = box->grab().toImage().scaled(box->size());
        const QColor ground = image.pixelColor(box->width() / 2, 1);
        int painted = 0;
        const int endLeft = c.direction == Qt::LeftToRight ? box->width() - indicator.width() : 0;
        for (int x = endLeft; x < endLeft + indicator.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) painted += image.pixelColor(x, y) != ground;
        }
        EXPECT_EQ(painted > 0, c.indicatorTrails) << painted;
        QTest::mouseClick(box.get(), Qt::LeftButton, Qt::NoModifier, indicator.center());
        EXPECT_TRUE(box->isChecked());
    }
}

// A single-line field keeps room between its frame and its text, as a field of several lines does; a field drawn
// without a frame (the one inside a spin box) keeps its text where it was.
TEST(FieldTextTest, TheTextOfAFramedFieldStandsClearOfItsFrame) {
    ApplicationStyle style;
    QPalette palette = ApplicationStyle::lightPalette();
    struct Case {
        const char* name;
        bool frame;
        int leastGap;
        int mostGap;
    };
    const Case cases[] = {{"framed", true, 5, 12}, {"frameless", false, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit field(QStringLiteral("Поездки"));
        field.setStyle(&style);
        field.setPalette(palette);
        field.setFrame(c.frame);
        field.resize(200, field.sizeHint().height());
        const QImage image = field.grab().toImage().scaled(field.size());
        // The first column of the text's ink, right of the frame's own columns.
        int first = -1;
        for (int x = 3; x < image.width() && first < 0; ++x) {
            for (int y = 3; y < image.height() - 3; ++y) {
                if (image.pixelColor(x, y).lightness() < 110) {
                    first = x;
                    break;
                }
            }
        }
        ASSERT_GE(first, 0);
        const int frameWidth = c.frame ? style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &field) : 0;
        EXPECT_GE(first - frameWidth, c.leastGap);
        EXPECT_LE(first - frameWidth, c.mostGap);
    }
}

// The width in pixels of what is drawn in `area` of `widget` in the text colour (dark pixels on the light palette).
int inkedWidth(QWidget& widget, const QRect& area) {
    const QImage image = widget.grab().toImage().scaled(widget.size());
    int left = area.right() + 1, right = area.left() - 1;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (image.pixelColor(x, y).lightness() < 110) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right >= left ? right - left + 1 : 0;
}

// At a large text size the arrows of combo boxes, date pickers and spin boxes grow with the text, and so does
// their room; the small icons of buttons and menus too. At the normal size nothing changes.
TEST(IndicatorSizeTest, ArrowsTheirRoomAndSmallIconsGrowWithTheText) {
    ApplicationStyle style;
    const QPalette palette = ApplicationStyle::lightPalette();
    struct Arrowed {
        const char* name;
        std::function<QWidget*()> make;
        QStyle::ComplexControl control;
        QStyle::SubControl arrow;
    };
    const Arrowed kinds[] = {
        {"combo box",
         [] {
             auto* c = new QComboBox;
             c->addItems({QStringLiteral("Никогда"), QStringLiteral("Каждый день")});
             return c;
         },
         QStyle::CC_ComboBox, QStyle::SC_ComboBoxArrow},
        {"spin box",
         [] {
             auto* s = new QSpinBox;
             s->setRange(0, 10);
             s->setValue(5);
             return s;
         },
         QStyle::CC_SpinBox, QStyle::SC_SpinBoxUp},
        {"date picker",
         [] {
             auto* d = new QDateEdit(QDate(2026, 12, 18));
             d->setCalendarPopup(true);
             return d;
         },
         QStyle::CC_ComboBox, QStyle::SC_ComboBoxArrow},
    };
    for (const Arrowed& kind : kinds) {
        SCOPED_TRACE(kind.name);
        int room[2] = {0, 0}, ink[2] = {0, 0};
        for (int large = 0; large < 2; ++large) {
            std::unique_ptr<QWidget> widget(kind.make());
            widget->setStyle(&style);
            widget->setPalette(palette);
            QFont font = widget->font();
            font.setPointSizeF(large ? 22.0 : 13.0);
            widget->setFont(font);
            widget->resize(widget->sizeHint());
            QRect rect;
            if (kind.control == QStyle::CC_ComboBox) {
                QStyleOptionComboBox option;
                option.initFrom(widget.get());
                option.rect = widget->rect();
                option.subControls = QStyle::SC_All;
                option.frame = true;
                rect = style.subControlRect(kind.control, &option, kind.arrow, widget.get());
            } else {
                QStyleOptionSpinBox option;
                option.initFrom(widget.get());
                option.rect = widget->rect();
                option.subControls = QStyle::SC_All;
                option.frame = true;
                option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
                rect = style.subControlRect(kind.control, &option, kind.arrow, widget.get());
            }
            room[large] = rect.width();
            ink[large] = inkedWidth(*widget, rect.adjusted(1, 1, -1, -1));
        }
        EXPECT_GT(ink[0], 0);
        EXPECT_GE(room[1], room[0] * 1.4) << room[0] << " → " << room[1];
        EXPECT_GE(ink[1], ink[0] * 1.4) << ink[0] << " → " << ink[1];
    }
    QCheckBox normal, large;
    QFont font = normal.font();
    font.setPointSizeF(13.0);
    normal.setFont(font);
    font.setPointSizeF(22.0);
    large.setFont(font);
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (QStyle::PixelMetric metric :
         {QStyle::PM_SmallIconSize, QStyle::PM_ButtonIconSize, QStyle::PM_MenuButtonIndicator}) {
        EXPECT_EQ(style.pixelMetric(metric, nullptr, &normal), fusion->pixelMetric(metric));
        EXPECT_GE(style.pixelMetric(metric, nullptr, &large), style.pixelMetric(metric, nullptr, &normal) * 1.4);
    }
}

// The first and last columns of `area` of `image` holding a pixel in the text colour (dark on the light palette),
// or {-1, -1}.
std::pair<int, int> inkedColumns(const QImage& image, const QRect& area) {
    int left = -1, right = -1;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (image.pixelColor(x, y).lightness() < 110) {
                if (left < 0) left = x;
                right = x;
                break;
            }
        }
    }
    return {left, right};
}

// A combo box as wide as it asks to be keeps its entry clear of its frame and of its arrow at every text size: the
// room beside the text grows with the text as the arrow does.
TEST(IndicatorSizeTest, AComboBoxKeepsItsTextClearOfItsArrowAtEveryTextSize) {
    ApplicationStyle style;
    const QPalette palette = ApplicationStyle::lightPalette();
    // Combo boxes with their entry chosen, and a date picker that opens a calendar (drawn as a combo box).
    const std::function<QWidget*()> kinds[] = {
        [] {
            auto* c = new QComboBox;
            c->addItems({QStringLiteral("15"), QStringLiteral("1 hr, 30 min")});
            c->setCurrentIndex(1);
            return c;
        },
        [] {
            auto* c = new QComboBox;
            c->addItems({QStringLiteral("15"), QStringLiteral("Каждый день")});
            c->setCurrentIndex(1);
            return c;
        },
        [] {
            auto* c = new QComboBox;
            c->addItems({QStringLiteral("15"), QStringLiteral("Без списка")});
            c->setCurrentIndex(1);
            return c;
        },
        [] {
            auto* d = new QDateEdit(QDate(2026, 12, 18));
            d->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
            d->setDisplayFormat(QStringLiteral("MMM d, yyyy"));
            d->setCalendarPopup(true);
            return d;
        },
    };
    for (const auto& make : kinds) {
        for (const double pointSize : {13.0, 22.0}) {
            std::unique_ptr<QWidget> widget(make());
            QWidget& combo = *widget;
            SCOPED_TRACE(combo.metaObject()->className() + std::string(" at ") + std::to_string(pointSize));
            combo.setStyle(&style);
            combo.setPalette(palette);
            QFont font = combo.font();
            font.setPointSizeF(pointSize);
            combo.setFont(font);
            combo.resize(combo.sizeHint());
            combo.show();
            QApplication::processEvents();
            QStyleOptionComboBox option;
            option.initFrom(&combo);
            option.rect = combo.rect();
            option.subControls = QStyle::SC_All;
            option.frame = true;
            const QRect arrow = style.subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &combo);
            const QImage image = combo.grab().toImage().scaled(combo.size());
            const int frame = style.pixelMetric(QStyle::PM_ComboBoxFrameWidth, &option, &combo);
            const QRect inside = combo.rect().adjusted(frame + 1, frame + 1, -frame - 1, -frame - 1);
            const auto [textLeft, textRight] =
                inkedColumns(image, QRect(inside.left(), inside.top(), arrow.left() - inside.left(), inside.height()));
            const auto [arrowLeft, arrowRight] = inkedColumns(image, arrow.intersected(inside));
            ASSERT_GE(textLeft, 0);
            ASSERT_GE(arrowLeft, 0);
            const int beforeText = textLeft - frame;
            const int afterText = arrowLeft - textRight - 1;
            // In heights of the font's line: about what Fusion leaves at the normal size.
            const double line = QFontMetrics(font).height();
            EXPECT_GE(beforeText, 0.25 * line);
            EXPECT_GE(afterText, 0.45 * line)
                << "text " << textLeft << "–" << textRight << ", arrow from " << arrowLeft;
        }
    }
}

// The first column of `widget`'s picture holding a pixel unlike its top left one (its ground), or -1.
int firstInkedColumn(QWidget& widget) {
    const QImage image = widget.grab().toImage().scaled(widget.size());
    const int ground = qGray(image.pixel(0, 0));
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (std::abs(qGray(image.pixel(x, y)) - ground) > 60) return x;
        }
    }
    return -1;
}

// A link (a frameless button shown in the link colour, a tool button or a flat push button) begins its text at
// its leading edge, as a label does, so that it lines up with the texts around it (a banner's heading, a form's
// labels), and it is wide enough for its whole text.
TEST(LinkTest, ALinksTextBeginsAtItsEdgeAsALabelsDoes) {
    ApplicationStyle style;
    const QPalette palette = ApplicationStyle::lightPalette();
    for (const char* text : {"Отчёт по проекту", "Назад"}) {
        for (const double pointSize : {13.0, 22.0}) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(pointSize));
            QToolButton tool;
            tool.setAutoRaise(true);
            QPushButton push;
            push.setFlat(true);
            QLabel label(QString::fromUtf8(text));
            for (QWidget* widget : std::initializer_list<QWidget*>{&tool, &push, &label}) {
                widget->setStyle(&style);
                widget->setPalette(palette);
                QFont font = widget->font();
                font.setPointSizeF(pointSize);
                widget->setFont(font);
            }
            for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{&tool, &push}) {
                showAsLink(button);
                button->setText(QString::fromUtf8(text));
            }
            for (QWidget* widget : std::initializer_list<QWidget*>{&tool, &push, &label})
                widget->resize(widget->sizeHint());
            const int labelStarts = firstInkedColumn(label);
            ASSERT_GE(labelStarts, 0);
            for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{&tool, &push}) {
                SCOPED_TRACE(button->metaObject()->className());
                EXPECT_NEAR(firstInkedColumn(*button), labelStarts, 1);
                EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
            }
        }
    }
}

// The box around every pixel in which two grabs of the same size differ (empty when they are the same).
QRect differingBox(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// A framed button (a sheet's Cancel and Save) keeps room at both sides of its text at every text size, so its
// text never touches its frame; a flat button (a link-like action) is not widened.
TEST(IndicatorSizeTest, AFramedButtonKeepsRoomBesideItsTextAtEveryTextSize) {
    ApplicationStyle style;
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const char* text : {"Отмена", "Сохранить", "Move everything as shown"}) {
        for (const double pointSize : {13.0, 22.0}) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(pointSize));
            QPushButton framed(QString::fromUtf8(text));
            QPushButton flat(QString::fromUtf8(text));
            QPushButton baseFlat(QString::fromUtf8(text));
            flat.setFlat(true);
            baseFlat.setFlat(true);
            for (QPushButton* button : {&framed, &flat, &baseFlat}) {
                button->setStyle(button == &baseFlat ? fusion.get() : &style);
                QFont font = button->font();
                font.setPointSizeF(pointSize);
                button->setFont(font);
            }
            const QFontMetrics metrics(framed.font());
            const int room = (framed.sizeHint().width() - metrics.horizontalAdvance(framed.text())) / 2;
            EXPECT_GE(room, metrics.height() / 2);
            EXPECT_EQ(flat.sizeHint().width(), baseFlat.sizeHint().width());
        }
    }
}

// A menu whose section heading is longer than its entries (the calendar's day menu: "четверг, 17 декабря" over
// one short entry) is wide enough for the whole heading, at both text sizes.
TEST(MenuSectionTest, AHeadingLongerThanTheEntriesIsNotCut) {
    ApplicationStyle style;
    for (const double points : {13.0, 22.0}) {
        SCOPED_TRACE(points);
        QMenu menu;
        menu.setStyle(&style);
        QFont font = menu.font();
        font.setPointSizeF(points);
        menu.setFont(font);
        const QString heading = QStringLiteral("Thursday, December 17");
        QAction* section = menu.addSection(heading);
        menu.addAction(QStringLiteral("Day off"));
        menu.ensurePolished();
        const QSize size = menu.sizeHint();
        // The heading is drawn 5 pixels in from each side of its row, and the row lies inside the menu.
        const QRect row = menu.actionGeometry(section);
        EXPECT_GE(row.width() - 10, QFontMetrics(font).horizontalAdvance(heading));
        EXPECT_LE(row.right(), size.width());
    }
}

// A flat tool button with its text beside its symbol that opens a menu on a click ("Добавить напоминание") shows
// a small arrow. Three grabs of one size tell the arrow and the text apart: the button with its menu and text, the
// same without text (its arrow alone) and a button with neither. At both text sizes the arrow stays inside the
// button, stands beside the text's end (not under it) with a little room; at the large size it is drawn larger.
TEST(IndicatorSizeTest, TheArrowOfAButtonThatOpensAMenuGrowsWithTheText) {
    ApplicationStyle style;
    const QPalette palette = ApplicationStyle::lightPalette();
    QRect arrow[2];
    for (int large = 0; large < 2; ++large) {
        SCOPED_TRACE(large ? "22 pt" : "13 pt");
        QMenu menu;
        menu.addAction(QStringLiteral("За 15 минут"));
        QToolButton labelled, bare, plain;
        QToolButton* buttons[3] = {&labelled, &bare, &plain};
        for (QToolButton* button : buttons) {
            button->setStyle(&style);
            button->setPalette(palette);
            button->setAutoRaise(true);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            QFont font = button->font();
            font.setPointSizeF(large ? 22.0 : 13.0);
            button->setFont(font);
        }
        labelled.setText(QStringLiteral("Добавить напоминание"));
        for (QToolButton* button : {&labelled, &bare}) {
            button->setMenu(&menu);
            button->setPopupMode(QToolButton::InstantPopup);
        }
        const QSize size = labelled.sizeHint();
        QImage grabs[3];
        for (int i = 0; i < 3; ++i) {
            buttons[i]->resize(size);
            grabs[i] = buttons[i]->grab().toImage().scaled(size);
        }
        arrow[large] = differingBox(grabs[1], grabs[2]);
        const QRect text = differingBox(grabs[0], grabs[1]);
        ASSERT_FALSE(arrow[large].isEmpty());
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(arrow[large]));
        EXPECT_FALSE(arrow[large].intersects(text))
            << "arrow at x " << arrow[large].left() << ", text ends at x " << text.right();
        // Beside the text with a little room, not under its end: a gap, and the arrow's middle near the text's.
        EXPECT_GE(arrow[large].left() - text.right(), 3)
            << "arrow at x " << arrow[large].left() << ", text ends at x " << text.right();
        const int middle = arrow[large].center().y();
        EXPECT_LE(std::abs(middle - text.center().y()), text.height() / 4)
            << "arrow's middle at y " << middle << ", text from y " << text.top() << " to " << text.bottom();
    }
    EXPECT_GE(arrow[1].width(), arrow[0].width() * 1.4) << arrow[0].width() << " → " << arrow[1].width();
    EXPECT_GE(arrow[1].height(), arrow[0].height() * 1.3) << arrow[0].height() << " → " << arrow[1].height();
}

// --- Outline contrast on a dark window -------------------------------------------------------------

struct OutlineCase {
    const char* name;
    QStyle::PrimitiveElement element;
    bool viewItem;
};

class IndicatorOutlineTest : public ::testing::TestWithParam<OutlineCase> {};

// Draws the indicator of a 16 px box at (4, 4) on the dark window and returns the strongest contrast
// against the window found on its left edge, at mid-height.
TEST_P(IndicatorOutlineTest, StandsOutAgainstTheDarkWindow) {
    ApplicationStyle style;
    const QPalette palette = darkWindowPalette();
    const QColor window = palette.color(QPalette::Window);
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(window);
    const QRect box(4, 4, 16, 16);
    {
        QPainter painter(&image);
        if (GetParam().viewItem) {
            QStyleOptionViewItem option;
            option.rect = box;
            option.palette = palette;
            option.state = QStyle::State_Enabled | QStyle::State_On;
            option.checkState = Qt::Checked;
            style.drawPrimitive(GetParam().element, &option, &painter);
        } else {
            QStyleOptionButton option;
            option.rect = box;
            option.palette = palette;
            option.state = QStyle::State_Enabled | QStyle::State_Off;
            style.drawPrimitive(GetParam().element, &option, &painter);
        }
    }
    double strongest = 0;
    for (int x = box.left(); x <= box.left() + 1; ++x)
        strongest = std::max(strongest, contrast(image.pixelColor(x, box.center().y()), window));
    EXPECT_GE(strongest, uiComponentContrast);
}

INSTANTIATE_TEST_SUITE_P(Indicators, IndicatorOutlineTest,
                         ::testing::Values(OutlineCase{"check_box", QStyle::PE_IndicatorCheckBox, false},
                                           OutlineCase{"radio_button", QStyle::PE_IndicatorRadioButton, false},
                                           OutlineCase{"item_view_check", QStyle::PE_IndicatorItemViewItemCheck, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavlin
