#pragma once

#include "account/account_model.h"
#include "account/account_page_models.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tavlin {

class AccountFeedback;
class AccountSheetPresenter;
class AppModel;
class EditableRow;
class LogoTile;
class ScreenRegistry;
class SignInForm;
class SyncModel;

// Who is signed in, drawn at `size`: the initial on the accent disc, the filled person on the disc, or the
// outlined person in the accent colour while signed out. Follows the account at once.
class AccountAvatar : public QWidget {
    Q_OBJECT
public:
    AccountAvatar(AccountModel& account, int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }
    AvatarLook look() const { return AvatarLook::of(account_.status()); }
    // The avatar as a picture (the toolbar button's icon).
    QPixmap render(qreal devicePixelRatio) const;
    // Draws it at `size` from now on.
    void setSide(int size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccountModel& account_;
    int size_;
};

// The row of provider tiles under the sign-in form, under "или войдите через": Apple, Google, Telegram. A tile
// whose provider is not available raises the alert saying so; the others start their sign-in.
class SocialSignInTiles : public QWidget {
    Q_OBJECT
public:
    explicit SocialSignInTiles(AccountModel& account, QWidget* parent = nullptr);
    LogoTile* tile(IdentityProvider provider) const;
    void press(IdentityProvider provider);

protected:
    void changeEvent(QEvent* event) override;

private:
    AccountModel& account_;
    QLabel* separator_;
    std::vector<LogoTile*> tiles_;
};

// The signed-out card: the sign-in form above the tiles, on a rounded raised card at most 380 wide, centred.
class SignedOutView : public QWidget {
    Q_OBJECT
public:
    explicit SignedOutView(AccountModel& account, QWidget* parent = nullptr);
    SignInForm* form() const { return form_; }
    SocialSignInTiles* tiles() const { return tiles_; }

private:
    SignInForm* form_;
    SocialSignInTiles* tiles_;
};

// The signed-in page: the identity header, e-mail and password, sign-in methods, synchronisation (when the
// store has a sync model), sign-out and deletion. Rebuilt when what it shows changes.
class SignedInPage : public QWidget {
    Q_OBJECT
public:
    SignedInPage(AccountModel& account, SyncModel* sync, QWidget* parent = nullptr);

    QLabel* headerTitle() const { return headerTitle_; }
    EditableRow* emailRow() const { return emailRow_; }
    EditableRow* passwordRow() const { return passwordRow_; }
    QLabel* emailFooter() const { return emailFooter_; }
    QWidget* methodsSection() const { return methods_; }
    QWidget* syncSection() const { return sync_; }
    QPushButton* signOutOthersButton() const { return signOutOthers_; }
    QPushButton* signOutButton() const { return signOut_; }
    QPushButton* deleteButton() const { return delete_; }
    QLabel* deleteFooter() const { return deleteFooter_; }
    // The button of a provider's row ("Отвязать", "Привязать …"); null without a row.
    QPushButton* methodButton(IdentityProvider provider) const;
    QPushButton* syncNowButton() const { return syncNow_; }
    QLabel* syncValue(const char* objectName) const;

    // The sign-out-others confirmation (for the drive through the widgets): shown, or null.
    QDialog* signOutOthersDialog() const { return confirm_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void maybeRebuild();
    QString signature() const;
    void askSignOutOthers();

    AccountModel& account_;
    QPointer<SyncModel> syncModel_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    QString shown_;
    QLabel* headerTitle_ = nullptr;
    EditableRow* emailRow_ = nullptr;
    EditableRow* passwordRow_ = nullptr;
    QLabel* emailFooter_ = nullptr;
    QWidget* methods_ = nullptr;
    std::map<IdentityProvider, QPushButton*> methodButtons_;
    QWidget* sync_ = nullptr;
    QPushButton* syncNow_ = nullptr;
    QPushButton* signOutOthers_ = nullptr;
    QPushButton* signOut_ = nullptr;
    QPushButton* delete_ = nullptr;
    QLabel* deleteFooter_ = nullptr;
    QPointer<QDialog> confirm_;
};

// The account screen: the signed-out card or the signed-in page, following the status; the host of the
// account sheets, the Telegram code sheet and the feedback at level 0. Refreshes the details each time it is
// shown. Disabled while the model works with no sheet and no Telegram wait open.
class AccountView : public QWidget {
    Q_OBJECT
public:
    AccountView(AccountModel& account, SyncModel* sync, QWidget* parent = nullptr);

    // "Вход" while signed out, "Профиль" when signed in.
    const char* titleKey() const;
    SignedOutView* signedOut() const { return signedOut_; }
    SignedInPage* signedIn() const { return signedIn_; }
    AccountFeedback* feedback() const { return feedback_; }
    AccountSheetPresenter* sheets() const { return sheets_; }
    bool contentEnabled() const;
    int refreshes() const { return refreshes_; }

Q_SIGNALS:
    void titleChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();

    AccountModel& account_;
    SyncModel* sync_;
    QStackedWidget* pages_;
    SignedOutView* signedOut_ = nullptr;
    SignedInPage* signedIn_ = nullptr;
    AccountFeedback* feedback_;
    AccountSheetPresenter* sheets_;
    AccountModel::Status shownStatus_;
    int refreshes_ = 0;
};

// The account row at the top of the settings page: the avatar and two lines; clicking it opens the account
// screen.
class AccountCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit AccountCard(AccountModel& account, QWidget* parent = nullptr);
    QLabel* firstLine() const { return first_; }
    QLabel* secondLine() const { return second_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    AccountModel& account_;
    QLabel* first_;
    QLabel* second_;
    QString fullFirst_;
};

// The account and settings sheet: the settings page (with the account card first) and the account screen
// pushed from the card; "Готово" closes it. It always opens on the settings page unless asked otherwise.
class AccountSheet : public QDialog {
    Q_OBJECT
public:
    AccountSheet(AppModel& model, AccountModel& account, SyncModel* sync, bool openDetails, QWidget* parent = nullptr);

    AccountCard* card() const { return card_; }
    QWidget* settingsPage() const { return settings_; }
    AccountView* accountView() const { return account_; }
    bool showsDetails() const;
    void openDetails();
    void back();

protected:
    // Return belongs to the fields and buttons of the page: it never presses the sheet's first button.
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void syncBar();

    AccountModel& accountModel_;
    QStackedWidget* pages_;
    QWidget* settings_;
    AccountCard* card_;
    AccountView* account_ = nullptr;
    SyncModel* sync_;
    QPushButton* back_;
    QLabel* title_;
};

// The toolbar's avatar button: asks for the account and settings sheet, but only while no other sheet is
// requested or shown.
class AccountToolbarButton : public QToolButton {
    Q_OBJECT
public:
    AccountToolbarButton(AppModel& model, AccountModel& account, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    AppModel& model_;
    AccountModel& account_;
    AccountAvatar avatar_;
};

// Plugs the account sheet, the toolbar button and the today screen's sign-in hint into the main window.
void registerAccountScreens(ScreenRegistry& registry);

}  // namespace tavlin
