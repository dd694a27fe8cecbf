#include "platform/curl_library.h"

#include <dlfcn.h>

#include <type_traits>

namespace tavlin {

CurlLibrary::CurlLibrary(const char* file) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        failure_ = QString::fromLocal8Bit(dlerror());
        return;
    }
    const auto resolve = [&](auto& function, const char* name) {
        if (!failure_.isEmpty()) return;
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        if (!function) failure_ = QStringLiteral("%1 has no %2").arg(QString::fromLocal8Bit(file), QLatin1String(name));
    };
    resolve(globalInit, "curl_global_init");
    resolve(easyInit, "curl_easy_init");
    resolve(easySetopt, "curl_easy_setopt");
    resolve(easyPerform, "curl_easy_perform");
    resolve(easyGetinfo, "curl_easy_getinfo");
    resolve(easyCleanup, "curl_easy_cleanup");
    resolve(slistAppend, "curl_slist_append");
    resolve(slistFreeAll, "curl_slist_free_all");
    if (!failure_.isEmpty()) {
        // Not libcurl, or one without a function the client calls: let go of it.
        dlclose(handle);
    } else if (const CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        // libcurl's global set-up (and that of its TLS library), once for the library's whole life.
        failure_ = QStringLiteral("libcurl's global set-up failed (CURLcode %1)").arg(int(code));
    }
    if (failure_.isEmpty()) return;
    // Nothing of a library that failed is called.
    globalInit = nullptr;
    easyInit = nullptr;
    easySetopt = nullptr;
    easyPerform = nullptr;
    easyGetinfo = nullptr;
    easyCleanup = nullptr;
    slistAppend = nullptr;
    slistFreeAll = nullptr;
}

const CurlLibrary& CurlLibrary::program() {
    static const CurlLibrary library(programFile);
    return library;
}

}  // namespace tavlin
