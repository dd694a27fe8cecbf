/*
 * Builds the form for choosing a place and ties it to a PlacePickerModel in both directions. Input
 * in the fields, list and map calls the model's setters; the model's changed signal runs refresh,
 * which writes the whole state back into the widgets. The map moves only on cameraRequested, apart
 * from one first call, and reports its resting centre to the model. Because refresh also runs
 * after the person's own input, the widgets are connected through signals that only user actions
 * send, so writing the state back starts no loop.
 */
#include "alarms/place_picker_sheet.h"

#include "alarms/map_canvas.h"
#include "alarms/place_picker_model.h"
#include "app/localized.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/segmented_control.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "app/view_kit/window_title.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tavlin {

namespace {
// Between the form's sections, as on the other sheets: 8 more than the column's own spacing.
constexpr int sectionGap = 8;

// A place to choose (the current position, a place found, one used before): a button without a frame whose text
// and symbol are in the colour of actions, which says it is one.
QPushButton* placeButton(const QString& symbol, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // Search results pass an empty symbol and so get no icon.
    if (!symbol.isEmpty()) button->setIcon(SymbolIcons::icon(symbol, Palette::accent()));
    button->setFlat(true);
    QPalette actionInk = button->palette();
    actionInk.setColor(QPalette::ButtonText, Palette::accent());
    button->setPalette(actionInk);
    return button;
}

}  // namespace

PlacePickerSheet::PlacePickerSheet(PlacePickerModel* model, QWidget* parent) : QDialog(parent), model_(model) {
    // The sheet takes the model over and deletes it along with its other children. The handlers
    // therefore go through the guarded model_ and test it first.
    model->setParent(this);
    setObjectName(QStringLiteral("placePicker"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(420, 300);
    resize(480, 300);
    confirm_ = new SheetConfirmButton(
        "Готово",
        [this] {
            // save returns nothing while no coordinate is known, and then the sheet stays open.
            if (model_ && model_->save()) accept();
        },
        this);
    const auto frame = FormGroup::sheetFrame(
        this, [this] { reject(); }, confirm_);
    confirm_->setDefault(false);  // Enter in the search field searches; it does not close the sheet
    followWindowTitle(this, [title = frame.title] {
        title->setText(localized("Напомнить по месту"));
        return title->text();
    });

    // Arrive or leave.
    auto* when = new SegmentedControl(frame.form);
    const std::pair<const char*, TriggerEvent> segments[] = {{textKey("Приду"), TriggerEvent::arrive},
                                                             {textKey("Уйду"), TriggerEvent::leave}};
    for (const auto& [key, event] : segments) {
        // The event's integer value serves as the button's id: idClicked casts it back to a
        // TriggerEvent, and refresh finds the button by it.
        when->addSegment(localized(key), int(event))->setChecked(model->event() == event);
    }
    event_ = when->group();
    frame.column->addWidget(when);
    frame.column->addSpacing(sectionGap);
    connect(event_, &QButtonGroup::idClicked, this, [this](int id) {
        if (model_) model_->setEvent(TriggerEvent(id));
    });

    // Finding a place.
    QFrame* finding = FormGroup::frame(frame.form);
    auto* findingLayout = new QVBoxLayout(finding);
    search_ = new QLineEdit(finding);
    search_->setPlaceholderText(localized("Адрес или название места"));
    search_->setAccessibleName(localized("Поиск"));
    // Without a geocoder nothing can be searched: no field that only stands there greyed out.
    search_->setVisible(model->hasGeocoder());
    findingLayout->addWidget(search_);
    current_ = placeButton(QStringLiteral("location.fill"), localized("Где я сейчас"), finding);
    findingLayout->addWidget(current_, 0, Qt::AlignLeft);
    // A layout of its own, so that refresh can empty and refill the list without touching the
    // search field and the button above it.
    listed_ = new QVBoxLayout;
    listed_->setSpacing(0);
    findingLayout->addLayout(listed_);
    frame.column->addWidget(finding);
    frame.column->addSpacing(sectionGap);
    // Each edit only restarts the model's pause, whereas Return below searches at once.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (model_) model_->setQuery(text);
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        if (model_) model_->search();
    });
    connect(current_, &QPushButton::clicked, this, [this] {
        if (model_) model_->useCurrent();
    });

    // The place itself.
    map_ = new MapCanvas(frame.form);
    map_->setFixedHeight(280);
    map_->setAccessibleName(localized("Напомнить по месту"));
    frame.column->addWidget(map_);
    frame.column->addSpacing(sectionGap);
    // Closes the circle with cameraRequested: the model asks for a region, the map moves and
    // reports where it came to rest. A drag by hand arrives the same way, which is how the map's
    // centre becomes the place.
    connect(map_, &MapCanvas::cameraStopped, this, [this](Coordinate centre) {
        if (model_) model_->cameraStopped(centre);
    });
    QFrame* place = FormGroup::frame(frame.form);
    auto* placeLayout = new QVBoxLayout(place);
    name_ = new QLineEdit(place);
    name_->setPlaceholderText(localized("Адрес или своё название, например «Дом»"));
    name_->setAccessibleName(localized("Название"));
    placeLayout->addWidget(name_);
    auto* radiusRow = new QHBoxLayout;
    radiusRow->addWidget(new QLabel(localized("Радиус"), place), 1);
    radius_ = new QComboBox(place);
    radius_->setAccessibleName(localized("Радиус"));
    for (int64_t metres : PlacePickerModel::radiusChoices) {
        // The data is stored as qlonglong, the type refresh searches with; both have to stay the
        // same for findData to match.
        radius_->addItem(PlacePickerModel::radiusLabel(metres), QVariant::fromValue<qlonglong>(metres));
    }
    radiusRow->addWidget(radius_);
    placeLayout->addLayout(radiusRow);
    frame.column->addWidget(place);
    frame.column->addStretch();
    // textEdited is sent for typing only, not for setText, so a name that refresh writes does not
    // come back as the person's own.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (model_) model_->setName(text);
    });
    // activated is sent only when the person chooses an entry, so selecting one in refresh does
    // not call setRadius again.
    connect(radius_, &QComboBox::activated, this, [this](int index) {
        if (model_) model_->setRadius(radius_->itemData(index).toLongLong());
    });

    connect(model, &PlacePickerModel::changed, this, &PlacePickerSheet::refresh);
    connect(model, &PlacePickerModel::cameraRequested, this, [this] {
        if (model_ && model_->camera()) map_->showRegion(model_->camera()->first, model_->camera()->second);
    });
    // The model set its first camera in its constructor, before the connection above existed, so
    // it has to be applied by hand.
    if (model->camera()) map_->showRegion(model->camera()->first, model->camera()->second);
    // Runs on in the background; the recent places appear when the model sends changed and refresh
    // runs again.
    model->loadRecent();
    // Must come after all widgets are made, since it writes to nearly every one of them, and
    // before the height is fitted to the filled form.
    refresh();
    FormGroup::fitHeightToForm(this, 700);
}

