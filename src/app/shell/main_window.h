#pragma once

#include <QMainWindow>
#include <QPointer>

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace tavlin {

class AppLauncher;
class AppModel;

// Shown until the application model exists: empty, or a progress indicator with "Переношу данные…" while a
// data-folder move has run longer than 0.3 s.
class LaunchingView : public QWidget {
    Q_OBJECT
public:
    explicit LaunchingView(QWidget* parent = nullptr);
    void setShowsProgress(bool shows);
    bool showsProgress() const { return showsProgress_; }

private:
    QProgressBar* progress_;
    QLabel* text_;
    bool showsProgress_ = false;
};

// The main window: the launching view until the launcher has its model, then the model's content (the
// start-up error when the store could not be opened). Errors the model reports are shown in an alert
// whose OK clears them.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppLauncher& launcher, QWidget* parent = nullptr);

    LaunchingView* launchingView() const { return launching_; }
    // The text the window shows instead of its content, when the store could not be opened.
    QString startupErrorText() const;

private:
    void showModel(AppModel* model);
    void showError();

    AppLauncher& launcher_;
    QPointer<AppModel> model_;
    QStackedWidget* pages_;
    LaunchingView* launching_;
    QLabel* startupError_ = nullptr;
};

}  // namespace tavlin
