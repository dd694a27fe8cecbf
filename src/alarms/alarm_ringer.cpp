#include "alarms/alarm_ringer.h"

#include "platform/settings_file.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tavlin {

DesktopAlarmRinger::DesktopAlarmRinger(Clock& clock, const Presence& presence, RingerSound* sound,
                                       LaunchAtLoginStep launchAtLogin, QSettings* memory, QObject* parent)
    : QObject(parent),
      clock_(clock),
      presence_(presence),
      sound_(sound),
      launchAtLogin_(std::move(launchAtLogin)),
      memory_(memory) {
    // What an earlier run dealt with, stopped or snoozed is not rung again; damaged entries are left out.
    if (!memory_) return;
    for (const QString& entry : memory_->value(handledKey).toStringList()) {
        const auto id =
            EntityID::fromString(QStringView(entry).left(std::max<qsizetype>(entry.indexOf(QLatin1Char('@')), 0)));
        bool ok = false;
        const double at = entry.section(QLatin1Char('@'), 1).toDouble(&ok);
        if (id && ok && std::isfinite(at)) handled_.insert(*id, Instant::fromUnixSeconds(at));
    }
}

DesktopAlarmRinger::~DesktopAlarmRinger() {
    if (soundPlaying_ && sound_) sound_->stop();
}

Instant DesktopAlarmRinger::now() const {
    return Instant::fromUnixSeconds(double(clock_.now().toMSecsSinceEpoch()) / 1000.0);
}

void DesktopAlarmRinger::enableLaunchAtLogin() {
    if (launchAtLogin_) launchAtLogin_();
}

void DesktopAlarmRinger::update(const std::vector<PlannedSignal>& planned, const std::vector<Item>& items,
                                Instant now) {
    bool forgot = false;
    for (auto it = handled_.begin(); it != handled_.end();) {
        if (now - it.value() < handledFor) {
            ++it;
        } else {
            it = handled_.erase(it);
            forgot = true;
        }
    }
    if (forgot) saveHandled();

    std::vector<Ring> rings;
    for (const PlannedSignal& signal : planned) {
        if (signal.level != ReminderLevel::alarm) continue;
        const Instant* at = signal.schedule.asOnce();
        if (!at || !(*at > now - lateLimit)) continue;
        if (handled_.contains(signal.id)) continue;
        const auto* source = signal.source.asReminder();
        if (!source) continue;
        rings.push_back(Ring{signal.id, source->itemId, source->itemTitle, source->itemTiming, *at});
    }
    std::stable_sort(rings.begin(), rings.end(), [](const Ring& a, const Ring& b) { return a.fireAt < b.fireAt; });
    upcoming_ = std::move(rings);

    // Only the ringing items are looked for among the inputs: the engine updates the ringer after every
    // planning, with every item that has a reminder.
    if (!ringing_.empty()) {
        QSet<EntityID> ringingItems;
        for (const Ring& ring : ringing_) ringingItems.insert(ring.itemId);
        QSet<EntityID> open;
        for (const Item& item : items) {
            if (ringingItems.contains(item.id) && !item.deleted && item.status == ItemStatus::open)
                open.insert(item.id);
        }
        std::vector<Ring> gone;
        for (const Ring& ring : ringing_) {
            if (!open.contains(ring.itemId)) gone.push_back(ring);
        }
        if (!gone.empty()) dismiss(gone);
    }
    reschedule();
}

QSet<EntityID> DesktopAlarmRinger::ringingItems() const {
    QSet<EntityID> items;
    for (const Ring& ring : ringing_) items.insert(ring.itemId);
    return items;
}

void DesktopAlarmRinger::reschedule() {
    timer_.reset();
    prepareTimer_.reset();
    if (upcoming_.empty()) return;
    const double delay = std::max(0.0, upcoming_.front().fireAt - now());
    QPointer<DesktopAlarmRinger> self(this);
    if (!prepared_) {
        const double ahead = std::max(0.0, delay - prepareLead);
        prepareTimer_ = clock_.singleShot(std::chrono::milliseconds(std::llround(ahead * 1000)));
        connect(prepareTimer_.get(), &ClockTimer::fired, this, [self] {
            if (self) self->prepare();
        });
    }
    timer_ = clock_.singleShot(std::chrono::milliseconds(std::llround(delay * 1000)));
    connect(timer_.get(), &ClockTimer::fired, this, [self] {
        if (self) self->fire(self->now());
    });
}

void DesktopAlarmRinger::prepare() {
    prepareTimer_.reset();
    if (prepared_) return;
    prepared_ = true;
    Q_EMIT panelPrepareRequested();
    if (sound_) sound_->prepare();
}

