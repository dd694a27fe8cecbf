/*
 * Pins down the sentence a user reads for a failure, in Russian and in English. A table pairs
 * ready-made exceptions with both wordings; one test runs it through ErrorText::message, switches
 * the language and runs the same objects again. Two smaller tests cover ErrorText::startup, which
 * has its own fallback sentence, and ErrorText::description, which gives the error's own text. The
 * helpers at the top build errors that share a code but differ in type or category, because the
 * type matters to the wording as much as the number does.
 */
#include "app/error_text.h"
#include "alerts/reconciler.h"
#include "db/database_error.h"
#include "db/store_error.h"
#include "language_fixture.h"
#include "platform/http_error.h"
#include "sync/keychain_token_store.h"
#include "sync/social_auth_error.h"
#include "sync/sync_error.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tavlin {
namespace {

using ErrorTexts = testsupport::LanguageFixture;

// The code is an errno value in the generic category, and the path is a mere placeholder.
// filesystem_error derives from system_error, so code that tells the two apart has to test for
// this type first; otherwise it would be taken for a posixError with the same code.
std::filesystem::filesystem_error fileError(int code) {
    return std::filesystem::filesystem_error("file operation", std::filesystem::path("/x"),
                                             std::error_code(code, std::generic_category()));
}
// The same errno value without the file type around it. ENOENT from here gives the general
// sentence, while from fileError it gives the one about a missing file.
std::system_error posixError(int code) {
    return std::system_error(code, std::generic_category(), "posix");
}

// An error category of another library that maps its own code onto ENOSPC.
class DiskCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "disk"; }
    std::string message(int) const override { return "disk"; }
    // Comparing an error_code with a std::errc value goes through this mapping. That is how a code
    // that is not numerically ENOSPC can still be recognised as a full disk.
    std::error_condition default_error_condition(int code) const noexcept override {
        // Code 7 becomes no_space_on_device and so gets the sentence about space; code 8 stays a
        // condition of this category, matches no std::errc value and gets the general sentence.
        return code == 7 ? std::error_condition(std::errc::no_space_on_device) : std::error_condition(code, *this);
    }
};
// One object for the whole program: an error_code keeps a pointer to its category, and categories
// are equal only if they are the same object.
const DiskCategory diskCategory;

// One row of the table: an error and what the user should read for it in either language.
struct Case {
    // Printed when the row fails, so that the row can be found among the others.
    const char* name;
    // An exception_ptr can hold whatever can be thrown, so one table takes unrelated error types
    // and even a plain int.
    std::exception_ptr error;
    // Both wordings are UTF-8 bytes and have to pass through QString::fromUtf8 before they are
    // compared.
    const char* russian;
    const char* english;
};

// Expected for ENOSPC from a file error, for the same code from a plain system error and for the
// foreign category's code 7.
const char* const kNoSpace = "На устройстве закончилось место. Освободите место и попробуйте снова.";
const char* const kNoSpaceEn = "This device is out of space. Free up some space and try again.";
// The last resort of message(): unknown exceptions, database errors and values that are not
// exceptions end here.
const char* const kGeneral = "Не получилось. Попробуйте ещё раз — если повторится, перезапустите Velmora.";
const char* const kGeneralEn = "Something went wrong. Try again, and if it happens again, restart Velmora.";
// Serves two purposes: as the text put into a StoreUnavailable error, and as the Russian fallback
// expected from startup().
const char* const kOpening =
    "Не удалось открыть записи на этом устройстве. Перезапустите Velmora; данные на сервере не пострадали.";
const char* const kFileMissing =
    "Файл не найден. Если его добавили на другом устройстве, он загрузится после синхронизации.";
const char* const kServerGeneral = "Сервер ответил ошибкой. Попробуйте позже.";
const char* const kServerGeneralEn = "The server returned an error. Please try again later.";
// Shared by SyncError and HttpError, so a lost connection reads the same whichever layer reports
// it.
const char* const kNoServer = "Нет связи с сервером. Проверьте интернет.";
const char* const kNoServerEn = "Cannot reach the server. Check your internet connection.";

