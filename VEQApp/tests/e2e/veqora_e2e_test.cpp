// Veqora as a user meets it: one instance per user, a close box that only
// hides the window, a second start that brings it back, the tray agent
// started once, and SIGTERM and Ctrl+Q that quit, at once even when the
// controller stopped answering.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include <wx/filename.h>

#include "ProgramTestSupport.h"
#include "TestSupport.h"
#include "ZeltoSim.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

std::string Program() {
    return veqtest::BuildDir() + "/bin/Veqora";
}

std::string TrayAgentPath() {
    return std::string(std::getenv("VEQ_ROOT")) +
           "/Applications/Zelto/Veqora.app/Contents/DropwellTray.app/Contents/MacOS/DropwellTray";
}

// A tray agent that notes each start (with its arguments) in a file.
std::string InstallTrayAgent(const veqtest::TempDir& folder) {
    const std::string starts = folder / "tray-starts";
    wxFileName::Mkdir(wxFileName(TrayAgentPath()).GetPath(), 0777, wxPATH_MKDIR_FULL);
    veqtest::WriteFile(TrayAgentPath(), "#!/bin/sh\necho \"$*\" >> " + starts + "\n");
    chmod(TrayAgentPath().c_str(), 0755);
    return starts;
}

// The Refresh button of the mailbox page in the window as it opens (450 x 610).
constexpr int kRefreshButtonX = 67;
constexpr int kRefreshButtonY = 454;

// Whether a client holds a TCP connection to the loopback port (a login
// waiting for its answer shows nowhere else: the controller has not let it in).
bool ClientConnectedTo(int port) {
    std::istringstream table(veqtest::ReadFile("/proc/net/tcp"));
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const size_t colon = remote.find(':');
        if (state == "01" && colon != std::string::npos &&
            std::stoi(remote.substr(colon + 1), nullptr, 16) == port) {
            return true;
        }
    }
    return false;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class VeqoraEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        m_simulator.Start("127.0.0.1", 0);
        m_env = {{"VELLORA_PORT", std::to_string(m_simulator.Port())}, {"VEQUI_SERVER", "127.0.0.1"}};
    }
    bool WindowShown() { return m_windows.AnyViewable("Veqora"); }
    bool WaitForLog(const std::string& text) {
        return veqtest::WaitFor([&]() { return veqprogram::LogText().find(text) != std::string::npos; },
                                std::chrono::seconds(30));
    }

    zeltosim::Simulator m_simulator;
    Env m_env;
    veqprogram::X11Windows m_windows;
    veqtest::TempDir m_folder;
};

