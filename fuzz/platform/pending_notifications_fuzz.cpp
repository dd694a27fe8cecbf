// Reads arbitrary bytes as the pending notification list on disk. A list that reads writes back to bytes
// that read to the same list and write to the same bytes again; anything else is refused without fault.
#include <cstdint>
#include <cstdlib>

#include "../fuzz_check.h"
#include "platform/desktop_notification_centre.h"

namespace {

using tavlin::fuzzing::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using tavlin::PendingNotificationList;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const auto list = PendingNotificationList::read(bytes, &error);
    if (!list) {
        check(!error.isEmpty());
        return 0;
    }
    const QByteArray written = list->write();
    const auto reread = PendingNotificationList::read(written);
    check(reread.has_value());
    check(reread->damaged == 0);
    check(reread->requests == list->requests);
    check(reread->undelivered == list->undelivered);
    check(reread->write() == written);
    return 0;
}
