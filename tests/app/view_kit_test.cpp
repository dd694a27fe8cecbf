#include "app/app_model.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/question.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "support/fixed_calendars.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QSvgRenderer>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace tavlin {
namespace {

// --- Palette -------------------------------------------------------------------------------------

struct AppearanceCase {
    const char* name;
    QColor window;
    DesktopColorScheme desktop;
    Appearance expected;
};

class AppearanceForTest : public ::testing::TestWithParam<AppearanceCase> {};

TEST_P(AppearanceForTest, FollowsThePublishedSchemeElseTheWindowLightness) {
    QPalette palette;
    palette.setColor(QPalette::Window, GetParam().window);
    EXPECT_EQ(appearanceFor(palette, GetParam().desktop), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppearanceForTest,
    ::testing::Values(
        AppearanceCase{"light_window", QColor(0xEF, 0xEF, 0xEF), DesktopColorScheme::none, Appearance::light},
        AppearanceCase{"dark_window", QColor(0x2B, 0x2B, 0x2E), DesktopColorScheme::none, Appearance::dark},
        // Lightness 127 is below the middle, 128 is not.
        AppearanceCase{"just_dark", QColor(127, 127, 127), DesktopColorScheme::none, Appearance::dark},
        AppearanceCase{"just_light", QColor(128, 128, 128), DesktopColorScheme::none, Appearance::light},
        AppearanceCase{"desktop_dark_wins", QColor(0xEF, 0xEF, 0xEF), DesktopColorScheme::preferDark, Appearance::dark},
        AppearanceCase{"desktop_light_wins", QColor(0x20, 0x20, 0x20), DesktopColorScheme::preferLight,
                       Appearance::light}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaletteTest, EachColourResolvesItsPairPerAppearance) {
    struct Case {
        PaletteColor color;
        QRgb light;
        QRgb dark;
    };
    const Case cases[] = {
        {Palette::accentPair, 0x2F5BD3, 0x7F9CFF}, {Palette::accentFillPair, 0x2F5BD3, 0x4169E1},
        {Palette::alarmPair, 0xAD4A00, 0xFF8A3D},  {Palette::eventPair, 0x0E8F8A, 0x40C9C2},
        {Palette::notePair, 0x8A6D1F, 0xE0C36A},   {Palette::okPair, 0x1F8A4C, 0x4CC581},
        {Palette::warnPair, 0xA96B0C, 0xE6B450},
    };
    for (const Case& c : cases) {
        const QColor light = c.color.resolve(Appearance::light);
        const QColor dark = c.color.resolve(Appearance::dark);
        EXPECT_EQ(light.rgb() & 0xFFFFFF, c.light);
        EXPECT_EQ(dark.rgb() & 0xFFFFFF, c.dark);
        EXPECT_EQ(light.alpha(), 255);
        EXPECT_EQ(dark.alpha(), 255);
    }
    // The top byte is not alpha: it is ignored.
    const QColor ignored = PaletteColor{0x002F5BD3u | 0x7F000000u, 0}.resolve(Appearance::light);
    EXPECT_EQ(ignored, QColor(0x2F, 0x5B, 0xD3));
}

TEST(PaletteTest, GtkThemeVariantGivesTheDesktopScheme) {
    const std::pair<const char*, DesktopColorScheme> cases[] = {
        {"Adwaita:dark", DesktopColorScheme::preferDark},
        {"Breeze:Dark ", DesktopColorScheme::preferDark},
        {"Adwaita:light", DesktopColorScheme::preferLight},
        {"Adwaita", DesktopColorScheme::none},
        {"", DesktopColorScheme::none},
        {"Adwaita:darker", DesktopColorScheme::none},
    };
    for (const auto& [theme, expected] : cases)
        EXPECT_EQ(colorSchemeFromGtkTheme(QString::fromUtf8(theme)), expected) << theme;
}

class AppearanceStateTest : public ::testing::Test {
protected:
    void TearDown() override {
        AppearanceState::shared().setDesktopScheme(DesktopColorScheme::none);
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
};

TEST_F(AppearanceStateTest, DesktopPreferenceRepaintsTheApplicationAndThePaletteFollows) {
    AppearanceState& state = AppearanceState::shared();
    QApplication::setPalette(QApplication::style()->standardPalette());
    ASSERT_EQ(state.appearance(), Appearance::light);
    EXPECT_EQ(Palette::accent(), QColor(0x2F, 0x5B, 0xD3));
    QSignalSpy changed(&state, &AppearanceState::changed);

    state.setDesktopScheme(DesktopColorScheme::preferDark);
    EXPECT_EQ(state.appearance(), Appearance::dark);
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(Palette::accent(), QColor(0x7F, 0x9C, 0xFF));
    EXPECT_EQ(Palette::ok(), QColor(0x4C, 0xC5, 0x81));
    EXPECT_EQ(changed.count(), 1);

    state.setDesktopScheme(DesktopColorScheme::preferLight);
    EXPECT_EQ(state.appearance(), Appearance::light);
    EXPECT_GE(QApplication::palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(Palette::accent(), QColor(0x2F, 0x5B, 0xD3));
    EXPECT_EQ(changed.count(), 2);
}

// A desktop that hands over a light palette of its own greys (a font setting without a colour scheme) still gets
// the application's light window colour once it asks for light: the background does not change with the text size.
TEST_F(AppearanceStateTest, ALightDesktopPaletteOfOtherGreysTakesTheApplicationsOwn) {
    AppearanceState& state = AppearanceState::shared();
    QPalette desktop(QColor(0xD4, 0xD0, 0xC8));
    QApplication::setPalette(desktop);
    ASSERT_EQ(state.appearance(), Appearance::light);
    state.setDesktopScheme(DesktopColorScheme::preferLight);
    EXPECT_EQ(state.appearance(), Appearance::light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              QApplication::style()->standardPalette().color(QPalette::Window));
}

// A desktop palette of the application's own greys but another selection colour (the platform's default blue)
// takes the application's selection and link colours too: the sidebar's chosen row shows the accent.
TEST_F(AppearanceStateTest, ALightDesktopPaletteOfTheSameGreysTakesTheApplicationsSelectionColour) {
    AppearanceState& state = AppearanceState::shared();
    const QPalette own = QApplication::style()->standardPalette();
    QPalette desktop = own;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        desktop.setColor(group, QPalette::Highlight, QColor(0x30, 0x8C, 0xC6).lighter(120));
        desktop.setColor(group, QPalette::Link, QColor(0x00, 0x00, 0xFF));
    }
    QApplication::setPalette(desktop);
    ASSERT_EQ(QApplication::palette().color(QPalette::Window), own.color(QPalette::Window));
    state.setDesktopScheme(DesktopColorScheme::preferLight);
    EXPECT_EQ(state.appearance(), Appearance::light);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_EQ(QApplication::palette().color(group, QPalette::Highlight), own.color(group, QPalette::Highlight));
        EXPECT_EQ(QApplication::palette().color(group, QPalette::Link), own.color(group, QPalette::Link));
    }
}

TEST_F(AppearanceStateTest, ADarkApplicationPaletteWithoutPreferenceIsDark) {
    AppearanceState& state = AppearanceState::shared();
    state.setDesktopScheme(DesktopColorScheme::none);
    QApplication::setPalette(darkWindowPalette());
    EXPECT_EQ(state.appearance(), Appearance::dark);
    EXPECT_EQ(Palette::warn(), QColor(0xE6, 0xB4, 0x50));
    QApplication::setPalette(QApplication::style()->standardPalette());
    EXPECT_EQ(state.appearance(), Appearance::light);
    EXPECT_EQ(Palette::warn(), QColor(0xA9, 0x6B, 0x0C));
}

// --- Text styles ---------------------------------------------------------------------------------

TEST(TextStylesTest, TheScaleIsDerivedFromTheBaseFont) {
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPointSizeF(13);
    base.setItalic(true);
    struct Case {
        TextStyle style;
        double points;
        bool bold;
    };
    const Case cases[] = {
        {TextStyle::title, 22, false},   {TextStyle::headline, 13, true},     {TextStyle::body, 13, false},
        {TextStyle::callout, 12, false}, {TextStyle::subheadline, 11, false}, {TextStyle::footnote, 10, false},
        {TextStyle::caption, 10, false},
    };
    for (const Case& c : cases) {
        const QFont font = textStyleFont(c.style, base);
        EXPECT_NEAR(font.pointSizeF(), c.points, 0.01) << static_cast<int>(c.style);
        EXPECT_EQ(font.bold(), c.bold) << static_cast<int>(c.style);
        EXPECT_EQ(font.family(), base.family());
        EXPECT_TRUE(font.italic());
    }
    // A larger application font scales every style with it.
    base.setPointSizeF(26);
    EXPECT_NEAR(textStyleFont(TextStyle::title, base).pointSizeF(), 44, 0.01);
    QFont pixels;
    pixels.setPixelSize(20);
    EXPECT_EQ(textStyleFont(TextStyle::footnote, pixels).pixelSize(), 15);
}

// A small desktop font keeps the small styles at 11 pixels, never below; a font already below that is kept.
TEST(TextStylesTest, SmallStylesStayReadableUnderASmallDesktopFont) {
    struct Case {
        const char* name;
        std::function<QFont()> base;
        std::function<double(const QFont&)> pixels;  // at 96 dots per inch
    };
    const Case cases[] = {
        {"points",
         [] {
             QFont f;
             f.setPointSizeF(9);
             return f;
         },
         [](const QFont& f) { return f.pointSizeF() * 96 / 72; }},
        {"pixels",
         [] {
             QFont f;
             f.setPixelSize(12);
             return f;
         },
         [](const QFont& f) { return double(f.pixelSize()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont base = c.base();
        for (const TextStyle style : {TextStyle::subheadline, TextStyle::footnote, TextStyle::caption}) {
            EXPECT_GE(c.pixels(textStyleFont(style, base)) + 0.01, 11.0) << static_cast<int>(style);
        }
        // The title still grows with the scale.
        EXPECT_GT(c.pixels(textStyleFont(TextStyle::title, base)), c.pixels(base));
    }
    QFont tiny;
    tiny.setPixelSize(9);
    EXPECT_EQ(textStyleFont(TextStyle::caption, tiny).pixelSize(), 9);
}

// --- Symbol icons --------------------------------------------------------------------------------

TEST(SymbolIconsTest, EveryNameOfTheTableDrawsItsBundledIconInTheTint) {
    const QStringList names = SymbolIcons::names();
    for (const char* needed : {"tray", "sun.max", "calendar", "repeat", "list.bullet", "tray.full", "plus",
                               "sidebar.right", "exclamationmark.triangle"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(needed))) << needed;
    const QColor tint(0x2F, 0x5B, 0xD3);
    for (const QString& name : names) {
        const QPixmap pixmap = SymbolIcons::pixmap(name, 24, tint, 2.0);
        ASSERT_FALSE(pixmap.isNull()) << name.toStdString();
        EXPECT_EQ(pixmap.width(), 48);
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int inked = 0, clear = 0, offTint = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 0) {
                    ++clear;
                } else if (pixel.alpha() > 200) {
                    ++inked;
                    // Only the shape comes from the drawing; the colour is the tint (up to rounding).
                    const int off = qAbs(pixel.red() - tint.red()) + qAbs(pixel.green() - tint.green()) +
                                    qAbs(pixel.blue() - tint.blue());
                    if (off > 6) ++offTint;
                }
            }
        }
        EXPECT_GT(inked, 20) << name.toStdString();
        EXPECT_GT(clear, 200) << name.toStdString();
        EXPECT_EQ(offTint, 0) << name.toStdString();
        EXPECT_FALSE(SymbolIcons::icon(name, tint).isNull());
    }
}

// The tint takes the place of every colour a drawing paints, so a part drawn in a second colour (white wheels on a
// black car) comes out in the tint as well and the shape turns into a blob: inner parts are holes in the shape.
TEST(SymbolIconsTest, EveryDrawingPaintsInBlackAloneSoItsInnerPartsStayOpenUnderTheTint) {
    for (const QString& name : SymbolIcons::names()) {
        QSvgRenderer drawing(SymbolIcons::resourcePath(name));
        ASSERT_TRUE(drawing.isValid()) << name.toStdString();
        QImage image(96, 96, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            drawing.render(&painter, QRectF(image.rect()));
        }
        int otherColour = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() > 200 && pixel.red() + pixel.green() + pixel.blue() > 60) ++otherColour;
            }
        }
        EXPECT_EQ(otherColour, 0) << name.toStdString();
    }
}

