#pragma once

#include "instance_folders.h"
#include "support/preload.h"

#include <QMutex>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace tavlin {

// The real program with the step counter of file_steps.c preloaded: the steps by which a start changes the files
// of the data home, and starts ended (SIGKILL, as a crash or a power cut ends them) right after a chosen one.
class CountedFolders : public UserFolders {
public:
    // With the step counter preloaded: the steps logged, and the program killed after step `killAt` (0: never).
    QProcessEnvironment counted(int killAt) const {
        QProcessEnvironment counted = environment();
        testsupport::preload(counted, QStringLiteral(VELMORA_FILE_STEPS));
        counted.insert(QStringLiteral("VELMORA_TEST_STEPS_FOLDER"), dataHome());
        counted.insert(QStringLiteral("VELMORA_TEST_STEPS_LOG"), stepsLog());
        if (killAt > 0) counted.insert(QStringLiteral("VELMORA_TEST_STEPS_KILL_AT"), QString::number(killAt));
        return counted;
    }
    QString stepsLog() const { return root_.path() + QStringLiteral("/steps.log"); }
    QStringList steps() const {
        QFile log(stepsLog());
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The numbers of the steps to kill at: every one of `all`, but of a run of `alike` steps on one file only the
    // first and the last (the steps between leave the same kind of state, say a log whose tail is not committed
    // yet). By default the alike steps are the frames written to a write-ahead log.
    static std::vector<int> killSteps(const QStringList& all,
                                      const std::function<bool(const QString&)>& alike = walFrame) {
        // The step without its number: its kind and its file.
        const auto what = [&](int index) { return all[index].section(u' ', 1); };
        const auto inRun = [&](int index, int neighbour) {
            return neighbour >= 0 && neighbour < int(all.size()) && alike(all[neighbour]) &&
                   what(neighbour) == what(index);
        };
        std::vector<int> chosen;
        for (int index = 0; index < int(all.size()); ++index)
            if (!alike(all[index]) || !inRun(index, index - 1) || !inRun(index, index + 1)) chosen.push_back(index + 1);
        return chosen;
    }
    static bool walFrame(const QString& step) {
        return step.contains(QLatin1String(" write ")) && step.endsWith(QLatin1String("-wal"));
    }

    // A start in the background, as an add starts it, with the step counter killing it after step `step`; returns
    // once it listens or has ended: what went wrong, empty when nothing did. (A start that neither listens nor
    // ends within the bound is ended here.)
    QString startKilledAt(QProcess& start, int step) {
        QFile::remove(stepsLog());
        start.setProcessEnvironment(counted(step));
        start.start(QStringLiteral(VELMORA_BINARY), {QStringLiteral("--background")});
        if (!start.waitForStarted(startBoundMs)) return QStringLiteral("the start did not begin");
        if (!testsupport::waitUntil([&] { return listener() || start.state() == QProcess::NotRunning; },
                                    startBoundMs)) {
            start.kill();
            start.waitForFinished();
            return QStringLiteral("the start neither listened nor ended; its last steps: ") +
                   steps().mid(std::max(0, int(steps().size()) - 5)).join(QStringLiteral(", "));
        }
        return {};
    }

    // The longest one start may take to listen or end, and to answer an add: far above what a start takes on a
    // busy computer, so that only a start that hangs runs out of it.
    static constexpr int startBoundMs = 120000;
};

// Runs `check` after a kill at each of `chosen` (numbers of `all`), several at once, each runner on folders of its
// own; `check` returns what went wrong, empty when nothing did. Once one went wrong no new one begins. Each end is
// told on std::cerr at once, so a test that runs out of time shows where it stood. Returns what went wrong by step.
inline std::map<int, QString> checkEveryStep(const QStringList& all, const std::vector<int>& chosen,
                                             const std::function<QString(CountedFolders&, int)>& check) {
    // Half a runner per processor: each check is mostly the programs it starts (two at a time, each with its
    // threads), and the computer is shared with the other tests.
    const int runners = std::clamp(QThread::idealThreadCount() / 2, 2, 4);
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    QMutex guard;
    std::map<int, QString> wrong;
    size_t done = 0;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int runner = 0; runner < runners; ++runner) {
        threads.emplace_back(QThread::create([&] {
            CountedFolders folders;
            for (size_t index = next++; index < chosen.size() && !stop; index = next++) {
                const int step = chosen[index];
                const QString failure = check(folders, step);
                const QMutexLocker locked(&guard);
                ++done;
                std::cerr << "[ step ] " << done << " of " << chosen.size() << ": killed after "
                          << all[step - 1].toStdString() << (failure.isEmpty() ? "" : " -- WRONG") << std::endl;
                if (!failure.isEmpty()) {
                    wrong[step] = failure;
                    stop = true;
                }
            }
        }));
        threads.back()->start();
    }
    for (const auto& thread : threads) thread->wait();
    return wrong;
}

// The failures of checkEveryStep as the test's, with every step counted.
inline void reportSteps(const QStringList& all, const std::map<int, QString>& wrong) {
    for (const auto& [step, failure] : wrong)
        ADD_FAILURE() << "killed after step " << step << " (" << all[step - 1].toStdString()
                      << "): " << failure.toStdString();
    if (!wrong.empty()) std::cerr << "the steps:\n" << all.join(u'\n').toStdString() << std::endl;
}

using CountedStarts = FoldersTest<CountedFolders>;

}  // namespace tavlin
