// What an X display shows inside one program's window, picture by picture, as a person would see it: from the moment
// the window manager maps the window's frame, a thread of its own takes the window's place on the screen from the
// server as often as the server gives it, and keeps every picture that differs from the one before with the share of
// it that is pure white (an inside nobody painted yet, as openbox fills it). Needs a window manager that keeps
// _NET_CLIENT_LIST (openbox does). Links xcb.
#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tavlin::testsupport {

class WindowFrames {
public:
    struct Frame {
        double at = 0;      // steady clock, milliseconds
        double white = 0;   // the share of the window's pixels that are pure white
        uint32_t most = 0;  // the colour most of its pixels have (0xrrggbb)
        double mostShare = 0;
    };
    // A picture at least this white is the inside of a frame that nothing painted yet.
    static constexpr double unpaintedShare = 0.98;
    static bool unpainted(const Frame& frame) { return frame.white >= unpaintedShare; }

    // Watches the first top-level window titled `title` (of the process `pid`, when not 0) on `display`.
    WindowFrames(const QString& display, const QString& title, qint64 pid = 0) : title_(title.toUtf8()), pid_(pid) {
        connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(connection_)) {
            failure_ = QStringLiteral("cannot connect to the display %1").arg(display);
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        clientList_ = atom("_NET_CLIENT_LIST");
        pidAtom_ = atom("_NET_WM_PID");
        nameAtom_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
        thread_ = std::thread([this] { run(); });
    }
    ~WindowFrames() {
        stop();
        if (connection_) xcb_disconnect(connection_);
    }
    WindowFrames(const WindowFrames&) = delete;
    WindowFrames& operator=(const WindowFrames&) = delete;

    // Stops watching; the frames stay.
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // The pictures so far, oldest first.
    std::vector<Frame> frames() const {
        const std::lock_guard lock(mutex_);
        return frames_;
    }
    int unpaintedFrames() const {
        int count = 0;
        for (const Frame& frame : frames())
            if (unpainted(frame)) ++count;
        return count;
    }
    // Why nothing could be watched (empty while all is well).
    QString failure() const {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    template <typename T>
    using Reply = std::unique_ptr<T, decltype(&std::free)>;
    template <typename T>
    static Reply<T> reply(T* raw) {
        return Reply<T>(raw, &std::free);
    }

    xcb_atom_t atom(const char* name) {
        const auto answer = reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr));
        return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The window's own title and process, as the program set them.
    bool matches(xcb_window_t window) {
        if (pid_ != 0) {
            const auto pid = reply(xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            if (!pid || xcb_get_property_value_length(pid.get()) != 4 ||
                *static_cast<const uint32_t*>(xcb_get_property_value(pid.get())) != uint32_t(pid_))
                return false;
        }
        const auto name = reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, nameAtom_, utf8_, 0, 256), nullptr));
        return name && QByteArray(static_cast<const char*>(xcb_get_property_value(name.get())),
                                  xcb_get_property_value_length(name.get())) == title_;
    }

    // The window among the window manager's clients, once it has taken it.
    xcb_window_t find() {
        const auto list = reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, clientList_, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (!list) return XCB_WINDOW_NONE;
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
        const int count = xcb_get_property_value_length(list.get()) / 4;
        for (int i = 0; i < count; ++i)
            if (matches(windows[i])) return windows[i];
        return XCB_WINDOW_NONE;
    }

    // The frame around `window`: its ancestor that is a child of the root.
    xcb_window_t frameOf(xcb_window_t window) {
        for (int depth = 0; depth < 16; ++depth) {
            const auto tree = reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
            if (!tree) return XCB_WINDOW_NONE;
            if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) return window;
            window = tree->parent;
        }
        return XCB_WINDOW_NONE;
    }

    static double now() {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void fail(const QString& why) {
        const std::lock_guard lock(mutex_);
        failure_ = why;
    }

    void run() {
        xcb_window_t window = XCB_WINDOW_NONE;
        while (!stopping_ && window == XCB_WINDOW_NONE) {
            window = find();
            if (window == XCB_WINDOW_NONE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::optional<QByteArray> last;
        while (!stopping_) {
            if (xcb_connection_has_error(connection_)) {
                fail(QStringLiteral("the display went away"));
                return;
            }
            const xcb_window_t framing = frameOf(window);
            const auto attributes = reply(
                xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, framing), nullptr));
            const auto geometry =
                reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
            const auto place = reply(xcb_translate_coordinates_reply(
                connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
            if (!attributes || !geometry || !place) return;  // the window is gone
            if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || geometry->width == 0 || geometry->height == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const auto image =
                reply(xcb_get_image_reply(connection_,
                                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, place->dst_x,
                                                        place->dst_y, geometry->width, geometry->height, ~0u),
                                          nullptr));
            const double at = now();
            if (!image) continue;  // partly off the screen while it moves
            const QByteArray picture(reinterpret_cast<const char*>(xcb_get_image_data(image.get())),
                                     xcb_get_image_data_length(image.get()));
            if (last && *last == picture) continue;
            last = picture;
            // 32 bits a pixel at depth 24 (the display's): white is 0xffffff in the low three bytes.
            const auto* pixels = reinterpret_cast<const uint32_t*>(picture.constData());
            const qsizetype count = picture.size() / 4;
            qsizetype white = 0;
            std::unordered_map<uint32_t, qsizetype> colours;
            for (qsizetype i = 0; i < count; ++i) {
                const uint32_t colour = pixels[i] & 0xffffffu;
                if (colour == 0xffffffu) ++white;
                if (i % 7 == 0) ++colours[colour];
            }
            Frame frame{at, count > 0 ? double(white) / double(count) : 0};
            qsizetype sampled = 0;
            qsizetype most = 0;
            for (const auto& [colour, times] : colours) {
                sampled += times;
                if (times > most) {
                    most = times;
                    frame.most = colour;
                }
            }
            frame.mostShare = sampled > 0 ? double(most) / double(sampled) : 0;
            const std::lock_guard lock(mutex_);
            frames_.push_back(frame);
        }
    }

    QByteArray title_;
    qint64 pid_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t clientList_ = XCB_ATOM_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    xcb_atom_t nameAtom_ = XCB_ATOM_NONE;
    xcb_atom_t utf8_ = XCB_ATOM_NONE;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
    QString failure_;
};

}  // namespace tavlin::testsupport
