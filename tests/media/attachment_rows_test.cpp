/*
 * Exercises the models behind the attachment rows, and one player widget: playing audio, preparing
 * a file's named copy and transcribing a voice note again. The fixture supplies an audio output, a
 * clock, downloads and a recognizer that the test drives by hand, so playback moves only when a
 * test sets the output's position and advances the clock. A player or file row is loaded before
 * use and may be retried after a failed download. Results are read from the models, the store or
 * the drawn picture.
 */
#include "media/attachment_rows.h"
#include "media/attachment_row_models.h"
#include "media/attachment_widgets.h"
#include "media_fixture.h"
#include "support/screen_contrast.h"
#include "support/wait_until.h"
#include "sync/sync_error.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::MediaFixture;

TEST(AudioTimeText, RoundsHalvesAwayFromZero) {
    // Seconds are rounded before they are split, so 59.5 becomes 60 and reads "1:00", not "0:60".
    // Minutes are not carried into hours: 3725 = 62 * 60 + 5 reads "62:05". Negative times read as
    // zero.
    const std::pair<double, QString> cases[] = {
        {0, "0:00"}, {65, "1:05"}, {3725, "62:05"}, {59.5, "1:00"}, {59.4, "0:59"}, {-3, "0:00"}, {0.5, "0:01"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(AudioPlayback::timeText(seconds), text) << seconds;
}

class AttachmentRowsTest : public MediaFixture {
protected:
    void SetUp() override {
        MediaFixture::SetUp();
        item_ = makeItem();
    }
    Item item_;
};

TEST_F(AttachmentRowsTest, ThePlayerShowsTheStoredLengthUntilLoadedThenPlaysAndReturnsToTheStart) {
    const Attachment note = attach(item_, AttachmentKind::audio, "voice.m4a", "audio bytes", true);
    AudioPlayerModel player(*model_, AttachmentRef{note.sha256, note.filename, note.mime}, 5.4);
    EXPECT_FALSE(player.canPlay());
    // Before loading, the length stored with the note stands in: 5.4 rounds to 5.
    EXPECT_EQ(player.timeText(), "0:05");
    player.playback().toggle();  // before any load: nothing
    EXPECT_FALSE(player.playback().isPlaying());

    QCoro::waitFor(player.load());
    ASSERT_TRUE(player.canPlay());
    // The output is given the named copy, whose path ends in the attachment's own file name.
    EXPECT_TRUE(output_->opened.endsWith("/voice.m4a"));
    // Once loaded, the output's own length of 65 seconds replaces the stored 5.4.
    EXPECT_EQ(player.timeText(), "1:05");

    player.playback().toggle();
    output_->position = 20.4;
    // The model reads the output's position on a timer tick, so the new position shows only after
    // the clock has moved.
    clock_.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(player.timeText(), "0:20");
    EXPECT_NEAR(player.progress(), 20.4 / 65, 1e-9);
    // Pausing keeps the position, and the time shows it rather than the total.
    player.playback().toggle();
    output_->position = 99;  // the ticker is gone: nothing follows the output any more
    clock_.advance(std::chrono::milliseconds(300));
    EXPECT_FALSE(player.playback().isPlaying());
    EXPECT_EQ(player.timeText(), "0:20");
    // Played through: back to the start, the total shown again.
    player.playback().toggle();
    // The output stops by itself, without a toggle; the next tick takes that for the end of the
    // recording, unlike a pause, which keeps the position.
    output_->playing = false;
    clock_.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(player.playback().isPlaying());
    EXPECT_EQ(player.playback().currentTime(), 0.0);
    EXPECT_EQ(player.timeText(), "1:05");
    // A player that has stopped leaves no ticker running.
    EXPECT_EQ(clock_.armedTimers(), 0);
}

// The player a third of the way through, in both schemes: its track stands out from the row (it was the text
// colour at 15 %, 1.3:1) and the part played reads apart from the rest; its time and button read.
TEST_F(AttachmentRowsTest, ThePlayersTrackAndThePartPlayedStandOutInBothSchemes) {
    const Attachment note = attach(item_, AttachmentKind::audio, "voice.m4a", "audio bytes", true);
    testsupport::inBothSchemes([&] {
        QWidget host;
        host.setAutoFillBackground(true);
        auto* player = new AudioPlayerView(*model_, AttachmentRef{note.sha256, note.filename, note.mime}, 5.4, &host);
        player->setGeometry(8, 8, 360, player->sizeHint().height());
        host.resize(376, player->height() + 16);
        host.show();
        auto* play = player->findChild<QToolButton*>();
        // The view starts its own load, and the enabled button is the sign that it has finished. A
        // failed ASSERT leaves only this lambda, not the whole test.
        ASSERT_TRUE(testsupport::waitUntil([&] { return play->isEnabled(); }));
        play->click();
        // 20 of 65 seconds is about 0.31, enough to clear the 0.2 checked below and to give both
        // parts of the track a visible width.
        output_->position = 20;
        clock_.advance(std::chrono::milliseconds(100));
        testsupport::settle();
        const QImage picture = testsupport::pictureOf(&host);
        const auto* track = player->findChild<ThinBar*>();
        ASSERT_GT(track->value(), 0.2);
        // The picture is of the host, so the track's rectangle has to be in the host's coordinates
        // as well.
        const QRect bar(track->mapTo(&host, QPoint()), track->size());
        EXPECT_TRUE(testsupport::doneStandsApart(picture, bar, testsupport::groundAround(picture, bar)));
        testsupport::expectNothingFaint(&host);
        // Pauses again, so that this player is not left playing when the host is destroyed and the
        // next scheme begins.
        play->click();
    });
}

TEST_F(AttachmentRowsTest, APlayerWithoutItsFileShowsTheLineAndRetriesUnderANewAttempt) {
    const Attachment note = attach(item_, AttachmentKind::audio, "voice.m4a", "elsewhere", false);
    downloadErrors_.insert(note.sha256,
                           std::make_exception_ptr(SyncError::network(NetworkCode::notConnectedToInternet)));
    AudioPlayerModel player(*model_, AttachmentRef{note.sha256, note.filename, note.mime}, std::nullopt);
    EXPECT_EQ(player.timeText(), "0:00");
    QCoro::waitFor(player.load());
    EXPECT_TRUE(player.loadError());
    EXPECT_TRUE(player.offline());
    EXPECT_FALSE(player.canPlay());
    downloadErrors_.clear();
    QCoro::waitFor(player.retry());
    EXPECT_EQ(player.attempt(), 1);
    EXPECT_FALSE(player.loadError());
    EXPECT_TRUE(player.canPlay());
    // One download for the load and one for the retry: the failed attempt is not remembered as an
    // answer.
    EXPECT_EQ(downloads_.size(), 2u);
}

TEST_F(AttachmentRowsTest, AFileRowMakesItsCopyAtOnceOrExplainsWhyNot) {
    const Attachment here = attach(item_, AttachmentKind::file, "plan.pdf", "plan", true);
    FileRowModel row(*model_, here);
    QCoro::waitFor(row.load());
    ASSERT_TRUE(row.url());
    EXPECT_TRUE(row.url()->endsWith("/plan.pdf"));
    EXPECT_FALSE(row.loadError());

    const Attachment away = attach(item_, AttachmentKind::file, "away.pdf", "away", false);
    downloadErrors_.insert(away.sha256, std::make_exception_ptr(SyncError::network(NetworkCode::cannotFindHost)));
    FileRowModel missing(*model_, away);
    QCoro::waitFor(missing.load());
    EXPECT_FALSE(missing.url());
    EXPECT_TRUE(missing.offline());
    QCoro::waitFor(missing.retry());
    QCoro::waitFor(missing.retry());
    EXPECT_EQ(missing.attempt(), 2);
    // plan.pdf was on the device and asked for nothing; away.pdf asked once on loading and once
    // for each of two retries, 1 + 2 = 3.
    EXPECT_EQ(downloads_.size(), 3u);  // each retry tries again, also with nothing changed
    EXPECT_TRUE(missing.offline());
}

TEST_F(AttachmentRowsTest, RetranscribingStoresTextAndKeepsAnIssueWithoutIt) {
    // Chosen before the note is transcribed: without it the recognizer is not asked at all, as the
    // Russian note in the last test shows.
    choose(AppLanguage::en);
    const Attachment note = attach(item_, AttachmentKind::audio, "voice.m4a", "speech", true, QStringLiteral(""));
    VoiceNoteModel row(*model_, note);
    EXPECT_FALSE(row.showsTranscript());  // an empty transcript counts as none

    recognizer_.answers = {QStringLiteral("  ")};
    QCoro::waitFor(row.retranscribe());
    EXPECT_EQ(row.transcription().issue(), TranscriptIssue::noSpeech);
    // The comparison needs a value, so the transcript is still an empty text and has not become an
    // absent one.
    EXPECT_EQ(store_->attachments(item_.id).front().transcript, QString());

    recognizer_.answers = {QStringLiteral("buy  milk")};
    QCoro::waitFor(row.retranscribe());
    testsupport::settle();
    EXPECT_EQ(row.transcription().issue(), std::nullopt);
    const Attachment stored = store_->attachments(item_.id).front();
    // The double space in the recognizer's answer is reduced to one before the text is stored.
    EXPECT_EQ(stored.transcript, QStringLiteral("buy milk"));
    // The row shows the transcript of the attachment it holds, so it is handed the stored one
    // before the check.
    row.setAttachment(stored);
    EXPECT_TRUE(row.showsTranscript());
    ASSERT_FALSE(recognizer_.recognized.empty());
    EXPECT_TRUE(recognizer_.recognized.back().startsWith("en_US:"));
}

TEST_F(AttachmentRowsTest, ARussianNoteIsNeverDecodedWithTheEnglishModel) {
    const Attachment note = attach(item_, AttachmentKind::audio, "voice.m4a", "речь", true);
    VoiceNoteModel row(*model_, note);
    // An answer is ready, so a wrong call to the recognizer would succeed and leave its text in
    // the store, where the last check would find it.
    recognizer_.answers = {QStringLiteral("would be wrong")};
    QCoro::waitFor(row.retranscribe());
    EXPECT_EQ(row.transcription().issue(), TranscriptIssue::languageUnsupported);
    EXPECT_TRUE(recognizer_.recognized.empty());
    EXPECT_EQ(store_->attachments(item_.id).front().transcript, std::nullopt);
}

}  // namespace
}  // namespace tavlin
