#include "platform/backend_patience.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tavlin {
namespace {

using namespace std::chrono_literals;

// A stretch of a backend's life on a computer of the test's own: how long it lasts, how much of each moment the
// backend's threads spend waiting for a processor (0: an idle computer; 1: a busy one that gives it none), how
// often the backend shows progress (none: it shows none), and whether its process is stopped (nothing in it runs,
// neither the backend nor the one looking at it).
struct Stretch {
    std::chrono::milliseconds length;
    double kept;
    std::optional<std::chrono::milliseconds> progressEvery;
    bool stopped = false;
};
struct Life {
    const char* name;
    std::vector<Stretch> stretches;
    // When the patience of 5 s runs out, from the start (none: it never does).
    std::optional<std::chrono::milliseconds> givenUp;
};

const std::vector<Life> lives{
    {"a hung backend on an idle computer", {{20s, 0, std::nullopt}}, 5s},
    {"a hung backend on a busy computer, its own threads asleep", {{20s, 0.1, std::nullopt}}, 5750ms},
    {"a slowed backend, progress every 4.5 s", {{120s, 0.5, 4500ms}}, std::nullopt},
    {"a backend given no processor for a minute, then decoding", {{60s, 1, std::nullopt}, {10s, 0, 1s}}, std::nullopt},
    {"a backend starved for a minute that then hangs", {{60s, 1, std::nullopt}, {20s, 0, std::nullopt}}, 65s},
    {"a backend that progressed once, then hangs", {{3s, 0, 1s}, {20s, 0, std::nullopt}}, 8s},
    // The first look after the stop counts 1 s of it (the longest gap counted), as if it had come in time.
    {"a backend stopped for a minute, then decoding",
     {{2s, 0, 1s}, {60s, 0, std::nullopt, true}, {10s, 0, 1s}},
     std::nullopt},
    {"a backend stopped for a minute that then hangs",
     {{2s, 0, 1s}, {60s, 0, std::nullopt, true}, {20s, 0, std::nullopt}},
     66250ms},
};

TEST(BackendPatienceTest, OnlyTimeTheBackendCouldRunWithoutProgressUsesUpItsPatience) {
    constexpr auto tick = 250ms;
    for (const Life& life : lives) {
        SCOPED_TRACE(life.name);
        std::chrono::nanoseconds now{0};
        std::chrono::nanoseconds waited{0};
        BackendPatience patience(
            5000ms, 1000ms, [&] { return now; }, [&] { return waited; });
        std::optional<std::chrono::milliseconds> givenUp;
        std::chrono::milliseconds at{0};
        for (const Stretch& stretch : life.stretches) {
            if (stretch.stopped) {
                now += stretch.length;
                at += stretch.length;
                continue;
            }
            for (std::chrono::milliseconds in{0}; in < stretch.length && !givenUp; in += tick) {
                now += tick;
                waited += std::chrono::duration_cast<std::chrono::nanoseconds>(tick * stretch.kept);
                at += tick;
                if (stretch.progressEvery && (in + tick) % *stretch.progressEvery == 0ms) patience.progressed();
                if (patience.exhausted()) givenUp = at;
            }
        }
        if (life.givenUp) {
            ASSERT_TRUE(givenUp.has_value());
            // Looked at once a tick: given up at the first look after the patience ran out.
            EXPECT_GE(*givenUp, *life.givenUp);
            EXPECT_LT(*givenUp, *life.givenUp + tick);
        } else {
            EXPECT_FALSE(givenUp.has_value()) << "given up after " << givenUp->count() << " ms";
        }
    }
}

// A decoder shows progress with every buffer it delivers: that reads no clock (the processor wait is read from a
// file per thread); the clocks are read when the patience is looked at.
TEST(BackendPatienceTest, ProgressIsNotedWithoutReadingTheClocks) {
    int readings = 0;
    std::chrono::nanoseconds now{0};
    BackendPatience patience(
        5000ms, 1000ms,
        [&] {
            ++readings;
            return now;
        },
        [&] {
            ++readings;
            return std::chrono::nanoseconds(0);
        });
    readings = 0;
    for (int buffer = 0; buffer < 1000; ++buffer) patience.progressed();
    EXPECT_EQ(readings, 0);
    for (int look = 0; look < 20; ++look) {
        now += 250ms;
        EXPECT_FALSE(patience.exhausted());
    }
    EXPECT_EQ(readings, 2 * 20);
    // Counted from the first look after the progress.
    now += 250ms;
    EXPECT_TRUE(patience.exhausted());
}

}  // namespace
}  // namespace tavlin
