#include "app/view_kit/form_group.h"

#include "app/edit_display_format.h"
#include "app/language_state.h"
#include "app/time_texts.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/text_styles.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>

#include <algorithm>

namespace tavlin::FormGroup {

QFrame* frame(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    return frame;
}

namespace {
constexpr char fieldFrameProperty[] = "velmoraFieldFrame";
}

QFrame* fieldFrame(QWidget* parent) {
    QFrame* field = frame(parent);
    field->setProperty(fieldFrameProperty, true);
    return field;
}

bool isFieldFrame(const QWidget* widget) {
    return widget && widget->property(fieldFrameProperty).toBool();
}

QLabel* header(QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont font = textStyleFont(TextStyle::subheadline);
    font.setCapitalization(QFont::MixedCase);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

void localizeDatePicker(QDateTimeEdit* picker) {
    const QLocale locale(ownForms(LanguageState::shared().locale()));
    picker->setLocale(locale);
    const char* skeleton = qobject_cast<QTimeEdit*>(picker)   ? "jmm"
                           : qobject_cast<QDateEdit*>(picker) ? "yMMMd"
                                                              : "yMMMdjmm";
    picker->setDisplayFormat(editDisplayFormat(skeleton, LanguageState::shared().locale()));
    if (picker->calendarWidget()) picker->calendarWidget()->setLocale(locale);
}

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Midlight);
    return line;
}

QSize SheetTitle::sizeHint() const {
    const QMargins around = contentsMargins();
    const int line = fontMetrics().horizontalAdvance(text()) + around.left() + around.right() + 2 * margin() + 1;
    return {line, heightForWidth(line)};
}

QHBoxLayout* sheetBar(QPushButton* cancel, QLabel* title, QPushButton* confirm) {
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 6);
    title->setFont(textStyleFont(TextStyle::headline));
    title->setAlignment(Qt::AlignCenter);
    title->setTextFormat(Qt::PlainText);
    // Where the buttons leave the title less than its line (a long title, large text), it wraps between words
    // instead of running into them.
    title->setWordWrap(true);
    // Three columns, the outer two equally wide whatever the buttons in them, so that the title stays centred
    // over the sheet when Cancel and the confirming button differ in width (or there is no confirming button).
    auto* columns = new QGridLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setHorizontalSpacing(titleGap);
    columns->addWidget(cancel, 0, 0, Qt::AlignLeft);
    columns->addWidget(title, 0, 1);
    if (confirm) {
        confirm->setDefault(true);
        columns->addWidget(confirm, 0, 2, Qt::AlignRight);
    } else {
        // An empty place, so that the gap stands on both sides of the title and it stays centred.
        columns->addWidget(new QWidget, 0, 2);
    }
    columns->setColumnStretch(0, 1);
    columns->setColumnStretch(2, 1);
    bar->addLayout(columns);
    return bar;
}

