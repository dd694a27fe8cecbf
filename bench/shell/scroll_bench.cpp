// Scrolling and section switches in the real main window with 10,000 entries, once in one list and once in
// the inbox (plus a few short lists): the screens are the application's own, installed as the application
// installs them. Each step is driven as a person does it, wheel ticks over a list and clicks on sidebar rows,
// and timed from the input to the end of the last frame it caused (a switch: until the section's rows are
// drawn). Prints the median and the worst of every step, in milliseconds. Run with QT_QPA_PLATFORM=offscreen;
// `--fill FILE [inbox]` only writes the database to FILE (to look at the running application on the same data).
#include "app/app_launcher.h"
#include "app/screen_registry.h"
#include "items/item_list_view.h"
#include "shell/installed_screens.h"
#include "shell/main_view.h"
#include "shell/main_window.h"
#include "shell/main_window_model.h"
#include "store/item_writes.h"
#include "store/store_bench_support.h"

#include "launcher_environment.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

using namespace tavlin;
using tavlin::bench::idNumber;
using tavlin::bench::median;

namespace {

constexpr int smallLists = 4;
constexpr int smallListSize = 25;

// Where the entries lie: one list of 10,000 entries, or an inbox of 10,000 (as `velmora add` leaves them).
struct Layout {
    const char* name;
    int bigList;
    int inbox;
};
constexpr Layout layouts[] = {{"one list of 10,000 entries", 10000, 40}, {"an inbox of 10,000 entries", 40, 10000}};

// Notes when every frame ends: a frame is the top-level window's update request (the repaint manager paints
// every dirty widget inside it).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        const bool result = QApplication::notify(receiver, event);
        if (type == QEvent::UpdateRequest || type == QEvent::Paint) {
            lastFrameEnd = clock.nsecsElapsed();
            ++frames;
        }
        return result;
    }

    QElapsedTimer clock;
    qint64 lastFrameEnd = 0;
    int frames = 0;
};

TimedApplication* app() {
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

// Processes events until `done` holds and then until nothing more happens for `quiet` ms (every frame the
// input caused has been drawn); false after ten seconds.
bool settle(const std::function<bool()>& done, int quiet = 40) {
    if (!waitFor(done)) return false;
    QElapsedTimer idle;
    idle.start();
    int frames = app()->frames;
    while (idle.elapsed() < quiet) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (app()->frames != frames) {
            frames = app()->frames;
            idle.restart();
        }
        QThread::usleep(200);
    }
    return true;
}

// The database: the big list (a third notes, a fifth done, one in 40 timed today, a third on days around it),
// a few short lists and the inbox (its reminders and tasks without a time, newest first).
void fill(const QString& database, const QString& attachments, const Layout& layout) {
    AppModel::Opened opened = AppModel::open(database, attachments);
    if (!opened.store) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(database));
        std::exit(1);
    }
    const TavlinStore store = *opened.store;
    const Instant now = store.now();
    for (int l = 0; l <= smallLists; ++l) {
        TavlinList list;
        list.id = idNumber(900000 + l);
        list.title = l == 0 ? QStringLiteral("Большой список") : QStringLiteral("Список %1").arg(l);
        list.sort = l;
        store.createList(list);
    }
    store.write([&](Database& db) {
        int next = 1;
        const auto add = [&](std::optional<EntityID> listId, int i) {
            Item item;
            item.id = idNumber(next++);
            item.listId = listId;
            item.kind = static_cast<ItemKind>(i % 3);
            item.title = QStringLiteral("Запись номер %1 с заголовком средней длины").arg(i);
            item.status = i % 5 == 0 ? ItemStatus::done : ItemStatus::open;
            if (i % 40 == 0) {
                item.timing = ItemTiming::at(now + 60.0 * (i % 300), QStringLiteral("Europe/Berlin"));
            } else if (i % 3 == 1) {
                item.timing = ItemTiming::at(now + 86400.0 * (i % 400 - 200), QStringLiteral("Europe/Berlin"));
            }
            item.sort = i;
            item.createdAt = now - i;
            ItemWrites::create(db, store.clock(), item);
        };
        for (int i = 0; i < layout.bigList; ++i) add(idNumber(900000), i);
        for (int l = 1; l <= smallLists; ++l) {
            for (int i = 0; i < smallListSize; ++i) add(idNumber(900000 + l), i + 1);
        }
        for (int i = 0; i < layout.inbox; ++i) {
            Item item;
            item.id = idNumber(next++);
            item.kind = i % 2 ? ItemKind::reminder : ItemKind::task;
            item.title = QStringLiteral("Мысль на бегу номер %1").arg(i);
            item.inInbox = true;
            item.createdAt = now - 60.0 * i;
            item.sort = i;
            ItemWrites::create(db, store.clock(), item);
        }
    });
}