// Returns the buttons in the order shown, which is the order of the model's results or recent
// places, so a position here equals the index passed to pickResult or pickRecent.
QList<QPushButton*> PlacePickerSheet::listedButtons() const {
    QList<QPushButton*> buttons;
    for (int i = 0; i < listed_->count(); ++i) {
        if (auto* button = qobject_cast<QPushButton*>(listed_->itemAt(i)->widget())) buttons << button;
    }
    return buttons;
}

// Rebuilds the list from scratch on every change, because its buttons hold indexes into the
// model's current lists.
void PlacePickerSheet::refresh() {
    if (!model_) return;
    while (QLayoutItem* item = listed_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QPointer<PlacePickerModel> model = model_;
    // Results take precedence over recent places. Once the results are empty, after a pick, a
    // short query or a search without hits, the recent places are listed again.
    if (!model_->results().empty()) {
        for (size_t i = 0; i < model_->results().size(); ++i) {
            const Placemark& mark = model_->results()[i];
            // Texts from the geocoder are plain text, never markup or mnemonics.
            QString label = PlainText::actionText(mark.name);
            // The title goes on a second line of the same button; without one the button has the
            // name alone.
            if (!mark.title.isEmpty()) label += u'\n' + PlainText::actionText(mark.title);
            auto* button = placeButton({}, label, this);
            button->setStyleSheet(QStringLiteral("text-align: left; padding: 4px;"));
            // Captures the index, not the place; pickResult ignores an index that is past the end
            // by the time of the click.
            connect(button, &QPushButton::clicked, this, [model, i] {
                if (model) model->pickResult(i);
            });
            listed_->addWidget(button);
        }
    } else {
        for (size_t i = 0; i < model_->recent().size(); ++i) {
            auto* button =
                placeButton(QStringLiteral("clock"), PlainText::actionText(model_->recent()[i].placeName), this);
            button->setStyleSheet(QStringLiteral("text-align: left; padding: 4px;"));
            connect(button, &QPushButton::clicked, this, [model, i] {
                if (model) model->pickRecent(i);
            });
            listed_->addWidget(button);
        }
    }
    // Typing a name leads back here through changed. Setting the same text again would throw the
    // cursor to the end of the field, so only a different name is written, such as one from a pick
    // or an address look-up.
    if (name_->text() != model_->name()) {
        const QSignalBlocker block(name_);
        name_->setText(model_->name());
    }
    map_->setRadius(double(model_->radius()));
    // For example, 300 is found among the choices, while 200 from a recent place gives -1 and is
    // appended below. The appended entry stays in the list, so the next refresh finds it and adds
    // no duplicate.
    const int index = radius_->findData(QVariant::fromValue<qlonglong>(model_->radius()));
    if (index >= 0) {
        radius_->setCurrentIndex(index);
    } else {
        // A radius taken over from a recent place that is none of the choices is kept as it is.
        radius_->addItem(PlacePickerModel::radiusLabel(model_->radius()),
                         QVariant::fromValue<qlonglong>(model_->radius()));
        radius_->setCurrentIndex(radius_->count() - 1);
    }
    // Checking a button in code does not send idClicked, so the model is not called back.
    if (QAbstractButton* button = event_->button(int(model_->event()))) button->setChecked(true);
    confirm_->setEnabled(model_->canSave());
}

}  // namespace tavlin
