#pragma once

#include <QSettings>

#include <functional>

class QWidget;

namespace tavlin {

class AppModel;
class EntityID;
struct TriggerReminder;

// The trigger section of the new-entry sheet: the pending trigger rows over the sheet's `triggers` (new ones
// carry the sheet's `newItemId`, a car event already listed is refused, nothing is written before the entry is
// saved), the place picker adding to them and the car help after the first car trigger.
namespace SheetTriggerRows {

// Opens the place picker for the future item; a pick is handed to `onPick` (the picker writes nothing itself).
using PlaceOpener = std::function<void(AppModel* model, const EntityID& itemId,
                                       std::function<void(const TriggerReminder&)> onPick, QWidget* parent)>;

// Installs the rows in every new-entry sheet. `defaults` holds the car help's flag and outlives the sheets.
void install(QSettings& defaults, PlaceOpener openPlace);

}  // namespace SheetTriggerRows

}  // namespace tavlin