TEST_F(VeqoraEndToEnd, OneInstancePerUserWhoseWindowASecondStartBringsBack) {
    ASSERT_TRUE(m_windows.Ok());
    const std::string trayStarts = InstallTrayAgent(m_folder);
    Env env = m_env;
    env.push_back({"VEQUI_AUTORUN", "mailbox:Accounting:1234"});
    veqprogram::BackgroundProgram first({Program()}, env);
    ASSERT_TRUE(veqtest::WaitFor([&]() { return WindowShown(); }, std::chrono::seconds(30))) << first.Output();
    // Connected to the controller, the mailbox's jobs listed.
    ASSERT_TRUE(WaitForLog("Refreshing Mailbox Completed, MailBoxName::Accounting Number of Jobs::2"))
        << veqprogram::LogText() << first.Output();

    // The close box only hides the window.
    m_windows.CloseViewable("Veqora");
    ASSERT_TRUE(veqtest::WaitFor([&]() { return !WindowShown(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(first.Running());

    // A second start hands over to the first and ends.
    const veqtest::ChildResult second = veqtest::RunProgram({Program()}, m_env, 60);
    ASSERT_TRUE(second.exited) << second.output;
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(Count(veqprogram::LogText(), "App Instance Already Running"), 1u);
    EXPECT_TRUE(veqtest::WaitFor([&]() { return WindowShown(); }, std::chrono::seconds(20)));
    EXPECT_EQ(m_windows.ViewableCount("Veqora"), 1u) << "no window of a second instance";

    // The tray agent was started once, by the first start, detached. Its
    // record appears before its line is written: wait for a whole line.
    ASSERT_TRUE(veqtest::WaitFor(
        [&]() {
            const std::string starts = veqtest::ReadFile(trayStarts);
            return !starts.empty() && starts.back() == '\n';
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(veqtest::ReadFile(trayStarts), "--args VEQAPP\n");

    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitForExit(), 0) << first.Output();
}

TEST_F(VeqoraEndToEnd, WithoutATrayAgentItStartsAndSaysSo) {
    ASSERT_TRUE(m_windows.Ok());
    veqprogram::BackgroundProgram veqora({Program()}, m_env);
    ASSERT_TRUE(veqtest::WaitFor([&]() { return WindowShown(); }, std::chrono::seconds(30))) << veqora.Output();
    EXPECT_NE(veqprogram::LogText().find("Tray agent not found: " + TrayAgentPath()), std::string::npos);
    veqora.Signal(SIGINT);
    EXPECT_EQ(veqora.WaitForExit(), 0) << veqora.Output();
    EXPECT_EQ(veqora.Output().find("CRITICAL"), std::string::npos) << veqora.Output();
}

TEST_F(VeqoraEndToEnd, CtrlQQuitsOnceConnected) {
    ASSERT_TRUE(m_windows.Ok());
    veqprogram::BackgroundProgram veqora({Program()}, m_env);
    ASSERT_TRUE(veqtest::WaitFor([&]() { return WindowShown(); }, std::chrono::seconds(30))) << veqora.Output();
    // Connecting disables the focused controller field; the keys still arrive.
    ASSERT_TRUE(WaitForLog("Connected to 127.0.0.1")) << veqprogram::LogText();
    // Another control key does nothing.
    ASSERT_TRUE(m_windows.TypeKey("Veqora", XK_w, true));
    EXPECT_EQ(veqora.WaitForExit(std::chrono::seconds(2)), -2);
    ASSERT_TRUE(m_windows.TypeKey("Veqora", XK_q, true));
    EXPECT_EQ(veqora.WaitForExit(), 0) << veqora.Output();
    EXPECT_EQ(veqora.Output().find("CRITICAL"), std::string::npos) << veqora.Output();
}

// The about box under a window manager, closed each way a user closes it:
// it goes, the main window is active again, and Ctrl+Q typed then (with
// nothing else clicked first) quits.
enum class AboutClosedBy { CLICK, ESCAPE, ANOTHER_KEY, CLICK_ON_THE_MAIN_WINDOW };

const char* NameOf(AboutClosedBy by) {
    switch (by) {
    case AboutClosedBy::CLICK:
        return "AClick";
    case AboutClosedBy::ESCAPE:
        return "Escape";
    case AboutClosedBy::ANOTHER_KEY:
        return "AnotherKey";
    default:
        return "AClickOnTheMainWindow";
    }
}

void PrintTo(AboutClosedBy by, std::ostream* out) {
    *out << NameOf(by);
}

class VeqoraAboutBox : public VeqoraEndToEnd, public testing::WithParamInterface<AboutClosedBy> {
protected:
    // The about box: a window without a name of the picture's size (the
    // window manager's frame around it is one too).
    static bool IsAboutBox(Window, const std::string& name, int width, int height) {
        return name.empty() && width == 502 && height == 460;
    }
    Window AboutBox() { return m_windows.FindViewable(&IsAboutBox); }
    bool AboutBoxActive() {
        const Window active = m_windows.ActiveWindow();
        return active != 0 && m_windows.FindViewable([&](Window window, const std::string& name, int width,
                                                         int height) {
            return window == active && IsAboutBox(window, name, width, height);
        }) != 0;
    }
    Window MainWindow() {
        return m_windows.FindViewable([](Window, const std::string& name, int, int) { return name == "Veqora"; });
    }
    // Active, and the program took the keyboard focus the window manager
    // offered it (GTK moves it onto a window of its own inside): keys typed
    // before that go nowhere, on any desktop.
    bool MainWindowActive() {
        const Window main = MainWindow();
        return main != 0 && m_windows.ActiveWindow() == main && m_windows.FocusInside(main);
    }
};

TEST_P(VeqoraAboutBox, ClosesAndCtrlQThenQuits) {
    ASSERT_TRUE(m_windows.Ok());
    veqprogram::WindowManager manager;
    ASSERT_TRUE(manager.Managing()) << "openbox (installed by scripts/setup) did not start: " << manager.Output();
    veqprogram::BackgroundProgram veqora({Program()}, m_env);
    ASSERT_TRUE(veqtest::WaitFor([&]() { return MainWindowActive(); }, std::chrono::seconds(30)))
        << veqora.Output();
    ASSERT_TRUE(WaitForLog("Connected to 127.0.0.1")) << veqprogram::LogText();

    // The About button, at the window's lower right corner.
    int x = 0, y = 0, width = 0, height = 0;
    const Window main = MainWindow();
    ASSERT_TRUE(m_windows.Geometry(main, x, y, width, height));
    ASSERT_TRUE(veqtest::WaitFor(
        [&]() {
            m_windows.ClickIn(main, width - 30, height - 26);
            return veqtest::WaitFor([&]() { return AboutBox() != 0; }, std::chrono::seconds(1));
        },
        std::chrono::seconds(20)))
        << "no about box";
    // Shown active, so that a key reaches it; the box clicked below is the one
    // the window manager made active.
    ASSERT_TRUE(veqtest::WaitFor([&]() { return AboutBoxActive(); }, std::chrono::seconds(10)));
    const Window about = m_windows.ActiveWindow();

    const auto closeTheBox = [&]() {
        switch (GetParam()) {
        case AboutClosedBy::CLICK:
            m_windows.ClickIn(about, 250, 200);
            break;
        case AboutClosedBy::ESCAPE:
            m_windows.PressKey(XK_Escape, false);
            break;
        case AboutClosedBy::ANOTHER_KEY:
            m_windows.PressKey(XK_a, false);
            break;
        case AboutClosedBy::CLICK_ON_THE_MAIN_WINDOW:
            // The box lies over the middle of the main window: its title bar is free.
            m_windows.ClickIn(main, width / 2, -10);
            break;
        }
        return veqtest::WaitFor([&]() { return AboutBox() == 0; }, std::chrono::seconds(4));
    };
    // On a machine loaded to the full, the window manager's and the toolkit's
    // handling of a box just shown can swallow its first click: a user then
    // clicks again. A box that ignores clicks stays open through all three.
    bool closed = false;
    for (int tries = 0; tries < 3 && !closed; ++tries) closed = closeTheBox();
    ASSERT_TRUE(closed) << "the about box stays open";
    ASSERT_TRUE(veqtest::WaitFor([&]() { return MainWindowActive(); }, std::chrono::seconds(10)))
        << "the main window is not active again";
    EXPECT_TRUE(veqora.Running());

    // While the window manager and the toolkit hand the focus over (the box's
    // end raises the main window once more), a key typed at that moment can
    // go nowhere: a second or third Ctrl+Q is what a user would type then.
    // Before, every Ctrl+Q was ignored until a control was clicked.
    int status = -2;
    for (int tries = 0; tries < 3 && status == -2; ++tries) {
        m_windows.PressKey(XK_q, true);
        status = veqora.WaitForExit(std::chrono::seconds(3));
    }
    EXPECT_EQ(status, 0) << "Ctrl+Q did not quit";
}

INSTANTIATE_TEST_SUITE_P(UnderAWindowManager, VeqoraAboutBox,
                         testing::Values(AboutClosedBy::CLICK, AboutClosedBy::ESCAPE, AboutClosedBy::ANOTHER_KEY,
                                         AboutClosedBy::CLICK_ON_THE_MAIN_WINDOW),
                         [](const testing::TestParamInfo<AboutClosedBy>& info) { return NameOf(info.param); });

// Ctrl+Q while the controller stops answering: the window goes at once and
// the process ends soon after, whatever the controller was asked last.
enum class HungDuring { IDLE, REFRESH, LOGIN };

const char* NameOf(HungDuring during) {
    switch (during) {
    case HungDuring::IDLE:
        return "Idle";
    case HungDuring::REFRESH:
        return "DuringARefresh";
    default:
        return "DuringTheLogin";
    }
}

void PrintTo(HungDuring during, std::ostream* out) {
    *out << NameOf(during);
}

class VeqoraQuitWithAHungController : public VeqoraEndToEnd, public testing::WithParamInterface<HungDuring> {};

TEST_P(VeqoraQuitWithAHungController, CtrlQNeverWaitsOnTheController) {
    ASSERT_TRUE(m_windows.Ok());
    const HungDuring during = GetParam();
    Env env = m_env;
    if (during == HungDuring::LOGIN) {
        m_simulator.Hang();
    } else {
        env.push_back({"VEQUI_AUTORUN", "mailbox:Accounting:1234"});
    }
    veqprogram::BackgroundProgram veqora({Program()}, env);
    ASSERT_TRUE(veqtest::WaitFor([&]() { return WindowShown(); }, std::chrono::seconds(30))) << veqora.Output();
    if (during == HungDuring::LOGIN) {
        ASSERT_TRUE(veqtest::WaitFor([&]() { return ClientConnectedTo(m_simulator.Port()); }));
    } else {
        ASSERT_TRUE(WaitForLog("Number of Jobs::2")) << veqprogram::LogText();
        m_simulator.Hang();
    }
    if (during == HungDuring::REFRESH) {
        const char refresh[] = "Refreshing Mailbox started";
        const size_t before = Count(veqprogram::LogText(), refresh);
        // The button is enabled once the panel has shown the list, a moment
        // after the log says it was read: a click before that does nothing.
        const auto refreshStarted = [&]() { return Count(veqprogram::LogText(), refresh) > before; };
        ASSERT_TRUE(veqtest::WaitFor(
            [&]() {
                return m_windows.Click("Veqora", kRefreshButtonX, kRefreshButtonY) &&
                       veqtest::WaitFor(refreshStarted, std::chrono::seconds(1));
            },
            std::chrono::seconds(20)))
            << veqprogram::LogText();
    }

    ASSERT_TRUE(m_windows.TypeKey("Veqora", XK_q, true));
    EXPECT_TRUE(veqtest::WaitFor([&]() { return !WindowShown(); }, std::chrono::seconds(2)))
        << "the window stays while the controller is waited for";
    EXPECT_EQ(veqora.WaitForExit(std::chrono::seconds(10)), 0) << veqora.Output();
    m_simulator.Resume();
}

INSTANTIATE_TEST_SUITE_P(WhileHung, VeqoraQuitWithAHungController,
                         testing::Values(HungDuring::IDLE, HungDuring::REFRESH, HungDuring::LOGIN),
                         [](const testing::TestParamInfo<HungDuring>& info) { return NameOf(info.param); });

}  // namespace
