#pragma once

#include <QString>

#include <exception>
#include <stdexcept>
#include <utility>

namespace tavlin {

// A failure of loading a URL outside the server client (codes as the URL-loading system numbers them).
class UrlError : public std::runtime_error {
public:
    enum Code : int {
        unknown = -1,
        timedOut = -1001,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        notConnectedToInternet = -1009,
        dataNotAllowed = -1020,
    };
    UrlError(int code, const std::string& description) : std::runtime_error(description), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Thrown by the actions that need the store when the application model has none: carries the model's
// start-up message (empty when it has none).
class StoreUnavailable : public std::runtime_error {
public:
    explicit StoreUnavailable(QString message)
        : std::runtime_error(message.toStdString()), message_(std::move(message)) {}
    const QString& message() const { return message_; }
    // The message, or the general sentence that the data cannot be opened when there is none.
    QString description() const;

private:
    QString message_;
};

// Turns any error that reaches the user into one sentence in the chosen language (the Russian sentence is the
// key). Server-client, sign-in and keyring failures (SyncError, SocialAuthError, KeychainError) read as the
// account's alerts word them (AccountErrorText); a reminder-scheduling failure (SchedulerError) has a sentence
// per case. How platform errors are told apart on this platform:
// - a file error of the file system layer is std::filesystem::filesystem_error, worded by its errno;
// - a POSIX error is any other std::system_error of the generic or system category;
// - a URL-loading error is UrlError.
namespace ErrorText {

QString message(const std::exception_ptr& error);
// The start-up message when the store cannot be opened: the file and POSIX sentences for those errors,
// otherwise the sentence that the records cannot be opened on this device.
QString startup(const std::exception_ptr& error);
// The error's own text, for the console.
QString description(const std::exception_ptr& error);

template <typename E>
QString message(const E& error) {
    return message(std::make_exception_ptr(error));
}

}  // namespace ErrorText

}  // namespace tavlin
