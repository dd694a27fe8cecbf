#include "shell/interface_language.h"

#include "app/language_state.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tavlin {

InterfaceLanguage::InterfaceLanguage(QObject* parent) : QObject(parent) {
    connect(&LanguageState::shared(), &LanguageState::codeChanged, this, &InterfaceLanguage::apply);
    apply();
}

InterfaceLanguage::~InterfaceLanguage() {
    if (qt_) QCoreApplication::removeTranslator(qt_);
}

void InterfaceLanguage::apply() {
    if (qt_) {
        QCoreApplication::removeTranslator(qt_);
        delete qt_;
        qt_ = nullptr;
    }
    loaded_ = false;
    const QString code = LanguageState::shared().code();
    if (!code.startsWith(QLatin1String("en"))) {
        auto* translator = new QTranslator(this);
        if (translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator);
            qt_ = translator;
            loaded_ = true;
        } else {
            delete translator;
        }
    }
    // Numbers, dates and the widgets' own calendars follow the interface language too.
    QLocale::setDefault(QLocale(LanguageState::shared().code()));
    // Our own texts are looked up when built: every widget rebuilds them on this event.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
}

}  // namespace tavlin
