// Every interactive control, drawn through the application's style in both palettes, stands out from what
// surrounds it (its boundary at least 3:1), and the palette's text roles read (at least 4.5:1).
#include "app/view_kit/application_style.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/done_circle.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/segmented_control.h"
#include "app/view_kit/tick_ring.h"
#include "app/view_kit/toggle.h"
#include "qt_environment.h"
#include "support/reading_contrast.h"
#include "support/screen_contrast.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavlin {
namespace {

double ratio(const QColor& a, const QColor& b) {
    return testsupport::contrastRatio(a, b);
}

struct Theme {
    const char* name;
    std::function<QPalette()> palette;
};

const Theme themes[] = {
    {"light", [] { return QApplication::style()->standardPalette(); }},
    {"dark", [] { return darkWindowPalette(); }},
};

class ContrastTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QApplication::setStyle(new ApplicationStyle); }
};

// --- Control boundaries ----------------------------------------------------------------------------------

constexpr int margin = 8;

// A picture of one control on a ground of the palette's `ground` role, and where the control lies in it.
struct Drawn {
    QImage image;
    QRect control;
};

// A widget drawn inside a host that fills the ground, as a form row or a window does.
Drawn drawWidget(QWidget* control, const QPalette& palette, QPalette::ColorRole ground,
                 const std::function<QRect(QWidget*)>& part) {
    QWidget host;
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    host.setBackgroundRole(ground);
    control->setParent(&host);
    control->setPalette(palette);
    const QSize size = control->sizeHint().expandedTo(QSize(16, 16));
    control->setGeometry(margin, margin, size.width(), size.height());
    host.resize(size.width() + 2 * margin, size.height() + 2 * margin);
    host.ensurePolished();
    control->ensurePolished();
    QImage image(host.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    host.render(&image);
    const QRect area = part(control).translated(control->pos());
    control->setParent(nullptr);
    return {image, area};
}

// Something painted straight onto the ground (a done circle, a tick ring) at `side` pixels.
Drawn drawPainted(int side, const QPalette& palette, QPalette::ColorRole ground,
                  const std::function<void(QPainter&, const QRectF&)>& paint) {
    QImage image(side + 2 * margin, side + 2 * margin, QImage::Format_RGB32);
    image.fill(palette.color(ground));
    QPainter painter(&image);
    const QRect area(margin, margin, side, side);
    paint(painter, QRectF(area));
    return {image, area};
}

QRect whole(QWidget* control) {
    return control->rect();
}

QRect indicator(QWidget* control) {
    auto* button = static_cast<QAbstractButton*>(control);
    QStyleOptionButton option;
    option.initFrom(button);
    const bool radio = qobject_cast<QRadioButton*>(control) != nullptr;
    return button->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                           &option, button);
}

// The strongest contrast against the ground along the control's left edge, at mid-height: the boundary a
// person sees where the control meets its surroundings.
double boundaryContrast(const Drawn& drawn, const QColor& ground) {
    const int y = drawn.control.center().y();
    double strongest = 1.0;
    for (int x = drawn.control.left(); x <= drawn.control.left() + 3; ++x)
        strongest = std::max(strongest, ratio(drawn.image.pixelColor(x, y), ground));
    return strongest;
}

struct ControlCase {
    const char* name;
    std::function<Drawn(const QPalette&, QPalette::ColorRole)> draw;
};

template <class Button>
ControlCase button(const char* name, bool checked) {
    return {name, [checked](const QPalette& palette, QPalette::ColorRole ground) {
                auto control = std::make_unique<Button>();
                control->setChecked(checked);
                return drawWidget(control.get(), palette, ground, indicator);
            }};
}

ControlCase segments(const char* name) {
    return {name, [](const QPalette& palette, QPalette::ColorRole ground) {
                SegmentedControl control;
                control.addSegment(QStringLiteral("Заметка"), 0)->setChecked(true);
                control.addSegment(QStringLiteral("Задача"), 1);
                control.addSegment(QStringLiteral("Напоминание"), 2);
                return drawWidget(&control, palette, ground, whole);
            }};
}

ControlCase lastSegment(const char* name) {
    // The first segment unchosen: its own edge makes the boundary.
    return {name, [](const QPalette& palette, QPalette::ColorRole ground) {
                SegmentedControl control;
                control.addSegment(QStringLiteral("Приду"), 0);
                control.addSegment(QStringLiteral("Уйду"), 1)->setChecked(true);
                return drawWidget(&control, palette, ground, whole);
            }};
}

ControlCase doneCircle(const char* name, bool done) {
    return {name, [done](const QPalette& palette, QPalette::ColorRole ground) {
                return drawPainted(DoneCircle::side, palette, ground, [&](QPainter& painter, const QRectF& area) {
                    painter.drawPixmap(area.topLeft(), DoneCircle::pixmap(done, palette));
                });
            }};
}

