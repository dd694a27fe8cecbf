#include "account_screen_fixture.h"

#include "account/account_form_components.h"
#include "account/code_cells.h"
#include "app/view_kit/application_style.h"
#include "app/view_kit/palette.h"
#include "support/reading_contrast.h"
#include "support/schemes.h"
#include "support/screen_contrast.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <functional>
#include <string>

namespace tavlin {
namespace {

using testsupport::contrastRatio;

// Each step writes a text into the field (as typing or pasting leaves it); after it the field holds `code`,
// and `handed` lists every code handed over so far.
struct Step {
    const char16_t* text;
    const char16_t* code;
    std::vector<const char16_t*> handed;
};
struct Case {
    const char* name;
    int length;
    std::vector<Step> steps;
};

TEST(CodeCellsModelTest, FiltersAndHandsEachCompleteCodeOverOnce) {
    const Case cases[] = {
        {"typing digit by digit hands over once, at the last digit",
         6,
         {{u"1", u"1", {}}, {u"12345", u"12345", {}}, {u"123456", u"123456", {u"123456"}}}},
        {"letters, spaces and punctuation leave the code unchanged",
         6,
         {{u"12", u"12", {}}, {u"12a", u"12", {}}, {u"12 ", u"12", {}}, {u"12-", u"12", {}}}},
        {"a mixed paste keeps the digits in order and hands over once",
         6,
         {{u"Код: 12-34 56!", u"123456", {u"123456"}}}},
        {"pairs separated by spaces", 6, {{u"12 34 56", u"123456", {u"123456"}}}},
        {"a digit past the length is dropped and nothing is handed again",
         6,
         {{u"123456", u"123456", {u"123456"}}, {u"1234567", u"123456", {u"123456"}}}},
        {"full-width and Arabic-Indic digits do not count",
         6,
         {{u"１２３４５６", u"", {}}, {u"١٢٣", u"", {}}, {u"1２3", u"13", {}}}},
        {"combining marks are dropped, the digit under them stays",
         4,
         {{u"1\u0301"
           u"2\u20E3"
           u"34",
           u"1234",
           {u"1234"}}}},
        {"deleting a digit re-arms: the same code is handed over again",
         6,
         {{u"123456", u"123456", {u"123456"}},
          {u"12345", u"12345", {u"123456"}},
          {u"123456", u"123456", {u"123456", u"123456"}}}},
        {"the caller clearing the text re-arms too",
         4,
         {{u"1234", u"1234", {u"1234"}}, {u"", u"", {u"1234"}}, {u"1234", u"1234", {u"1234", u"1234"}}}},
        {"replacing a complete code with another hands the new one over",
         4,
         {{u"1234", u"1234", {u"1234"}}, {u"9876", u"9876", {u"1234", u"9876"}}}},
        {"four cells take four digits", 4, {{u"123456", u"1234", {u"1234"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeCellsModel model(c.length);
        std::vector<QString> handed;
        model.onComplete = [&](const QString& code) { handed.push_back(code); };
        for (const Step& step : c.steps) {
            model.setCode(QString::fromUtf16(step.text));
            EXPECT_EQ(model.code(), QString::fromUtf16(step.code)) << QString::fromUtf16(step.text).toStdString();
            std::vector<QString> expected;
            for (const char16_t* code : step.handed) expected.push_back(QString::fromUtf16(code));
            EXPECT_EQ(handed, expected) << QString::fromUtf16(step.text).toStdString();
            // Handed over only while complete, and then equal to the code.
            if (model.submitted()) {
                EXPECT_EQ(*model.submitted(), model.code());
            } else {
                EXPECT_LT(model.code().size(), c.length);
            }
        }
    }
}

TEST(CodeCellsModelTest, CursorBoxAndSpacing) {
    CodeCellsModel four(4);
    EXPECT_EQ(four.spacing(), 12);
    EXPECT_EQ(four.cursorBox(true), 0);
    four.setCode(QStringLiteral("12"));
    EXPECT_EQ(four.cursorBox(true), 2);
    EXPECT_EQ(four.cursorBox(false), -1);
    four.setCode(QStringLiteral("1234"));
    EXPECT_EQ(four.cursorBox(true), 3);  // a full code keeps the last box marked
    CodeCellsModel six(6);
    EXPECT_EQ(six.spacing(), 8);
}

class CodeCellsWidgetTest : public ::testing::Test {};

TEST_F(CodeCellsWidgetTest, TypingAndPastingReachTheFilterThroughTheHiddenInput) {
    QWidget window;
    auto* cells = new CodeCells(6, &window);
    window.resize(500, 120);
    cells->setGeometry(0, 0, 400, 60);
    window.show();
    std::vector<QString> handed;
    cells->model().onComplete = [&](const QString& code) { handed.push_back(code); };
    cells->refocus();
    QTest::keyClicks(cells->input(), QStringLiteral("12a34"));
    EXPECT_EQ(cells->input()->text(), QStringLiteral("1234"));
    QTest::keyClicks(cells->input(), QStringLiteral("5678"));
    EXPECT_EQ(cells->input()->text(), QStringLiteral("123456"));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed.front(), QStringLiteral("123456"));
    // Backspace and the same digit again: handed over a second time.
    QTest::keyClick(cells->input(), Qt::Key_Backspace);
    QTest::keyClicks(cells->input(), QStringLiteral("6"));
    EXPECT_EQ(handed.size(), 2u);
    // A paste replacing everything.
    cells->input()->selectAll();
    cells->input()->insert(QStringLiteral(" 98 76-54 "));
    EXPECT_EQ(cells->model().code(), QStringLiteral("987654"));
    EXPECT_EQ(handed.back(), QStringLiteral("987654"));
    // Never wider than 64 a digit nor taller than 76.
    EXPECT_LE(cells->sizeHint().width(), 6 * 64);
    EXPECT_LE(cells->sizeHint().height(), 76);
}

TEST_F(CodeCellsWidgetTest, ClickOnTheBoxesFocusesTheInputAndTheBoxesNeverTakeFocus) {
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* cells = new CodeCells(4, &window);
    other->setGeometry(0, 0, 100, 20);
    cells->setGeometry(0, 40, 256, 54);
    window.show();
    other->setFocus();
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(cells->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(cells->input(), Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_TRUE(cells->input()->hasFocus());
    EXPECT_EQ(cells->model().cursorBox(cells->input()->hasFocus()), 0);
}

// The e-mail and password fields of the sign-in card and the cells of the code step, empty and without the focus,
// stand out from the card (its base colour) by at least 3:1, in the light and the dark scheme: the strongest
// step from the card along the control's middle row and column is its boundary.
TEST(SignInControlsTest, FieldsAndCodeCellsStandOutFromTheCardInBothSchemes) {
    const QPalette before = QApplication::palette();
    const auto themes = testsupport::bothSchemes();
    const struct Control {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
    } controls[] = {
        {"field",
         [](QWidget* card) {
             auto* field = new QLineEdit(card);
             styleAuthField(field);
             field->setGeometry(20, 20, 260, 32);
             return static_cast<QWidget*>(field);
         }},
        {"code cells",
         [](QWidget* card) {
             auto* cells = new CodeCells(6, card);
             cells->setGeometry(20, 10, 260, 60);
             return static_cast<QWidget*>(cells);
         }},
    };
    for (const testsupport::Scheme& theme : themes) {
        QApplication::setPalette(theme.palette);
        for (const Control& control : controls) {
            SCOPED_TRACE(std::string(theme.name) + " / " + control.name);
            QWidget card;
            card.setAutoFillBackground(true);
            card.setBackgroundRole(QPalette::Base);
            card.resize(300, 80);
            QWidget* widget = control.make(&card);
            card.show();
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();  // the focus has its own look
            for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
            const QImage image = card.grab().toImage();
            const QColor ground = theme.palette.color(QPalette::Base);
            const QRect area = widget->geometry();
            double across = 1.0, down = 1.0;
            // The right half: the first code cell is where a caret would be drawn.
            for (int x = area.center().x(); x < image.width(); ++x)
                across = std::max(across, contrastRatio(image.pixelColor(x, area.center().y()), ground));
            for (int y = 0; y < image.height(); ++y)
                down = std::max(down, contrastRatio(image.pixelColor(area.right() - area.width() / 12, y), ground));
            EXPECT_GE(across, 3.0);
            EXPECT_GE(down, 3.0);
        }
    }
    QApplication::setPalette(before);
}

// Every box's side edges are sharp at any field width: the column of each edge stands out from the card by 3:1
// on its own (an edge at a fractional x is smeared over two columns, each too faint).
TEST(SignInControlsTest, EveryCodeCellsSideEdgeIsSharpAtAnyWidth) {
    const QPalette before = QApplication::palette();
    for (const testsupport::Scheme& theme : testsupport::bothSchemes()) {
        QApplication::setPalette(theme.palette);
        for (const int width : {260, 263, 301, 347}) {
            SCOPED_TRACE(std::string(theme.name) + " / " + std::to_string(width));
            QWidget card;
            card.setAutoFillBackground(true);
            card.setBackgroundRole(QPalette::Base);
            card.resize(width + 40, 80);
            auto* cells = new CodeCells(6, &card);
            cells->setGeometry(20, 10, width, 60);
            card.show();
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
            const QImage image = card.grab().toImage();
            const QColor ground = theme.palette.color(QPalette::Base);
            const QList<QRect> boxes = cells->boxes();
            ASSERT_EQ(boxes.size(), 6);
            for (const QRect& box : boxes) {
                const int y = cells->y() + box.center().y();
                for (const int x : {box.left(), box.right()}) {
                    // The edge's own column, or its neighbour where a focus ring sits inside it.
                    double strongest = 1.0;
                    for (int dx = -1; dx <= 1; ++dx)
                        strongest =
                            std::max(strongest, contrastRatio(image.pixelColor(cells->x() + x + dx, y), ground));
                    EXPECT_GE(strongest, 3.0) << "edge at " << x;
                }
                EXPECT_EQ(box.width(), boxes.front().width());
            }
            EXPECT_LE(std::abs(boxes.front().left() - (width - 1 - boxes.back().right())), 1) << "centred";
        }
    }
    QApplication::setPalette(before);
}

}  // namespace
}  // namespace tavlin

namespace tavlin {
namespace {

// The hidden input under the boxes never shows: with the focus on the cells, empty and with two digits typed, the
// cells with their input painted look exactly as the boxes alone, in the light and the dark scheme (its caret, a
// line that inverts what lies under it, showed at the first box's edge).
TEST(SignInControlsTest, TheHiddenInputNeverShowsOverTheBoxes) {
    testsupport::inBothSchemes([] {
        QWidget card;
        card.setAutoFillBackground(true);
        card.setBackgroundRole(QPalette::Base);
        card.resize(420, 90);
        auto* cells = new CodeCells(6, &card);
        cells->setGeometry(10, 10, 400, 60);
        card.show();
        QApplication::setActiveWindow(&card);
        cells->refocus();
        ASSERT_TRUE(testsupport::waitUntil([&] { return cells->input()->hasFocus(); }));
        for (const QString& typed : {QString(), QStringLiteral("12")}) {
            SCOPED_TRACE(typed.toStdString());
            cells->input()->setText(typed);
            cells->input()->setCursorPosition(int(typed.size()));
            for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
            const auto picture = [&](QWidget::RenderFlags flags) {
                QImage image(cells->size(), QImage::Format_RGB32);
                image.fill(cells->palette().color(QPalette::Base));
                cells->render(&image, QPoint(), QRegion(), flags);
                return image;
            };
            const QImage boxes = picture(QWidget::DrawWindowBackground);
            const QImage painted = picture(QWidget::DrawWindowBackground | QWidget::DrawChildren);
            int differ = 0;
            for (int y = 0; y < boxes.height(); ++y)
                for (int x = 0; x < boxes.width(); ++x) differ += boxes.pixel(x, y) != painted.pixel(x, y);
            EXPECT_EQ(differ, 0) << "pixels the input paints over the boxes";
        }
    });
}

}  // namespace
}  // namespace tavlin
