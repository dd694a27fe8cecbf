#pragma once

#include <QObject>

#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace tavlin {

class CheckForUpdatesModel;
class UpdateController;
struct UpdateOffer;

// The "Справка" menu of a main window: "О Velmora" (the version text of the build) and, only when the process
// has an updater, "Проверить обновления…", enabled while the updater allows a check. The updater's own
// windows are here too: an offered version asks whether to install it; a check the person asked for says
// when the program is up to date or the check failed; a file handed over says where it is.
class UpdateMenu : public QObject {
    Q_OBJECT
public:
    // `updater` may be null (no updater in this process); it must outlive the menu.
    UpdateMenu(QMenuBar& bar, UpdateController* updater, QWidget* window);
    ~UpdateMenu() override;

    QMenu* menu() const { return menu_; }
    QAction* aboutAction() const { return about_; }
    QAction* checkAction() const { return check_; }  // null without an updater
    // The texts of the About window: its title and its version line.
    static QString aboutTitle();
    static QString aboutText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    void offer(const UpdateOffer& offered);
    void tell(const QString& text, bool warning);

    QWidget* window_;
    UpdateController* updater_;
    QMenu* menu_;
    QAction* about_;
    QAction* check_ = nullptr;
    std::unique_ptr<CheckForUpdatesModel> checkModel_;
    bool askedByPerson_ = false;
};

}  // namespace tavlin