struct Figures {
    std::vector<double> values;
    void add(double ms) { values.push_back(ms); }
    double worst() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

// One line for a person and two report rows (the median against its goal, the worst case beside it).
void print(const char* layout, const char* what, const Figures& figures, const char* goal) {
    if (figures.values.empty()) {
        std::printf("%-58s no figures (nothing scrolled)\n", what);
        return;
    }
    std::printf("%-58s median %8.2f ms  worst %8.2f ms  (%zu runs; goal %s)\n", what, median(figures.values),
                figures.worst(), figures.values.size(), goal);
    std::printf("row: %s, %s (median) | %.2f | - | ms | %s\n", layout, what, median(figures.values), goal);
    std::printf("row: %s, %s (worst) | %.2f | - | ms | -\n", layout, what, figures.worst());
}

// The item list views of the detail column that show rows.
std::vector<ItemListView*> listsWithRows(MainView& view) {
    std::vector<ItemListView*> lists;
    if (!view.detailContent()) return lists;
    for (ItemListView* list : view.detailContent()->findChildren<ItemListView*>()) {
        if (list->isVisible() && list->model()->rowCount() > 0) lists.push_back(list);
    }
    return lists;
}

// One wheel tick (one notch down, or up) over the middle of `target`; the time to the end of the frame it
// caused, -1 when nothing moved. A real tick that a list cannot use (a list as tall as its rows) goes on to
// the page around it; a synthetic event does not propagate, so a tick on such a list is given to the page's
// viewport at the same place, as Qt would hand it on.
double wheelTick(QAbstractScrollArea& target, bool down) {
    QWidget* viewport = target.viewport();
    QScrollBar& bar = *target.verticalScrollBar();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    const int before = bar.value();
    const int framesBefore = app()->frames;
    const qint64 start = app()->clock.nsecsElapsed();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    settle([] { return true; }, 30);
    if (bar.value() == before || app()->frames == framesBefore) return -1;
    return double(app()->lastFrameEnd - start) / 1e6;
}

// The scroll area a wheel over `list` moves: the list, or the page it lies in.
QAbstractScrollArea* scrolled(ItemListView& list) {
    if (list.verticalScrollBar()->maximum() > 0) return &list;
    for (QWidget* parent = list.parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) return area;
    }
    return &list;
}

