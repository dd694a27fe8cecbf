#pragma once

#include "alerts/reminder_engine.h"
#include "platform/clock.h"
#include "platform/presence.h"
#include "platform/ringer_sound.h"
#include "records/entity_id.h"
#include "records/instant.h"
#include "records/item.h"

#include <QHash>
#include <QObject>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tavlin {

// Rings the alarm-level reminders of the plan on this computer while it is in use. The reminder engine hands
// it every planned signal after each run; at a ring's instant the ringer shows its panel (through the
// signals below) and loops the sound for at most five minutes, until the person stops or snoozes the alarm
// or the item is done or deleted. A signal whose instant was dealt with (answered: stopped, snoozed or its item
// done; or found too late or while nobody was here) is not taken again for a day, also after a restart or a kill:
// what was dealt with is kept in the given settings as soon as it is. A ring still unanswered when the run ends is
// not kept: the next start takes it as any alarm that fell due while Velmora was not running. GUI thread.
class DesktopAlarmRinger : public QObject, public AlarmRinger {
    Q_OBJECT
public:
    struct Ring {
        EntityID signalId;
        EntityID itemId;
        QString title;
        ItemTiming timing;
        Instant fireAt;
        bool operator==(const Ring&) const = default;
    };

    // How long a handled signal is remembered.
    static constexpr double handledFor = 86400;
    // How long the sound loops at most.
    static constexpr double soundLimit = 300;
    // What a ring needs (the panel, the sound and the media module behind it) is made ready this long before the
    // first ring comes, or at once when it is planned closer: the first alarm of a run shows as quickly as the rest.
    static constexpr double prepareLead = 120;

    // The launch-at-login step, done once per installation (see LaunchAtLogin).
    using LaunchAtLoginStep = std::function<void()>;

    // The settings key of the signals dealt with: "<signal id>@<instant dealt with, Unix seconds>".
    static inline const QString handledKey = QStringLiteral("tavlin.alarms.handled");

    // `memory` keeps the signals dealt with across launches (none: kept for this run only).
    DesktopAlarmRinger(Clock& clock, const Presence& presence, RingerSound* sound, LaunchAtLoginStep launchAtLogin,
                       QSettings* memory = nullptr, QObject* parent = nullptr);
    ~DesktopAlarmRinger() override;

    // AlarmRinger.
    void update(const std::vector<PlannedSignal>& planned, const std::vector<Item>& items, Instant now) override;
    QSet<EntityID> ringingItems() const override;
    void setSnoozeHandler(SnoozeHandler handler) override { snooze_ = std::move(handler); }
    void enableLaunchAtLogin() override;

    // The panel's two buttons.
    void stop();       // dismisses every ringing ring
    void snoozeAll();  // dismisses them and snoozes each of their items once
    // The run ends: the sound stops and the panel hides; what rings stays unanswered (see above).
    void endOfRun();
    // An end of the run asks its questions: what rings steps back (the sound pauses, the panel hides) and a ring
    // that falls due meanwhile waits too, so that nothing shows above the questions; true when something rang.
    // `resumeAfterEnd` (the run goes on) brings back the panel and, within its limit, the sound.
    bool holdForEnd();
    void resumeAfterEnd();
    bool heldForEnd() const { return held_; }

    const std::vector<Ring>& upcoming() const { return upcoming_; }
    const std::vector<Ring>& ringing() const { return ringing_; }
    bool panelShown() const { return panelShown_; }
    bool prepared() const { return prepared_; }
    bool isHandled(const EntityID& signalId) const { return handled_.contains(signalId); }

Q_SIGNALS:
    // Make the panel ready to show (once, before the first ring): shown later, it comes at once.
    void panelPrepareRequested();
    // The panel shows `ringing()` again: refreshed, centred and brought forward.
    void panelRequested();
    // The last ring went away: the panel hides (it is kept for the next ring).
    void panelDismissed();

private:
    Instant now() const;
    void dismiss(const std::vector<Ring>& rings);
    void reschedule();
    void prepare();
    void fire(Instant now);
    void ring(const std::vector<Ring>& rings);
    void showPanel();
    void startSound();
    void stopSound();
    void saveHandled();

    Clock& clock_;
    const Presence& presence_;
    RingerSound* sound_;
    LaunchAtLoginStep launchAtLogin_;
    QSettings* memory_;
    SnoozeHandler snooze_;
    std::vector<Ring> upcoming_;
    std::unique_ptr<ClockTimer> timer_;
    std::unique_ptr<ClockTimer> prepareTimer_;
    bool prepared_ = false;
    std::vector<Ring> ringing_;
    bool panelShown_ = false;
    bool soundPlaying_ = false;
    bool held_ = false;
    std::unique_ptr<ClockTimer> soundTimer_;
    QHash<EntityID, Instant> handled_;
};

}  // namespace tavlin