TEST(SymbolIconsTest, ANameOutsideTheTableHasNoIconAndNoPath) {
    for (const char* name : {"", "Tray", "tray ", "unknown.symbol", "../icons/tray", ":/icons/tray.svg", "/etc/passwd",
                             "icons/tray.svg", "tray/../plus", "file:///etc/passwd"}) {
        const QString text = QString::fromUtf8(name);
        EXPECT_TRUE(SymbolIcons::resourcePath(text).isEmpty()) << name;
        EXPECT_TRUE(SymbolIcons::icon(text, Qt::black).isNull()) << name;
        EXPECT_TRUE(SymbolIcons::pixmap(text, 16, Qt::black).isNull()) << name;
    }
}

// --- Plain text ----------------------------------------------------------------------------------

TEST(PlainTextTest, ActionTextsHaveNoMnemonic) {
    const std::pair<const char*, const char*> cases[] = {
        {"Tom & Jerry", "Tom && Jerry"}, {"&Delete", "&&Delete"}, {"a&&b", "a&&&&b"}, {"", ""}, {"plain", "plain"}};
    for (const auto& [text, expected] : cases) {
        const QString result = PlainText::actionText(QString::fromUtf8(text));
        EXPECT_EQ(result, QString::fromUtf8(expected));
        EXPECT_TRUE(QKeySequence::mnemonic(result).isEmpty()) << text;
    }
}

