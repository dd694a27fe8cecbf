// The shell at scale, on a database file of 10,000 items: the start to a main window with its content (store
// opened, model made, window shown, lists and inbox count delivered, a frame painted), and a switch of the
// sidebar section to a list of 500 entries (its first frame; its rows delivered and painted). The list
// section is the items folder's own list screen, registered here as the shell registers it. Prints the
// median of several rounds, in milliseconds. Run with QT_QPA_PLATFORM=offscreen.
#include "app/app_launcher.h"
#include "app/screen_registry.h"
#include "items/list_contents_view.h"
#include "shell/main_view.h"
#include "shell/main_window.h"
#include "shell/main_window_model.h"
#include "store/item_writes.h"
#include "store/store_bench_support.h"

#include "launcher_environment.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>

using namespace tavlin;
using tavlin::bench::createNumberedLists;
using tavlin::bench::idNumber;
using tavlin::bench::median;

namespace {

// Item indexes fall into three runs: 0 to 499 go to the big list, 500 to 1,499 to the inbox, and
// the remaining 8,500 to the other 19 lists, about 447 each. The sizes have to keep that order,
// and listCount has to stay above 1, because fill takes a remainder by listCount - 1.
constexpr int itemCount = 10000;
constexpr int listCount = 20;
constexpr int bigListSize = 500;
constexpr int inboxSize = 1000;

// Rendering into an image paints the widget tree before the call returns, so a caller's timer
// covers the painting without waiting for a paint event.
void paint(QWidget& window) {
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&image);
}

// The database file: 20 lists, the first holding 500 entries, 1,000 entries in the inbox, the rest spread
// over the other lists; a third are timed today or later.
void fill(const QString& database, const QString& attachments) {
    AppModel::Opened opened = AppModel::open(database, attachments);
    if (!opened.store) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(database));
        std::exit(1);
    }
    const TavlinStore store = *opened.store;
    // Read once, so that every timing and creation instant below is an offset from the same
    // moment.
    const Instant now = store.now();
    createNumberedLists(store, listCount);
    store.write([&](Database& db) {
        for (int i = 0; i < itemCount; ++i) {
            Item item;
            item.id = idNumber(i + 1);
            // An index between the two branches leaves listId unset, which is what puts the item
            // in the inbox. For the rest, i = 1500 gives 1500 % 19 = 18 and so list 900019, and i
            // = 1501 gives 0 and so list 900001; list 900000 is never reached here and keeps
            // exactly 500 entries.
            if (i < bigListSize)
                item.listId = idNumber(900000);
            else if (i >= bigListSize + inboxSize)
                item.listId = idNumber(900000 + 1 + i % (listCount - 1));
            item.kind = static_cast<ItemKind>(i % 3);
            item.title = QStringLiteral("Запись номер %1 с заголовком средней длины").arg(i);
            item.status = i % 5 == 0 ? ItemStatus::done : ItemStatus::open;
            // Inbox items stay untimed. The offsets run in ten-minute steps from 0 to 199 * 600 =
            // 119,400 seconds, about 33 hours ahead, so the timed items spill over into the
            // following days.
            if (item.listId && i % 3 == 0)
                item.timing = ItemTiming::at(now + 600.0 * (i % 200), QStringLiteral("Europe/Berlin"));
            item.sort = i;
            item.createdAt = now - i;
            ItemWrites::create(db, store.clock(), item);
        }
    });
}

void startToContent(const QString& database, const QString& attachments) {
    std::vector<double> rounds;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        // Started before the launcher exists, so opening the store and building the window both
        // count.
        timer.start();
        auto launcher = std::make_unique<AppLauncher>(benchLauncherEnvironment(database, attachments));
        auto window = std::make_unique<MainWindow>(*launcher);
        window->resize(1180, 720);
        window->show();
        // The main view can still be null while the window is starting, so it is fetched again and
        // tested at each check.
        const bool ready = waitFor([&] {
            MainView* view = window->mainView();
            return view && view->window().lists().size() >= size_t(listCount) && view->window().inboxCount() > 0;
        });
        paint(*window);
        rounds.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!ready) {
            // A printed -1 means that there was no main view at all, as against a view whose lists
            // or count stayed short.
            MainView* view = window->mainView();
            std::printf("the window never showed its content (lists %d, inbox %d)\n",
                        view ? int(view->window().lists().size()) : -1, view ? view->window().inboxCount() : -1);
            return;
        }
        // The window was built on a reference to the launcher, so it goes first. Events left over
        // from the teardown are then handled here, outside the next round's timer.
        window.reset();
        launcher.reset();
        QCoreApplication::processEvents();
    }
    std::printf("start to a window with content (10,000 items, 20 lists): %.1f ms (goal < 1000 ms)\n", median(rounds));
}

void sectionSwitch(const QString& database, const QString& attachments) {
    // Registered before the window is made, so the factory is in place when the list section is
    // first selected.
    ScreenRegistry::shared().setSection(WindowSection::Kind::list,
                                        [](WindowContext& window, const TavlinList* list) -> QWidget* {
                                            if (!list) return nullptr;
                                            AppModel* model = &window.model();
                                            return new ListContentsView(model, new ListContentsModel(model, *list));
                                        });
    AppLauncher launcher(benchLauncherEnvironment(database, attachments));
    MainWindow window(launcher);
    window.resize(1180, 720);
    window.show();
    // The factory above makes no screen without a list, so the lists have to be in before one is
    // selected.
    if (!waitFor(
            [&] { return window.mainView() && window.mainView()->window().lists().size() >= size_t(listCount); })) {
        std::printf("the window never showed its lists\n");
        return;
    }
    MainWindowModel& main = window.mainView()->window();
    const WindowSection big = WindowSection::list(idNumber(900000));
    std::vector<double> frames, data;
    for (int round = 0; round < 15; ++round) {
        // Leaving the big list first makes the timed select a real change of section; this paint
        // stays outside the timer.
        main.select(WindowSection::of(WindowSection::Kind::today));
        waitFor([] { return true; });
        paint(window);
        QElapsedTimer timer;
        timer.start();
        main.select(big);
        // Painted straight after the select, with no wait for rows, so this is the frame the
        // switch itself yields.
        paint(window);
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The first rows to arrive end the wait; it does not check for all 500.
        const bool delivered = waitFor([&] {
            auto* view = window.mainView()->detail()->findChild<ListContentsView*>();
            return view && view->list()->model() && view->list()->model()->rowCount() > 0;
        });
        paint(window);
        // The timer was not restarted, so this figure includes the first frame.
        data.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!delivered) {
            std::printf("the list's rows never arrived\n");
            return;
        }
    }
    std::printf(
        "section switch to a list of %d entries: first frame %.2f ms (goal < 16 ms), rows delivered and "
        "painted %.2f ms (goal < 100 ms)\n",
        bigListSize, median(frames), median(data));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString database = folder.filePath(QStringLiteral("tavlin.sqlite"));
    const QString attachments = folder.filePath(QStringLiteral("attachments"));
    // Both measurements open the file written here, so it has to be filled first.
    fill(database, attachments);
    startToContent(database, attachments);
    sectionSwitch(database, attachments);
    return 0;
}
