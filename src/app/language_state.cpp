/*
 * Keeps the chosen language and its resolved code together and signals a change of either. Both
 * choosing and reloading end in set(), which compares old and new values.
 */
#include "app/language_state.h"

namespace tavlin {

LanguageState& LanguageState::shared() {
    static LanguageState* state = new LanguageState();  // never released
    return *state;
}

LanguageState::LanguageState() {
    // Has to precede the reads below, or they would miss the language just adopted.
    if (!AppBundle::main().isExtension) AppLanguage::adoptSystemSetting();
    choice_ = AppLanguage::stored();
    code_ = AppLanguage::resolvedCode();
}

void LanguageState::choose(AppLanguage language) {
    if (language == choice_) return;
    const QString code = AppLanguage::store(language);
    set(language, code);
}

void LanguageState::reload() {
    set(AppLanguage::stored(), AppLanguage::resolvedCode());
}

void LanguageState::set(AppLanguage choice, const QString& code) {
    const bool codeChanges = code != code_;
    const bool choiceChanges = choice != choice_;
    // Both fields change before either signal, so a slot reads a matching pair.
    code_ = code;
    choice_ = choice;
    if (codeChanges) Q_EMIT codeChanged();
    if (choiceChanges) Q_EMIT choiceChanged();
}

}  // namespace tavlin
