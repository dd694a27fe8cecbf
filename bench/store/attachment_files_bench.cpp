// Imports a 200 MB file into the attachment file store and hashes the same file with sha256sum,
// side by side, several rounds; prints each time and the ratio of the medians. A third column reads
// and hashes the file with libcrypto's SHA-256 alone (no copy), as the import does: its floor.
// Usage: bench_store_attachment_files [megabytes] [rounds]

#include "store/attachment_files.h"
#include "store_bench_support.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <openssl/evp.h>

namespace {

using tavlin::bench::median;

bool writeSample(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint64 state = 0x9e3779b97f4a7c15ULL;
    for (qint64 written = 0; written < bytes; written += block.size()) {
        for (qsizetype i = 0; i + 8 <= block.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            memcpy(block.data() + i, &state, 8);
        }
        const qint64 length = std::min<qint64>(block.size(), bytes - written);
        if (file.write(block.constData(), length) != length) return false;
    }
    return file.flush();
}

// Reads the file in 1 MiB chunks into libcrypto's SHA-256, as the import does.
bool hashOnly(const QString& path) {
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 got; ok && (got = input.read(buffer.data(), buffer.size())) > 0;) {
        ok = EVP_DigestUpdate(context, buffer.constData(), static_cast<size_t>(got)) == 1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;

    QTemporaryDir temp;
    if (!temp.isValid()) return 1;
    const QString source = temp.path() + "/sample.bin";
    if (!writeSample(source, megabytes * 1000 * 1000)) {
        std::fprintf(stderr, "cannot write the sample file\n");
        return 1;
    }

    std::vector<double> importMs, sumMs, hashMs;
    QString importHash, sumHash;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QProcess sum;
        sum.start("sha256sum", {source});
        sum.waitForFinished(-1);
        sumMs.push_back(timer.nsecsElapsed() / 1e6);
        sumHash = QString::fromLatin1(sum.readAllStandardOutput().left(64));

        // A fresh folder each round: the import writes and flushes a new file every time.
        const tavlin::AttachmentFiles files(temp.path() + "/attachments-" + QString::number(round));
        timer.restart();
        const tavlin::StoredFile stored = files.importFile(source);
        importMs.push_back(timer.nsecsElapsed() / 1e6);
        importHash = stored.sha256;
        QDir(files.directory()).removeRecursively();

        timer.restart();
        if (!hashOnly(source)) return 1;
        hashMs.push_back(timer.nsecsElapsed() / 1e6);

        std::printf("round %d: sha256sum %8.1f ms   importFile %8.1f ms   hash only %8.1f ms\n", round + 1,
                    sumMs.back(), importMs.back(), hashMs.back());
    }
    if (importHash != sumHash) {
        std::fprintf(stderr, "hash mismatch: %s vs %s\n", qPrintable(importHash), qPrintable(sumHash));
        return 1;
    }
    const double ratio = median(importMs) / median(sumMs);
    std::printf(
        "%lld MB, %d rounds: median sha256sum %.1f ms, median importFile %.1f ms, ratio %.2f (goal <= 1.50); "
        "median hash only %.1f ms, ratio %.2f\n",
        static_cast<long long>(megabytes), rounds, median(sumMs), median(importMs), ratio, median(hashMs),
        median(hashMs) / median(sumMs));
    return 0;
}
