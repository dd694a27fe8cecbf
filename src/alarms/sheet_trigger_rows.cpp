/*
 * Registers a factory that builds the trigger section for a new-entry sheet: a rows model in
 * pending mode and the view that shows it. The sheet's model owns the list that gets saved, the
 * rows edit a copy, and two signal connections bring the copies back in line. Car help and the
 * place picker open from the view, and their answers return to the rows model through guarded
 * pointers.
 */
#include "alarms/sheet_trigger_rows.h"

#include "alarms/carplay_setup_sheet.h"
#include "alarms/reminders_section.h"
#include "alarms/trigger_rows_model.h"
#include "app/app_model.h"
#include "entry/capture/new_entry_sheet.h"

#include <QPointer>
#include <QToolButton>

namespace tavlin {

namespace SheetTriggerRows {

void install(QSettings& defaults, PlaceOpener openPlace) {
    NewEntrySheet::setTriggerRows([&defaults, openPlace](NewEntrySheet& sheet, QWidget* parent) -> QWidget* {
        NewEntrySheetModel& entry = sheet.sheetModel();
        auto* rows = new TriggerRowsModel(&entry.appModel(), entry.newItemId(), TriggerRowsModel::Mode::pending,
                                          defaults, entry.environment().clock);
        rows->setTriggers(entry.triggers());
        auto* view = new TriggerRows(rows, parent);
        view->setObjectName(QStringLiteral("sheetTriggerRows"));
        // The view takes ownership of the model, which was made without a parent, so deleting the
        // view deletes both.
        rows->setParent(view);
        // The sheet's list is the one saved: every edit of the rows goes there, and the rows follow it.
        QPointer<NewEntrySheetModel> owner(&entry);
        QObject::connect(rows, &TriggerRowsModel::changed, view, [owner, rows] {
            if (owner) owner->setTriggers(rows->triggers());
        });
        // The comparison stops an echo: when the sheet's model reports a change that came from the
        // rows, both lists are already equal and nothing is sent back.
        QObject::connect(&entry, &NewEntrySheetModel::changed, rows, [owner, rows] {
            if (owner && owner->triggers() != rows->triggers()) rows->setTriggers(owner->triggers());
        });
        QObject::connect(rows, &TriggerRowsModel::helpRequested, view, [rows, view] {
            QPointer<TriggerRowsModel> model(rows);
            auto* help = new CarPlaySetupSheet(
                [model] {
                    // The help belongs to the window, not to the view, so the rows may be gone
                    // before it calls back.
                    if (model) model->helpShown();
                },
                view->window());
            help->setAttribute(Qt::WA_DeleteOnClose);
            help->open();
        });
        QPointer<AppModel> app(&entry.appModel());
        QObject::connect(view->placeButton(), &QToolButton::clicked, view, [app, rows, view, openPlace] {
            // Calling an empty std::function would throw, so without a picker the click does
            // nothing.
            if (!openPlace) return;
            QPointer<TriggerRowsModel> model(rows);
            openPlace(
                app, rows->itemId(),
                [model](const TriggerReminder& picked) {
                    if (model) model->addPlace(picked);
                },
                view);
        });
        return view;
    });
}

}  // namespace SheetTriggerRows

}  // namespace tavlin