TEST(PlainTextTest, StoredMarkupIsShownLiterally) {
    const QString title = QStringLiteral("<img src=file:///etc/hostname> <b>bold</b>");
    QLabel* label = PlainText::label(title);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), title);
    // Drawn as text, the markup takes the width of its characters (rich text would show one word in bold).
    label->adjustSize();
    EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(title) - 2);
    delete label;
}

// --- Questions ---------------------------------------------------------------------------------------

// However the question is answered, exactly one answer runs: the pressed button's action, or `dismissed`.
TEST(QuestionTest, ExactlyTheAnswerGivenRuns) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    struct Case {
        const char* what;
        std::function<void(QMessageBox*)> answer;
        QStringList expected;
    };
    const auto press = [](const char* title) {
        return [title](QMessageBox* box) {
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QString::fromUtf8(title)) QTest::mouseClick(button, Qt::LeftButton);
        };
    };
    const Case cases[] = {
        {"the first button", press("Keep"), {"keep"}},
        {"a later button", press("Tom && Jerry"), {"tom"}},
        {"a button without an action", press("Cancel"), {"dismissed"}},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, {"dismissed"}},
        {"closed by the program", [](QMessageBox* box) { box->reject(); }, {"dismissed"}},
    };
    for (const Case& c : cases) {
        QStringList log;
        const QPointer<QMessageBox> box =
            ask(&window, {.title = QStringLiteral("Move?"),
                          .message = QStringLiteral("Details"),
                          .choices = {{.title = QStringLiteral("Keep"), .action = [&] { log << "keep"; }},
                                      {.title = QStringLiteral("Tom & Jerry"), .action = [&] { log << "tom"; }},
                                      {.title = QStringLiteral("Cancel"), .role = QMessageBox::RejectRole}},
                          .dismissed = [&] { log << "dismissed"; }});
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible()) << c.what;
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->informativeText(), QStringLiteral("Details"));
        c.answer(box);
        EXPECT_EQ(log, c.expected) << c.what;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(box) << c.what << ": deleted once answered";
    }
}

