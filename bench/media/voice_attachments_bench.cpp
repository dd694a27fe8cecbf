// Figures of the voice and attachment screens: a 12 MP photo's thumbnail, an item with 50 attachments opening,
// a 10 s voice note transcribed, and what follows the stop of a minute-long recording (measuring and importing it).
#include "media/attachment_io.h"
#include "media/attachments_section_view.h"
#include "media/media_services.h"
#include "median.h"
#include "platform/audio_qt_devices.h"
#include "platform/media_module.h"
#include "platform/speech_pocketsphinx.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace tavlin {
namespace {

using tavlin::bench::median;

// Measures media work one step at a time, with this helper giving the milliseconds of a single
// run. The parts run one after another in one temporary folder, each making its own input first: a
// painted photo, generated attachments, or speech synthesized by the espeak-ng program, which must
// be installed for the audio parts. Work that finishes through a callback or a coroutine is waited
// for inside the measured body, so its full duration counts. For speech the recognized words are
// also compared with the spoken text, so speed can be read beside accuracy.
template <class Body>
double timed(Body body) {
    QElapsedTimer timer;
    timer.start();
    body();
    return double(timer.nsecsElapsed()) / 1e6;
}

void thumbnailOfTwelveMegapixels(const QString& folder) {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(0x2f, 0x5b, 0xd3));
    gradient.setColorAt(1, QColor(0xf0, 0xd9, 0xa8));
    painter.fillRect(photo.rect(), gradient);
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 4000; ++i) {
        // The random squares add detail that a plain gradient lacks, so the JPEG has more to
        // decode. They differ from run to run, but both ways of scaling read the same file.
        painter.fillRect(int(random->bounded(4000)), int(random->bounded(3000)), 40, 40,
                         QColor::fromRgb(random->generate()));
    }
    // Painting has to end before the image is saved, while no painter is active on it.
    painter.end();
    const QString path = folder + "/photo.jpg";
    photo.save(path, "JPG", 90);
    std::vector<double> scaled, full;
    for (int round = 0; round < 7; ++round) {
        // 88 * 3 is 264, the same bound as in the full decode below, so both ways aim at one size:
        // a 4000 by 3000 photo becomes 264 by 198.
        scaled.push_back(timed([&] { (void)AttachmentIO::thumbnail(path, 88 * 3); }));
        full.push_back(timed([&] {
            const QImage image(path);
            (void)image.scaled(264, 264, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }));
    }
    std::printf("thumbnail of a 12 MP JPEG (264 px): scaled decode %.1f ms | full decode then scale %.1f ms\n",
                median(scaled), median(full));
}

void itemWithFiftyAttachments(const QString& folder) {
    QDir(folder).mkdir("attachments");
    AppModel model(AppModel::Opened{TavlinStore::inMemory([] { return Instant(800000000.0); }),
                                    AttachmentFiles(folder + "/attachments"), std::nullopt});
    std::vector<Attachment> attachments;
    for (int i = 0; i < 50; ++i) {
        Attachment attachment;
        attachment.id = EntityID::generate(Instant(800000000.0 + i));
        // Indexes 0 to 9 are audio, 10 to 29 photos and 30 to 49 files, which gives the 10, 20 and
        // 20 named in the printed line.
        attachment.kind = i < 10 ? AttachmentKind::audio : i < 30 ? AttachmentKind::photo : AttachmentKind::file;
        QImage image(200, 150, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 7, 200, 200));
        QByteArray bytes;
        if (attachment.kind == AttachmentKind::photo) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        } else {
            // The content differs for each index, so no two attachments share a hash. Index 1
            // gives 1000 ones and index 11 gives 2000, so even these differ. Photos differ by
            // their hue.
            bytes = QByteArray::number(i).repeated(1000);
        }
        attachment.sha256 = model.files()->store(bytes).sha256;
        attachment.size = bytes.size();
        attachment.mime = attachment.kind == AttachmentKind::photo ? "image/png" : "application/pdf";
        attachment.filename = QStringLiteral("attachment-%1").arg(i);
        if (attachment.kind == AttachmentKind::audio) {
            attachment.durationS = 12;
            attachment.transcript = QStringLiteral("a transcript of note %1").arg(i);
        }
        attachments.push_back(attachment);
    }
    std::vector<double> rounds;
    for (int round = 0; round < 7; ++round) {
        // The view is destroyed inside the measured body, so the figure includes taking it down.
        // Adjusting the size makes the layout work out its size hint without showing the view.
        rounds.push_back(timed([&] {
            AttachmentsSectionView view(model);
            view.setAttachments(attachments);
            view.adjustSize();
        }));
        QCoreApplication::processEvents();
    }
    std::printf("item with 50 attachments (10 voice, 20 photos, 20 files): section built in %.1f ms\n", median(rounds));
}