ControlCase tickRing(const char* name, std::optional<double> arc, bool done) {
    return {name, [arc, done](const QPalette& palette, QPalette::ColorRole ground) {
                return drawPainted(30, palette, ground, [&](QPainter& painter, const QRectF& area) {
                    TickRing::paint(painter, area, arc, done, palette);
                });
            }};
}

const ControlCase controls[] = {
    button<QCheckBox>("check_box_unchecked", false),
    button<QCheckBox>("check_box_checked", true),
    button<Toggle>("toggle_off", false),
    button<Toggle>("toggle_on", true),
    button<QRadioButton>("radio_unchecked", false),
    button<QRadioButton>("radio_checked", true),
    {"field_frame",
     [](const QPalette& palette, QPalette::ColorRole ground) {
         QLineEdit field;
         return drawWidget(&field, palette, ground, whole);
     }},
    {"text_area_frame",
     [](const QPalette& palette, QPalette::ColorRole ground) {
         QPlainTextEdit area;
         area.setPlaceholderText(QStringLiteral("Мысли, итоги дня…"));
         return drawWidget(&area, palette, ground, whole);
     }},
    {"composite_field_frame",
     [](const QPalette& palette, QPalette::ColorRole ground) {
         // A field of several parts, as the new entry's composer: a frameless text field and its buttons inside.
         std::unique_ptr<QFrame> field(FormGroup::fieldFrame(nullptr));
         auto* rows = new QVBoxLayout(field.get());
         auto* text = new QTextEdit(field.get());
         text->setFrameShape(QFrame::NoFrame);
         text->setFixedHeight(40);
         rows->addWidget(text);
         return drawWidget(field.get(), palette, ground, whole);
     }},
    {"combo_box_frame",
     [](const QPalette& palette, QPalette::ColorRole ground) {
         QComboBox combo;
         combo.addItem(QStringLiteral("Никогда"));
         return drawWidget(&combo, palette, ground, whole);
     }},
    {"spin_box_frame",
     [](const QPalette& palette, QPalette::ColorRole ground) {
         QSpinBox spin;
         return drawWidget(&spin, palette, ground, whole);
     }},
    {"progress_track_empty",
     [](const QPalette& palette, QPalette::ColorRole ground) {
         QProgressBar bar;  // as the review's progress: thin, no text, nothing done yet
         bar.setTextVisible(false);
         bar.setRange(0, 2);
         bar.setValue(0);
         bar.setFixedSize(200, 6);
         return drawWidget(&bar, palette, ground, whole);
     }},
    segments("segmented_first_chosen"),
    lastSegment("segmented_first_open"),
    doneCircle("done_circle_open", false),
    doneCircle("done_circle_done", true),
    tickRing("tick_ring_without_goal", std::nullopt, false),
    tickRing("tick_ring_half_way", 0.5, false),
    tickRing("tick_ring_done", 1.0, true),
};

TEST_F(ContrastTest, EveryControlsBoundaryStandsOutInBothThemes) {
    for (const Theme& theme : themes) {
        const QPalette palette = theme.palette();
        for (const QPalette::ColorRole ground : {QPalette::Window, QPalette::Base}) {
            for (const ControlCase& control : controls) {
                SCOPED_TRACE(std::string(theme.name) + " / " + control.name +
                             (ground == QPalette::Window ? " on the window" : " on a row"));
                const Drawn drawn = control.draw(palette, ground);
                EXPECT_GE(boundaryContrast(drawn, palette.color(ground)), 3.0);
            }
        }
    }
}

// A progress bar half-way: the part done and the rest of the track each stand out from the ground and read as two
// (3:1 apart or a gap between them), and the track is filled (an empty bar is not drawn as a thin empty field).
TEST_F(ContrastTest, AProgressBarsDonePartStandsOutFromItsTrack) {
    for (const Theme& theme : themes) {
        SCOPED_TRACE(theme.name);
        const QPalette palette = theme.palette();
        QWidget host;
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        host.resize(200 + 2 * margin, 6 + 2 * margin);
        auto* bar = new QProgressBar(&host);  // as the review's progress: thin, no text
        bar->setTextVisible(false);
        bar->setRange(0, 2);
        bar->setValue(1);
        bar->setGeometry(margin, margin, 200, 6);
        QImage image(host.size(), QImage::Format_RGB32);
        host.render(&image);
        EXPECT_TRUE(testsupport::doneStandsApart(image, bar->geometry(), palette.color(QPalette::Window)));
        const QColor open = image.pixelColor(margin + 150, margin + 3);
        EXPECT_NE(open.rgb(), palette.color(QPalette::Base).rgb());
    }
}

