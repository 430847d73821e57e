// For tests that run the built programs: a program kept running in the
// background, the windows it shows on the test's X display, and the log
// lines it wrote.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace veqprogram {

// A program running while the test goes on; killed at destruction if still running.
class BackgroundProgram {
public:
    BackgroundProgram(const std::vector<std::string>& argv,
                      const std::vector<std::pair<std::string, std::string>>& env) {
        m_output = veqtest::SandboxDir() + "/program-" + std::to_string(++Counter()) + ".out";
        m_pid = fork();
        if (m_pid == 0) {
            const int out = open(m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            for (const auto& entry : env) {
                setenv(entry.first.c_str(), entry.second.c_str(), 1);
            }
            std::vector<char*> args;
            for (const std::string& argument : argv) {
                args.push_back(const_cast<char*>(argument.c_str()));
            }
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~BackgroundProgram() {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    void Signal(int signal) { kill(m_pid, signal); }
    bool Running() {
        if (m_ended) {
            return false;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_ended = true;
            m_status = status;
            return false;
        }
        return true;
    }
    // The exit status once it has ended (-1 for a signal), or -2 when it
    // runs on past the time given.
    int WaitForExit(std::chrono::seconds limit = std::chrono::seconds(30)) {
        veqtest::WaitFor([this]() { return !Running(); }, limit, std::chrono::milliseconds(20));
        if (!m_ended) {
            return -2;
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }
    std::string Output() const { return veqtest::ReadFile(m_output); }
    pid_t Pid() const { return m_pid; }

private:
    static int& Counter() {
        static int counter = 0;
        return counter;
    }

    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
    std::string m_output;
};

// Windows of the programs under test come and go while a test looks at them:
// one listed a moment ago may be gone when asked about (BadWindow), or no
// longer mapped when given the focus (BadMatch). While one of these is alive,
// errors on the test's own connection are dropped (the call reports failure
// instead), where Xlib's default handler would end the test; errors on other
// connections still go to the handler that was there before.
class DroppedXErrors {
public:
    explicit DroppedXErrors(Display* display) : m_display(display) {
        if (Depth()++ == 0) {
            XSync(m_display, False);
            Ours() = m_display;
            Previous() = XSetErrorHandler(&Drop);
        }
    }
    ~DroppedXErrors() {
        if (--Depth() == 0) {
            XSync(m_display, False);
            XSetErrorHandler(Previous());
            Ours() = nullptr;
        }
    }
    DroppedXErrors(const DroppedXErrors&) = delete;
    DroppedXErrors& operator=(const DroppedXErrors&) = delete;

private:
    static int Drop(Display* display, XErrorEvent* error) {
        if (display != Ours() && Previous()) {
            return Previous()(display, error);
        }
        return 0;
    }
    static int& Depth() {
        static int depth = 0;
        return depth;
    }
    static Display*& Ours() {
        static Display* ours = nullptr;
        return ours;
    }
    static XErrorHandler& Previous() {
        static XErrorHandler previous = nullptr;
        return previous;
    }

    Display* m_display;
};

// The test's X display (DISPLAY, set by xvfb-run).
class X11Windows {
public:
    X11Windows() : m_display(XOpenDisplay(nullptr)) {}
    ~X11Windows() {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool Ok() const { return m_display != nullptr; }

    // Top-level windows whose title is title, mapped or not. Tooltips, menus
    // and other pop-ups (override-redirect windows, which GTK names after the
    // program too) are not counted: a tooltip shown under a resting pointer is
    // no window of its own.
    std::vector<Window> Named(const std::string& title) {
        DroppedXErrors dropped(m_display);
        std::vector<Window> found;
        Walk(DefaultRootWindow(m_display), title, found, 0);
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [this](Window window) {
                                       XWindowAttributes attributes;
                                       return XGetWindowAttributes(m_display, window, &attributes) &&
                                              attributes.override_redirect;
                                   }),
                    found.end());
        return found;
    }
    size_t ViewableCount(const std::string& title) {
        DroppedXErrors dropped(m_display);
        size_t count = 0;
        for (Window window : Named(title)) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable) {
                ++count;
            }
        }
        return count;
    }
    bool AnyViewable(const std::string& title) { return ViewableCount(title) > 0; }
    // What the window manager's close box does: ask the window to close.
    void Close(Window window) {
        DroppedXErrors dropped(m_display);
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }
    // A key typed, as from the keyboard, into the first viewable window of
    // that title, which is given the input focus first; with control, the
    // Control key is held down around it.
    bool TypeKey(const std::string& title, KeySym key, bool control) {
        DroppedXErrors dropped(m_display);
        for (Window window : Named(title)) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable) {
                continue;
            }
            // The pointer out of the way: keys then go to the focus window itself.
            XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, 0, 0);
            XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
            XSync(m_display, False);
            PressKey(key, control);
            return true;
        }
        return false;
    }
    // A click of the first mouse button at (x, y) inside the first viewable
    // window of that title, as the user's pointer would make it.
    bool Click(const std::string& title, int x, int y) {
        DroppedXErrors dropped(m_display);
        for (Window window : Named(title)) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable) {
                continue;
            }
            XWarpPointer(m_display, None, window, 0, 0, 0, 0, x, y);
            XSync(m_display, False);
            XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
            XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
            XSync(m_display, False);
            return true;
        }
        return false;
    }
    // The first viewable top-level window that pred accepts (given the
    // window, its name or "" and its size), or 0.
    Window FindViewable(const std::function<bool(Window, const std::string&, int, int)>& pred) {
        DroppedXErrors dropped(m_display);
        std::vector<Window> all;
        Walk(DefaultRootWindow(m_display), std::string(), all, 0, true);
        for (Window window : all) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable ||
                attributes.override_redirect) {
                continue;
            }
            if (pred(window, NameOf(window), attributes.width, attributes.height)) {
                return window;
            }
        }
        return 0;
    }
    // The window the window manager marks as active (_NET_ACTIVE_WINDOW), 0 for none.
    Window ActiveWindow() {
        DroppedXErrors dropped(m_display);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        Window active = 0;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display),
                               XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &left, &data) == Success &&
            data) {
            if (count == 1) {
                active = *reinterpret_cast<Window*>(data);
            }
            XFree(data);
        }
        return active;
    }
    // Whether the keyboard focus lies on a window inside this one.
    bool FocusInside(Window window) {
        DroppedXErrors dropped(m_display);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        while (focus != 0 && focus != PointerRoot && focus != DefaultRootWindow(m_display)) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_display, focus, &root, &parent, &children, &count)) {
                return false;
            }
            if (children) {
                XFree(children);
            }
            if (parent == window) {
                return true;
            }
            focus = parent;
        }
        return false;
    }
    std::string NameOf(Window window) {
        DroppedXErrors dropped(m_display);
        char* name = nullptr;
        std::string text;
        if (XFetchName(m_display, window, &name) && name) {
            text = name;
            XFree(name);
        }
        return text;
    }
    // Where the window lies on the screen and its size.
    bool Geometry(Window window, int& x, int& y, int& width, int& height) {
        DroppedXErrors dropped(m_display);
        XWindowAttributes attributes;
        Window child = 0;
        if (!XGetWindowAttributes(m_display, window, &attributes) ||
            !XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child)) {
            return false;
        }
        width = attributes.width;
        height = attributes.height;
        return true;
    }
    // A key pressed on the keyboard, with Control held around it when asked:
    // it goes wherever the window manager put the focus.
    void PressKey(KeySym key, bool control) {
        const unsigned controlKey = XKeysymToKeycode(m_display, XK_Control_L);
        const unsigned typedKey = XKeysymToKeycode(m_display, key);
        if (control) {
            XTestFakeKeyEvent(m_display, controlKey, True, CurrentTime);
        }
        XTestFakeKeyEvent(m_display, typedKey, True, CurrentTime);
        XTestFakeKeyEvent(m_display, typedKey, False, CurrentTime);
        if (control) {
            XTestFakeKeyEvent(m_display, controlKey, False, CurrentTime);
        }
        XSync(m_display, False);
    }
    // A click of the first mouse button at (x, y) inside the window, the
    // pointer moved there first as the user's hand would.
    void ClickIn(Window window, int x, int y) {
        DroppedXErrors dropped(m_display);
        XWarpPointer(m_display, None, window, 0, 0, 0, 0, x, y);
        XSync(m_display, False);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    }
    // The title as the window manager draws it in the window's title bar
    // (the rows right above the window): the light pixels of the run of
    // columns at the bar's middle, the text of an active window's title,
    // one string of '#' and '.' a row. Empty when nothing is drawn there.
    std::vector<std::string> DrawnTitle(Window window, int barHeight) {
        DroppedXErrors dropped(m_display);
        int x = 0, y = 0, width = 0, height = 0;
        if (!Geometry(window, x, y, width, height) || y < barHeight) {
            return {};
        }
        XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), x, y - barHeight, width, barHeight,
                                  AllPlanes, ZPixmap);
        if (!image) {
            return {};
        }
        std::vector<std::string> rows(barHeight, std::string(width, '.'));
        std::vector<bool> inked(width, false);
        for (int row = 0; row < barHeight; ++row) {
            for (int column = 0; column < width; ++column) {
                const unsigned long pixel = XGetPixel(image, column, row);
                const bool light = ((pixel >> 16) & 0xff) > 200 && ((pixel >> 8) & 0xff) > 200 && (pixel & 0xff) > 200;
                if (light) {
                    rows[row][column] = '#';
                    inked[column] = true;
                }
            }
        }
        XDestroyImage(image);
        // The run around the middle: columns apart by fewer than 6 blank ones.
        const int middle = width / 2;
        int first = middle, last = middle;
        for (int column = middle, blank = 0; column >= 0 && blank < 6; --column) {
            blank = inked[column] ? 0 : blank + 1;
            if (inked[column]) first = column;
        }
        for (int column = middle, blank = 0; column < width && blank < 6; ++column) {
            blank = inked[column] ? 0 : blank + 1;
            if (inked[column]) last = column;
        }
        if (!inked[first]) {
            return {};
        }
        std::vector<std::string> title;
        for (const std::string& row : rows) {
            const std::string part = row.substr(first, last - first + 1);
            if (part.find('#') != std::string::npos) {
                title.push_back(part);
            }
        }
        return title;
    }
    // A plain top-level window of the given title and size, shown; the
    // window manager frames it as any other.
    Window Create(const std::string& title, int width, int height) {
        const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, width, height, 0,
                                                  BlackPixel(m_display, 0), WhitePixel(m_display, 0));
        XStoreName(m_display, window, title.c_str());
        XMapWindow(m_display, window);
        XSync(m_display, False);
        return window;
    }
    void Destroy(Window window) {
        DroppedXErrors dropped(m_display);
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }
    void CloseViewable(const std::string& title) {
        DroppedXErrors dropped(m_display);
        for (Window window : Named(title)) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable) {
                Close(window);
            }
        }
    }

