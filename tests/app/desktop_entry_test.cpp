/*
 * Holds the launcher file in the source tree against the command line it has to drive. The file is
 * read into a map of groups, their Exec values are cut into words and given to CommandLine::parse,
 * and the request that comes back is compared with the expected AppCommand. Velmora itself is not
 * started; syntax is left to an outside validator, so the reader here can stay simple.
 */
#include "app/app_command.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>

#include <vector>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

const QString kEntry = QStringLiteral(VELMORA_SOURCE_DIR "/resources/velmora.desktop");

// The groups of a desktop entry, each a map of its keys.
QMap<QString, QMap<QString, QString>> readEntry(const QString& path) {
    // Keys that stand before the first heading would land under an empty group name, and a
    // repeated key keeps its last value.
    QMap<QString, QMap<QString, QString>> groups;
    QFile file(path);
    // A failure to open is recorded but does not stop the test: the map stays empty and later
    // lookups give empty strings. ASSERT_TRUE cannot be used here, because it returns without a
    // value.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QString group;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Cuts off the two brackets: "[Desktop Entry]" has 15 characters, so mid(1, 13) gives
            // "Desktop Entry".
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Splits at the first equals sign, so "a=b=c" gives the key "a" and the value "b=c". A
        // line without the sign (-1) or without a key (0) is skipped.
        if (equals > 0) groups[group][line.left(equals)] = line.mid(equals + 1);
    }
    return groups;
}

// The command an Exec line starts, with %u replaced by `url` (dropped when empty).
CommandLine execCommand(const QString& exec, const QString& url = {}) {
    QStringList words = exec.split(u' ', Qt::SkipEmptyParts);
    EXPECT_EQ(words.value(0), QStringLiteral("velmora"));
    words.removeFirst();
    QStringList arguments;
    for (const QString& word : words) {
        // The url is put in after the split, so it stays one argument even if it contains spaces.
        if (word == QLatin1String("%u")) {
            if (!url.isEmpty()) arguments << url;
        } else {
            arguments << word;
        }
    }
    return CommandLine::parse(arguments);
}

TEST(DesktopEntryTest, PassesTheValidator) {
    QProcess validator;
    validator.start(QStringLiteral("desktop-file-validate"), {kEntry});
    // False both when the tool cannot be started and when 30 seconds pass; the exit values below
    // would mean nothing then.
    ASSERT_TRUE(validator.waitForFinished(30000)) << "desktop-file-validate did not run (scripts/install-deps)";
    EXPECT_EQ(validator.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(validator.exitCode(), 0);
    // Both streams are checked, so a mere warning fails the test even with exit code 0.
    const QString output = QString::fromUtf8(validator.readAllStandardOutput() + validator.readAllStandardError());
    EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
}

TEST(DesktopEntryTest, SchemesAndActionsReachTheCommandLine) {
    const auto groups = readEntry(kEntry);
    const auto main = groups.value(QStringLiteral("Desktop Entry"));
    const QStringList mimeTypes = main.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    EXPECT_TRUE(mimeTypes.contains(QStringLiteral("x-scheme-handler/tavlin")));
    EXPECT_TRUE(mimeTypes.contains(QStringLiteral("x-scheme-handler/velmora")));

    // A link handed over by the desktop is opened; started from a menu, the window is shown.
    const CommandLine link =
        execCommand(main.value(QStringLiteral("Exec")), QStringLiteral("velmora://new?mode=voice"));
    // Has to come before std::get, which throws when the variant holds its other type.
    ASSERT_TRUE(std::holds_alternative<AppCommand>(link.request));
    EXPECT_EQ(std::get<AppCommand>(link.request).kind, AppCommand::Kind::open);
    EXPECT_EQ(std::get<AppCommand>(link.request).url, QStringLiteral("velmora://new?mode=voice"));
    const CommandLine plain = execCommand(main.value(QStringLiteral("Exec")));
    ASSERT_TRUE(std::holds_alternative<AppCommand>(plain.request));
    EXPECT_EQ(std::get<AppCommand>(plain.request).kind, AppCommand::Kind::show);

    // The five launcher shortcuts, in order: the new-entry sheet in text and voice mode, a phrase asked for in
    // a window (a launcher cannot ask for text), and the two car-connection events.
    struct Action {
        QString id;
        QString russianName;
        AppCommand command;
    };
    AppCommand text;
    text.kind = AppCommand::Kind::newEntry;
    AppCommand voice = text;
    voice.mode = QuickEntryMode::voice;
    AppCommand ask;
    ask.kind = AppCommand::Kind::add;
    ask.askPhrase = true;
    AppCommand connected;
    connected.kind = AppCommand::Kind::car;
    connected.carEvent = QStringLiteral("connect");
    AppCommand disconnected = connected;
    disconnected.carEvent = QStringLiteral("disconnect");
    const std::vector<Action> actions = {
        {QStringLiteral("new-text-entry"), QStringLiteral("Новая запись"), text},
        {QStringLiteral("new-voice-entry"), QStringLiteral("Голосовая запись"), voice},
        {QStringLiteral("add-phrase"), QStringLiteral("Записать фразу"), ask},
        {QStringLiteral("car-connected"), QStringLiteral("CarPlay подключён"), connected},
        {QStringLiteral("car-disconnected"), QStringLiteral("CarPlay отключён"), disconnected},
    };
    QStringList ids;
    for (const Action& action : actions) ids << action.id;
    // Comparing whole lists catches a missing, extra or misplaced action.
    EXPECT_EQ(main.value(QStringLiteral("Actions")).split(u';', Qt::SkipEmptyParts), ids);
    for (const Action& action : actions) {
        SCOPED_TRACE(action.id.toStdString());
        const auto group = groups.value(QStringLiteral("Desktop Action ") + action.id);
        EXPECT_EQ(group.value(QStringLiteral("Name[ru]")), action.russianName);
        EXPECT_FALSE(group.value(QStringLiteral("Name")).isEmpty());
        const CommandLine line = execCommand(group.value(QStringLiteral("Exec")));
        // The text after << is evaluated on failure only, so std::get<QString> is not reached
        // while the request holds a command. A failure here ends the test, leaving the later
        // actions unchecked.
        ASSERT_TRUE(std::holds_alternative<AppCommand>(line.request)) << std::get<QString>(line.request).toStdString();
        EXPECT_EQ(std::get<AppCommand>(line.request), action.command);
    }
}

}  // namespace
}  // namespace tavlin