namespace {

constexpr char formKeeperName[] = "velmoraFormKeeper";

// A sheet's form. Where its rows wrap, the least height a scroll area keeps it at is what its present width takes,
// not what its least width would take: the window is fitted to the first, and the second, taller, left a scroll bar
// in a window that the form fits.
class SheetForm : public QWidget {
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override {
        QSize least = QWidget::minimumSizeHint();
        if (layout() && layout()->hasHeightForWidth() && width() > least.width())
            least.setHeight(std::min(least.height(), heightForWidth(width())));
        return least;
    }
};

// Watches the form's layout and the window's font, and widens the window when its form asks for more; with a
// height fit, also gives the window the height of its form.
class FormWidthKeeper : public QObject {
public:
    FormWidthKeeper(QWidget* window, QScrollArea* scroll, int least)
        : QObject(window), window_(window), scroll_(scroll), form_(scroll->widget()), least_(least) {
        setObjectName(QLatin1String(formKeeperName));
        window->installEventFilter(this);
        if (form_) form_->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((watched == window_ && (type == QEvent::FontChange || type == QEvent::Show)) ||
            (form_ && watched == form_ && type == QEvent::LayoutRequest)) {
            // After the layout has taken the change in.
            QMetaObject::invokeMethod(this, &FormWidthKeeper::fit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

    void fitHeight(int most) {
        most_ = most;
        fit();
    }

    void fit() {
        if (!window_ || !scroll_) return;
        const QSize before = window_->size();
        const int least = std::max(grownWithText(least_, window_->font()), formWindowWidth(window_, scroll_));
        if (window_->minimumWidth() != least) window_->setMinimumWidth(least);
        if (window_->width() < least) window_->resize(least, window_->height());
        if (most_ > 0) {
            int most = most_;
            // At most the screen's free height, with the frame the window manager puts around the window.
            if (const QScreen* screen = window_->screen())
                most = std::min(most, screen->availableGeometry().height() -
                                          (window_->frameGeometry().height() - window_->height()));
            const int height = std::clamp(formWindowHeight(window_, scroll_), window_->minimumHeight(),
                                          std::max(most, window_->minimumHeight()));
            if (window_->height() != height) window_->resize(window_->width(), height);
        }
        if (window_->size() != before) keepOnScreen();
    }

private:
    // A window grows to the right and down from where it stands: a shown window that the fit took past the right or
    // the bottom edge of its screen's free area is moved back by as much, no farther than the area's left and top
    // edge. It was placed for the size it had when shown (a sheet over its parent), and the part past the edge was
    // off the screen, out of reach: the scroll area, which the window holds whole, shows no scroll bar for it.
    void keepOnScreen() {
        if (!window_->isWindow() || !window_->isVisible()) return;
        const QScreen* screen = window_->screen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        const QRect frame = window_->frameGeometry();
        QPoint place = frame.topLeft();
        if (frame.right() > area.right()) place.setX(std::max(area.left(), place.x() - (frame.right() - area.right())));
        if (frame.bottom() > area.bottom())
            place.setY(std::max(area.top(), place.y() - (frame.bottom() - area.bottom())));
        if (place != frame.topLeft()) window_->move(place);
    }

    QPointer<QWidget> window_;
    QPointer<QScrollArea> scroll_;
    // The form inside it, compared with watched objects only: its events come also while the scroll area is being
    // destroyed, when the scroll area can no longer be asked for it.
    QObject* form_;
    int least_;
    int most_ = 0;  // no height fit
};

}  // namespace

int formWindowWidth(const QWidget* window, const QScrollArea* scroll) {
    const QWidget* form = scroll->widget();
    if (!form) return 0;
    if (form->layout()) form->layout()->activate();
    int width =
        form->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() + 2 * scroll->frameWidth();
    // What stands beside the scroll area in the window: the margins of the layouts between them.
    for (const QWidget* step = scroll; step && step != window; step = step->parentWidget()) {
        if (const QWidget* parent = step->parentWidget(); parent && parent->layout()) {
            const QMargins margins = parent->layout()->contentsMargins();
            width += margins.left() + margins.right();
        }
    }
    return width;
}

int formWindowHeight(const QWidget* window, const QScrollArea* scroll) {
    const QWidget* form = scroll->widget();
    const QLayout* layout = window->layout();
    if (!form || !layout) return window->height();
    if (form->layout()) form->layout()->activate();
    const QMargins margins = layout->contentsMargins();
    // The form at the width it gets: the window's less its margins and the scroll area's frame.
    const int width = window->width() - margins.left() - margins.right() - 2 * scroll->frameWidth();
    int height = (form->hasHeightForWidth() ? form->heightForWidth(width) : form->sizeHint().height()) +
                 2 * scroll->frameWidth() + margins.top() + margins.bottom();
    // Whatever else the window's column holds (the sheet's bar).
    int items = 0;
    for (int i = 0; i < layout->count(); ++i) {
        const QLayoutItem* item = layout->itemAt(i);
        if (item->isEmpty()) continue;
        ++items;
        // The scroll area, or a pane around it that holds nothing else, counts as the form.
        if (item->widget() != scroll && !(item->widget() && item->widget()->isAncestorOf(scroll)))
            height += item->sizeHint().height();
    }
    if (const auto* box = qobject_cast<const QBoxLayout*>(layout)) height += std::max(0, box->spacing()) * (items - 1);
    return height;
}

void fitWidthToForm(QWidget* window, QScrollArea* scroll, int least) {
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new FormWidthKeeper(window, scroll, least);
}

void fitHeightToForm(QWidget* window, int most) {
    if (auto* keeper = static_cast<FormWidthKeeper*>(
            window->findChild<QObject*>(QLatin1String(formKeeperName), Qt::FindDirectChildrenOnly)))
        keeper->fitHeight(most);
}

SheetFrame sheetFrame(QDialog* sheet, std::function<void()> cancel, QPushButton* confirm) {
    SheetFrame frame;
    frame.layout = new QVBoxLayout(sheet);
    frame.layout->setContentsMargins(0, 0, 0, 0);
    frame.layout->setSpacing(0);

    frame.cancel = new SheetCancelButton(std::move(cancel), sheet);
    frame.title = new SheetTitle(sheet);
    frame.layout->addLayout(sheetBar(frame.cancel, frame.title, confirm));

    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    frame.form = new SheetForm(scroll);
    frame.column = new QVBoxLayout(frame.form);
    // The form's least size is its own (above), not one the layout sets.
    frame.column->setSizeConstraint(QLayout::SetNoConstraint);
    frame.column->setContentsMargins(16, 8, 16, 16);
    frame.column->setSpacing(4);
    scroll->setWidget(frame.form);
    frame.layout->addWidget(scroll, 1);
    frame.scroll = scroll;
    fitWidthToForm(sheet, scroll, sheet->minimumWidth());
    return frame;
}

}  // namespace tavlin::FormGroup
