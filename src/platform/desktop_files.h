#pragma once

#include <QString>

class QMimeData;

namespace tavlin {

// Handing a local file to the desktop: opening it in the application the desktop chose for its type, showing it
// in the file manager (org.freedesktop.FileManager1 on the session bus, else the folder opened), and the
// clipboard and drag forms of the file. GUI thread.
namespace DesktopFiles {

bool openWithDefault(const QString& path);
bool showInFolder(const QString& path);
// The clipboard contents that file managers paste as a copy of the file.
QMimeData* copiedFile(const QString& path);
// What a drag of the file out of the application carries: the file's URL, which the file manager, a mail
// composer or a browser receives as a copy of the file.
QMimeData* draggedFile(const QString& path);

}  // namespace DesktopFiles

}  // namespace tavlin
