/*
 * Words an exception as one sentence for the user by rethrowing it and letting the catch clauses
 * sort it by type. Account failures go on to AccountErrorText, file and URL errors to a helper
 * that chooses by code. The start-up wording reuses the same path for file and POSIX errors and
 * has its own fallback for the rest. Both wordings answer a null or unknown error with a sentence
 * too, so the caller needs no check of its own.
 */
#include "app/error_text.h"

#include "alerts/reconciler.h"
#include "app/account_error_text.h"
#include "app/localized.h"
#include "db/store_error.h"
#include "platform/http_error.h"
#include "sync/keychain_token_store.h"
#include "sync/social_auth_error.h"
#include "sync/sync_error.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tavlin::ErrorText {

namespace {

// Shared by file() and the plain system errors, so a full disk reads the same whichever layer
// threw.
QString outOfSpace() {
    return localized("На устройстве закончилось место. Освободите место и попробуйте снова.");
}

// The fallback of startup(): for a null error, and for one that is neither a file error nor a
// POSIX one.
QString opening() {
    return localized(
        "Не удалось открыть записи на этом устройстве. Перезапустите Velmora; данные на сервере не пострадали.");
}

// The last resort of message(): for a null error, a type no clause names, or a code without a
// sentence of its own.
QString general() {
    return localized("Не получилось. Попробуйте ещё раз — если повторится, перезапустите Velmora.");
}

// Only the codes that mean the device itself is offline promise a later sending. A host that is
// not found (-1003) takes the default branch.
QString network(int code) {
    switch (code) {
        case UrlError::notConnectedToInternet:
        case UrlError::networkConnectionLost:
        case UrlError::dataNotAllowed:
            return localized("Нет интернета. Записи сохранены на устройстве и отправятся, когда связь появится.");
        case UrlError::timedOut:
            return localized("Сервер долго не отвечает. Попробуйте чуть позже.");
        default:
            return localized("Нет связи с сервером. Проверьте интернет.");
    }
}

// Declared ahead because file() calls it before its body.
bool isPosix(const std::error_code& code);

// File errors carry the errno of the failed call; these are the cases the sentences tell apart.
QString file(const std::error_code& code) {
    // Comparing conditions instead of raw numbers lets ENOENT match from the generic and the
    // system category alike.
    const std::error_condition condition = code.default_error_condition();
    if (condition == std::errc::no_such_file_or_directory) {
        return localized("Файл не найден. Если его добавили на другом устройстве, он загрузится после синхронизации.");
    }
    if (condition == std::errc::no_space_on_device) return outOfSpace();
    if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted ||
        condition == std::errc::read_only_file_system) {
        return localized("Нет доступа к файлу.");
    }
    // Linux file systems report corrupt data as EBADMSG (bad checksum) or EUCLEAN (corrupted structure).
    if (condition == std::errc::bad_message || (isPosix(code) && code.value() == EUCLEAN)) {
        return localized("Файл повреждён и не открывается.");
    }
    // Any other errno ends here, EIO for one.
    return localized("Не удалось прочитать или сохранить файл.");
}

// On Linux both categories number their values by errno. The raw comparisons with EUCLEAN and
// ENOSPC depend on this check, since the same number can mean something else in another category.
bool isPosix(const std::error_code& code) {
    return code.category() == std::generic_category() || code.category() == std::system_category();
}

}  // namespace

QString message(const std::exception_ptr& error) {
    if (!error) return general();
    try {
        std::rethrow_exception(error);
    } catch (const SyncError&) {
        // Server-client, sign-in and keyring failures read as the account's alerts do.
        return AccountErrorText::message(error);
    } catch (const HttpError&) {
        return AccountErrorText::message(error);
    } catch (const SocialAuthError&) {
        return AccountErrorText::message(error);
    } catch (const KeychainError&) {
        return AccountErrorText::message(error);
    } catch (const StoreError& storeError) {
        // Neither this switch nor the scheduler's has a default: a kind without a case leaves the
        // try block and reaches general() at the end.
        switch (storeError.kind()) {
            case StoreError::Case::NotFound:
                return localized("Эта запись уже удалена — возможно, на другом устройстве.");
            case StoreError::Case::UnsupportedRecord:
                return localized(
                    "Эту запись изменили в более новой версии Velmora. Обновите приложение, чтобы её править.");
        }
    } catch (const SchedulerError& schedulerError) {
        switch (schedulerError.kind()) {
            case SchedulerError::Case::noPermission:
                return localized("Нет разрешения на уведомления. Его можно дать в Настройках.");
            case SchedulerError::Case::limitReached:
                return localized("Система не даёт поставить больше напоминаний. Остальные поставятся ближе к сроку.");
            case SchedulerError::Case::failed:
                // The scheduler's own text is for the console, not for the person.
                return localized("Не удалось поставить напоминание. Velmora попробует ещё раз.");
        }
    } catch (const UrlError& urlError) {
        return network(urlError.code());
    } catch (const std::filesystem::filesystem_error& fileError) {
        // filesystem_error derives from std::system_error, so this clause has to stay ahead of the
        // next one. Behind it, a missing file would get the general sentence instead of the one
        // from file().
        return file(fileError.code());
    } catch (const std::system_error& systemError) {
        // A POSIX error and any other error of the POSIX domain: only "no space" has a sentence of its own.
        const std::error_code& code = systemError.code();
        // A POSIX code is judged by its raw errno, any other by the condition its category maps it
        // to. What matches neither test falls through to general().
        if (isPosix(code) && code.value() == ENOSPC) return outOfSpace();
        if (!isPosix(code) && code.default_error_condition() == std::errc::no_space_on_device) return outOfSpace();
    } catch (const StoreUnavailable& unavailable) {
        return unavailable.description();
    } catch (...) {
    }
    return general();
}

// A plain ENOSPC gives the out-of-space sentence and a plain EACCES the general one, because
// message() words both; an error of another type, such as std::runtime_error, gives opening().
QString startup(const std::exception_ptr& error) {
    if (!error) return opening();
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& systemError) {
        // The clause catches by the base class, so the cast is what recognises a file error; it
        // passes whatever its category, while other system errors must be POSIX.
        if (dynamic_cast<const std::filesystem::filesystem_error*>(&systemError) || isPosix(systemError.code())) {
            return message(error);
        }
    } catch (...) {
    }
    return opening();
}

// Gives what() read as UTF-8; a thrown value that does not derive from std::exception has no text
// and becomes "unknown error".
QString description(const std::exception_ptr& error) {
    if (!error) return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

}  // namespace tavlin::ErrorText

namespace tavlin {

QString StoreUnavailable::description() const {
    return message_.isEmpty() ? localized("Не удалось открыть данные") : message_;
}

}  // namespace tavlin