// Clicks the sidebar row of `section` and waits until the section's rows are delivered and drawn.
double switchTo(MainView& view, const WindowSection& section, bool& ok) {
    QListView* sidebar = view.sidebar()->view();
    const int row = view.sidebar()->rowOf(section);
    const QRect rect = sidebar->visualRect(sidebar->model()->index(row, 0));
    const QPoint at = rect.center();
    const qint64 start = app()->clock.nsecsElapsed();
    QMouseEvent press(QEvent::MouseButtonPress, at, sidebar->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(sidebar->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, sidebar->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(sidebar->viewport(), &release);
    ok = settle([&] { return view.window().selection() == section && !listsWithRows(view).empty(); }, 60);
    return double(app()->lastFrameEnd - start) / 1e6;
}

// Wheel ticks on the big section: down from the top, a jump to the middle, up and down there, up from the end.
void wheelThrough(QAbstractScrollArea& area, Figures& ticks) {
    QScrollBar& bar = *area.verticalScrollBar();
    const auto tick = [&](bool down) {
        const double ms = wheelTick(area, down);
        if (ms >= 0) ticks.add(ms);
    };
    bar.setValue(0);
    settle([] { return true; });
    for (int i = 0; i < 60; ++i) tick(true);
    bar.setValue(bar.maximum() / 2);
    settle([] { return true; });
    for (int i = 0; i < 30; ++i) tick(false);
    for (int i = 0; i < 30; ++i) tick(true);
    bar.setValue(bar.maximum());
    settle([] { return true; });
    for (int i = 0; i < 20; ++i) tick(false);
}

void run(const QString& database, const QString& attachments, const Layout& layout) {
    AppLauncher launcher(benchLauncherEnvironment(database, attachments));
    MainWindow window(launcher);
    window.resize(1180, 760);
    window.show();
    if (!settle([&] { return window.mainView() && window.mainView()->window().lists().size() > size_t(smallLists); })) {
        std::printf("the window never showed its lists\n");
        std::exit(1);
    }
    MainView& view = *window.mainView();
    const std::pair<const char*, WindowSection> sections[] = {
        {"the big list", WindowSection::list(idNumber(900000))},
        {"all notes", WindowSection::of(WindowSection::Kind::allNotes)},
        {"the inbox", WindowSection::of(WindowSection::Kind::inbox)},
        {"today", WindowSection::of(WindowSection::Kind::today)},
    };

    // Section switches: each round visits every section once; the first round (first visits) is shown apart.
    std::map<std::string, Figures> switches;
    Figures first, any;
    for (int round = 0; round < 9; ++round) {
        for (const auto& [name, section] : sections) {
            bool ok = false;
            const double ms = switchTo(view, section, ok);
            if (!ok) {
                std::printf("the switch to %s never showed its rows\n", name);
                std::exit(1);
            }
            if (round == 0) {
                first.add(ms);
                continue;
            }
            switches[name].add(ms);
            any.add(ms);
        }
    }

    // Wheel ticks on every section with rows; the page moves where a list is as tall as its rows (today).
    std::map<std::string, Figures> ticks;
    for (const auto& [name, section] : sections) {
        bool ok = false;
        switchTo(view, section, ok);
        const std::vector<ItemListView*> lists = listsWithRows(view);
        if (!ok || lists.empty()) continue;
        wheelThrough(*scrolled(*lists.front()), ticks[name]);
    }

    std::printf("\n%s (%d in the big list, %d in the inbox, %d in %d short lists); main window 1180x760\n", layout.name,
                layout.bigList, layout.inbox, smallLists * smallListSize, smallLists);
    for (const auto& [name, section] : sections) {
        print(layout.name, ("wheel tick, " + std::string(name)).c_str(), ticks[name], "< 16 ms");
    }
    for (const auto& [name, section] : sections) {
        print(layout.name, ("sidebar switch to " + std::string(name)).c_str(), switches[name], "< 100 ms");
    }
    print(layout.name, "sidebar switch, any section", any, "< 100 ms");
    print(layout.name, "sidebar switch, first visit of each section", first, "< 100 ms");
}

}  // namespace

int main(int argc, char** argv) {
    TimedApplication application(argc, argv);
    application.clock.start();
    QTemporaryDir folder;
    // `--fill FILE [inbox]` writes the database of one layout to FILE and stops: the same data for a look at the
    // running application.
    if (argc >= 3 && QByteArray(argv[1]) == "--fill") {
        const Layout& layout = layouts[argc > 3 && QByteArray(argv[3]) == "inbox" ? 1 : 0];
        fill(QString::fromLocal8Bit(argv[2]), folder.filePath(QStringLiteral("attachments")), layout);
        return 0;
    }
    QSettings defaults(folder.filePath(QStringLiteral("velmora.conf")), QSettings::IniFormat);
    installScreens(ScreenRegistry::shared(), {&defaults, nullptr, nullptr});
    for (int i = 0; i < int(std::size(layouts)); ++i) {
        const QString database = folder.filePath(QStringLiteral("tavlin-%1.sqlite").arg(i));
        const QString attachments = folder.filePath(QStringLiteral("attachments-%1").arg(i));
        fill(database, attachments, layouts[i]);
        run(database, attachments, layouts[i]);
    }
    return 0;
}
