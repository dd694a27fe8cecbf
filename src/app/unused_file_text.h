#pragma once

#include <QString>
#include <QStringList>

namespace tavlin {

// The sentences that tell which files of settings and lists this run does not use and why (see
// platform/unused_files.h): in the settings screen and on the standard error of the commands the instance answers.
namespace UnusedFileText {

// One sentence per file, in the language `code`, in the order the files were found.
QStringList lines(const QString& code);

}  // namespace UnusedFileText

}  // namespace tavlin
