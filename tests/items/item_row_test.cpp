/*
 * Pins down what an item's list row shows and how a list of such rows changes. The first tests
 * build an Item in memory, wrap it in an Occurrence and compare the second line, done control and
 * icons with literal Russian or English texts. The later ones feed lists of entries to an
 * ItemRowsModel through setRows, and use signal spies and persistent indexes to check that it
 * moves, inserts and removes rows instead of resetting. The last test goes through the fixture's
 * model and store, so a row action is judged by what ends up stored or presented. The repeat
 * summary writer and the date format cache outlive a single subtitle call, so the order of calls
 * matters where they are used.
 */
#include "items/item_row.h"
#include "items/item_rows_model.h"
#include "items/row_texts.h"
#include "items_fixture.h"

#include <QSet>
#include <QSignalSpy>

namespace tavlin {
namespace {

using ItemRow::Detail;
using ItemRow::Symbol;
using ItemRow::Tint;
using testsupport::berlin;
using testsupport::ItemsFixture;
using testsupport::utcInstant;

// Every item made here carries the same id, so a test that puts several in one list has to replace
// it, as entry() does.
Item item(ItemKind kind, ItemTiming timing, std::optional<int64_t> duration = std::nullopt) {
    Item value;
    value.id = *EntityID::fromString(QStringLiteral("018f0000-0000-7000-8000-000000000001"));
    value.kind = kind;
    value.title = QStringLiteral("Позвонить & <b>маме</b>");
    value.timing = std::move(timing);
    value.durationMin = duration;
    value.createdAt = utcInstant(2026, 3, 2, 7, 5);  // 08:05 in Berlin
    return value;
}

// 13:00 UTC is 14:00 in Berlin on this date, since summer time has not begun; the expected texts
// below say 14:00 or 2:00 PM.
const ItemTiming at1400 = ItemTiming::at(utcInstant(2026, 3, 6, 13, 0), QStringLiteral("Europe/Berlin"));
const ItemTiming allDay = ItemTiming::allDay(LocalDate{2026, 3, 6});
// Passing this as the second argument of Occurrence makes one dated occurrence of a series;
// leaving it out for an item with a rule gives the row for the series as a whole.
const OccurrenceStart original = OccurrenceStart::date(LocalDate{2026, 3, 6});

class ItemRowTest : public ItemsFixture {
protected:
    // Both contexts share the Berlin zone, so any difference between their texts comes from the
    // locale.
    TextContext ru{QStringLiteral("ru_RU"), berlin()};
    TextContext en{QStringLiteral("en_US"), berlin()};
};

TEST_F(ItemRowTest, SecondLineFollowsTheDetailAndTheTiming) {
    struct Case {
        const char* name;
        Occurrence occurrence;
        Detail detail;
        QString expected;
    };
    // Used twice in the table: with a start it is dated like a single item, without one it stands
    // for the series and yields an empty line, because no summary writer is set at this point.
    Item daily = item(ItemKind::task, allDay);
    daily.rrule = QStringLiteral("FREQ=DAILY");
    const Case cases[] = {
        {"task time with duration", Occurrence(item(ItemKind::task, at1400, 90)), Detail::time,
         QStringLiteral("14:00 · 1 ч 30 мин")},
        {"reminder shows no duration", Occurrence(item(ItemKind::reminder, at1400, 90)), Detail::time,
         QStringLiteral("14:00")},
        {"whole hours only", Occurrence(item(ItemKind::task, at1400, 120)), Detail::time,
         QStringLiteral("14:00 · 2 ч")},
        {"time of a whole day", Occurrence(item(ItemKind::task, allDay)), Detail::time, QString()},
        {"time without timing", Occurrence(item(ItemKind::note, ItemTiming::none())), Detail::time, QString()},
        {"date and time", Occurrence(item(ItemKind::task, at1400, 45)), Detail::dateTime,
         QStringLiteral("6 мар., 14:00 · 45 мин")},
        {"whole day: day and month only", Occurrence(item(ItemKind::task, allDay)), Detail::dateTime,
         QStringLiteral("6 мар.")},
        {"date without timing", Occurrence(item(ItemKind::note, ItemTiming::none())), Detail::dateTime, QString()},
        {"created whatever the timing", Occurrence(item(ItemKind::task, at1400, 30)), Detail::created,
         QStringLiteral("2 мар., 08:05")},
        {"occurrence of a series is dated", Occurrence(daily, original), Detail::dateTime, QStringLiteral("6 мар.")},
        {"series row without a summary writer", Occurrence(daily), Detail::dateTime, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ItemRow::subtitle(c.occurrence, c.detail, ru), c.expected);
    }
    // The time and PM are joined by U+202F, a narrow no-break space, so an ordinary space in the
    // expected text would not match.
    EXPECT_EQ(ItemRow::subtitle(Occurrence(item(ItemKind::task, at1400, 90)), Detail::time, en),
              QStringLiteral("2:00\u202FPM · 1 hr, 30 min"));
}

TEST_F(ItemRowTest, SeriesRowSummaryNeedsATimingAndAReadableRule) {
    ItemRow::setRepeatSummary([](const RRule& rule, const LocalDate& start, const TextContext& context) {
        return rule.string() + u'@' + start.description() + u'@' + context.locale;
    });
    Item daily = item(ItemKind::task, at1400);
    daily.rrule = QStringLiteral("FREQ=DAILY");
    EXPECT_EQ(ItemRow::subtitle(Occurrence(daily), Detail::dateTime, ru),
              QStringLiteral("FREQ=DAILY@2026-03-06@") + ru.locale);
    // The rule is still readable here; the missing timing alone is enough to leave the line empty.
    Item undated = daily;
    undated.timing = ItemTiming::none();
    EXPECT_EQ(ItemRow::subtitle(Occurrence(undated), Detail::dateTime, ru), QString());
    Item broken = daily;
    broken.rrule = QStringLiteral("FREQ=SOMETIMES");
    EXPECT_EQ(ItemRow::subtitle(Occurrence(broken), Detail::dateTime, ru), QString());
    // The writer is not tied to this test's object, and the table test above expects a series row
    // to have none. The checks before this line are EXPECTs, which carry on after a failure, so
    // the reset still runs; an ASSERT could skip it.
    ItemRow::setRepeatSummary({});
}

TEST_F(ItemRowTest, DoneControlIconsAndActionPerRowKind) {
    Item open = item(ItemKind::reminder, at1400);
    Item done = open;
    done.status = ItemStatus::done;
    // The same weekly item is used with and without a start below: one occurrence can be marked
    // done, while the series row shows a repeat symbol and offers no action.
    Item series = item(ItemKind::note, allDay);
    series.rrule = QStringLiteral("FREQ=WEEKLY");

    EXPECT_EQ(ItemRow::doneControl(Occurrence(open)), (Symbol{"circle", Tint::secondary, "Отметить сделанным"}));
    EXPECT_EQ(ItemRow::doneControl(Occurrence(done)), (Symbol{"checkmark.circle.fill", Tint::ok, "Вернуть в работу"}));
    EXPECT_EQ(ItemRow::doneControl(Occurrence(series)), (Symbol{"repeat.circle", Tint::secondary, "Повторяется"}));
    EXPECT_TRUE(ItemRow::hasDoneButton(Occurrence(series, original)));
    EXPECT_FALSE(ItemRow::hasDoneButton(Occurrence(series)));

    EXPECT_EQ(ItemRow::doneAction(Occurrence(open)), (ItemRow::DoneAction{"Сделано", "checkmark"}));
    EXPECT_EQ(ItemRow::doneAction(Occurrence(done)), (ItemRow::DoneAction{"Вернуть", "arrow.uturn.backward"}));
    EXPECT_FALSE(ItemRow::doneAction(Occurrence(series)));
    EXPECT_TRUE(ItemRow::doneAction(Occurrence(series, original)));

    // The order is part of the contract: attachments as given, then the repeat mark, then the
    // symbol for the item itself. That last one has an empty label, and for this note it stays the
    // note symbol although the timing is a whole day.
    EXPECT_EQ(ItemRow::icons(Occurrence(series, original), {AttachmentKind::photo, AttachmentKind::audio}),
              (std::vector<Symbol>{{"photo", Tint::secondary, "Фото"},
                                   {"waveform", Tint::secondary, "Голос"},
                                   {"repeat", Tint::secondary, "Повторяется"},
                                   {"note.text", Tint::note, ""}}));
    EXPECT_EQ(ItemRow::icons(Occurrence(open), {AttachmentKind::file}),
              (std::vector<Symbol>{{"paperclip", Tint::secondary, "Файл"}, {"bell", Tint::accent, ""}}));
    EXPECT_EQ(ItemRow::icons(Occurrence(item(ItemKind::task, allDay)), {}),
              (std::vector<Symbol>{{"calendar", Tint::event, ""}}));
}

TEST_F(ItemRowTest, FormattersAreMadeOncePerLocaleZoneAndForm) {
    ItemRow::subtitle(Occurrence(item(ItemKind::task, at1400, 90)), Detail::dateTime, ru);
    // Taken after the first call, so formats that call had to make are already counted and the
    // fifty repeats must add none.
    const int made = cachedDateFormats();
    for (int i = 0; i < 50; ++i) ItemRow::subtitle(Occurrence(item(ItemKind::task, at1400, 90)), Detail::dateTime, ru);
    EXPECT_EQ(cachedDateFormats(), made);
    ItemRow::subtitle(Occurrence(item(ItemKind::task, at1400, 90)), Detail::dateTime, en);
    // The exact rise of one needs the English date-and-time form to be new to the cache; the table
    // test above uses English only with Detail::time.
    EXPECT_EQ(cachedDateFormats(), made + 1);
}

// --- the rows model -------------------------------------------------------------------------------

ItemRowEntry entry(const QString& uuidTail, const QString& title, ItemStatus status = ItemStatus::open) {
    Item value = item(ItemKind::task, ItemTiming::none());
    // The tail has to be exactly 12 hex digits to complete the UUID, because the parse result is
    // dereferenced unchecked.
    value.id = *EntityID::fromString(QStringLiteral("018f0000-0000-7000-8000-") + uuidTail);
    value.title = title;
    value.status = status;
    return {Occurrence(value), Detail::dateTime, {}};
}

QStringList titles(const ItemRowsModel& rows) {
    QStringList list;
    for (int i = 0; i < rows.rowCount(); ++i) list << rows.index(i).data(ItemRowsModel::TitleRole).toString();
    return list;
}

TEST_F(ItemRowTest, NewRowsAreDiffedSoRowsKeepTheirIdentity) {
    ItemRowsModel rows(model_.get());
    rows.setRows({entry("00000000000a", "A"), entry("00000000000b", "B"), entry("00000000000c", "C")});
    // Persistent indexes follow a row through move, insert and remove notifications, which makes
    // them the measure of identity here.
    QPersistentModelIndex a = rows.index(0), b = rows.index(1), c = rows.index(2);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);

