// A voice note decoded for speech recognition in a process of its own, as the program's transcription does it:
// started by the decoder's patience test, which holds this process (gives it no processor, stops it) while it
// decodes. Arguments: the note, and a short note decoded first, so that the media back end is loaded as in a
// program that has decoded before. Says "ready" once that is done, waits for a line on its input, says
// "decoding", decodes the note and says "decoded <samples>" or "not decoded".
#include "platform/audio_qt_devices.h"
#include "platform/media_module.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: media_decode_note <note> <first note>\n", stderr);
        return 2;
    }
    tavlin::selectAudioBackend();
    QCoreApplication application(argc, argv);
    const QString note = QString::fromLocal8Bit(argv[1]);
    if (!tavlin::decodeForSpeech(QString::fromLocal8Bit(argv[2]))) {
        std::fputs("the first note was not decoded\n", stderr);
        return 1;
    }
    std::cout << "ready" << std::endl;
    std::string line;
    if (!std::getline(std::cin, line)) return 2;
    std::cout << "decoding" << std::endl;
    const std::optional<std::vector<int16_t>> samples = tavlin::decodeForSpeech(note);
    if (samples)
        std::cout << "decoded " << samples->size() << std::endl;
    else
        std::cout << "not decoded" << std::endl;
    return 0;
}
