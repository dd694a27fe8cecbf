#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tavlin {

class TrayPanelModel;

// The tray's popup panel bound to its model: the capture field and its send button, the confirmation of the
// last capture, today's overdue and still-to-come groups (or the empty note), and the buttons to a new
// entry and to the main window. 320 pixels wide, 14 pixels of inset, 12 between its parts. A popup: it
// closes when the person clicks elsewhere; the typed text stays in the model for the next opening.
class TrayPanel : public QFrame {
    Q_OBJECT
public:
    explicit TrayPanel(TrayPanelModel& model, QWidget* parent = nullptr);

    // Shows the panel beside `anchor` (the tray icon's place on the screen; an empty rectangle: the cursor),
    // kept inside that screen, and starts a new opening in the model (cursor in the field, no old
    // confirmation).
    void popup(const QRect& anchor);

    QLineEdit* field() const { return field_; }
    QToolButton* sendButton() const { return send_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void syncText();
    void syncCapture();
    void syncSaved();
    // Builds the groups' rows now when the panel is shown; a hidden panel builds them when it opens.
    void syncLists();
    void buildLists();
    void repaintIcons();

    TrayPanelModel& model_;
    QLineEdit* field_;
    QToolButton* send_;
    QLabel* startupMessage_;
    QWidget* savedRow_;
    QLabel* savedIcon_;
    QLabel* savedText_;
    QWidget* groups_;
    QVBoxLayout* groupsLayout_;
    QLabel* emptyNote_;
    QPushButton* newEntry_;
    QPushButton* openWindow_;
    bool listsStale_ = true;
};

}  // namespace tavlin
