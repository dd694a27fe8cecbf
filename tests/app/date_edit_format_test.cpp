// Qt's date and time edits write a day and a time exactly as the locale formatters of every other text do.
#include "app/time_texts.h"
#include "app/view_kit/form_group.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "support/fixed_calendars.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QTimeEdit>

#include <functional>
#include <memory>

namespace tavlin {
namespace {

// One fixed afternoon is written twice for each pairing of system region and app language, once by
// a Qt edit that FormGroup::localizeDatePicker has set up and once by skeletonText, and the two
// texts must match.
class DateEditFormat : public testsupport::LanguageFixture {};

// Region and language vary independently, so Russian is also checked under en_US: 3 regions, 2
// languages and 3 kinds give 18 comparisons.
TEST_F(DateEditFormat, EditsWriteWhatTheLocaleFormattersWrite) {
    struct Region {
        const char* system;
        const char* locale;
    };
    struct Kind {
        // In a skeleton, j asks for the hour in the locale's own cycle, 12 or 24 hours.
        const char* skeleton;
        std::function<std::unique_ptr<QDateTimeEdit>()> make;
    };
    const Region regions[] = {{"en-US", "en_US"}, {"ru-RU", "ru_RU"}, {"en-GB", "en_GB"}};
    const Kind kinds[] = {
        {"yMMMd", [] { return std::make_unique<QDateEdit>(); }},
        {"jmm", [] { return std::make_unique<QTimeEdit>(); }},
        {"yMMMdjmm", [] { return std::make_unique<QDateTimeEdit>(); }},
    };
    for (const Region& region : regions) {
        setSystem({QString::fromLatin1(region.system)}, QString::fromLatin1(region.locale));
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::ru}) {
            choose(language);
            // Taken after both settings are made, so the expected text follows this pair.
            const TextContext context = TextContext::current();
            // An afternoon, so a 12-hour clock shows its day period.
            const Instant instant = *context.calendar.instant(2026, 12, 15, 15, 5);
            // Split by the calendar that built the instant, so the edit receives 15:05 whatever
            // that calendar's time zone.
            const DateComponents at = context.calendar.components(instant);
            for (const Kind& kind : kinds) {
                SCOPED_TRACE(context.locale.toStdString() + " " + kind.skeleton);
                auto edit = kind.make();
                FormGroup::localizeDatePicker(edit.get());
                edit->setDateTime(
                    QDateTime(QDate(int(at.year), int(at.month), int(at.day)), QTime(int(at.hour), int(at.minute))));
                EXPECT_EQ(edit->text(), skeletonText(kind.skeleton, instant, context));
            }
        }
    }
}

}  // namespace
}  // namespace tavlin
