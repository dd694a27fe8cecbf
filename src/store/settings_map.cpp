// The settings as one map: the query, the one-time read, the observation and the batch write.
#include "store/settings_map.h"

#include "records/setting.h"
#include "replication/record_rows.h"
#include "replication/row_coding.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

SettingsMap AlertQueries::settings(Database& database) {
    SettingsMap map;
    RecordRows<Setting>::forEach(
        database, QStringLiteral("SELECT * FROM setting WHERE deleted = 0"), {},
        [&](const Row&, Setting setting) { map.insert_or_assign(std::move(setting.key), std::move(setting.value)); });
    return map;
}

SettingsMap TavlinStore::settings() const {
    return read([](Database& database) { return AlertQueries::settings(database); });
}

Observation TavlinStore::observeSettings(Executor executor, std::function<void(const SettingsMap&)> onValue,
                                         ErrorHandler onError) const {
    return observe<SettingsMap>([](Database& database) { return AlertQueries::settings(database); },
                                std::move(executor), std::move(onValue), std::move(onError));
}

void TavlinStore::setSettings(const SettingsMap& batch) const {
    write([&](Database& database) {
        // The map iterates in ascending key order: each written key gets its own stamp and outbox
        // row in that order; an unchanged live key is only read.
        for (const auto& [key, value] : batch) {
            const std::optional<Setting> stored = WriteForms::stored<Setting>(database, key);
            if (!stored) {
                WriteForms::create(database, clock_, Setting{key, value, Instant{}, false});
                continue;
            }
            Setting candidate = *stored;
            candidate.value = value;
            candidate.deleted = false;  // a deleted key is revived, even with its old value
            WriteForms::writeIfChanged(database, clock_, *stored, std::move(candidate));
        }
    });
}

}  // namespace tavlin