// Builds the errors with make_exception_ptr, so nothing is thrown here. The objects do not depend
// on the language and can be translated more than once.
std::vector<Case> messageCases() {
    using std::make_exception_ptr;
    // Similar causes may differ by type: a timeout in a SyncError says the server cannot be
    // reached, while one in a UrlError says it is slow to respond. The text inside an error is not
    // searched either: a DatabaseError that speaks of a full disk still gets the general sentence.
    // StoreUnavailable is the exception, as its own message is shown unchanged in both languages,
    // and a translated sentence steps in only when that message is empty.
    return {
        // Server-client, sign-in and keyring failures: the account's wording, never the general sentence.
        {"attachment download offline", make_exception_ptr(SyncError::network(NetworkCode::notConnectedToInternet)),
         kNoServer, kNoServerEn},
        {"server timed out", make_exception_ptr(SyncError::network(NetworkCode::timedOut)), kNoServer, kNoServerEn},
        {"server certificate untrusted",
         make_exception_ptr(SyncError::network(NetworkCode::serverCertificateUntrusted)),
         "Не удалось проверить сертификат сервера. Данные не отправлены.",
         "The server's certificate could not be verified. Nothing was sent."},
        {"sign-in service down", make_exception_ptr(SyncError::server(503, QStringLiteral("provider_unavailable"))),
         "Сервис входа сейчас недоступен. Попробуйте позже.",
         "The sign-in service is unavailable right now. Please try again later."},
        {"server error", make_exception_ptr(SyncError::server(500, QStringLiteral("internal"))), kServerGeneral,
         kServerGeneralEn},
        {"rate limited", make_exception_ptr(SyncError::rateLimited(30)),
         "Слишком много попыток. Подождите немного и попробуйте снова.",
         "Too many attempts. Wait a little and try again."},
        {"wrong password", make_exception_ptr(SyncError(SyncError::Case::wrongPassword)), "Неверный пароль.",
         "Wrong password."},
        {"invalid response", make_exception_ptr(SyncError(SyncError::Case::invalidResponse)), kServerGeneral,
         kServerGeneralEn},
        // The HTTP client's own failures: a proxy's refusal and no connections at all, each as what it is.
        {"proxy wants credentials", make_exception_ptr(HttpError::proxyRefused(407)),
         "Прокси-сервер не пропускает связь с сервером: он просит имя и пароль (407).",
         "The proxy does not let the connection to the server through: it asks for a user name and password (407)."},
        {"proxy refuses", make_exception_ptr(HttpError::proxyRefused(403)),
         "Прокси-сервер не пропускает связь с сервером (403).",
         "The proxy does not let the connection to the server through (403)."},
        {"no connections at all", make_exception_ptr(HttpError(HttpError::Case::unavailable)),
         "Программа не может устанавливать соединения. Причина записана в журнал.",
         "The program cannot make connections. The reason is in the log."},
        {"tile or update offline",
         make_exception_ptr(HttpError::transportFailed(HttpError::Transport::cannotConnectToHost)), kNoServer,
         kNoServerEn},
        {"tile or update refused", make_exception_ptr(HttpError::unsuccessful(404)), kServerGeneral, kServerGeneralEn},
        {"google callback", make_exception_ptr(SocialAuthError(SocialAuthError::Case::invalidCallback)),
         "Вход не удался. Попробуйте ещё раз.", "The sign-in failed. Please try again."},
        {"google declined", make_exception_ptr(SocialAuthError(SocialAuthError::Case::cancelled)), kServerGeneral,
         kServerGeneralEn},
        {"keyring", make_exception_ptr(KeychainError(KeychainError::locked, QStringLiteral("locked"))),
         "Не удалось сохранить вход на этом устройстве.", "Could not keep you signed in on this device."},
        // Reminder scheduling: one sentence per case; the scheduler's own text is never shown.
        {"no permission", make_exception_ptr(SchedulerError::noPermission()),
         "Нет разрешения на уведомления. Его можно дать в Настройках.",
         "Velmora is not allowed to send notifications. You can allow it in Settings."},
        {"limit reached", make_exception_ptr(SchedulerError::limitReached()),
         "Система не даёт поставить больше напоминаний. Остальные поставятся ближе к сроку.",
         "The system will not take more reminders right now. The rest will be set closer to their time."},
        {"scheduling failed", make_exception_ptr(SchedulerError::failed(QStringLiteral("org.freedesktop.DBus.Error"))),
         "Не удалось поставить напоминание. Velmora попробует ещё раз.",
         "Could not set the reminder. Velmora will try again."},
        {"not found", make_exception_ptr(StoreError::notFound("item", "x")),
         "Эта запись уже удалена — возможно, на другом устройстве.",
         "This entry has already been deleted, perhaps on another device."},
        {"unsupported", make_exception_ptr(StoreError::unsupportedRecord("item", "x")),
         "Эту запись изменили в более новой версии Velmora. Обновите приложение, чтобы её править.",
         "This entry was changed in a newer version of Velmora. Update the app to edit it."},
        {"offline", make_exception_ptr(UrlError(UrlError::notConnectedToInternet, "offline")),
         "Нет интернета. Записи сохранены на устройстве и отправятся, когда связь появится.",
         "No internet connection. Your entries are saved on this device and will be sent once you are back online."},
        {"connection lost", make_exception_ptr(UrlError(UrlError::networkConnectionLost, "lost")),
         "Нет интернета. Записи сохранены на устройстве и отправятся, когда связь появится.",
         "No internet connection. Your entries are saved on this device and will be sent once you are back online."},
        {"data not allowed", make_exception_ptr(UrlError(UrlError::dataNotAllowed, "data")),
         "Нет интернета. Записи сохранены на устройстве и отправятся, когда связь появится.",
         "No internet connection. Your entries are saved on this device and will be sent once you are back online."},
        {"timed out", make_exception_ptr(UrlError(UrlError::timedOut, "slow")),
         "Сервер долго не отвечает. Попробуйте чуть позже.",
         "The server is taking too long to respond. Please try again a little later."},
        {"other url", make_exception_ptr(UrlError(UrlError::cannotFindHost, "host")),
         "Нет связи с сервером. Проверьте интернет.", "Cannot reach the server. Check your internet connection."},
        {"file missing", make_exception_ptr(fileError(ENOENT)), kFileMissing,
         "File not found. If it was added on another device, it will download after syncing."},
        {"file full", make_exception_ptr(fileError(ENOSPC)), kNoSpace, kNoSpaceEn},
        {"file permission", make_exception_ptr(fileError(EACCES)), "Нет доступа к файлу.", "No access to the file."},
        {"file read-only", make_exception_ptr(fileError(EROFS)), "Нет доступа к файлу.", "No access to the file."},
        {"file corrupt", make_exception_ptr(fileError(EBADMSG)), "Файл повреждён и не открывается.",
         "The file is damaged and cannot be opened."},
        {"file other", make_exception_ptr(fileError(EIO)), "Не удалось прочитать или сохранить файл.",
         "Could not read or save the file."},
        {"posix 28", make_exception_ptr(posixError(ENOSPC)), kNoSpace, kNoSpaceEn},
        // Only file errors reach the file sentences: a plain POSIX "no such file" is the general sentence.
        {"posix 2", make_exception_ptr(posixError(ENOENT)), kGeneral, kGeneralEn},
        {"other domain, no space", make_exception_ptr(std::system_error(7, diskCategory)), kNoSpace, kNoSpaceEn},
        {"other domain, other code", make_exception_ptr(std::system_error(8, diskCategory)), kGeneral, kGeneralEn},
        {"database", make_exception_ptr(DatabaseError(13, 13, QStringLiteral("database or disk is full"))), kGeneral,
         kGeneralEn},
        {"store unavailable", make_exception_ptr(StoreUnavailable(QString::fromUtf8(kOpening))), kOpening, kOpening},
        {"store unavailable, no message", make_exception_ptr(StoreUnavailable(QString())), "Не удалось открыть данные",
         "Could not open your data"},
        {"anything", make_exception_ptr(std::runtime_error("x")), kGeneral, kGeneralEn},
        {"not an exception", make_exception_ptr(42), kGeneral, kGeneralEn},
    };
}

