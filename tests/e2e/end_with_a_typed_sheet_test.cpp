// An end asked for while a new-entry sheet holds typed text: the sheet's question comes first; after "Сохранить" or
// "Не сохранять" the end goes on, "Вернуться к записи" alone keeps the run, and a second signal while the question
// waits ends at once. Each end keeps the window's place; only an unsaved sheet is lost.
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>

#include "e2e/desktop.h"
#include "e2e/services.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

// Each test drives a separate Velmora process whose window has been put at a known place and whose
// new-entry sheet already holds typed text. It asks for an end in the way its parameter gives,
// waits for the question, then answers it or sends a further signal. The results are read from the
// exit code, the store and the windows. The desktop outlives the process, so a second start on it
// shows what the first run left behind.
const QString velmoraTitle = QStringLiteral("Velmora");
// Lies wholly inside the 1920x1080 screen set below (240 + 1250 = 1490 across, 130 + 780 = 910
// down), so a start need not move it to fit.
const QRect keptPlace(240, 130, 1250, 780);

struct AskedEnd {
    const char* name;
    // True means only that the request was delivered; whether the run ends is for the test to
    // check.
    std::function<bool(Velmora&)> ask;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AskedEnd.
void PrintTo(const AskedEnd& way, std::ostream* out) {
    *out << way.name;
}

class EndWithATypedSheet : public ::testing::TestWithParam<AskedEnd> {
protected:
    // Each step waits for the one before to show in the program. A fatal failure here makes
    // GoogleTest skip the test body, so the tests can rely on the sheet being filled.
    void SetUp() override {
        desktop_.setScreens({QRect(0, 0, 1920, 1080)});
        ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return shows(velmora_.window(velmoraTitle), QStringLiteral("mainSplitter")); },
                              programBoundMs))
            << seen();
        ASSERT_TRUE(velmora_.place(velmoraTitle, keptPlace));
        ASSERT_TRUE(waitUntil([&] { return geometryOf(velmora_.window(velmoraTitle)) == keptPlace; })) << seen();
        ASSERT_TRUE(waitUntil([&] { return velmora_.press(QStringLiteral("Новая запись")); })) << seen();
        ASSERT_TRUE(waitUntil([&] {
            return velmora_.type(QStringLiteral("Что записать?"), QStringLiteral("купить хлеб"));
        })) << seen();
        // Waits for the capitalised title, the form the store is later expected to hold, not the
        // lower-case text as typed.
        ASSERT_TRUE(waitUntil([&] { return sheetShows(QStringLiteral("Купить хлеб")); })) << seen();
    }

    std::string seen() { return velmora_.seen(); }
    bool sheetShows(const QString& text) {
        return windowOfClassShows(velmora_.windows(), QStringLiteral("NewEntrySheet"), text);
    }
    // Reads the windows afresh at each call, so it can be polled for the question's coming and for
    // its going.
    bool asks() { return !windowNamed(velmora_.windows(), QStringLiteral("discardConfirmation")).isEmpty(); }
    // Started again: the window where it was, and nothing of the sheet stored.
    void expectPlaceKeptAndNothingStored() {
        // The earlier run must have ended by now: this starts another on the same desktop.
        ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return !velmora_.window(velmoraTitle).isEmpty(); })) << seen();
        EXPECT_EQ(geometryOf(velmora_.window(velmoraTitle)), keptPlace) << seen();
        // An empty optional does not equal an empty list, so a read that gave no value fails here.
        EXPECT_EQ(StoreReader(desktop_.databasePath()).titles(), std::optional<QStringList>(QStringList{}));
    }

    Desktop desktop_;
    // Declared after desktop_, which it is built from, and so destroyed before it.
    Velmora velmora_{desktop_};
};

TEST_P(EndWithATypedSheet, TheEndGoesOnOnceTheSheetIsDropped) {
    ASSERT_TRUE(GetParam().ask(velmora_));
    ASSERT_TRUE(waitUntil([&] { return asks(); })) << seen();
    ASSERT_TRUE(velmora_.press(QStringLiteral("discardEntry"))) << seen();
    // An empty result does not equal 0 either, so a run without an exit code fails.
    EXPECT_EQ(velmora_.waitForEnd(60000), 0) << "still running after the sheet was dropped\n" << seen();
    expectPlaceKeptAndNothingStored();
}

