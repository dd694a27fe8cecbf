#include "sync/curl_library.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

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
        EXPECT_EQ(library.globalInit, nullptr);
        EXPECT_EQ(library.easyInit, nullptr);
        EXPECT_EQ(library.easySetopt, nullptr);
        EXPECT_EQ(library.easyPerform, nullptr);
        EXPECT_EQ(library.easyCleanup, nullptr);
        EXPECT_EQ(library.slistAppend, nullptr);
        EXPECT_EQ(library.slistFreeAll, nullptr);
    }
}

// The program's libcurl: loaded with every function the client calls, callable through libcurl's own names.
TEST(CurlLibraryTest, TheProgramsLibcurlIsLoadedOnceWithEveryFunction) {
    const CurlLibrary& library = CurlLibrary::program();
    ASSERT_TRUE(library.loaded()) << library.failure().toStdString();
    EXPECT_TRUE(library.failure().isEmpty());
    EXPECT_NE(library.globalInit, nullptr);
    EXPECT_NE(library.easyInit, nullptr);
    EXPECT_NE(library.easySetopt, nullptr);
    EXPECT_NE(library.easyPerform, nullptr);
    EXPECT_NE(library.easyCleanup, nullptr);
    EXPECT_NE(library.slistAppend, nullptr);
    EXPECT_NE(library.slistFreeAll, nullptr);
    // A handle made and let go through the names the client calls.
    CURL* handle = curl_easy_init();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
    curl_easy_cleanup(handle);
}

}  // namespace
}  // namespace tavlin
