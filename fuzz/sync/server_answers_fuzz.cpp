// Reads arbitrary bytes as an answer body of the server (the first byte picks the endpoint's decoder): every
// decoder either gives a value or fails with a DecodingError, never anything else.
#include <cstdint>
#include <cstdlib>

#include "../fuzz_check.h"
#include "records/decoding_error.h"
#include "sync/api_messages.h"
#include "sync/google_answers.h"
#include "sync/google_oauth.h"
#include "sync/live_listener.h"
#include "sync/telegram_bot.h"

namespace {

using namespace tavlin;

using fuzzing::check;

// The call is made for its side effects alone: the value is dropped, and a DecodingError is the
// one exception taken as a normal outcome. Anything else thrown leaves the fuzz function and ends
// the run as a finding.
template <class T>
void decode(const QByteArray& bytes) {
    try {
        (void)T::decode(bytes);
    } catch (const DecodingError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The selector byte is read below, so an empty input has to leave first.
    if (size == 0) return 0;
    const QByteArray bytes = fuzzing::afterSelector(data, size);
    // The remainder runs from 0 to 13, and 13 lands in the default branch: a first byte of 27
    // gives 13 and reads a live message, while 14 gives 0 and reads an AuthResponse.
    switch (data[0] % 14) {
        case 0:
            // The session is built inside the try as well, so session() may also refuse with a
            // DecodingError.
            try {
                const AuthSession session = AuthResponse::decode(bytes).session();
                check(!session.accessToken.isNull());
            } catch (const DecodingError&) {
            }
            break;
        case 1:
            decode<GeneratedPasswordResponse>(bytes);
            break;
        case 2:
            decode<AccountInfo>(bytes);
            break;
        case 3:
            decode<IdentitiesResponse>(bytes);
            break;
        case 4:
            decode<AuthProviders>(bytes);
            break;
        case 5:
            decode<EmailChangeResponse>(bytes);
            break;
        case 6:
            decode<SignedOutResponse>(bytes);
            break;
        case 7:
            try {
                const PushResponse answer = PushResponse::decode(bytes);
                for (const auto& result : answer.results) check(!result.changeId.isNull());
            } catch (const DecodingError&) {
            }
            break;
        case 8:
            decode<PullPage>(bytes);
            break;
        case 9:
            decode<TelegramBotStartResponse>(bytes);
            break;
        case 10:
            try {
                const TelegramProfileResponse answer = TelegramProfileResponse::decode(bytes);
                if (answer.telegram) (void)answer.telegram->display();
            } catch (const DecodingError&) {
            }
            break;
        case 11:
            decode<TelegramBotCodeResponse>(bytes);
            break;
        case 12:
            // This decoder reports bad input with its own error type, and just one of its cases is
            // accepted. A DecodingError is not caught here.
            try {
                (void)GoogleAnswers::idToken(bytes);
            } catch (const SocialAuthError& error) {
                check(error.value() == SocialAuthError::Case::invalidCallback);
            }
            break;
        default:
            // Bad input gives an empty optional here instead of an exception, so there is no try
            // around it: whatever is thrown counts as a failure.
            if (const auto message = LiveMessage::decode(bytes)) check(!message->type.isNull());
            break;
    }
    return 0;
}