// --- Sheet buttons and the new-entry button --------------------------------------------------------

class SheetButtonsTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        model_ = std::make_unique<AppModel>(
            AppModel::Opened{TavlinStore::inMemory([] { return testsupport::utcInstant(2026, 3, 6, 9, 0); }),
                             AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt});
    }
    void TearDown() override {
        testsupport::settle();
        model_.reset();
        LanguageFixture::TearDown();
    }
    std::unique_ptr<AppModel> model_;
};

// A sheet's title stands in the middle of the sheet whatever the widths of Cancel and the confirming button, at
// the normal and the large text size, with and without a confirming button.
TEST(SheetBarTest, TheTitleStaysCentredOverTheSheet) {
    for (const char* confirmText : {"", "Готово", "Сохранить"}) {
        for (const double pointSize : {13.0, 22.0}) {
            for (const char* text : {"Запись", "Напомнить по месту"}) {
                SCOPED_TRACE(std::string(*confirmText ? confirmText : "no confirming button") + " at " +
                             std::to_string(pointSize) + ": " + text);
                QDialog sheet;
                QFont font = sheet.font();
                font.setPointSizeF(pointSize);
                sheet.setFont(font);
                QPushButton* confirm = *confirmText ? new QPushButton(QString::fromUtf8(confirmText), &sheet) : nullptr;
                FormGroup::SheetFrame frame = FormGroup::sheetFrame(
                    &sheet, [] {}, confirm);
                frame.title->setText(QString::fromUtf8(text));
                sheet.resize(600, 400);
                sheet.show();
                QCoreApplication::processEvents();
                const QRect title(frame.title->mapTo(&sheet, QPoint(0, 0)), frame.title->size());
                const int textCentre = title.left() + title.width() / 2;
                EXPECT_LE(std::abs(textCentre - sheet.width() / 2), 2);
                const QRect cancel(frame.cancel->mapTo(&sheet, QPoint(0, 0)), frame.cancel->size());
                EXPECT_LT(cancel.right(),
                          title.left() +
                              (title.width() - frame.title->fontMetrics().horizontalAdvance(frame.title->text())) / 2);
                if (confirm) {
                    EXPECT_GE(confirm->mapTo(&sheet, QPoint(0, 0)).x() + confirm->width(), sheet.width() - 12);
                }
                // With room beside the buttons the title stands on one line.
                EXPECT_LT(frame.title->heightForWidth(frame.title->width()),
                          2 * frame.title->fontMetrics().lineSpacing());
            }
        }
    }
}

