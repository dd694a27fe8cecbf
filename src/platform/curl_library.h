#pragma once

// libcurl's header for its types and constants only: the program does not link libcurl.
#include <curl/curl.h>

#include <QString>

namespace tavlin {

// libcurl as the program's HTTP client uses it, loaded by the first request rather than linked: a run that makes
// no HTTP request (no one signed in, no update check, no map) never maps libcurl and the libraries it brings
// (TLS, HTTP/2, SSH, LDAP, Kerberos, ...), which would otherwise cost every start their loading and their memory.
// Loaded with RTLD_NOW | RTLD_LOCAL, so that every function below is resolved at once and none of libcurl's
// symbols is seen by anything else; never unloaded, as what it set up lives as long as the run.
class CurlLibrary {
public:
    // The file of the program's libcurl, found as the dynamic loader finds any library.
    static constexpr char programFile[] = "libcurl.so.4";

    // Loads `file`, resolves every function below and runs libcurl's global set-up (CURL_GLOBAL_DEFAULT).
    explicit CurlLibrary(const char* file);

    // The program's libcurl, loaded and set up by the first call; every later call, on any thread, waits for that
    // one to end and gets the same result, loaded or not: it is tried once a run.
    static const CurlLibrary& program();

    // True when every function below can be called.
    bool loaded() const { return failure_.isEmpty(); }
    // Why it is not loaded, in the dynamic loader's or libcurl's own words; empty when it is.
    const QString& failure() const { return failure_; }

    // The functions of libcurl the client calls; null unless loaded().
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;

private:
    QString failure_;
};

namespace curl_loaded {

// A call of the function at `member` of the program's library.
template <auto member>
struct Call {
    template <class... Arguments>
    auto operator()(Arguments... arguments) const {
        return (CurlLibrary::program().*member)(arguments...);
    }
};

}  // namespace curl_loaded

// libcurl's own names in this namespace stand for the functions of the program's library, so that the client's
// code reads as libcurl's does; they hide libcurl's declarations, which nothing defines here (a function of libcurl
// missing from CurlLibrary fails to link rather than loading libcurl with the program). Call them only once
// CurlLibrary::program().loaded() is known.
inline constexpr curl_loaded::Call<&CurlLibrary::easyInit> curl_easy_init{};
inline constexpr curl_loaded::Call<&CurlLibrary::easySetopt> curl_easy_setopt{};
inline constexpr curl_loaded::Call<&CurlLibrary::easyPerform> curl_easy_perform{};
inline constexpr curl_loaded::Call<&CurlLibrary::easyGetinfo> curl_easy_getinfo{};
inline constexpr curl_loaded::Call<&CurlLibrary::easyCleanup> curl_easy_cleanup{};
inline constexpr curl_loaded::Call<&CurlLibrary::slistAppend> curl_slist_append{};
inline constexpr curl_loaded::Call<&CurlLibrary::slistFreeAll> curl_slist_free_all{};

}  // namespace tavlin
