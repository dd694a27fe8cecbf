// Reads arbitrary bytes as what reaches the instance channel or comes from the command line (the first byte
// picks which): a message line for the running instance, the running instance's answer line, or the
// arguments of a start (separated by NUL bytes). A command that is read travels as a message and reads back
// as the same command.
#include <cstdint>
#include <cstdlib>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "../fuzz_check.h"
#include "app/app_command.h"

namespace {

using namespace tavlin;

using fuzzing::check;

void travels(const AppCommand& command) {
    const QByteArray line = QJsonDocument(command.toMessage()).toJson(QJsonDocument::Compact);
    const auto reread = AppCommand::fromMessage(QJsonDocument::fromJson(line).object());
    check(reread.has_value() && *reread == command);
}

std::optional<QJsonObject> messageOf(const QByteArray& bytes) {
    // As the channel reads it: the bytes up to the first line end, which must be one JSON object.
    const qsizetype end = bytes.indexOf('\n');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(end < 0 ? bytes : bytes.left(end), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes = fuzzing::afterSelector(data, size);
    switch (data[0] % 3) {
        case 0:
            if (const auto message = messageOf(bytes)) {
                if (const auto command = AppCommand::fromMessage(*message)) travels(*command);
            }
            break;
        case 1:
            if (const auto message = messageOf(bytes)) {
                if (const auto answer = CommandAnswer::fromMessage(*message)) {
                    check(answer->exitCode >= 0 && answer->exitCode <= 255);
                    check(CommandAnswer::fromMessage(answer->toMessage()) == answer);
                }
            }
            break;
        default: {
            QStringList arguments;
            for (const QByteArray& argument : bytes.split('\0')) arguments << QString::fromUtf8(argument);
            const CommandLine line = CommandLine::parse(arguments);
            if (const auto* command = std::get_if<AppCommand>(&line.request)) travels(*command);
            break;
        }
    }
    return 0;
}
