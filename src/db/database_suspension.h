#pragma once

#include <QString>

namespace tavlin {

// Process-wide suspension of database files. A file pool opened to follow it refuses every read and
// write that starts while the suspension holds (with SQLITE_INTERRUPT), so the process can be frozen
// without holding a lock on a shared database file; in-memory databases never follow it.
namespace DatabaseSuspension {

// The two notification names; posting any other name does nothing.
inline const QString suspendNotification = QStringLiteral("tavlin.database.suspend");
inline const QString resumeNotification = QStringLiteral("tavlin.database.resume");

void post(const QString& name);
bool isSuspended();

}  // namespace DatabaseSuspension

}  // namespace tavlin
