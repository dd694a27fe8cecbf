#include "platform/curl_library.h"

#include <gtest/gtest.h>

#include <array>

namespace tavlin {
namespace {

// Every function of `library` the client calls, in the order CurlLibrary declares them.
std::array<const void*, 8> functionsOf(const CurlLibrary& library) {
    return {reinterpret_cast<const void*>(library.globalInit),  reinterpret_cast<const void*>(library.easyInit),
            reinterpret_cast<const void*>(library.easySetopt),  reinterpret_cast<const void*>(library.easyPerform),
            reinterpret_cast<const void*>(library.easyGetinfo), reinterpret_cast<const void*>(library.easyCleanup),
            reinterpret_cast<const void*>(library.slistAppend), reinterpret_cast<const void*>(library.slistFreeAll)};
}

// A file the dynamic loader cannot find or that is not libcurl is refused with the reason, and nothing of it can
// be called.
TEST(CurlLibraryTest, AFileThatIsNotLibcurlIsRefusedWithTheReason) {
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"libvelmora-no-such-library.so.0", "libvelmora-no-such-library.so.0: cannot open shared object file"},
        {"libz.so.1", "libz.so.1 has no curl_global_init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const CurlLibrary library(c.file);
        EXPECT_FALSE(library.loaded());
        EXPECT_TRUE(library.failure().contains(QLatin1String(c.reason))) << library.failure().toStdString();
        for (const void* function : functionsOf(library)) EXPECT_EQ(function, nullptr);
    }
}

// The program's libcurl: loaded with every function the client calls, callable through libcurl's own names.
TEST(CurlLibraryTest, TheProgramsLibcurlIsLoadedOnceWithEveryFunction) {
    const CurlLibrary& library = CurlLibrary::program();
    ASSERT_TRUE(library.loaded()) << library.failure().toStdString();
    EXPECT_TRUE(library.failure().isEmpty());
    for (const void* function : functionsOf(library)) EXPECT_NE(function, nullptr);
    // A handle made and let go through the names the client calls.
    CURL* handle = curl_easy_init();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
    curl_easy_cleanup(handle);
}

}  // namespace
}  // namespace tavlin
