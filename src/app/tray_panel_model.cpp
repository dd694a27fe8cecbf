#include "app/tray_panel_model.h"

#include "app/app_model.h"
#include "app/language_state.h"
#include "app/localized.h"
#include "app/quick_capture.h"
#include "app/quick_entry_router.h"
#include "records/local_date.h"
#include "store/tavlin_store.h"

#include <QMutex>
#include <QPointer>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>

namespace tavlin {

namespace {

// Formatters cost far more to build than to use: one per kind, locale and zone, kept for the process.
enum class FormatterKind { dayAndMonth, shortTime };

icu::DateFormat* formatter(FormatterKind kind, const QString& locale, const Calendar& calendar) {
    static QMutex lock;
    static std::map<QString, std::unique_ptr<icu::DateFormat>> cache;
    const QByteArray zone = calendar.timeZone().id();
    const QString key = QString::number(int(kind)) + QLatin1Char('|') + locale + QLatin1Char('|') +
                        QString::fromLatin1(zone);
    QMutexLocker locker(&lock);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.toUtf8().constData());
    std::unique_ptr<icu::DateFormat> made;
    if (kind == FormatterKind::dayAndMonth) {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        if (U_FAILURE(status)) return nullptr;
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("dMMM"), status);
        auto simple = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
        if (U_FAILURE(status)) return nullptr;
        made = std::move(simple);
    } else {
        made.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale));
        if (!made) return nullptr;
    }
    made->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
    return cache.emplace(key, std::move(made)).first->second.get();
}

std::optional<QString> format(FormatterKind kind, Instant instant, const Calendar& calendar, const QString& locale) {
    icu::DateFormat* chosen = formatter(kind, locale, calendar);
    if (!chosen) return std::nullopt;
    icu::UnicodeString text;
    chosen->format(UDate(instant.unixSeconds() * 1000.0), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

}  // namespace

TrayPanelModel::Environment TrayPanelModel::defaultEnvironment(std::function<void()> showWindow) {
    return {[] { return Calendar::system(); }, [] { return TavlinStore::systemClock()(); }, std::move(showWindow)};
}

TrayPanelModel::TrayPanelModel(AppModel& model, Environment environment, QObject* parent)
    : QObject(parent), model_(model), environment_(std::move(environment)) {}

void TrayPanelModel::setLists(std::vector<Occurrence> overdue, std::vector<Occurrence> upcoming) {
    overdue_ = std::move(overdue);
    upcoming_ = std::move(upcoming);
    emit listsChanged();
}

std::optional<QString> TrayPanelModel::when(const ItemTiming& timing, Instant now, const Calendar& calendar,
                                            const QString& locale) {
    switch (timing.kind()) {
    case ItemTiming::Case::none:
        return std::nullopt;
    case ItemTiming::Case::allDay:
        return format(FormatterKind::dayAndMonth, timing.asAllDay()->date.startOfDay(calendar), calendar, locale);
    case ItemTiming::Case::at: {
        const Instant at = timing.asAt()->instant;
        return format(calendar.isSameDay(at, now) ? FormatterKind::shortTime : FormatterKind::dayAndMonth, at,
                      calendar, locale);
    }
    }
    return std::nullopt;
}

std::vector<TrayPanelModel::Group> TrayPanelModel::groups() const {
    const Instant now = environment_.now();
    const Calendar calendar = environment_.calendar();
    const QString locale = LanguageState::shared().locale();
    std::vector<Group> shown;
    auto add = [&](const char* key, bool overdue, const std::vector<Occurrence>& list) {
        if (list.empty()) return;
        Group group{key, overdue, int(list.size()), {}, std::nullopt};
        for (size_t i = 0; i < list.size() && i < size_t(rowsPerGroup); ++i) {
            group.rows.push_back({list[i].id(), list[i].stored().title, when(list[i].timing, now, calendar, locale)});
        }
        if (group.count > rowsPerGroup) group.more = localized("и ещё %1", QString::number(group.count - rowsPerGroup));
        shown.push_back(std::move(group));
    };
    add("Просрочено", true, overdue_);
    add("Сегодня дальше", false, upcoming_);
    return shown;
}

QString TrayPanelModel::toolTip() const {
    if (overdue_.empty()) return QStringLiteral("Velmora");
    return QStringLiteral("Velmora — ") + localized("Просрочено: %1", QString::number(overdueCount()));
}

bool TrayPanelModel::captureEnabled() const { return model_.store() != nullptr; }

std::optional<QString> TrayPanelModel::startupMessage() const {
    return model_.store() ? std::nullopt : model_.startupError();
}

void TrayPanelModel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    emit textChanged();
}

bool TrayPanelModel::canSend() const {
    if (!captureEnabled()) return false;
    for (QChar c : text_) {
        if (c != u' ' && c != u'\t') return true;
    }
    return false;
}

void TrayPanelModel::save() {
    if (!captureEnabled()) return;
    const Calendar calendar = environment_.calendar();
    std::optional<EntryDraft::Entry> entry = QuickCapture::prepare(text_, calendar, environment_.now());
    if (!entry) return;  // nothing to store: the text stays as typed
    const QString phrase = text_;
    setText(QString());
    [](QPointer<TrayPanelModel> panel, AppModel* model, EntryDraft::Entry prepared, Calendar cal,
       QString typed) -> QCoro::Task<void> {
        QCoro::Task<QuickCapture::Result> writing = QuickCapture::write(model, std::move(prepared), cal);
        const QuickCapture::Result result = co_await writing;
        if (!panel) co_return;
        if (result.status == QuickCapture::Result::Status::saved) {
            panel->saved_ = result.confirmation;
            emit panel->savedChanged();
        } else if (panel->text_.isEmpty()) {
            // The write failed: the phrase goes back to the field instead of being lost.
            panel->setText(typed);
        }
        emit panel->captureFinished();
    }(this, &model_, std::move(*entry), calendar, phrase);
}

void TrayPanelModel::opened() {
    emit focusRequested();
    if (saved_) {
        saved_.reset();
        emit savedChanged();
    }
}

void TrayPanelModel::newEntry() {
    QuickEntryRouter::send(QuickEntryMode::text);
    if (environment_.showWindow) environment_.showWindow();
}

void TrayPanelModel::openWindow() {
    if (environment_.showWindow) environment_.showWindow();
}

}  // namespace tavlin
