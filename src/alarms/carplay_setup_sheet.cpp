/*
 * Builds the help dialog for the two car automations: a fixed bar with the title and the closing
 * button, and under it a scrolling column of framed sections. The constructor lays out everything
 * once, from small helpers that make a wrapped label, a numbered step and a section. The only
 * later activity is the callback run when the dialog is shown.
 */
#include "alarms/carplay_setup_sheet.h"

#include "app/localized.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/scrolling_page.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/text_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlin {

namespace {

// Plain text is set explicitly because a QLabel otherwise guesses from the content whether to
// treat it as rich text.
QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The number stays level with the first line when the text wraps, and the text takes all the
// remaining width, so the steps of a section line up.
QWidget* step(int number, const char* key, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(10);
    auto* digits = new QLabel(QStringLiteral("%1.").arg(number), row);
    QFont mono = digits->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    digits->setFont(mono);
    QPalette colours = digits->palette();
    colours.setColor(QPalette::WindowText, digits->palette().color(QPalette::PlaceholderText));
    digits->setPalette(colours);
    layout->addWidget(digits, 0, Qt::AlignTop);
    layout->addWidget(wrapped(localized(key), row), 1);
    return row;
}

// Appends a frame to `column`, under a title unless `header` is null. The frame's layout is
// installed by passing the frame as its parent, so callers add rows through `layout()` on the
// returned frame.
QFrame* section(QVBoxLayout* column, QWidget* parent, const char* header) {
    if (header) {
        QLabel* title = FormGroup::header(parent);
        title->setText(localized(header));
        column->addWidget(title);
    }
    QFrame* frame = FormGroup::frame(parent);
    new QVBoxLayout(frame);
    column->addWidget(frame);
    return frame;
}

}  // namespace

// `shown` is moved into the member here, so the rest of the constructor must not use the
// parameter; a callback that is empty is allowed.
CarPlaySetupSheet::CarPlaySetupSheet(std::function<void()> shown, QWidget* parent)
    : QDialog(parent), shown_(std::move(shown)) {
    setObjectName(QStringLiteral("carPlaySetup"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("CarPlay"));
    setMinimumSize(420, 300);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("CarPlay"), this);
    title->setFont(textStyleFont(TextStyle::headline));
    bar->addStretch();
    bar->addWidget(title);
    bar->addStretch();
    bar->addWidget(new SheetConfirmButton(
        "Готово", [this] { accept(); }, this));
    layout->addLayout(bar);

    // The steps scroll under the bar: in a short window no step is squeezed below the height of its lines.
    auto* page = new QWidget(this);
    QVBoxLayout* column = ScrollingPage::install(page, 6);
    column->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page, 1);
    // The widget that the column lays out, not `page` itself, is the parent for the sections, so
    // that they belong to the scrolled content.
    QWidget* content = column->parentWidget();

    QFrame* intro = section(column, content, nullptr);
    const char* introKey = textKey(
        "iPhone не сообщает приложениям о подключении к CarPlay. Поэтому один раз нужны две автоматизации в «Командах», дальше всё работает само.");
    auto* introText = wrapped(localized(introKey), intro);
    introText->setContentsMargins(10, 6, 10, 6);
    intro->layout()->addWidget(introText);

    // This local, like `disconnect` below, hides the QObject function of the same name until the
    // constructor ends; a signal connected further down would need the qualified name.
    QFrame* connect = section(column, content, "Подключение");
    const char* connectSteps[] = {
        textKey("Откройте «Команды» → вкладка «Автоматизация» → «+»."),
        textKey("Выберите «CarPlay», отметьте «Подключается», выберите «Немедленно» и нажмите «Далее»."),
        textKey("В поиске наберите «Velmora» и выберите «CarPlay подключён» («Напоминания при подключении CarPlay»)."),
        textKey("Нажмите «Готово»."),
    };
    // The bound has to match the array's length. The index starts at 0 and the label at 1, so the
    // last step reads "4."; the second list starts again from "1."
    for (int i = 0; i < 4; ++i) connect->layout()->addWidget(step(i + 1, connectSteps[i], connect));

    QFrame* disconnect = section(column, content, "Отключение");
    const char* disconnectSteps[] = {
        textKey("Снова «Автоматизация» → «+» → «CarPlay»."),
        textKey("Отметьте «Отключается», выберите «Немедленно» и нажмите «Далее»."),
        textKey("В поиске наберите «Velmora» и выберите «CarPlay отключён» («Напоминания при отключении CarPlay»)."),
        textKey("Нажмите «Готово»."),
    };
    for (int i = 0; i < 4; ++i) disconnect->layout()->addWidget(step(i + 1, disconnectSteps[i], disconnect));
    const char* footerKey = textKey(
        "Не выбирайте «Открыть приложение»: оно только откроет Velmora. Если Velmora в поиске нет, откройте Velmora один раз и вернитесь в «Команды».");
    QLabel* footer = wrapped(localized(footerKey), content);
    footer->setFont(textStyleFont(TextStyle::footnote));
    column->addWidget(footer);
    // Takes up spare height, so the sections stay together at the top of a tall window.
    column->addStretch();
    // Within the screen: at a large text size the usual height grows past it, and the steps scroll instead.
    int height = grownWithText(640, font());
    // If the grown height is 900 and the screen offers 700, the dialog opens 700 high. Without a
    // screen the grown height stands. The `shown` declared here is the screen and hides the
    // constructor's parameter.
    if (const QScreen* shown = screen()) height = std::min(height, shown->availableGeometry().height());
    resize(grownWithText(480, font()), height);
}

// Qt also sends a show event when a minimised window is restored, so the callback can run more
// than once for one dialog and must bear repetition.
void CarPlaySetupSheet::showEvent(QShowEvent* event) {
    if (shown_) shown_();
    QDialog::showEvent(event);
}

}  // namespace tavlin