void DesktopAlarmRinger::fire(Instant now) {
    std::vector<Ring> due;
    auto it = upcoming_.begin();
    while (it != upcoming_.end()) {
        if (it->fireAt <= now) {
            due.push_back(*it);
            it = upcoming_.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<Ring> fresh;
    for (const Ring& ring : due) {
        handled_.insert(ring.signalId, now);
        if (now - ring.fireAt <= lateLimit) fresh.push_back(ring);
    }
    if (!fresh.empty() && presence_.inUse()) ring(fresh);
    // What rang too late or to nobody is used up now; what rings is kept once it is answered (stopped, snoozed, its
    // item done), so a run that ends while it rings leaves it to the next start as an alarm that fell due meanwhile.
    if (!due.empty()) saveHandled();
    reschedule();
}

void DesktopAlarmRinger::saveHandled() {
    if (!memory_) return;
    QStringList entries;
    for (auto it = handled_.cbegin(); it != handled_.cend(); ++it) {
        const EntityID& id = it.key();
        if (std::any_of(ringing_.begin(), ringing_.end(), [&](const Ring& ring) { return ring.signalId == id; }))
            continue;
        entries << id.string() + QLatin1Char('@') + QString::number(it.value().unixSeconds(), 'f', 3);
    }
    entries.sort();
    memory_->setValue(handledKey, entries);
    Settings::save(*memory_);
}

void DesktopAlarmRinger::ring(const std::vector<Ring>& rings) {
    prepareTimer_.reset();
    prepared_ = true;  // what is not ready yet is made as the panel shows and the sound starts
    for (const Ring& ring : rings) {
        const bool present = std::any_of(ringing_.begin(), ringing_.end(),
                                         [&](const Ring& other) { return other.signalId == ring.signalId; });
        if (!present) ringing_.push_back(ring);
    }
    showPanel();
    startSound();
}

void DesktopAlarmRinger::dismiss(const std::vector<Ring>& rings) {
    const auto answered = std::erase_if(ringing_, [&](const Ring& ring) {
        return std::any_of(rings.begin(), rings.end(),
                           [&](const Ring& gone) { return gone.signalId == ring.signalId; });
    });
    if (answered > 0) saveHandled();
    if (ringing_.empty()) {
        stopSound();
        if (panelShown_) {
            panelShown_ = false;
            Q_EMIT panelDismissed();
        }
    } else {
        showPanel();
    }
}

void DesktopAlarmRinger::showPanel() {
    if (held_) return;  // shown when the end's questions are answered and the run goes on
    panelShown_ = true;
    Q_EMIT panelRequested();
}

void DesktopAlarmRinger::startSound() {
    if (soundTimer_) return;  // the sound that plays keeps its limit
    if (sound_ && !held_) {
        sound_->play();
        soundPlaying_ = true;
    }
    // The limit runs even without a sound: a ring that shows its panel silently still ends its sounding time.
    soundTimer_ = clock_.singleShot(std::chrono::milliseconds(std::llround(soundLimit * 1000)));
    QPointer<DesktopAlarmRinger> self(this);
    connect(soundTimer_.get(), &ClockTimer::fired, this, [self] {
        if (self) self->stopSound();
    });
}

void DesktopAlarmRinger::stopSound() {
    soundTimer_.reset();
    if (soundPlaying_ && sound_) sound_->stop();
    soundPlaying_ = false;
}

void DesktopAlarmRinger::stop() {
    dismiss(ringing_);
}

void DesktopAlarmRinger::endOfRun() {
    stopSound();
    if (panelShown_) {
        panelShown_ = false;
        Q_EMIT panelDismissed();
    }
}

bool DesktopAlarmRinger::holdForEnd() {
    held_ = true;
    // The sound pauses; its limit runs on.
    if (soundPlaying_ && sound_) sound_->stop();
    soundPlaying_ = false;
    if (panelShown_) {
        panelShown_ = false;
        Q_EMIT panelDismissed();
    }
    return !ringing_.empty();
}

void DesktopAlarmRinger::resumeAfterEnd() {
    if (!held_) return;
    held_ = false;
    if (ringing_.empty()) return;
    showPanel();
    if (soundTimer_ && sound_) {
        sound_->play();
        soundPlaying_ = true;
    }
}

void DesktopAlarmRinger::snoozeAll() {
    const std::vector<Ring> copy = ringing_;
    dismiss(copy);
    std::vector<EntityID> items;
    for (const Ring& ring : copy) {
        if (std::find(items.begin(), items.end(), ring.itemId) == items.end()) items.push_back(ring.itemId);
    }
    if (!snooze_) return;
    for (const EntityID& id : items) {
        // Not awaited: whatever the snooze stores comes back through a later planning run.
        [](SnoozeHandler handler, EntityID itemId) -> QCoro::Task<void> { co_await handler(itemId); }(snooze_, id);
    }
}

}  // namespace tavlin
