#pragma once

#include "app/language_state.h"
#include "platform/xdg_sandbox.h"
#include "store/app_language.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable test output for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tavlin::testsupport {

// A sandboxed home, the application's bundle with its built-in string tables, a fixed system (German
// languages, region Germany unless said otherwise) and a given interface language.
class LanguageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        AppBundle bundle;
        bundle.info.insert(QStringLiteral("TavlinAppGroup"), QStringLiteral("group.velmora"));
        AppBundle::setMain(bundle);
        setSystem({QStringLiteral("de-DE")}, QStringLiteral("de_DE"));
        AppLanguage::store(AppLanguage::ru);
        LanguageState::shared().reload();
    }
    void TearDown() override {
        AppLanguage::setEnvironment(AppLanguage::defaultEnvironment());
        AppBundle::setMain({});
    }
    static void setSystem(QStringList languages, QString locale) {
        AppLanguage::setEnvironment({[languages] { return languages; }, [locale] { return locale; }});
    }
    static void choose(AppLanguage language) { LanguageState::shared().choose(language); }

    XdgSandbox sandbox_;
};

}  // namespace tavlin::testsupport
