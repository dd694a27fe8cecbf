#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class QMessageLogContext;

namespace tavlin {

// The program's own log: a text file of dated lines that outlives the run, for what a person or a developer needs
// to find out afterwards (why an instance ended, what it warned of) when standard error went nowhere, as it does for
// an instance a later start left in the background. It lives in the user's state folder
// ($XDG_STATE_HOME/velmora/velmora.log, else ~/.local/state/velmora/velmora.log), private to the user: a folder of
// this user that others may enter is closed (mode 0700), a log that others may read is made 0600. Once it passes
// `limit` bytes it is moved aside to "velmora.log.1" (replacing the one before), so it never grows without bound;
// the move is made under a lock ("velmora.log.lock"), so that of several processes writing at once only one moves
// a full file aside and none moves the new one over it.
namespace ProgramLog {

constexpr qint64 limit = 512 * 1024;

// The file's path, from the environment.
QString path();

// Appends "<UTC time> velmora[<pid>]: <line>" to the log at `path` in one write, so lines of two instances never
// interleave. Control characters in `line` become spaces. False when the file could not be written (a link or
// something else than a regular file at its name, a folder that is not this user's, no room): the line is then lost;
// why a folder is refused is said on standard error, once per process for each reason. Any thread.
bool write(const QString& line, const QString& path);
bool write(const QString& line);

// From now on every warning, error and fatal message of Qt's message log (qWarning, qCWarning, qCritical, qFatal)
// is written to the log too, as messageLine gives it, then goes on to the handler installed before (Qt's own
// writes it to standard error). Debug and info messages only go on. Once, first thing in main.
void takeMessages();

// The log's line of a message: "<warning|error|fatal> <category>: <text>" (a leading "velmora: " of the text left
// out); none for debug and info messages.
std::optional<QString> messageLine(QtMsgType type, const QMessageLogContext& context, const QString& text);

}  // namespace ProgramLog

}  // namespace tavlin
