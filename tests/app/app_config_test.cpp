/*
 * Checks which configured values AppConfig accepts. A test replaces one key in the built-in
 * defaults, installs the result as the process-wide main configuration and reads it back through
 * AppConfig. Because that configuration is shared, TearDown installs a default-constructed one
 * after each test.
 */
#include "app/app_config.h"
#include "platform/configuration.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

class AppConfigTest : public ::testing::Test {
protected:
    void TearDown() override { Configuration::setMain(Configuration()); }
    static void set(const char* key, const QVariant& value) {
        QVariantMap values = Configuration::builtInDefaults();
        values.insert(QString::fromLatin1(key), value);
        Configuration::setMain(Configuration(values));
    }
};

TEST_F(AppConfigTest, FlagsAreTextYesInAnyCase) {
    struct Case {
        QVariant value;
        bool expected;
    };
    // Case is ignored but spaces are not trimmed, and truthy values that are not text, such as
    // true and 1, still count as off.
    const Case cases[] = {
        {QStringLiteral("YES"), true},   {QStringLiteral("yes"), true}, {QStringLiteral("Yes"), true},
        {QStringLiteral(" YES"), false}, {QStringLiteral("NO"), false}, {QStringLiteral("true"), false},
        {QVariant(true), false},         {QVariant(1), false},          {QVariant(), false},
    };
    for (const Case& c : cases) {
        set("TavlinAppleSignIn", c.value);
        EXPECT_EQ(AppConfig::flag(QStringLiteral("TavlinAppleSignIn")), c.expected) << c.value.toString().toStdString();
    }
}

TEST_F(AppConfigTest, GoogleClientIdentifierMustHaveItsForm) {
    struct Case {
        const char* value;
        bool valid;
    };
    // The accepted form is digits, a hyphen, lower-case letters or digits, then the literal
    // suffix. Each refused value breaks one part; "appsXgoogle" shows that the dot matches only a
    // dot.
    const Case cases[] = {
        {"1234567890-abc123def.apps.googleusercontent.com", true},
        {"1234567890-abC123def.apps.googleusercontent.com", false},
        {" 1234567890-abc.apps.googleusercontent.com", false},
        {"1234567890-abc.apps.googleusercontent.com/x", false},
        {"1234567890-abc.appsXgoogleusercontent.com", false},
        {"x1234-abc.apps.googleusercontent.com", false},
        {"1234-.apps.googleusercontent.com", false},
    };
    for (const Case& c : cases) {
        set("TavlinGoogleClientID", QString::fromLatin1(c.value));
        EXPECT_EQ(AppConfig::googleClientID().has_value(), c.valid) << c.value;
    }
    set("TavlinGoogleClientID", QVariant(QStringList{QStringLiteral("1-a.apps.googleusercontent.com")}));
    // QVariant turns a one-element string list into its string, so the type must be checked before
    // converting.
    EXPECT_FALSE(AppConfig::googleClientID().has_value());
}

}  // namespace
}  // namespace tavlin
