/*
 * Plugs the alarm features into the rest of the program by registering factories: the reminders
 * part of the item editor, the trigger rows of other sheets and the banners of two window
 * sections. The factories run long after the registration, so what they need is captured by value,
 * and the services are also kept in one shared place from which the place picker takes its
 * geocoder and map tiles. provideAlarmSections() therefore has to come before the first picker
 * opens, or the picker gets default-constructed services.
 */
#include "alarms/alarms_screens.h"

#include "alarms/alarm_banners_view.h"
#include "alarms/carplay_setup_sheet.h"
#include "alarms/map_canvas.h"
#include "alarms/map_tiles.h"
#include "alarms/place_picker_model.h"
#include "alarms/place_picker_sheet.h"
#include "alarms/qt_position_provider.h"
#include "alarms/reminders_section.h"
#include "alarms/reminders_section_model.h"
#include "alarms/sheet_trigger_rows.h"
#include "alarms/trigger_rows_model.h"
#include "app/app_model.h"
#include "app/screen_registry.h"
#include "items/item_editor_model.h"
#include "items/item_editor_sections.h"
#include "platform/configuration.h"
#include "platform/geocoder.h"
#include "platform/http_exchange.h"

#include <QDateTime>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlin {

namespace {

Instant systemNow() {
    return Instant::fromUnixSeconds(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

// What provideAlarmSections was given, for the place picker opened from any sheet.
AlarmScreenServices& provided() {
    // Made on first use and shared by the whole process; a second provideAlarmSections() replaces
    // the contents for pickers opened afterwards.
    static AlarmScreenServices services;
    return services;
}

void openHelp(TriggerRowsModel* triggers, QWidget* parent) {
    // The sheet may report back after the rows' model is gone, hence the weak pointer. Unlike in
    // openPlacePicker(), `parent` must not be null here.
    QPointer<TriggerRowsModel> model = triggers;
    auto* sheet = new CarPlaySetupSheet(
        [model] {
            if (model) model->helpShown();
        },
        parent->window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

}  // namespace

void openPlacePicker(AppModel* model, const EntityID& itemId, std::function<void(const TriggerReminder&)> onPick,
                     QWidget* parent) {
    // The picker's constructor needs the provider, so it starts without a parent and is handed to
    // the picker right after, to be destroyed with it.
    auto* position = new QtPositionProvider(nullptr, nullptr);
    auto* picker = new PlacePickerModel(model, itemId, std::move(onPick), provided().geocoder, position,
                                        Clock::system(), systemNow);
    position->setParent(picker);
    auto* sheet = new PlacePickerSheet(picker, parent ? parent->window() : nullptr);
    sheet->map()->setTiles(provided().tiles);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

ConfiguredPlaces::ConfiguredPlaces(const Configuration& configuration) {
    const QUrl base(configuration.value(QStringLiteral("VelmoraGeocoderURL")).toString());
    if (base.isValid() && (base.scheme() == QLatin1String("https") || base.scheme() == QLatin1String("http")))
        geocoder_ = std::make_unique<HttpGeocoder>(&HttpExchange::get, base);
    const QString address = configuration.value(QStringLiteral("VelmoraMapTileURL")).toString();
    if (!address.isEmpty()) tiles_ = MapTiles::make(address);
}

// Defined here because destroying an object held by a unique_ptr needs its complete type, which
// the includes above supply.
ConfiguredPlaces::~ConfiguredPlaces() = default;

void provideAlarmSections(AlarmScreenServices services) {
    Q_ASSERT_X(services.defaults, "provideAlarmSections", "the alarm screens need this device's settings");
    // Filled in before the copies below are taken, so the stored services and the editor factory
    // get the same working clock.
    if (!services.clock) services.clock = systemNow;
    provided() = services;
    // Dereferenced now and again for each editor built later, so the settings object must outlive
    // them all.
    QSettings* defaults = services.defaults;
    const std::function<Instant()> clock = services.clock;
    SheetTriggerRows::install(*defaults, openPlacePicker);
    ItemEditorSections::provide(
        ItemEditorSlot::reminders, [clock, defaults](ItemEditorModel& editor, QWidget* parent) -> QWidget* {
            const Item& item = editor.item();
            // The timing and the occurrence are read once, as the section is built; only the
            // timing is kept up to date, by the connection to `changed` below.
            auto* reminders = new RemindersSectionModel(editor.appModel(), item.id, editor.schedule().timing,
                                                        editor.occurrence().original, clock);
            auto* triggers =
                new TriggerRowsModel(editor.appModel(), item.id, TriggerRowsModel::Mode::saved, *defaults, clock);
            auto* section = new RemindersSection(reminders, triggers, parent);
            // The section takes the models as constructor arguments, so they exist first and
            // become its children afterwards; they then live exactly as long as the section can
            // use them.
            reminders->setParent(section);
            triggers->setParent(section);
            QPointer<ItemEditorModel> host(&editor);
            QObject::connect(&editor, &ItemEditorModel::changed, reminders, [host, reminders] {
                if (host) reminders->setTiming(host->schedule().timing);
            });
            QObject::connect(triggers, &TriggerRowsModel::helpRequested, section,
                             [triggers, section] { openHelp(triggers, section); });
            QPointer<AppModel> model = editor.appModel();
            // Copied, because the click comes after this function has returned and `item` is only
            // a local reference.
            const EntityID id = item.id;
            QObject::connect(section->triggerRows()->placeButton(), &QToolButton::clicked, section,
                             [model, id, section] { openPlacePicker(model, id, {}, section); });
            // Observation starts last, once ownership and connections are in place, so that
            // nothing it brings in arrives before the section listens.
            reminders->observe();
            triggers->observe();
            return section;
        });
    ScreenRegistry::shared().setBanners(WindowSection::Kind::today, [](AppModel* model, QVBoxLayout* slot,
                                                                       QWidget* parent) {
        // Widgets stack in the order they are added: undelivered alarms stand above alert
        // problems. The calendar below gets only the first of them, in its bar style.
        slot->addWidget(new UndeliveredAlarmsBannerView(model, UndeliveredAlarmsBanner::Style::listSection, parent));
        slot->addWidget(new AlertProblemsBannerView(model, parent));
    });
    ScreenRegistry::shared().setBanners(
        WindowSection::Kind::calendar, [](AppModel* model, QVBoxLayout* slot, QWidget* parent) {
            slot->addWidget(new UndeliveredAlarmsBannerView(model, UndeliveredAlarmsBanner::Style::bar, parent));
        });
}

}  // namespace tavlin
