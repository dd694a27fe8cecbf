// libcurl and the libraries it brings come into Velmora with its first HTTP request, not with its start.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <link.h>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "e2e/services.h"
#include "support/core_application.h"

namespace tavlin::e2e::http_library {
namespace {

const QString email = QStringLiteral("anna@example.com");
const QString password = QStringLiteral("correct horse battery");
const QString signInHint = QStringLiteral("Войдите, чтобы записи были на всех ваших устройствах");

// libcurl and libraries that only libcurl brings into Velmora.
constexpr const char* httpLibraries[] = {"libcurl.so", "libnghttp2.so", "libssh2.so", "librtmp.so", "libldap"};

std::string seen(Velmora& velmora) {
    return QJsonDocument(velmora.windows()).toJson().toStdString();
}

bool anyWindowShows(Velmora& velmora, const QString& text) {
    for (const QJsonValue& window : velmora.windows())
        if (shows(window.toObject(), text)) return true;
    return false;
}

QByteArray mapped(const Velmora& velmora) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(velmora.pid()));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// Signs in as a person does, up to pressing "Войти": "Настройки…" of the file menu (the account sheet), the
// e-mail and the password.
void signIn(Velmora& velmora) {
    ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Настройки…")); })) << velmora.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Войти в Velmora")); })) << seen(velmora);
    ASSERT_TRUE(waitUntil([&] { return velmora.type(QStringLiteral("Почта"), email); })) << seen(velmora);
    ASSERT_TRUE(velmora.type(QStringLiteral("Пароль"), password)) << seen(velmora);
    ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Войти")); })) << seen(velmora);
}

class HttpLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.isReady()) << server_.failure().toStdString();
        ASSERT_TRUE(keyring_.isReady()) << keyring_.failure().toStdString();
        desktop_.setServer(server_.url());
    }

    ProductServer server_{{email + QLatin1Char(':') + password}};
    Desktop desktop_;
    Keyring keyring_{desktop_};
    NotificationServer notifications_{desktop_.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora_{desktop_};
};

// No one signed in, no update check and no map: nothing asks for HTTP, and the window shows with none of its
// libraries in memory. Opening the sign-in makes the first request: it loads them, and the sign-in goes through.
TEST_F(HttpLibrary, AStartWithNoOneSignedInHasNoHttpLibraryUntilTheSignIn) {
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return shows(velmora_.window(QStringLiteral("Velmora")), signInHint); }))
        << seen(velmora_);
    QByteArray maps = mapped(velmora_);
    ASSERT_TRUE(maps.contains("libQt6Widgets.so"));
    for (const char* library : httpLibraries) EXPECT_FALSE(maps.contains(library)) << library << " at the start";

    // The account sheet asks the server which ways of signing in it offers, and the sign-in is sent.
    ASSERT_NO_FATAL_FAILURE(signIn(velmora_));
    ASSERT_TRUE(waitUntil([&] { return anyWindowShows(velmora_, QStringLiteral("Вход выполнен")); }))
        << seen(velmora_) << velmora_.log().toStdString();
    maps = mapped(velmora_);
    EXPECT_TRUE(maps.contains("libcurl.so")) << "signed in without libcurl";
}

// A libcurl that cannot be loaded (here a library of another kind found under its name) fails the request as one
// the program cannot make, not as a missing internet connection, and its standard error says why; the program goes
// on.
TEST_F(HttpLibrary, ALibcurlThatCannotBeLoadedFailsTheSignInAsNoConnectionsAtAllAndIsLogged) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString other;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const QString name = QString::fromLocal8Bit(info->dlpi_name);
            if (!QFileInfo(name).fileName().startsWith(QLatin1String("libz.so"))) return 0;
            *static_cast<QString*>(data) = name;
            return 1;
        },
        &other);
    ASSERT_FALSE(other.isEmpty()) << "no zlib in this process to stand in for libcurl";
    ASSERT_TRUE(QFile::link(other, folder.filePath(QStringLiteral("libcurl.so.4"))));
    desktop_.setVariable(QStringLiteral("LD_LIBRARY_PATH"), folder.path());
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();

    ASSERT_NO_FATAL_FAILURE(signIn(velmora_));
    ASSERT_TRUE(waitUntil([&] {
        return anyWindowShows(
            velmora_, QStringLiteral("Программа не может устанавливать соединения. Причина записана в журнал."));
    })) << seen(velmora_)
        << velmora_.log().toStdString();
    EXPECT_FALSE(anyWindowShows(velmora_, QStringLiteral("Вход выполнен"))) << seen(velmora_);
    EXPECT_FALSE(anyWindowShows(velmora_, QStringLiteral("Нет связи с сервером. Проверьте интернет.")))
        << seen(velmora_);
    EXPECT_TRUE(velmora_.isRunning()) << velmora_.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return velmora_.log().contains(QLatin1String("libcurl cannot be loaded")); }))
        << velmora_.log().toStdString();
    EXPECT_TRUE(velmora_.log().contains(QLatin1String("libcurl.so.4 has no curl_global_init")))
        << velmora_.log().toStdString();
}

}  // namespace
}  // namespace tavlin::e2e::http_library
