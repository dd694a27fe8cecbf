#pragma once

#include "records/calendar.h"
#include "records/instant.h"
#include "records/item.h"
#include "scheduling/occurrence.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tavlin {

class AppModel;

// The tray's popup panel, without widgets: quick capture into the store, today's overdue and still-to-come
// entries in groups of at most five rows, and the way to the main window. On the GUI thread. The lists come
// from today's status (set by whoever holds it); the panel observes no store stream of its own.
class TrayPanelModel : public QObject {
    Q_OBJECT
public:
    static constexpr int rowsPerGroup = 5;

    struct Row {
        QString id;     // the occurrence's id
        QString title;  // as stored: shown as plain text
        std::optional<QString> when;
    };
    struct Group {
        const char* titleKey;  // "Просрочено" or "Сегодня дальше"
        bool overdue;
        int count;
        std::vector<Row> rows;        // the first five
        std::optional<QString> more;  // "и ещё N" when more than five
    };
    struct Environment {
        std::function<Calendar()> calendar;
        std::function<Instant()> now;
        std::function<void()> showWindow;  // brings a main window forward
    };
    static Environment defaultEnvironment(std::function<void()> showWindow);

    TrayPanelModel(AppModel& model, Environment environment, QObject* parent = nullptr);

    // Today's lists, in the order of today's status. Only the rows a group shows are kept, with the lists' lengths:
    // a day can have a thousand overdue entries.
    void setLists(const std::vector<Occurrence>& overdue, const std::vector<Occurrence>& upcoming);
    int overdueCount() const { return overdue_.count; }
    // The groups shown, overdue first; none when both lists are empty (the empty note shows instead).
    std::vector<Group> groups() const;
    bool showsEmptyNote() const { return overdue_.count == 0 && upcoming_.count == 0; }
    // The tray icon's tooltip: the application's name, and the overdue count when there is one.
    QString toolTip() const;

    // Capture. Without a store capture is off and the start-up message is shown instead.
    bool captureEnabled() const;
    std::optional<QString> startupMessage() const;
    const QString& text() const { return text_; }
    void setText(const QString& text);
    // The send button: on while the text, trimmed of spaces and tabs only, is not empty (and capture is on).
    bool canSend() const;
    const std::optional<QString>& saved() const { return saved_; }
    // Stores the phrase as an entry. The field empties when the write starts; a failed write puts the phrase
    // back when the field is still empty, so nothing typed is lost.
    void save();

    // The panel was opened: the cursor goes to the field, the last confirmation goes.
    void opened();
    // "Новая запись…" and "Открыть Velmora".
    void newEntry();
    void openWindow();

    // A short time or date for a row: the time for an instant today, else day and abbreviated month.
    static std::optional<QString> when(const ItemTiming& timing, Instant now, const Calendar& calendar,
                                       const QString& locale);

Q_SIGNALS:
    void listsChanged();
    void textChanged();
    void savedChanged();
    void focusRequested();
    // A capture finished (saved or not); for tests and for the panel's own follow-up.
    void captureFinished();

private:
    AppModel& model_;
    Environment environment_;
    struct Shown {
        int count = 0;
        std::vector<Occurrence> first;  // at most rowsPerGroup
    };
    Shown overdue_;
    Shown upcoming_;
    QString text_;
    std::optional<QString> saved_;
};

}  // namespace tavlin
