#pragma once

#include <QObject>

class QTranslator;

namespace tavlin {

// Keeps the whole interface in the chosen language: on every switch of LanguageState it loads Qt's own
// translations for the new language (the texts of Qt's dialogs and standard buttons) and sends
// QEvent::LanguageChange to the application, so every open window and menu retranslates itself at once.
// GUI thread; one per process.
class InterfaceLanguage : public QObject {
    Q_OBJECT
public:
    explicit InterfaceLanguage(QObject* parent = nullptr);
    ~InterfaceLanguage() override;

    // Whether Qt's translations of the current language are loaded (false for English, Qt's own language).
    bool qtTranslationsLoaded() const { return loaded_; }

private:
    void apply();

    QTranslator* qt_ = nullptr;
    bool loaded_ = false;
};

}  // namespace tavlin
