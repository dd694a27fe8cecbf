// `make install` into a prefix of the test's own: the programs, the launcher entry and the icon in place, a
// tavlin: link opened the way a browser or another program opens it reaches the running instance, and
// `make uninstall` takes it all away again.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "e2e/desktop.h"
#include "platform/launch_at_login.h"
#include "platform/media_module.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

struct Outcome {
    int exitCode = -1;
    QString output;
};

// Runs a program to its end while the event loop turns (the test's buses and the running instance answer it).
Outcome run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) return {-1, program + QStringLiteral(": did not start")};
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 120000)) {
        process.kill();
        process.waitForFinished(10000);
        return {-1, program + QStringLiteral(": did not end")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A desktop entry's groups, each a map of its keys.
QMap<QString, QMap<QString, QString>> groupsOf(const QString& text) {
    QMap<QString, QMap<QString, QString>> groups;
    QString group;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(u'[') && line.endsWith(u']'))
            group = line.mid(1, line.size() - 2);
        else if (const qsizetype at = line.indexOf(u'='); at > 0)
            groups[group][line.left(at)] = line.mid(at + 1);
    }
    return groups;
}

TEST(Install, ALinkOpenedThroughTheDesktopReachesTheRunningInstanceAndUninstallTakesItAllAway) {
    Desktop desktop;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString prefix = folder.path() + QStringLiteral("/prefix");
    const QProcessEnvironment environment = desktop.environment();
    // A folder that was there before the installation stays after it; every folder it made goes.
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/icons")));

    const Outcome installed =
        run(QStringLiteral(VELMORA_CMAKE),
            {QStringLiteral("--install"), QStringLiteral(VELMORA_BUILD_DIR), QStringLiteral("--prefix"), prefix},
            environment);
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    const QString command = prefix + QStringLiteral("/bin/velmora");
    const QString entry = prefix + QStringLiteral("/share/applications/velmora.desktop");
    QStringList files = {command, prefix + QStringLiteral("/bin/velmora-app"), entry,
                         prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/velmora.svg")};
    for (const QString& file : files) EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    // The installed program finds its media module in the installation, and it is one.
    const QString module = MediaModule::find(prefix + QStringLiteral("/bin"));
    ASSERT_TRUE(module.startsWith(prefix + QStringLiteral("/lib"))) << module.toStdString();
    EXPECT_NE(MediaModule::load(module), nullptr);
    files << module;

    // The entry names the installed command, so neither a launcher nor xdg-open needs the prefix on PATH; its
    // five actions and both link schemes came along, and it is still a valid entry.
    const auto groups = groupsOf(read(entry));
    const auto main = groups.value(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(main.value(QStringLiteral("Exec")), command + QStringLiteral(" %u"));
    EXPECT_EQ(main.value(QStringLiteral("TryExec")), command);
    EXPECT_EQ(main.value(QStringLiteral("MimeType")),
              QStringLiteral("x-scheme-handler/tavlin;x-scheme-handler/velmora;"));
    EXPECT_EQ(main.value(QStringLiteral("Actions")),
              QStringLiteral("new-text-entry;new-voice-entry;add-phrase;car-connected;car-disconnected;"));
    EXPECT_EQ(groups.value(QStringLiteral("Desktop Action car-connected")).value(QStringLiteral("Exec")),
              command + QStringLiteral(" car connect"));
    const Outcome validated = run(QStringLiteral("desktop-file-validate"), {entry}, environment);
    EXPECT_EQ(validated.exitCode, 0) << validated.output.toStdString();
    EXPECT_TRUE(validated.output.trimmed().isEmpty()) << validated.output.toStdString();
    // The desktop database was brought up to date: the folder's cache names the entry for both schemes.
    const QString cache = read(prefix + QStringLiteral("/share/applications/mimeinfo.cache"));
    EXPECT_TRUE(cache.contains(QStringLiteral("x-scheme-handler/tavlin=velmora.desktop;"))) << cache.toStdString();
    EXPECT_TRUE(cache.contains(QStringLiteral("x-scheme-handler/velmora=velmora.desktop;"))) << cache.toStdString();

    Velmora velmora(desktop);
    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    // xdg-open as a desktop without its own opener runs it: the handler comes from the mime database of the
    // prefix's data folder alone. It takes its graphical path only when a display is named; the program itself
    // runs offscreen.
    QProcessEnvironment opener = environment;
    opener.insert(QStringLiteral("XDG_DATA_DIRS"), prefix + QStringLiteral("/share"));
    opener.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("X-Generic"));
    opener.insert(QStringLiteral("DISPLAY"), QStringLiteral(":velmora-test"));
    const Outcome opened = run(QStringLiteral("xdg-open"), {QStringLiteral("tavlin://new?mode=text")}, opener);
    EXPECT_EQ(opened.exitCode, 0) << opened.output.toStdString();
    EXPECT_TRUE(waitUntil([&] { return hasWindowOfClass(velmora.windows(), QStringLiteral("NewEntrySheet")); }))
        << QJsonDocument(velmora.windows()).toJson().toStdString() << velmora.log().toStdString();

    const Outcome removed = run(QStringLiteral(VELMORA_CMAKE),
                                {QStringLiteral("-DPREFIX=") + prefix, QStringLiteral("-P"),
                                 QStringLiteral(VELMORA_SOURCE_DIR "/cmake/uninstall.cmake")},
                                environment);
    ASSERT_EQ(removed.exitCode, 0) << removed.output.toStdString();
    for (const QString& file : files) EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    EXPECT_FALSE(QDir(prefix + QStringLiteral("/share/velmora")).exists());
    EXPECT_FALSE(
        read(prefix + QStringLiteral("/share/applications/mimeinfo.cache")).contains(QStringLiteral("velmora")));
    EXPECT_EQ(QDir(prefix).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"share"});
    EXPECT_EQ(QDir(prefix + QStringLiteral("/share")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"icons"});
    EXPECT_TRUE(
        QDir(prefix + QStringLiteral("/share/icons")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// `make uninstall` takes away the autostart entry a start of the programs it removes wrote, and only that: an
// entry naming another program, or one the person changed, stays.
TEST(Install, UninstallTakesAwayTheAutostartEntryOfTheProgramsItRemoves) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString prefix = folder.path() + QStringLiteral("/my 50% prefix");
    const QString command = prefix + QStringLiteral("/bin/velmora");
    const QString application = prefix + QStringLiteral("/bin/velmora-app");
    const QByteArray ofCommand = LaunchAtLogin::entry(command);
    const struct {
        const char* name;
        QByteArray written;
        bool removed;
    } cases[] = {
        {"the installed command's", ofCommand, true},
        {"the installed application's", LaunchAtLogin::entry(application), true},
        {"another installation's", LaunchAtLogin::entry(QStringLiteral("/usr/bin/velmora")), false},
        {"the person's own", ofCommand + "Hidden=true\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
        ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/velmora")));
        ASSERT_TRUE(QDir().mkpath(desktop.configHome() + QStringLiteral("/autostart")));
        const std::pair<QString, QByteArray> files[] = {
            {command, "#!/bin/sh\n"},
            {application, "#!/bin/sh\n"},
            {prefix + QStringLiteral("/share/velmora/installed-files"),
             (command + u'\n' + application + u'\n').toUtf8()},
            {desktop.autostartEntry(), c.written},
        };
        for (const auto& [path, bytes] : files) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
            file.write(bytes);
        }
        const Outcome removed = run(QStringLiteral(VELMORA_CMAKE),
                                    {QStringLiteral("-DPREFIX=") + prefix, QStringLiteral("-P"),
                                     QStringLiteral(VELMORA_SOURCE_DIR "/cmake/uninstall.cmake")},
                                    desktop.environment());
        ASSERT_EQ(removed.exitCode, 0) << removed.output.toStdString();
        EXPECT_FALSE(QFile::exists(command));
        EXPECT_EQ(QFile::exists(desktop.autostartEntry()), !c.removed) << removed.output.toStdString();
        if (!c.removed) {
            EXPECT_EQ(read(desktop.autostartEntry()).toUtf8(), c.written);
        }
    }
}

// `make run` starts the clone's own build, which registers itself to start at login; `make uninstall` in the clone
// takes that entry away too, with nothing installed, also where the build folder is reached through a link. An
// entry naming another clone's build, or one the person changed, stays.
TEST(Install, MakeUninstallTakesAwayTheAutostartEntryOfTheClonesBuild) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString build = folder.path() + QStringLiteral("/clone/build");
    const QString link = folder.path() + QStringLiteral("/build-link");
    ASSERT_TRUE(QDir().mkpath(build + QStringLiteral("/src/shell")));
    ASSERT_TRUE(QFile::link(build, link));
    const QString prefix = folder.path() + QStringLiteral("/prefix");
    const QByteArray ofBuild = LaunchAtLogin::entry(build + QStringLiteral("/src/shell/velmora"));
    const struct {
        const char* name;
        QString given;  // the build folder make is told of
        QByteArray written;
        bool removed;
    } cases[] = {
        {"the build's command", build, ofBuild, true},
        {"the build's application", build, LaunchAtLogin::entry(build + QStringLiteral("/src/shell/velmora-app")),
         true},
        {"the build's command, the folder given through a link", link, ofBuild, true},
        {"another clone's build", build,
         LaunchAtLogin::entry(folder.path() + QStringLiteral("/other/build/src/shell/velmora")), false},
        {"the person's own", build, ofBuild + "Hidden=true\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        ASSERT_TRUE(QDir().mkpath(desktop.configHome() + QStringLiteral("/autostart")));
        {
            QFile file(desktop.autostartEntry());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.written);
        }
        const Outcome removed =
            run(QStringLiteral("make"),
                {QStringLiteral("-s"), QStringLiteral("-C"), QStringLiteral(VELMORA_SOURCE_DIR),
                 QStringLiteral("uninstall"), QStringLiteral("PREFIX=") + prefix, QStringLiteral("BUILD=") + c.given},
                desktop.environment());
        ASSERT_EQ(removed.exitCode, 0) << removed.output.toStdString();
        EXPECT_EQ(QFile::exists(desktop.autostartEntry()), !c.removed) << removed.output.toStdString();
        if (!c.removed) {
            EXPECT_EQ(read(desktop.autostartEntry()).toUtf8(), c.written);
        }
        EXPECT_FALSE(QFileInfo::exists(prefix)) << "nothing was installed, nothing is made";
    }
}

}  // namespace
}  // namespace tavlin::e2e