// The measure itself: a control drawn in the colour of its ground is found invisible.
TEST_F(ContrastTest, AControlInTheGroundsColourIsFoundInvisible) {
    QPalette palette = darkWindowPalette();
    const Drawn drawn = drawPainted(20, palette, QPalette::Base, [&](QPainter& painter, const QRectF& area) {
        painter.setPen(QPen(palette.color(QPalette::Base).lighter(110), 1.5));
        painter.drawEllipse(area.adjusted(1, 1, -1, -1));
    });
    EXPECT_LT(boundaryContrast(drawn, palette.color(QPalette::Base)), 3.0);
}

// --- Text roles ------------------------------------------------------------------------------------------

struct TextCase {
    const char* name;
    QPalette::ColorRole text;
    QPalette::ColorRole ground;
};

const TextCase texts[] = {
    {"window_text", QPalette::WindowText, QPalette::Window},
    {"text_on_base", QPalette::Text, QPalette::Base},
    {"text_on_alternate_rows", QPalette::Text, QPalette::AlternateBase},
    {"button_text", QPalette::ButtonText, QPalette::Button},
    {"secondary_on_base", QPalette::PlaceholderText, QPalette::Base},
    {"secondary_on_window", QPalette::PlaceholderText, QPalette::Window},
    {"selected_text", QPalette::HighlightedText, QPalette::Highlight},
    {"link_on_base", QPalette::Link, QPalette::Base},
    {"tool_tip", QPalette::ToolTipText, QPalette::ToolTipBase},
};

TEST_F(ContrastTest, TextRolesReadInBothThemes) {
    for (const Theme& theme : themes) {
        const QPalette palette = theme.palette();
        for (const TextCase& text : texts) {
            SCOPED_TRACE(std::string(theme.name) + " / " + text.name);
            EXPECT_GE(ratio(palette.color(text.text), palette.color(text.ground)), 4.5);
        }
        SCOPED_TRACE(std::string(theme.name) + " / chosen segment");
        EXPECT_GE(ratio(ControlColors::onSelectedFill(palette), ControlColors::selectedFill(palette)), 4.5);
    }
}

// Named colours and the caption grey used as text on the tinted grounds they are drawn on (a banner or a
// button at 15 % of a named colour over the window): the ink they are given reads, keeps its own colour when it
// already did, and is not simply replaced by the text colour when it did not.
TEST_F(ContrastTest, NamedColoursGivenAsTextReadOnTheirTintedGrounds) {
    struct InkCase {
        const char* name;
        PaletteColor ink;                  // ignored when `placeholder`
        bool placeholder;                  // the palette's caption grey instead
        std::optional<PaletteColor> tint;  // the ground's 15 % tint over the window; none: the window itself
    };
    const InkCase cases[] = {
        {"warning on its tint", Palette::warnPair, false, Palette::warnPair},
        {"warning on the window", Palette::warnPair, false, std::nullopt},
        {"accent on the warning tint", Palette::accentPair, false, Palette::warnPair},
        {"ok on the ok tint", Palette::okPair, false, Palette::okPair},
        {"caption grey on the warning tint", Palette::warnPair, true, Palette::warnPair},
    };
    for (const Theme& theme : themes) {
        const QPalette palette = theme.palette();
        const Appearance appearance = appearanceFor(palette, DesktopColorScheme::none);
        const QColor window = palette.color(QPalette::Window);
        const QColor text = palette.color(QPalette::WindowText);
        for (const InkCase& c : cases) {
            SCOPED_TRACE(std::string(theme.name) + " / " + c.name);
            QColor ground = window;
            if (c.tint) {
                QColor tint = c.tint->resolve(appearance);
                tint.setAlphaF(0.15f);
                ground = ControlColors::over(tint, window);
            }
            const QColor ink = c.placeholder ? palette.color(QPalette::PlaceholderText) : c.ink.resolve(appearance);
            const QColor given = ControlColors::readableOn(ink, ground, text);
            EXPECT_GE(ratio(given, ground), 4.5);
            if (ratio(ink, ground) >= 4.7)
                EXPECT_EQ(given.rgb(), ink.rgb());
            else
                EXPECT_NE(given.rgb(), text.rgb());
        }
    }
}

// A desktop palette with faint secondary text gets readable secondary text from the style.
TEST_F(ContrastTest, TheStyleMakesAFaintDesktopSecondaryTextRead) {
    QPalette desktop = darkWindowPalette();
    desktop.setColor(QPalette::PlaceholderText, QColor(0x40, 0x40, 0x44));
    ApplicationStyle style;
    style.polish(desktop);
    EXPECT_GE(ratio(desktop.color(QPalette::PlaceholderText), desktop.color(QPalette::Window)), 4.5);
    EXPECT_GE(ratio(desktop.color(QPalette::PlaceholderText), desktop.color(QPalette::Base)), 4.5);
}

}  // namespace
}  // namespace tavlin