    struct Step {
        const char* name;
        std::vector<ItemRowEntry> rows;
        QStringList expected;
    };
    // Each step starts from the rows the previous one left. Row A goes from 0 to 2, stays there
    // while its title and status change, then ends at 1; C goes 2, 0, 0, 2; B disappears in the
    // first step.
    const Step steps[] = {
        {"reorder and insert",
         {entry("00000000000c", "C"), entry("00000000000d", "D"), entry("00000000000a", "A")},
         {"C", "D", "A"}},
        {"change in place",
         {entry("00000000000c", "C"), entry("00000000000d", "D"), entry("00000000000a", "A2", ItemStatus::done)},
         {"C", "D", "A2"}},
        {"move to the end",
         {entry("00000000000d", "D"), entry("00000000000a", "A2", ItemStatus::done), entry("00000000000c", "C")},
         {"D", "A2", "C"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        rows.setRows(step.rows);
        EXPECT_EQ(titles(rows), step.expected);
        for (int i = 0; i < rows.rowCount(); ++i) {
            EXPECT_EQ(rows.index(i).data(ItemRowsModel::OccurrenceIdRole).toString(),
                      step.rows[size_t(i)].occurrence.id());
        }
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_FALSE(b.isValid());
    EXPECT_EQ(a.row(), 1);
    EXPECT_EQ(c.row(), 2);
    // Read through the index taken before any step, so the old handle must deliver the new entry's
    // status.
    EXPECT_TRUE(a.data(ItemRowsModel::DoneRole).toBool());
    EXPECT_GE(changed.count(), 1);

    // Drops the signals of the steps above, so the zero below counts only the repeated setRows.
    changed.clear();
    rows.setRows(rows.rows());  // the same value: nothing happens
    EXPECT_EQ(changed.count(), 0);
    rows.setRows({});
    EXPECT_EQ(rows.rowCount(), 0);
}

// Rows by letter: a lower-case letter is the entry as first shown, an upper-case one the same entry with a
// new title; "1" and "2" are two occurrences of one series (6 and 7 March).
std::vector<ItemRowEntry> lettered(const QString& letters) {
    std::vector<ItemRowEntry> out;
    for (const QChar c : letters) {
        if (c == u'1' || c == u'2') {
            // Both digits share one item id and differ in their original start, so the model can
            // tell them apart only by occurrence id.
            ItemRowEntry e = entry("0000000000ff", QStringLiteral("series %1").arg(c));
            e.occurrence.original = OccurrenceStart::date(LocalDate{2026, 3, c == u'1' ? 6 : 7});
            out.push_back(std::move(e));
            continue;
        }
        const QChar lower = c.toLower();
        // The id comes from the lower-case letter's code in hex: "a" and "A" both give the tail
        // 000000000061. A capital is therefore the same row with new content, not a new row.
        ItemRowEntry e = entry(QStringLiteral("%1").arg(lower.unicode(), 12, 16, QLatin1Char('0')), QString(lower));
        if (c.isUpper()) {
            // Rebuilding the occurrence from the item alone loses no start, since the digits,
            // which do have one, have already left the loop.
            Item changed = e.occurrence.item();
            changed.title = QString(lower) + QStringLiteral(" changed");
            e.occurrence = Occurrence(std::move(changed));
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Every case gets a new model filled with the same eight rows, so the cases do not build on each
// other.
TEST_F(ItemRowTest, DiffKeepsEachRowsPlaceHolderAndRemakesOnlyChangedRows) {
    const QString start = QStringLiteral("abcd12ef");
    struct Case {
        const char* name;
        const char* next;
    };
    const Case cases[] = {
        {"one changed in the middle", "abcD12ef"},
        {"one gone, one new at the top", "gabcd1ef"},
        {"reorder in the middle, ends kept", "adcb21ef"},
        {"first and last changed", "Abcd12eF"},
        {"reversed", "fe21dcba"},
        {"all gone but one, then new around it", "gdh"},
        {"everything new", "ghi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemRowsModel rows(model_.get());
        rows.setRows(lettered(start));
        std::vector<QPersistentModelIndex> held;
        for (int i = 0; i < rows.rowCount(); ++i) {
            held.emplace_back(rows.index(i));
            (void)rows.subtitle(i);  // texts made, as by painting
        }
        // The spies are attached after the first fill, so they record the second setRows alone.
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);

        const std::vector<ItemRowEntry> next = lettered(QString::fromLatin1(c.next));
        rows.setRows(next);

        // Must stop the test on a mismatch, because the loops below index next and c.next by the
        // model's row numbers.
        ASSERT_EQ(rows.rowCount(), static_cast<int>(next.size()));
        EXPECT_EQ(resets.count(), 0);
        QSet<int> remade;
        for (const auto& signal : changed) {
            // One signal may cover a range of rows, so it is spread into single rows; the set
            // makes the check independent of how the model groups them.
            const int first = signal.at(0).value<QModelIndex>().row(), last = signal.at(1).value<QModelIndex>().row();
            for (int r = first; r <= last; ++r) remade.insert(r);
        }
        // Filled from the capitals in c.next: "Abcd12eF" expects rows 0 and 7. "gabcd1ef" expects
        // none, because g arrives by insertion and 2 leaves by removal, and merely moved rows must
        // not be announced as changed either.
        QSet<int> expectedRemade;
        for (int i = 0; i < rows.rowCount(); ++i) {
            const QString id = next[size_t(i)].occurrence.id();
            EXPECT_EQ(rows.index(i).data(ItemRowsModel::OccurrenceIdRole).toString(), id);
            EXPECT_EQ(rows.index(i).data(ItemRowsModel::TitleRole).toString(),
                      next[size_t(i)].occurrence.stored().title);
            EXPECT_EQ(rows.rowOf(id), i);
            if (QChar::fromLatin1(c.next[i]).isUpper()) expectedRemade.insert(i);
        }
        // Only the rows whose entry changed are announced; the rest keep their texts.
        EXPECT_EQ(remade, expectedRemade);
        // A held row (a selection, the row at the top of the view) follows its entry or goes with it.
        for (int i = 0; i < static_cast<int>(start.size()); ++i) {
            // The id is rebuilt from the starting letter, then looked up in the new list. For
            // "gdh", d was held at row 3 and must now report row 1, while the other seven held
            // indexes must be invalid.
            const QString id = lettered(start.mid(i, 1)).front().occurrence.id();
            const int now = rows.rowOf(id);
            if (now < 0) {
                EXPECT_FALSE(held[size_t(i)].isValid()) << i;
            } else {
                EXPECT_EQ(held[size_t(i)].row(), now) << i;
            }
        }
    }
}

TEST_F(ItemRowTest, InspectedRowIsTheOneOccurrenceNotItsSiblings) {
    Item daily = item(ItemKind::task, allDay);
    daily.rrule = QStringLiteral("FREQ=DAILY");
    // Both occurrences come from one item, so matching by item id would mark the two rows
    // together.
    const Occurrence first(daily, OccurrenceStart::date(LocalDate{2026, 3, 6}));
    const Occurrence second(daily, OccurrenceStart::date(LocalDate{2026, 3, 7}));
    ItemRowsModel rows(model_.get());
    rows.setRows({{first, Detail::time, {}}, {second, Detail::time, {}}});
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    rows.setInspectedId(second.id());
    EXPECT_FALSE(rows.index(0).data(ItemRowsModel::InspectedRole).toBool());
    EXPECT_TRUE(rows.index(1).data(ItemRowsModel::InspectedRole).toBool());
    // Nothing was inspected before, so a single row changes state and one signal is enough; the
    // ASSERT guards the at(0) that follows.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
}

TEST_F(ItemRowTest, RowActionsReachTheModel) {
    const Item plain = makeItem(QStringLiteral("plain"));
    Item repeating = makeItem(QStringLiteral("daily"), ItemKind::task, [](Item& i) {
        i.timing = ItemTiming::allDay(LocalDate{2026, 3, 6});
        i.rrule = QStringLiteral("FREQ=DAILY");
    });
    ItemRowsModel rows(model_.get());
    rows.setRows({{Occurrence(plain), Detail::dateTime, {}}, {Occurrence(repeating), Detail::dateTime, {}}});

    rows.toggleDone(0);
    rows.toggleDone(1);  // a series row has no done action
    // The store is read after this call, once the toggles have had their chance to reach it.
    testsupport::settle();
    EXPECT_EQ(store().item(plain.id)->status, ItemStatus::done);
    EXPECT_EQ(store().item(repeating.id)->status, ItemStatus::open);
    // Together with the open status above, this shows that toggling the series row wrote neither
    // to the item nor to one of its dates.
    EXPECT_TRUE(store().occurrenceExceptions(repeating.id).empty());

    // Without an open action the sheet is asked for; with one, the action gets the occurrence.
    rows.open(1);
    ASSERT_TRUE(model_->presented());
    EXPECT_EQ(model_->presented()->id(), Occurrence(repeating).id());
    // Cleared so that the final check can tell that opening row 0 through the action presented
    // nothing.
    model_->setPresented(std::nullopt);
    std::optional<Occurrence> opened;
    // The action captures a local by reference, so it may be invoked only while this test body is
    // running.
    rows.setOpenItem(OpenItemAction{[&](const Occurrence& o) { opened = o; }, [] {}});
    rows.open(0);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->stored().id, plain.id);
    EXPECT_FALSE(model_->presented());
}

}  // namespace
}  // namespace tavlin
