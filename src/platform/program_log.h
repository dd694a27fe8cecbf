#pragma once

#include <QString>

namespace tavlin {

// The program's own log: a text file of dated lines that outlives the run, for what a person or a developer needs
// to find out afterwards (why an instance ended) when standard error went nowhere, as it does for an instance a
// later start left in the background. It lives in the user's state folder ($XDG_STATE_HOME/velmora/velmora.log,
// else ~/.local/state/velmora/velmora.log), private to the user; once it passes `limit` bytes it is moved aside
// to "velmora.log.1" (replacing the one before), so it never grows without bound.
namespace ProgramLog {

constexpr qint64 limit = 512 * 1024;

// The file's path, from the environment.
QString path();

// Appends "<UTC time> velmora[<pid>]: <line>" to the log at `path` in one write, so lines of two instances never
// interleave. Control characters in `line` become spaces. False when the file could not be written (a link or
// something else than a regular file at its name, no room): the line is then lost, nothing else happens.
bool write(const QString& line, const QString& path);
bool write(const QString& line);

}  // namespace ProgramLog

}  // namespace tavlin
