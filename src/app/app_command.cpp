/*
 * Turns the program's arguments into a command, and carries the command and its answer between two
 * instances as JSON objects. The command line yields either a command or a sentence saying what is
 * wrong with it; a command is then written as a message and read back on the other side, and the
 * answer returns as an exit code with a text. Writers and readers share the key constants. The
 * command reader refuses keys it does not expect, so a new field has to be added to the writer and
 * the reader together.
 */
#include "app/app_command.h"

#include "app/raw_url.h"
#include "app/string_table.h"
#include "records/outside_text.h"
#include "store/app_language.h"

#include <QUuid>

#include <cmath>

namespace tavlin {

namespace {
const QString kCommand = QStringLiteral("command");
const QString kUrl = QStringLiteral("url");
const QString kMode = QStringLiteral("mode");
const QString kPhrase = QStringLiteral("phrase");
const QString kEvent = QStringLiteral("event");
const QString kRequest = QStringLiteral("request");
// The one list of accepted events, used for messages as well as for the command line, so that both
// take the same words.
bool isCarEvent(const QString& text) {
    return text == QLatin1String("connect") || text == QLatin1String("disconnect");
}
const QString kExit = QStringLiteral("exit");
const QString kText = QStringLiteral("text");

// A text over the limit is cut to one character more than the limit: enough for the running instance to answer
// that it is too long, and the line stays within the channel's limit whatever the characters.
QString withinLimit(const QString& text) {
    return OutsideText::leading(text, OutsideText::maxLength + 1);
}

// The text of `key` when the message has exactly the keys `expected` and that value is text.
std::optional<QString> onlyText(const QJsonObject& message, const QStringList& expected, const QString& key) {
    // Keys in a JSON object are unique, so an equal count plus the presence of each expected name
    // means there are no others. For {command, url}, a message that also has "mode" fails on the
    // count, 3 against 2.
    if (message.size() != expected.size()) return std::nullopt;
    for (const QString& name : expected) {
        if (!message.contains(name)) return std::nullopt;
    }
    const QJsonValue value = message.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}
}  // namespace

QJsonObject AppCommand::toMessage() const {
    switch (kind) {
        case Kind::show:
            return {{kCommand, QStringLiteral("show")}};
        case Kind::open:
            return {{kCommand, QStringLiteral("open")}, {kUrl, withinLimit(url)}};
        case Kind::newEntry:
            return {{kCommand, QStringLiteral("new")}, {kMode, toText(mode)}};
        case Kind::add:
            // The missing phrase key is itself the request to ask. An empty phrase is still sent
            // with its key, so `add ""` and a bare `add` stay different on the other side.
            if (askPhrase) return {{kCommand, QStringLiteral("add")}};
            if (request.isEmpty()) return {{kCommand, QStringLiteral("add")}, {kPhrase, withinLimit(phrase)}};
            return {{kCommand, QStringLiteral("add")}, {kPhrase, withinLimit(phrase)}, {kRequest, request}};
        case Kind::car:
            return {{kCommand, QStringLiteral("car")}, {kEvent, carEvent}};
    }
    // Reached only by a kind outside the enumeration. The empty object has no command name, so
    // fromMessage refuses it.
    return {};
}

// Each branch checks the full set of keys and the values before it fills the result; one mismatch
// refuses the whole message, and no half-read command is returned.
std::optional<AppCommand> AppCommand::fromMessage(const QJsonObject& message) {
    const QJsonValue command = message.value(kCommand);
    if (!command.isString()) return std::nullopt;
    const QString name = command.toString();
    AppCommand parsed;
    if (name == QLatin1String("show")) {
        if (message.size() != 1) return std::nullopt;
        parsed.kind = Kind::show;
    } else if (name == QLatin1String("open")) {
        const auto url = onlyText(message, {kCommand, kUrl}, kUrl);
        if (!url) return std::nullopt;
        parsed.kind = Kind::open;
        parsed.url = *url;
    } else if (name == QLatin1String("new")) {
        const auto text = onlyText(message, {kCommand, kMode}, kMode);
        const auto mode = text ? quickEntryModeFromText(*text) : std::nullopt;
        if (!mode) return std::nullopt;
        parsed.kind = Kind::newEntry;
        parsed.mode = *mode;
    } else if (name == QLatin1String("add") && message.size() == 1) {
        // This form has to be recognised before the general `add` below, which demands a phrase
        // and would refuse it.
        parsed.kind = Kind::add;
        parsed.askPhrase = true;
    } else if (name == QLatin1String("add")) {
        // The identifier is optional, but the key set is exact either way: its presence decides
        // whether two or three keys are expected.
        const bool identified = message.contains(kRequest);
        const auto phrase = onlyText(
            message, identified ? QStringList{kCommand, kPhrase, kRequest} : QStringList{kCommand, kPhrase}, kPhrase);
        if (!phrase) return std::nullopt;
        parsed.kind = Kind::add;
        parsed.phrase = *phrase;
        if (identified) {
            const QJsonValue request = message.value(kRequest);
            const QString text = request.toString();
            // 36 characters is the hyphenated form without braces; QUuid would also read the form
            // with braces, which has 38. Text that does not parse gives a null identifier and is
            // refused, as is the nil identifier.
            if (!request.isString() || text.size() != 36 || QUuid::fromString(text).isNull()) return std::nullopt;
            // Writing the identifier out again gives lower-case digits, so the same request sent
            // in upper case yields the same text.
            parsed.request = QUuid::fromString(text).toString(QUuid::WithoutBraces);
        }
    } else if (name == QLatin1String("car")) {
        const auto event = onlyText(message, {kCommand, kEvent}, kEvent);
        if (!event || !isCarEvent(*event)) return std::nullopt;
        parsed.kind = Kind::car;
        parsed.carEvent = *event;
    } else {
        return std::nullopt;
    }
    return parsed;
}

QString CommandLine::usage() {
    struct Line {
        const char* synopsis;
        const char* description;
    };
    static constexpr Line lines[] = {
        {"velmora [--config FILE]", textKey("показать окно")},
        {"velmora [open] URL", textKey("перейти по ссылке tavlin: или velmora:")},
        {"velmora new [--mode text|voice]", textKey("начать новую запись")},
        {"velmora add [PHRASE]", textKey("записать фразу (без неё — спросить её в окне)")},
        {"velmora car connect|disconnect", textKey("напомнить о записях, которые ждут машину")},
        {"velmora --background",
         textKey(
             "запуститься без окна (так add и car запускают Velmora, когда она не запущена, и передают ей команду)")},
        {"velmora --version", textKey("показать версию")},
        {"velmora --help", textKey("показать эту справку")},
    };
    const QString code = AppLanguage::outsideCode();
    const QString heading = localizedIn(code, "использование:") + u' ';
    QString text;
    for (const Line& line : lines) {
        // The first line starts with the heading and the others with as many spaces, so the
        // synopses line up. The padding to 34 leaves a gap after the longest synopsis, which has
        // 31 characters; a longer one would not be cut but would push its description out of the
        // column.
        text += (text.isEmpty() ? heading : QString(heading.size(), u' ')) +
                QString::fromLatin1(line.synopsis).leftJustified(34) + localizedIn(code, line.description) + u'\n';
    }
    return text;
}

// Expects the arguments without the program's name, since the first positional one is taken as the
// verb. The options are collected first, wherever they stand, and the verb is read afterwards.
// `request` ends up holding either the command or an error sentence, and the first error ends the
// parsing.
CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine line;
    QStringList positional;
    std::optional<QString> mode;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Only a double dash marks an option. After a lone `--` everything is positional, so `add
        // -- --help` records the phrase "--help" and does not show the help.
        if (optionsEnded || !argument.startsWith(QLatin1String("--"))) {
            positional << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--version")) {
            line.version = true;
        } else if (argument == QLatin1String("--help")) {
            line.help = true;
        } else if (argument == QLatin1String("--background")) {
            line.background = true;
        } else if (argument == QLatin1String("--config") || argument == QLatin1String("--mode")) {
            // The value is the next argument, whatever it looks like, and the index moves past it
            // so that it is not read again as a verb or an option.
            if (i + 1 >= arguments.size()) {
                line.request = localizedIn(AppLanguage::outsideCode(), "%1: нужно значение").arg(argument);
                return line;
            }
            (argument == QLatin1String("--mode") ? mode : line.configPath) = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--config="))) {
            // 9 is the length of "--config=", and 7 below that of "--mode=": "--config=/a" leaves
            // "/a".
            line.configPath = argument.mid(9);
        } else if (argument.startsWith(QLatin1String("--mode="))) {
            mode = argument.mid(7);
        } else {
            line.request = localizedIn(AppLanguage::outsideCode(), "неизвестный параметр %1").arg(argument);
            return line;
        }
    }

    AppCommand command;
    const QString verb = positional.isEmpty() ? QString() : positional.takeFirst();
    // Also the result when only options were given. `--help` alone leaves a show command in
    // `request`, so the flags have to be looked at before the command.
    if (verb.isEmpty() && positional.isEmpty()) {
        command.kind = AppCommand::Kind::show;
    } else if (verb == QLatin1String("open")) {
        if (positional.size() != 1) {
            line.request = localizedIn(AppLanguage::outsideCode(), "open принимает одну ссылку");
            return line;
        }
        command.kind = AppCommand::Kind::open;
        command.url = positional.first();
    } else if (verb == QLatin1String("new")) {
        if (!positional.isEmpty()) {
            line.request = localizedIn(AppLanguage::outsideCode(), "new принимает только --mode");
            return line;
        }
        command.kind = AppCommand::Kind::newEntry;
        if (mode) {
            const auto parsed = quickEntryModeFromText(*mode);
            if (!parsed) {
                line.request =
                    localizedIn(AppLanguage::outsideCode(), "--mode бывает text или voice, а не %1").arg(*mode);
                return line;
            }
            command.mode = *parsed;
        }
    } else if (verb == QLatin1String("add")) {
        // A blank phrase is the running instance's to answer ("Что записать?"); a missing one is asked for in a
        // window, as a desktop action cannot ask.
        command.kind = AppCommand::Kind::add;
        // Unquoted words are joined with single spaces: `add buy milk` gives "buy milk". An empty
        // argument still counts as a phrase, so `add ""` does not ask for one.
        command.phrase = positional.join(u' ');
        command.askPhrase = positional.isEmpty();
    } else if (verb == QLatin1String("car")) {
        if (positional.size() != 1 || !isCarEvent(positional.first())) {
            line.request = localizedIn(AppLanguage::outsideCode(), "car принимает connect или disconnect");
            return line;
        }
        command.kind = AppCommand::Kind::car;
        command.carEvent = positional.first();
    } else if (positional.isEmpty() && RawUrl::parse(verb)) {
        // A bare URL, as the desktop entry passes a link it was asked to open.
        command.kind = AppCommand::Kind::open;
        command.url = verb;
    } else {
        line.request = localizedIn(AppLanguage::outsideCode(), "неизвестная команда %1").arg(verb);
        return line;
    }
    // This can be tested only once the verb is known, as `--mode` may come before it. `--mode
    // text` without a verb means show and is refused as well.
    if (mode && command.kind != AppCommand::Kind::newEntry) {
        line.request = localizedIn(AppLanguage::outsideCode(), "--mode относится только к new");
        return line;
    }
    if (line.background && command.kind != AppCommand::Kind::show) {
        line.request = localizedIn(AppLanguage::outsideCode(), "--background не принимает команду");
        return line;
    }
    line.request = command;
    return line;
}

QJsonObject CommandAnswer::toMessage() const {
    return {{kExit, exitCode}, {kText, text}};
}

std::optional<CommandAnswer> CommandAnswer::fromMessage(const QJsonObject& message) {
    const QJsonValue exit = message.value(kExit);
    const QJsonValue text = message.value(kText);
    if (!exit.isDouble() || !text.isString()) return std::nullopt;
    // JSON has one number type, so whole numbers are checked by hand: 0 and 255 pass, while 256,
    // -1 and 1.5 are refused.
    const double code = exit.toDouble();
    // Range first: converting a double outside int's range (1e300) is undefined.
    if (!(code >= 0 && code <= 255) || code != std::trunc(code)) return std::nullopt;
    return CommandAnswer{static_cast<int>(code), text.toString()};
}

}  // namespace tavlin