// Words of `said` the recognizer got wrong in `heard`: substitutions, deletions and insertions (edit distance
// over words).
int wordErrors(const QString& said, const QString& heard) {
    // Case and commas are evened out only in the spoken text; what was heard is compared as it
    // comes.
    const QStringList a = said.toLower().remove(u',').split(u' ', Qt::SkipEmptyParts);
    const QStringList b = heard.split(u' ', Qt::SkipEmptyParts);
    // One row of the distance table is enough. Before each outer step it holds, for every j, the
    // distance between the spoken words handled so far and the first j heard words; with no spoken
    // words that is j insertions.
    std::vector<int> row(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j) row[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            // The three candidates are a spoken word left out, an extra word heard, and a match or
            // substitution. The last needs the previous row's value at j - 1, already overwritten,
            // hence the saved diagonal. For "buy milk bread" heard as "by milk" the rows go 0 1 2,
            // then 1 1 2, 2 2 1 and 3 3 2, so the result is 2: one substitution and one deletion.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Turns the callback into a plain return value by blocking until it has run, which also keeps the
// captured locals alive for it. The callback therefore must not depend on this thread's event
// loop. A failed recognition gives an empty text, which counts every spoken word as wrong.
QString recognized(PocketsphinxRecognizer& recognizer, const QString& path) {
    QSemaphore done;
    QString text;
    recognizer.recognize(path, "en_US", [&](std::optional<QString> heard) {
        text = heard.value_or(QString());
        done.release();
    });
    done.acquire();
    return text;
}

// The same 11 s note through the search the application uses and through the library's own settings, side by
// side; then both over a few shorter phrases in three voices, for the words each gets wrong.
void transcribeTenSeconds(const QString& folder) {
    const QString note =
        "one two three four five six seven eight nine ten, call the doctor on monday morning and "
        "buy milk bread and coffee on the way home, then pay the rent";
    const QString path = folder + "/ten.wav";
    QProcess::execute("espeak-ng", {"-v", "en-us", "-s", "140", "-w", path, note});
    // Takes the file as a 44-byte header followed by 16-bit mono samples at 22,050 Hz, so 44,100
    // bytes make one second: 485,144 bytes would be 11 s.
    const double seconds = double(QFile(path).size() - 44) / (22050.0 * 2);
    std::vector<double> decoding;
    for (int round = 0; round < 3; ++round) decoding.push_back(timed([&] { (void)decodeForSpeech(path); }));
    std::printf("transcription of a %.1f s note (%d cores); its audio decoded to 16 kHz in %.0f ms\n", seconds,
                QThread::idealThreadCount(), median(decoding));

    const QStringList phrases = {"remind me to send the report draft to anna",
                                 "buy milk and bread tomorrow",
                                 "call mom tomorrow at nine",
                                 "water the plants every morning",
                                 "meeting with the architect about the house tomorrow at ten for thirty minutes",
                                 "one two three four five"};
    const QStringList voices = {"en-us", "en-us+m3", "en-us+f2"};
    QStringList spoken;
    int words = 0;
    for (const QString& voice : voices) {
        for (const QString& phrase : phrases) {
            // The number in the name is the position in the list, so the 18 recordings get names
            // of their own, ordered by voice and then by phrase.
            spoken << folder + QStringLiteral("/phrase-%1.wav").arg(spoken.size());
            QProcess::execute("espeak-ng", {"-v", voice, "-s", "140", "-w", spoken.back(), phrase});
            // Six phrases of 42 words in three voices add up to 126, the total that the wrong
            // words are set against.
            words += int(phrase.split(u' ').size());
        }
    }

    const std::pair<const char*, PocketsphinxRecognizer::Search> searches[] = {
        {"library's own search (30000 models a frame)", PocketsphinxRecognizer::Search::libraryDefaults()},
        {"application's search (2000 models a frame)", PocketsphinxRecognizer::Search{}}};
    for (const auto& [name, search] : searches) {
        PocketsphinxRecognizer recognizer(PocketsphinxRecognizer::defaultRoots(), search);
        // Loading the model beforehand keeps its cost out of the first recognition round; it is
        // reported as a figure of its own.
        const double load = timed([&] { recognizer.preload("en_US"); });
        std::vector<double> rounds;
        QString heard;
        for (int round = 0; round < 3; ++round) rounds.push_back(timed([&] { heard = recognized(recognizer, path); }));
        int wrong = 0;
        // The remainder finds the phrase again because each voice spoke all six in the same order:
        // recording 7 is the second voice saying phrase 1.
        for (int i = 0; i < spoken.size(); ++i)
            wrong += wordErrors(phrases[i % phrases.size()], recognized(recognizer, spoken[i]));
        std::printf(
            "  %-44s %5.0f ms (model loaded beforehand in %4.0f ms), %d of %d words wrong; "
            "%d of %d words wrong over %lld phrases\n    heard: %s\n",
            name, median(rounds), load, wordErrors(note, heard), int(note.split(u' ').size()), wrong, words,
            qlonglong(spoken.size()), qPrintable(heard));
    }
}

void stopToDraft(const QString& folder) {
    const QString path = folder + "/minute.wav";
    // Ninety words at 90 words a minute come to about one minute of speech.
    QProcess::execute("espeak-ng", {"-v", "en-us", "-s", "90", "-w", path,
                                    QString("one two three four five six seven eight nine ten ").repeated(9)});
    QDir(folder).mkdir("store");
    const AttachmentFiles files(folder + "/store");
    QtAudioDevices devices;
    std::vector<double> measure, import;
    double length = 0;
    for (int round = 0; round < 5; ++round) {
        // Waits in a local event loop until the coroutine has its answer, so the time includes
        // that round trip. An unknown duration counts as 0.
        measure.push_back(timed([&] { length = QCoro::waitFor(devices.duration(path)).value_or(0); }));
        import.push_back(timed([&] { (void)files.importFile(path);
    }));
}
std::printf(
    "after stop, a %.0f s recording (%.1f MB): measured in %.1f ms, imported in %.1f ms (draft shown after both)\n",
    length, double(QFile(path).size()) / 1e6, median(measure), median(import));
}  // namespace

}  // namespace tavlin
}  // namespace tavlin

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tavlin::selectAudioBackend();
    QApplication app(argc, argv);
    // Shared by all parts, whose file and folder names do not collide, and removed with its
    // contents when the program ends.
    QTemporaryDir folder;
    tavlin::thumbnailOfTwelveMegapixels(folder.path());
    tavlin::itemWithFiftyAttachments(folder.path());
    tavlin::transcribeTenSeconds(folder.path());
    tavlin::stopToDraft(folder.path());
    return 0;
}
