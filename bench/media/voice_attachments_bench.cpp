// Figures of the voice and attachment screens: a 12 MP photo's thumbnail, an item with 50 attachments opening,
// a 10 s voice note transcribed, and what follows the stop of a minute-long recording (measuring and importing it).
#include "media/attachment_io.h"
#include "media/attachments_section_view.h"
#include "media/media_services.h"
#include "platform/audio_qt_devices.h"
#include "platform/speech_pocketsphinx.h"

#include <QApplication>
#include <QBuffer>
#include <QThread>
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

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tavlin {
namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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
        painter.fillRect(int(random->bounded(4000)), int(random->bounded(3000)), 40, 40, QColor::fromRgb(random->generate()));
    }
    painter.end();
    const QString path = folder + "/photo.jpg";
    photo.save(path, "JPG", 90);
    std::vector<double> scaled, full;
    for (int round = 0; round < 7; ++round) {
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
        attachment.kind = i < 10 ? AttachmentKind::audio : i < 30 ? AttachmentKind::photo : AttachmentKind::file;
        QImage image(200, 150, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 7, 200, 200));
        QByteArray bytes;
        if (attachment.kind == AttachmentKind::photo) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        } else {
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
        rounds.push_back(timed([&] {
            AttachmentsSectionView view(model);
            view.setAttachments(attachments);
            view.adjustSize();
        }));
        QCoreApplication::processEvents();
    }
    std::printf("item with 50 attachments (10 voice, 20 photos, 20 files): section built in %.1f ms\n", median(rounds));
}

void transcribeTenSeconds(const QString& folder) {
    const QString path = folder + "/ten.wav";
    QProcess::execute("espeak-ng", {"-v", "en-us", "-s", "140", "-w", path,
                                    "one two three four five six seven eight nine ten, call the doctor on monday "
                                    "morning and buy milk bread and coffee on the way home, then pay the rent"});
    PocketsphinxRecognizer recognizer;
    const double load = timed([&] { recognizer.preload("en_US"); });
    std::vector<double> rounds;
    for (int round = 0; round < 3; ++round) {
        rounds.push_back(timed([&] {
            QSemaphore done;
            recognizer.recognize(path, "en_US", [&](std::optional<QString>) { done.release(); });
            done.acquire();
        }));
    }
    QFile file(path);
    const double seconds = double(file.size() - 44) / (22050.0 * 2);
    std::printf("transcription of a %.1f s note: %.0f ms (model loaded once beforehand in %.0f ms, %d cores)\n", seconds,
                median(rounds), load, QThread::idealThreadCount());
}

void stopToDraft(const QString& folder) {
    const QString path = folder + "/minute.wav";
    QProcess::execute("espeak-ng", {"-v", "en-us", "-s", "90", "-w", path,
                                    QString("one two three four five six seven eight nine ten ").repeated(9)});
    QDir(folder).mkdir("store");
    const AttachmentFiles files(folder + "/store");
    QtAudioDevices devices;
    std::vector<double> measure, import;
    double length = 0;
    for (int round = 0; round < 5; ++round) {
        measure.push_back(timed([&] { length = QCoro::waitFor(devices.duration(path)).value_or(0); }));
        import.push_back(timed([&] { (void)files.importFile(path); }));
    }
    std::printf("after stop, a %.0f s recording (%.1f MB): measured in %.1f ms, imported in %.1f ms (draft shown after both)\n",
                length, double(QFile(path).size()) / 1e6, median(measure), median(import));
}

}  // namespace
}  // namespace tavlin

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tavlin::selectAudioBackend();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    tavlin::thumbnailOfTwelveMegapixels(folder.path());
    tavlin::itemWithFiftyAttachments(folder.path());
    tavlin::transcribeTenSeconds(folder.path());
    tavlin::stopToDraft(folder.path());
    return 0;
}