TEST_F(ErrorTexts, MessageInRussianAndEnglish) {
    const auto cases = messageCases();
    // Relies on the fixture starting in Russian. EXPECT_EQ lets the loop go on after a mismatch,
    // so one run lists every wrong row.
    for (const Case& c : cases) EXPECT_EQ(ErrorText::message(c.error), QString::fromUtf8(c.russian)) << c.name;
    choose(AppLanguage::en);
    // The same error objects again: the language must be applied when message() is called, not
    // when the error was made.
    for (const Case& c : cases) EXPECT_EQ(ErrorText::message(c.error), QString::fromUtf8(c.english)) << c.name;
}

TEST_F(ErrorTexts, StartupNamesFileErrorsAndOtherwiseSaysTheRecordsCannotBeOpened) {
    EXPECT_EQ(ErrorText::startup(std::make_exception_ptr(fileError(ENOENT))), QString::fromUtf8(kFileMissing));
    // A system error keeps its own sentence at startup too, though it is not a file error.
    EXPECT_EQ(ErrorText::startup(std::make_exception_ptr(posixError(ENOSPC))), QString::fromUtf8(kNoSpace));
    // EIO has no sentence of its own as a plain system error, yet the result is the general one
    // and not the startup fallback, which is meant for the errors below.
    EXPECT_EQ(ErrorText::startup(std::make_exception_ptr(posixError(EIO))), QString::fromUtf8(kGeneral));
    // The startup fallback: message() has the general sentence for this type, but here the user
    // learns that the entries could not be opened and that the data on the server is unharmed.
    EXPECT_EQ(ErrorText::startup(std::make_exception_ptr(DatabaseError(14, 14, QStringLiteral("unable to open")))),
              QString::fromUtf8(kOpening));
    EXPECT_EQ(ErrorText::startup(std::make_exception_ptr(std::runtime_error("x"))), QString::fromUtf8(kOpening));
    choose(AppLanguage::en);
    // Checks that the fallback is translated, unlike the StoreUnavailable row of the table, where
    // the Russian text comes back as it was given.
    EXPECT_EQ(ErrorText::startup(std::make_exception_ptr(std::runtime_error("x"))),
              QStringLiteral(
                  "Could not open your entries on this device. Restart Velmora; your data on the server is safe."));
}

TEST_F(ErrorTexts, DescriptionIsTheErrorsOwnText) {
    // The text of what() comes through as it is, with no sentence for the user put in its place.
    EXPECT_EQ(ErrorText::description(std::make_exception_ptr(std::runtime_error("disk on fire"))),
              QStringLiteral("disk on fire"));
    // An int has no what(), so a fixed text takes its place; it is English even though the
    // fixture's language is Russian at this point.
    EXPECT_EQ(ErrorText::description(std::make_exception_ptr(42)), QStringLiteral("unknown error"));
}

}  // namespace
}  // namespace tavlin