private:
    // Collects the windows named title (with any, every window) down to
    // three levels below window: a window manager's frames hold the
    // programs' windows one level lower.
    void Walk(Window window, const std::string& title, std::vector<Window>& found, int depth, bool any = false) {
        char* name = nullptr;
        if (any && depth > 0) {
            found.push_back(window);
        } else if (XFetchName(m_display, window, &name) && name) {
            if (title == name) {
                found.push_back(window);
            }
        }
        if (name) {
            XFree(name);
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (depth < 3 && XQueryTree(m_display, window, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                Walk(children[i], title, found, depth + 1, any);
            }
            if (children) {
                XFree(children);
            }
        }
    }

    Display* m_display;
};

// A window manager (openbox) on the test's display while the object lives:
// windows get frames and title bars, new windows the focus, and a closed
// window's focus goes back to another, as on a user's desktop.
class WindowManager {
public:
    WindowManager() : m_program({"/usr/bin/openbox", "--sm-disable"}, {}) {}
    // Whether it manages the screen (within 30 s), as it says on the root
    // window (_NET_SUPPORTING_WM_CHECK).
    bool Managing() {
        Display* x = XOpenDisplay(nullptr);
        if (!x) {
            return false;
        }
        const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
        const bool managing = veqtest::WaitFor(
            [&]() {
                if (!m_program.Running()) {
                    return false;
                }
                Atom type = None;
                int format = 0;
                unsigned long count = 0, left = 0;
                unsigned char* data = nullptr;
                const bool set = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type,
                                                    &format, &count, &left, &data) == Success &&
                                 data && count == 1;
                if (data) {
                    XFree(data);
                }
                return set;
            },
            std::chrono::seconds(30), std::chrono::milliseconds(20));
        XCloseDisplay(x);
        return managing;
    }
    std::string Output() const { return m_program.Output(); }

private:
    BackgroundProgram m_program;
};

// Everything the programs of this sandbox logged (the files under VEQ_ROOT's
// configuration folder).
inline std::string LogText() {
    const char* root = std::getenv("VEQ_ROOT");
    const std::string folder = std::string(root ? root : "") + "/Library/Application Support/Veqora/Logs";
    std::string text;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".log") {
                text += veqtest::ReadFile(folder + "/" + name);
            }
        }
        closedir(dir);
    }
    return text;
}

inline std::string ConfigFolder() {
    const char* root = std::getenv("VEQ_ROOT");
    return std::string(root ? root : "") + "/Library/Application Support/Veqora/";
}

}  // namespace veqprogram
