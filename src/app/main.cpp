/*
 * Prints the version and exits with 0 when an argument equals --version; otherwise writes a notice
 * to stderr and returns 1.
 */
#include <QCoreApplication>
#include <QTextStream>

#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            QTextStream(stdout) << "velmora " << VELMORA_VERSION << '\n';
            return 0;
        }
    }
    QCoreApplication app(argc, argv);
    QTextStream(stderr) << "velmora: the application window is not available in this build\n";
    return 1;
}
