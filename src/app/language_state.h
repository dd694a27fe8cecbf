#pragma once

#include "store/app_language.h"

#include <QObject>
#include <QString>

namespace tavlin {

// The live interface-language choice of the running application and the code it resolves to. Every text
// built in code reads `code()` when it is built, so a switch takes effect at once for every later text.
// Lives on the GUI thread.
class LanguageState : public QObject {
    Q_OBJECT
public:
    // The process-wide state, created on first use: it adopts a language chosen outside the application
    // (not in an extension), then reads the stored choice and its code.
    static LanguageState& shared();

    AppLanguage choice() const { return choice_; }
    const QString& code() const { return code_; }

    // Stores a new choice and switches the code; choosing the current choice changes nothing.
    void choose(AppLanguage language);

    // The locale name of the chosen language with the system's region ("ru_US").
    QString locale() const { return AppLanguage::locale(code_); }

    // Rereads the stored choice (used after the settings changed underneath, and by tests).
    void reload();

Q_SIGNALS:
    void choiceChanged();
    void codeChanged();

private:
    LanguageState();
    void set(AppLanguage choice, const QString& code);

    AppLanguage choice_ = AppLanguage::system;
    QString code_;
};

}  // namespace tavlin
