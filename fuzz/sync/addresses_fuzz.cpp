// Reads arbitrary bytes as an address from outside (the first byte picks which): the configured server
// address, a Google sign-in callback that came back through the URL scheme, or the request line that reached
// the Google loopback listener. Each is either refused or gives a value that keeps its promises.
#include <cstdint>
#include <cstdlib>

#include "../fuzz_check.h"
#include "sync/google_answers.h"
#include "sync/google_oauth.h"
#include "sync/server_address.h"

namespace {

using namespace tavlin;

using fuzzing::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes = fuzzing::afterSelector(data, size);
    switch (data[0] % 3) {
        case 0: {
            const ServerAddress::Choice choice = ServerAddress::resolve(QString::fromUtf8(bytes));
            // Either a server or a refusal, never both and never neither.
            check(choice.url.has_value() != choice.refusal.has_value());
            if (choice.url) {
                check(choice.url->isValid() && !choice.url->isRelative());
                const QString scheme = choice.url->scheme();
                check(scheme == QLatin1String("https") ||
                      (scheme == QLatin1String("http") && ServerAddress::isLoopback(choice.url->host())));
                check(!ServerAddress::origin(*choice.url).isEmpty());
            }
            break;
        }
        case 1: {
            GoogleOAuth oauth;
            oauth.clientID = QStringLiteral("1234-abc.apps.googleusercontent.com");
            try {
                const QString code = oauth.code(QUrl(QString::fromUtf8(bytes)), QStringLiteral("state-1"));
                check(!code.isEmpty());
            } catch (const SocialAuthError&) {
            }
            break;
        }
        default:
            if (const auto target = GoogleAnswers::loopbackTarget(bytes)) check(target->isValid());
            break;
    }
    return 0;
}
