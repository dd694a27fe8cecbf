/*
 * Passes an error's title and message on to AccountErrorText, so alerts and failureMessage() share
 * one wording, with the optional wrong-password and wrong-code replacements handed through.
 */
#include "account/account_model.h"

#include "app/account_error_text.h"

namespace tavlin {

QString AccountModel::title(const std::exception_ptr& error) {
    return AccountErrorText::title(error);
}

QString AccountModel::message(const std::exception_ptr& error, const std::optional<QString>& wrongPassword,
                              const std::optional<QString>& wrongCode) {
    return AccountErrorText::message(error, wrongPassword, wrongCode);
}

}  // namespace tavlin
