#pragma once

#include "today/inbox_review_model.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QDateTimeEdit;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tavlin {

class AppModel;
class LineLimitedLabel;
class ReviewCardAttachments;

// The inbox review sheet: binds an InboxReviewModel it owns. Shows the loading indicator, the card of the
// current entry with its decision buttons (keys 1 to 4) or the open panel, or the end screen; "Позже"
// (Escape) and the end screen's "Готово" close it.
class InboxReviewView : public QDialog {
    Q_OBJECT
public:
    InboxReviewView(AppModel* model, Clock& clock = Clock::system(), std::optional<EntityID> startingAt = {},
                    QWidget* parent = nullptr);

    InboxReviewModel* review() const { return review_; }
    // Shown, the sheet itself holds the focus (its keys 1 to 4 and Escape act at once; Tab reaches its controls):
    // no button shows a focus ring because of the order in which the sheet was shown and activated.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshCard(const Item& item);
    void refreshDecisions();
    void refreshAttachments(const std::vector<Attachment>& attachments);
    void refreshRemind(const Item& item);
    void refreshCalendar(const Item& item);
    void refreshList(const Item& item);
    QWidget* buildDecisions();
    QWidget* buildRemind();
    QWidget* buildCalendar();
    QWidget* buildList();
    // A panel's last row: "Назад" as a link at the start, and "Готово" at the end, which runs `done`.
    void addBackAndDone(QWidget* panel, QVBoxLayout* column, std::function<void()> done);
    QPushButton* chip(const QString& title, const QString& detail);
    void clearLayout(QLayout* layout);

    QPointer<AppModel> model_;
    InboxReviewModel* review_;
    QPushButton* later_;
    QLabel* heading_;
    QStackedWidget* pages_;
    QWidget* cardPage_;
    QProgressBar* progress_;
    QLabel* cardSymbol_ = nullptr;
    QLabel* cardHeader_;
    LineLimitedLabel* cardTitle_;
    QLabel* cardBody_;
    ReviewCardAttachments* cardAttachments_ = nullptr;
    QHBoxLayout* photos_;
    QVBoxLayout* files_;
    QLabel* question_;
    QWidget* panels_;
    QWidget* decisions_;
    QPushButton* decisionButtons_[4] = {};
    QWidget* remindPanel_;
    QGridLayout* remindChips_;
    QDateTimeEdit* remindWhen_;
    QLabel* remindWhenLabel_;
    QWidget* calendarPanel_;
    QGridLayout* calendarChips_;
    QDateTimeEdit* calendarStart_;
    QLabel* calendarStartLabel_;
    QComboBox* calendarLength_;
    QLabel* calendarLengthLabel_;
    QLabel* conflict_;
    QPushButton* suggestion_;
    QLabel* timeFree_;
    QWidget* listPanel_;
    QVBoxLayout* listRows_;
    QLabel* noLists_;
    QPushButton* newList_;
    QPushButton* listBack_;
    QPushButton* skip_;
    QLabel* endMark_ = nullptr;
    QLabel* endTitle_;
    QLabel* endText_;
    QPushButton* endDone_;
    std::vector<QPushButton*> backButtons_;
    std::vector<QPushButton*> doneButtons_;
};

}  // namespace tavlin
