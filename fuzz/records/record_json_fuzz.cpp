// Reads arbitrary bytes as the JSON form of a record (the first byte picks the type). Every
// input must either fail with a DecodingError or give a record that writes back to bytes that
// read to an equal record and write to the same bytes again.
#include <cstdint>
#include <cstdlib>

#include "../fuzz_check.h"
#include "records/json.h"
#include "records/records.h"

namespace {

using namespace tavlin;

using fuzzing::check;

// Only the first decode sits in a try, because arbitrary input may be refused. A DecodingError
// while reading back our own output is not caught here, so it ends the run as a failure.
template <class T>
void roundTrip(const QByteArray& bytes) {
    T value;
    try {
        value = TavlinJSON::decode<T>(bytes);
    } catch (const DecodingError&) {
        return;
    }
    // The input is never compared with what was written, since different bytes may read to the
    // same record. Only the written form has to be stable.
    const QByteArray written = TavlinJSON::encode(value);
    const T reread = TavlinJSON::decode<T>(written);
    check(reread == value);
    check(TavlinJSON::encode(reread) == written);
}

// Takes the read/fromJSON and write path instead of decode and encode, so the generic body does
// not fit.
template <>
void roundTrip<JSONValue>(const QByteArray& bytes) {
    JSONValue value;
    try {
        value = JSONValue::fromJSON(TavlinJSON::read(bytes));
    } catch (const DecodingError&) {
        return;
    }
    const QByteArray written = TavlinJSON::write(value);
    const JSONValue reread = JSONValue::fromJSON(TavlinJSON::read(written));
    check(reread == value);
    // Equal values must hash alike, or a QHash or QSet keyed by them would miss entries.
    check(qHash(reread) == qHash(value));
    check(TavlinJSON::write(reread) == written);
}

// Here a row has a third outcome: fromStoredRow can give no value without throwing, and that
// counts as a pass.
template <>
void roundTrip<ReminderAlertStatus>(const QByteArray& bytes) {
    std::optional<ReminderAlertStatus> value;
    try {
        value = ReminderAlertStatus::fromStoredRow(TavlinJSON::read(bytes));
    } catch (const DecodingError&) {
        return;
    }
    if (!value) return;
    const QByteArray written = TavlinJSON::encode(*value);
    // The value came in through fromStoredRow but is read back through decode, so this holds the
    // two readers to the same meaning.
    check(TavlinJSON::decode<ReminderAlertStatus>(written) == *value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no selector to read.
    if (size == 0) return 0;
    const QByteArray bytes = fuzzing::afterSelector(data, size);
    // Remainders 0 to 15 pick a record type and 16 falls to the default: a first byte of 33 gives
    // 16, so JSONValue. Changing the divisor or the case order gives saved corpus inputs another
    // type.
    switch (data[0] % 17) {
        case 0:
            roundTrip<TavlinList>(bytes);
            break;
        case 1:
            roundTrip<Item>(bytes);
            break;
        case 2:
            roundTrip<Subtask>(bytes);
            break;
        case 3:
            roundTrip<Reminder>(bytes);
            break;
        case 4:
            roundTrip<DayNote>(bytes);
            break;
        case 5:
            roundTrip<DayOff>(bytes);
            break;
        case 6:
            roundTrip<Setting>(bytes);
            break;
        case 7:
            roundTrip<OccurrenceException>(bytes);
            break;
        case 8:
            roundTrip<Attachment>(bytes);
            break;
        case 9:
            roundTrip<AlertAck>(bytes);
            break;
        case 10:
            roundTrip<ReminderAlertStatus>(bytes);
            break;
        case 11:
            roundTrip<Habit>(bytes);
            break;
        case 12:
            roundTrip<HabitLog>(bytes);
            break;
        case 13:
            roundTrip<HabitStage>(bytes);
            break;
        case 14:
            roundTrip<HabitTask>(bytes);
            break;
        case 15:
            roundTrip<TriggerReminder>(bytes);
            break;
        default:
            roundTrip<JSONValue>(bytes);
            break;
    }
    return 0;
}
