#include <QMap>

#include <gtest/gtest.h>

#include "platform/proxy_settings.h"

namespace tavlin {
namespace {

// The one reading of the proxy settings, from given variables: which variable holds for which URL, how a value is
// read, and which hosts go direct.
TEST(ProxySettingsTest, TheEnvironmentIsReadAsCurlReadsIt) {
    struct Case {
        const char* name;
        QMap<QByteArray, QByteArray> variables;
        const char* url;
        std::optional<ProxyRoute> expected;
    };
    const ProxyRoute plain{"http", QStringLiteral("proxy.lan"), 3128, {}, {}};
    const std::vector<Case> cases{
        {"http_proxy for ws", {{"http_proxy", "http://proxy.lan:3128"}}, "ws://sync.example.com/v1/live", plain},
        {"https_proxy for wss",
         {{"https_proxy", "http://proxy.lan:3128"}, {"http_proxy", "http://other:1"}},
         "wss://sync.example.com/v1/live",
         plain},
        {"no https_proxy: all_proxy",
         {{"http_proxy", "http://other:1"}, {"ALL_PROXY", "proxy.lan:3128"}},
         "https://sync.example.com/",
         plain},
        {"upper case", {{"HTTP_PROXY", "http://proxy.lan:3128"}}, "http://sync.example.com/", plain},
        {"lower case first",
         {{"http_proxy", "proxy.lan:3128"}, {"HTTP_PROXY", "http://other:1"}},
         "http://sync.example.com/",
         plain},
        {"an empty lower-case value is unset",
         {{"http_proxy", " "}, {"HTTP_PROXY", "proxy.lan:3128"}},
         "http://sync.example.com/",
         plain},
        {"without a scheme", {{"http_proxy", "proxy.lan:3128"}}, "http://sync.example.com/", plain},
        {"without a port",
         {{"http_proxy", "proxy.lan"}},
         "http://sync.example.com/",
         ProxyRoute{"http", QStringLiteral("proxy.lan"), 1080, {}, {}}},
        {"credentials, percent-decoded",
         {{"http_proxy", "http://ann%40home:p%3Ass@proxy.lan:3128/"}},
         "http://sync.example.com/",
         ProxyRoute{"http", QStringLiteral("proxy.lan"), 3128, QStringLiteral("ann@home"), QStringLiteral("p:ss")}},
        {"socks",
         {{"all_proxy", "socks5h://127.0.0.1:9050"}},
         "https://sync.example.com/",
         ProxyRoute{"socks5h", QStringLiteral("127.0.0.1"), 9050, {}, {}}},
        {"nothing set", {}, "https://sync.example.com/", std::nullopt},
        {"only the other scheme's", {{"https_proxy", "proxy.lan:3128"}}, "http://sync.example.com/", std::nullopt},
        {"no_proxy *", {{"http_proxy", "proxy.lan:3128"}, {"no_proxy", "*"}}, "http://sync.example.com/", std::nullopt},
        {"no_proxy domain",
         {{"http_proxy", "proxy.lan:3128"}, {"no_proxy", "localhost, example.com"}},
         "http://sync.example.com/",
         std::nullopt},
        {"no_proxy leading dot",
         {{"http_proxy", "proxy.lan:3128"}, {"NO_PROXY", ".Example.COM"}},
         "http://sync.example.com/",
         std::nullopt},
        {"no_proxy *.domain",
         {{"http_proxy", "proxy.lan:3128"}, {"no_proxy", "*.example.com"}},
         "http://example.com/",
         std::nullopt},
        {"no_proxy with a port",
         {{"http_proxy", "proxy.lan:3128"}, {"no_proxy", "127.0.0.1:8080"}},
         "http://127.0.0.1:9/",
         std::nullopt},
        {"no_proxy IPv6", {{"http_proxy", "proxy.lan:3128"}, {"no_proxy", "[::1]"}}, "http://[::1]:9/", std::nullopt},
        {"no_proxy another domain",
         {{"http_proxy", "proxy.lan:3128"}, {"no_proxy", "ample.com,other.org"}},
         "http://sync.example.com/",
         plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto variables = [&](const char* name) { return c.variables.value(QByteArray(name)); };
        EXPECT_EQ(ProxySettings::fromVariables(QUrl(QString::fromLatin1(c.url)), variables), c.expected);
    }
}

// An address goes direct when no_proxy names it or a range it is in, IPv4 and IPv6 alike, as libcurl reads the
// entries; names, and entries of the other family, never cover an address.
TEST(ProxySettingsTest, AnAddressIsExemptByItsRange) {
    struct Case {
        const char* noProxy;
        const char* url;
        bool direct;
    };
    const Case cases[] = {
        {"127.0.0.0/8", "http://127.0.0.1:9/", true},
        {"127.0.0.0/8", "http://127.255.3.4/", true},
        {"127.0.0.0/8", "http://128.0.0.1/", false},
        {"10.0.0.0/8, 192.168.1.0/24", "http://192.168.1.77/", true},
        {"192.168.1.0/24", "http://192.168.2.1/", false},
        {"192.168.1.128/25", "http://192.168.1.127/", false},
        {"192.168.1.128/25", "http://192.168.1.200/", true},
        {"127.0.0.1/32", "http://127.0.0.1/", true},
        {"127.0.0.1/32", "http://127.0.0.2/", false},
        {"127.0.0.1/33", "http://127.0.0.1/", false},  // longer than the address: matches nothing
        {"127.0.0.1/x", "http://127.0.0.1/", true},    // no number: the address itself
        {"127.0.0.1/x", "http://127.0.0.2/", false},
        {"0.0.0.0/0", "http://203.0.113.9/", true},
        {"10.0.0.0/8", "ws://10.1.2.3/v1/live", true},
        {"fd00::/8", "http://[fd12:3456::1]/", true},
        {"fd00::/8", "http://[fe80::1]/", false},
        {"[fd00::]/8", "http://[fd12::1]/", true},
        {"2001:db8::/33", "http://[2001:db8:7fff::1]/", true},
        {"2001:db8::/33", "http://[2001:db8:8000::1]/", false},
        {"::2/127", "http://[::3]/", true},
        {"::2/127", "http://[::1]/", false},
        {"::1/129", "http://[::1]/", false},
        {"::/0", "https://[2001:db8::1]/", true},
        {"127.0.0.0/8", "http://[::1]/", false},  // another family
        {"::/0", "http://127.0.0.1/", false},
        {"localhost", "http://127.0.0.1/", false},            // a name never covers an address
        {"0.1", "http://127.0.0.1/", false},                  // nor does the end of one
        {"127.0.0.0/8", "http://localhost/", false},          // nor a range a name
        {"example.com.", "http://sync.example.com./", true},  // trailing dots
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.noProxy) + " for " + c.url);
        const QMap<QByteArray, QByteArray> variables{
            {"http_proxy", "proxy.lan:3128"}, {"https_proxy", "proxy.lan:3128"}, {"no_proxy", c.noProxy}};
        const auto read = [&](const char* name) { return variables.value(QByteArray(name)); };
        EXPECT_EQ(!ProxySettings::fromVariables(QUrl(QString::fromLatin1(c.url)), read).has_value(), c.direct);
    }
}

TEST(ProxySettingsTest, TheCredentialsGoOnlyWhereTheyAreMeant) {
    const ProxyRoute route{"http", QStringLiteral("proxy.lan"), 3128, QStringLiteral("ann"), QStringLiteral("pw:1")};
    EXPECT_EQ(route.authorization(), "Basic " + QByteArray("ann:pw:1").toBase64());
    EXPECT_EQ(route.address(), "http://proxy.lan:3128");
    EXPECT_EQ(route.shown(), QStringLiteral("proxy.lan:3128"));
    EXPECT_TRUE(ProxyRoute({"http", QStringLiteral("::1"), 8080, {}, {}}).authorization().isEmpty());
    EXPECT_EQ(ProxyRoute({"http", QStringLiteral("::1"), 8080, {}, {}}).shown(), QStringLiteral("[::1]:8080"));
}

}  // namespace
}  // namespace tavlin
