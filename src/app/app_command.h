#pragma once

#include "app/quick_entry_mode.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tavlin {

// One command of the `velmora` command line, as it travels from a second start to the running instance:
//   velmora                          show the main window
//   velmora open URL                 follow a link of the application (also a bare URL: velmora URL)
//   velmora new [--mode text|voice]  open the new-entry sheet
//   velmora add "phrase"             capture a phrase as an entry
//   velmora add                      ask for the phrase in a small window (the desktop action's form)
//   velmora car connect|disconnect   the car connected or disconnected: remind of the entries that wait for it
struct AppCommand {
    enum class Kind { show, open, newEntry, add, car };
    Kind kind = Kind::show;
    QString url;                                 // open
    QuickEntryMode mode = QuickEntryMode::text;  // new
    QString phrase;                              // add
    bool askPhrase = false;                      // add without a phrase: the running instance asks for it
    // add: the identifier the sending process made for this request (a UUID), the same when it sends the
    // request again; empty for a command carried out where it was given.
    QString request;
    QString carEvent;  // car: "connect" or "disconnect"

    bool operator==(const AppCommand&) const = default;

    // The message sent to the running instance: {"command": "show" | "open" | "new" | "add" | "car", ...};
    // an "add" without "phrase" asks for the phrase.
    QJsonObject toMessage() const;
    // The command of a message; none for an unknown command, a missing or mistyped field, or a field too many.
    // An "add" may carry a "request" identifier, which must be a UUID.
    static std::optional<AppCommand> fromMessage(const QJsonObject& message);
};

// What a command line asks for: a command for the application, the version, the usage, or a usage error.
struct CommandLine {
    std::variant<AppCommand, QString /* usage error */> request = AppCommand{};
    bool version = false;
    bool help = false;
    // --background: the instance a command started to carry it out; it shows no window and ends at once when
    // another instance already runs.
    bool background = false;
    std::optional<QString> configPath;  // --config <path> / --config=<path>

    // Reads the arguments after the program's name. Options may stand anywhere; "--" ends them.
    static CommandLine parse(const QStringList& arguments);
    static QString usage();
};

// The answer of the running instance to a forwarded command: the exit code of the second start and the text
// it prints (on standard output for exit code 0, standard error otherwise).
struct CommandAnswer {
    int exitCode = 0;
    QString text;
    bool operator==(const CommandAnswer&) const = default;

    QJsonObject toMessage() const;
    // None for an answer that does not have this form.
    static std::optional<CommandAnswer> fromMessage(const QJsonObject& message);
};

}  // namespace tavlin
