// velmora-test-server: the test server as a program, for pointing real instances at it by hand.
// Prints its base URL as the first line, then serves until killed.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "support/test_server.h"

// Turns the command line into one configured TestServer and runs the event loop over it. The order
// of the steps matters: the data file and the size limit are set before the server starts
// listening, accounts are added next, and the Telegram link follows because it looks up one of
// those accounts. The base URL is printed last, so whoever reads it finds the whole setup done. A
// setup step that fails writes its reason to stderr and ends the program with 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A Velmora server for tests, on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (default: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption base(QStringLiteral("base-path"), QStringLiteral("Path prefix of the API."),
                                  QStringLiteral("path"));
    const QCommandLineOption account(QStringLiteral("account"),
                                     QStringLiteral("Create an account, given as email:password."),
                                     QStringLiteral("email:password"));
    const QCommandLineOption data(
        QStringLiteral("data"),
        QStringLiteral("Keep the state in this file across restarts (without it, a restart loses it)."),
        QStringLiteral("file"));
    const QCommandLineOption maxFile(
        QStringLiteral("max-file-bytes"),
        QStringLiteral("Refuse uploaded files larger than this with 413 (default: any size)."),
        QStringLiteral("bytes"));
    const QCommandLineOption botCode(QStringLiteral("telegram-bot-code"),
                                     QStringLiteral("The code the Telegram bot sends for every bot login."),
                                     QStringLiteral("code"));
    const QCommandLineOption telegramAccount(
        QStringLiteral("telegram-account"),
        QStringLiteral("The Telegram person of the bot signs in to the account with this e-mail."),
        QStringLiteral("email"));
    parser.addOptions({port, base, account, data, maxFile, botCode, telegramAccount});
    // Ends the program by itself on --help or an unknown option, so the code below sees only
    // options declared above.
    parser.process(app);

    tavlin::testing::TestServer server;
    if (parser.isSet(data) && !server.setDataFile(parser.value(data))) {
        QTextStream(stderr) << "velmora-test-server: cannot read " << parser.value(data) << "\n";
        return 1;
    }
    if (parser.isSet(maxFile)) {
        bool number = false;
        const qint64 bytes = parser.value(maxFile).toLongLong(&number);
        // Text that is not a number leaves `number` false; 0 is accepted as a limit, -1 is not.
        if (!number || bytes < 0) {
            QTextStream(stderr) << "velmora-test-server: --max-file-bytes takes a number of bytes\n";
            return 1;
        }
        server.setMaxFileBytes(bytes);
    }
    // Port 0, the default, lets the system choose a free port, so the real one is known only from
    // baseUrl() afterwards.
    if (!server.start(parser.value(base), quint16(parser.value(port).toUInt()))) {
        QTextStream(stderr) << "velmora-test-server: cannot listen on 127.0.0.1\n";
        return 1;
    }
    for (const QString& entry : parser.values(account)) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        // An account kept in the data file is not made again.
        if (colon > 0 && !server.accountByEmail(entry.left(colon)))
            server.createAccount(entry.left(colon), entry.mid(colon + 1));
    }
    if (parser.isSet(botCode)) server.setTelegramBotCode(parser.value(botCode));
    if (parser.isSet(telegramAccount)) {
        // Finds accounts made by the loop above as well as those kept in the data file.
        const auto* owner = server.accountByEmail(parser.value(telegramAccount));
        if (!owner) {
            QTextStream(stderr) << "velmora-test-server: --telegram-account names no account\n";
            return 1;
        }
        server.linkTelegram(owner->id);
    }
    QTextStream out(stdout);
    // Qt::endl also flushes; without that, a program reading through a pipe could wait for the URL
    // while exec() runs.
    out << server.baseUrl().toString() << Qt::endl;
    return app.exec();
}
