#pragma once

#include "account/account_model.h"

#include <QDialog>
#include <QObject>

class QLabel;

namespace tavlin {

class AccountFeedback;
class AccountSheetBody;
class CodeCells;
class WideButton;

// The Telegram code sheet's rules: the code the bot sent is submitted once it has the announced number of
// digits (never while the model works); a refused code empties the cells. GUI thread.
class TelegramCodeModel : public QObject {
    Q_OBJECT
public:
    TelegramCodeModel(AccountModel& account, TelegramBotLogin login, QObject* parent = nullptr);

    const TelegramBotLogin& login() const { return login_; }
    int codeLength() const { return login_.codeLength; }
    const char* title() const;
    // The explanation, naming the number of digits the bot announced.
    QString text() const;

    const QString& code() const { return code_; }
    void setCode(const QString& code);
    bool canContinue() const;
    void submit(const QString& code);
    void openAgain();
    void cancel();

    AccountModel& account() { return account_; }

Q_SIGNALS:
    void changed();

private:
    AccountModel& account_;
    TelegramBotLogin login_;
    QString code_;
};

// The sheet in which the person types the code from the Telegram chat: the code cells (focused again at
// every return to the application), "Продолжить", "Открыть Telegram ещё раз" and "Отмена". It carries the
// account feedback of its own level. Cannot be closed with Escape while the model works.
class TelegramCodeView : public QDialog {
    Q_OBJECT
public:
    TelegramCodeView(AccountModel& account, TelegramBotLogin login, int level, QWidget* parent = nullptr);

    TelegramCodeModel& model() { return model_; }
    AccountSheetBody* body() const { return body_; }
    CodeCells* cells() const { return cells_; }
    WideButton* continueButton() const { return continue_; }
    WideButton* openAgainButton() const { return openAgain_; }
    AccountFeedback* feedback() const { return feedback_; }

    void reject() override;

protected:
    // Return belongs to the fields and buttons of the page: it never presses the sheet's first button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void sync();

    TelegramCodeModel model_;
    AccountSheetBody* body_;
    CodeCells* cells_;
    WideButton* continue_;
    WideButton* openAgain_;
    AccountFeedback* feedback_;
    int returns_;
};

}  // namespace tavlin