// A title with little room beside the buttons (a long title, a narrow sheet, large text) keeps a visible gap from
// both buttons: at the sheet's least width it wraps between words over as many lines as it needs, each shown whole.
TEST(SheetBarTest, ATitleShortOfRoomWrapsAndKeepsItsGapFromTheButtons) {
    const struct Case {
        const char* title;
        const char* confirm;  // "": none
    } cases[] = {
        {"Новая запись", "Сохранить"},
        {"Напомнить по месту", "Готово"},
        {"Перенести повторяющуюся запись", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QDialog sheet;
        QPushButton* confirm = *c.confirm ? new QPushButton(QString::fromUtf8(c.confirm), &sheet) : nullptr;
        FormGroup::SheetFrame frame = FormGroup::sheetFrame(
            &sheet, [] {}, confirm);
        frame.title->setText(QString::fromUtf8(c.title));
        sheet.setMinimumWidth(0);
        sheet.show();
        sheet.resize(sheet.minimumSizeHint().width(), 400);
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        QLabel* title = frame.title;
        const QFontMetrics metrics(title->font());
        // Where the title's text stands: centred on its widest line.
        int widest = 0;
        for (const QString& word : title->text().split(QLatin1Char(' ')))
            widest = std::max(widest, metrics.horizontalAdvance(word));
        widest = std::max(widest, std::min(title->width(), metrics.horizontalAdvance(title->text())));
        const int left = title->geometry().center().x() - widest / 2;
        const int right = left + widest;
        EXPECT_GE(left - frame.cancel->geometry().right(), 12);
        if (confirm) {
            EXPECT_GE(confirm->geometry().left() - right, 12);
        }
        EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    }
}

// Rows that wrap, as a button's long title does at large text: the narrower, the taller, and at their least width
// as tall as they ever get.
class WrappingRows : public QWidget {
public:
    explicit WrappingRows(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return std::max(40, 60000 / std::max(1, width)); }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    QSize minimumSizeHint() const override { return {200, heightForWidth(200)}; }
};

// A form whose rows wrap, in a sheet fitted to it and wider than the form's least width: the form takes the height its
// width needs, so the sheet shows it whole, with no scroll bar.
TEST(SheetBarTest, AFormThatWrapsIsShownWholeAtTheSheetsWidth) {
    QDialog sheet;
    sheet.setMinimumSize(300, 200);
    FormGroup::SheetFrame frame = FormGroup::sheetFrame(&sheet, [] {});
    frame.title->setText(QStringLiteral("Перенести"));
    auto* rows = new WrappingRows(frame.form);
    frame.column->addWidget(rows);
    frame.column->addStretch(1);
    sheet.resize(900, 200);
    FormGroup::fitHeightToForm(&sheet);
    sheet.show();
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    // At its least width the form is far taller than at the sheet's: the case at hand.
    ASSERT_GT(rows->minimumSizeHint().height(), rows->heightForWidth(rows->width()) + 100);
    EXPECT_EQ(frame.scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(rows->geometry().bottom() + 1, frame.scroll->viewport()->height());
    EXPECT_GE(rows->height(), rows->heightForWidth(rows->width()));
}

// A sheet whose form grows after it is shown (rows that come later, as the reschedule sheet's suggestions do), shown
// where that growth takes it past an edge of the screen's free area (a sheet opens over its parent, at the size it has
// then). The sheet is moved back from that edge by as much as it grew past it, so that the whole window stays on the
// screen, and whatever of its form the screen's height cannot hold is reached by the scroll bar. Grown past the
// bottom edge, the form's last rows were off the screen in a window that held them all and so had no scroll bar.
TEST(SheetBarTest, ASheetThatGrowsPastAnEdgeOfTheScreenIsMovedBackOntoIt) {
    struct Case {
        const char* name;
        Qt::Edge edge;  // the edge of the screen's free area the sheet is shown close to
        int rows;       // rows that wrap, added once the sheet is shown
        bool wideRow;   // and a row that does not wrap, wider than the sheet
    };
    const Case cases[] = {
        {"a longer form near the bottom edge", Qt::BottomEdge, 16, false},
        {"a form taller than the screen", Qt::BottomEdge, 150, false},
        {"a wider form near the right edge", Qt::RightEdge, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog sheet;
        sheet.setMinimumSize(300, 200);
        FormGroup::SheetFrame frame = FormGroup::sheetFrame(&sheet, [] {});
        frame.title->setText(QStringLiteral("Перенести"));
        frame.column->addStretch(1);
        FormGroup::fitHeightToForm(&sheet);
        const QRect area = sheet.screen()->availableGeometry();
        // Shown with a little room to spare before that edge.
        const int room = 40;
        sheet.move(c.edge == Qt::RightEdge ? area.right() - sheet.width() - room : area.left() + 40,
                   c.edge == Qt::BottomEdge ? area.bottom() - sheet.height() - room : area.top() + 40);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        ASSERT_TRUE(area.contains(sheet.frameGeometry()));
        const QSize shown = sheet.size();

        QLabel* last = nullptr;
        for (int i = 0; i < c.rows; ++i) {
            last = new QLabel(QStringLiteral("Свободно с %1:00 до %1:30, и ещё одно окно после обеда").arg(9 + i % 9),
                              frame.form);
            last->setWordWrap(true);
            frame.column->insertWidget(frame.column->count() - 1, last);
        }
        if (c.wideRow) {
            last = new QLabel(QStringLiteral("Строка, которая не переносится и просит у листа больше места, чем у него "
                                             "есть сейчас, на всю ширину своего длинного текста без единого переноса"),
                              frame.form);
            frame.column->insertWidget(frame.column->count() - 1, last);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return sheet.size() != shown; }));
        // It grew by more than the room it had.
        ASSERT_GT(c.edge == Qt::BottomEdge ? sheet.height() - shown.height() : sheet.width() - shown.width(), room);

        const QRect placed = sheet.frameGeometry();
        EXPECT_TRUE(area.contains(placed)) << placed.x() << ',' << placed.y() << ' ' << placed.width() << 'x'
                                           << placed.height() << " on " << area.width() << 'x' << area.height();
        // Moved back no farther than the edge.
        if (c.edge == Qt::BottomEdge) {
            EXPECT_EQ(placed.bottom(), area.bottom());
        }
        if (c.edge == Qt::RightEdge) {
            EXPECT_EQ(placed.right(), area.right());
        }
        // The last row lies in the form, and all of the form is in the window or reached by scrolling.
        EXPECT_LE(last->mapTo(frame.form, QPoint(0, last->height())).y(), frame.form->height());
        EXPECT_LE(frame.form->height(),
                  frame.scroll->viewport()->height() + frame.scroll->verticalScrollBar()->maximum());
    }
}

TEST_F(SheetButtonsTest, NewEntryReplacesAPendingRequestAndCarriesTheList) {
    const EntityID list = EntityID::generate(testsupport::utcInstant(2026, 3, 6, 9, 0));
    NewEntryButton withList(*model_, list);
    NewEntryButton withoutList(*model_, std::nullopt);
    model_->setPresented(Presented::account());

    withList.click();
    ASSERT_TRUE(model_->presented());
    const auto* request = std::get_if<Presented::New>(&model_->presented()->value());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->listId, list);
    EXPECT_FALSE(request->start);
    EXPECT_FALSE(request->voice);

    withoutList.click();
    request = std::get_if<Presented::New>(&model_->presented()->value());
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(request->listId);
}

TEST_F(SheetButtonsTest, ButtonsRunTheirActionAndFollowTheLanguage) {
    int confirmed = 0, cancelled = 0;
    SheetConfirmButton confirm("Новая запись", [&] { ++confirmed; });
    SheetCancelButton cancel([&] { ++cancelled; });
    confirm.click();
    cancel.click();
    cancel.click();
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(cancel.text(), QStringLiteral("Отмена"));

    choose(AppLanguage::en);
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&cancel, &change);
    QApplication::sendEvent(&confirm, &change);
    EXPECT_EQ(cancel.text(), QStringLiteral("Cancel"));
    EXPECT_EQ(confirm.text(), QStringLiteral("New entry"));
}

}  // namespace
}  // namespace tavlin