TEST_P(EndWithATypedSheet, TheEndGoesOnOnceTheSheetIsSaved) {
    ASSERT_TRUE(GetParam().ask(velmora_));
    ASSERT_TRUE(waitUntil([&] { return asks(); })) << seen();
    ASSERT_TRUE(velmora_.press(QStringLiteral("saveAndEnd"))) << "the end's question offers no saving\n" << seen();
    EXPECT_EQ(velmora_.waitForEnd(60000), 0) << "still running after the sheet was saved\n" << seen();
    // Read before the next start, so the entry can only come from the run that ended.
    EXPECT_EQ(StoreReader(desktop_.databasePath()).titles(),
              std::optional<QStringList>(QStringList{QStringLiteral("Купить хлеб")}));
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !velmora_.window(velmoraTitle).isEmpty(); })) << seen();
    EXPECT_EQ(geometryOf(velmora_.window(velmoraTitle)), keptPlace) << seen();
}

TEST_P(EndWithATypedSheet, BackToTheEntryKeepsTheRunAndALaterEndAsksAgain) {
    ASSERT_TRUE(GetParam().ask(velmora_));
    ASSERT_TRUE(waitUntil([&] { return asks(); })) << seen();
    ASSERT_TRUE(velmora_.press(QStringLiteral("backToEntry"))) << seen();
    ASSERT_TRUE(waitUntil([&] { return !asks(); })) << seen();
    // Each probe call passes through the event loop after what the answer set off.
    for (int call = 0; call < 3; ++call) EXPECT_TRUE(sheetShows(QStringLiteral("Купить хлеб"))) << seen();
    EXPECT_TRUE(velmora_.isRunning());

    // The first request must no longer count: if it did, a log-out's SIGTERM here would be a
    // second signal and end the run without asking.
    ASSERT_TRUE(GetParam().ask(velmora_));
    ASSERT_TRUE(waitUntil([&] { return asks(); })) << "a later end did not ask\n" << seen();
    EXPECT_TRUE(velmora_.isRunning());
    ASSERT_TRUE(velmora_.press(QStringLiteral("discardEntry"))) << seen();
    EXPECT_EQ(velmora_.waitForEnd(60000), 0) << seen();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndWithATypedSheet,
    ::testing::Values(AskedEnd{"LogOut", [](Velmora& velmora) { return velmora.sendSignal(SIGTERM); }},
                      AskedEnd{"Quit",
                               [](Velmora& velmora) { return velmora.press(QStringLiteral("Завершить Velmora")); }}),
    [](const ::testing::TestParamInfo<AskedEnd>& info) { return std::string(info.param.name); });

// A suite of its own takes over the fixture but not the base's parameters, and does not run the
// base's tests again.
class SecondSignal : public EndWithATypedSheet {};

// The session's manager does not wait for the person: its second SIGTERM (or a second Ctrl+C) ends at once.
TEST_P(SecondSignal, EndsAtOnceWhileTheQuestionWaits) {
    ASSERT_TRUE(GetParam().ask(velmora_));
    ASSERT_TRUE(waitUntil([&] { return asks(); })) << seen();
    // The question is left unanswered, so only this signal can end the run.
    EXPECT_EQ(velmora_.endWith(SIGTERM, 60000), 0) << "still running after the second signal\n" << seen();
    EXPECT_TRUE(velmora_.log().contains(QStringLiteral("velmora: ending: SIGTERM"))) << velmora_.log().toStdString();
    expectPlaceKeptAndNothingStored();
}

// Quit is left out because SIGTERM after it would be the first signal, not the second.
INSTANTIATE_TEST_SUITE_P(Ways, SecondSignal,
                         ::testing::Values(AskedEnd{"AfterASignal",
                                                    [](Velmora& velmora) { return velmora.sendSignal(SIGTERM); }}),
                         [](const ::testing::TestParamInfo<AskedEnd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavlin::e2e
