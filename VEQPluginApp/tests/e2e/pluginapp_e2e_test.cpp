// VEQPluginApp end to end against a simulated controller of the test's own:
// unattended scans and mailbox retrievals leave files that the standard tools
// open, and every error ends the program with a non-zero status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include <wx/dir.h>

#include "CryptService.h"
#include "ProgramTestSupport.h"
#include "TestSupport.h"
#include "ZeltoSim.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

std::string Program() {
    return veqtest::BuildDir() + "/bin/VEQPluginApp";
}

// The files of the folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder) {
    // Lists every entry of the folder, subfolders included, which is how the error cases see that
    // no folder was left behind. A folder that cannot be opened yields an empty list, the same as
    // an empty folder.
    std::vector<std::string> names;
    wxDir dir(folder);
    wxString name;
    for (bool found = dir.IsOpened() && dir.GetFirst(&name); found; found = dir.GetNext(&name)) {
        names.push_back(name.ToStdString());
    }
    // wxDir returns names in file-system order, so sorting gives the tests a stable order to
    // compare against.
    std::sort(names.begin(), names.end());
    return names;
}

// The tool counts as accepting the file only when it exited on its own, not killed at the
// 60-second limit, and with status 0. For example, pdfinfo exits 0 only when it can parse the PDF.
bool ToolAccepts(const std::string& tool, const std::string& file) {
    const veqtest::ChildResult result = veqtest::RunProgram({tool, file}, {}, 60);
    return result.exited && result.status == 0;
}

// Each test gets a fresh simulator and an empty output folder, so jobs, call counts and files
// never carry over from one test to the next.
class PluginAppEndToEnd : public testing::Test {
protected:
    // Port 0 lets the system choose a free port. Every run reads it back through Port() and hands
    // it to the program in VELLORA_PORT.
    void SetUp() override { m_simulator.Start("127.0.0.1", 0); }

    // Starts the program as a child process with the options after its path and a 120-second
    // limit. A port of 0 means the simulator's own port. An empty autorun leaves VEQUI_AUTORUN
    // unset instead of setting it to an empty value.
    veqtest::ChildResult Run(const std::vector<std::string>& options, const std::string& autorun,
                             int port = 0) {
        std::vector<std::string> argv = {Program()};
        argv.insert(argv.end(), options.begin(), options.end());
        Env env = {{"VELLORA_PORT", std::to_string(port ? port : m_simulator.Port())}};
        if (!autorun.empty()) {
            env.push_back({"VEQUI_AUTORUN", autorun});
        }
        return veqtest::RunProgram(argv, env, 120);
    }
    // Searches the mailbox's jobs by name. The callers assert the result is not 0, so 0 is how
    // this helper reports that no such job exists.
    int JobId(const std::string& mailbox, const std::string& name) {
        for (const zeltosim::JobInfo& job : m_simulator.Jobs(mailbox)) {
            if (job.name == name) {
                return job.id;
            }
        }
        return 0;
    }
    // The session folders the plug-in left in its cache.
    std::vector<std::string> CacheLeftovers() {
        // The name is appended with no separator, so ConfigFolder() has to end with one.
        return FilesIn(veqprogram::ConfigFolder() + "VEQPluginCache");
    }

    zeltosim::Simulator m_simulator;
    veqtest::TempDir m_out;
};

// supresserror=1 keeps every error out of message boxes, so the run needs no one at the screen.
// The "scan" autorun starts a scan session without input.
TEST_F(PluginAppEndToEnd, AnUnattendedPdfScanLeavesOnePdfPerPage) {
    const veqtest::ChildResult result =
        Run({"ip=127.0.0.1", "format=pdf", "savepath=" + m_out.Path(), "supresserror=1"}, "scan");
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.status, 0) << result.output;
    const std::vector<std::string> files = FilesIn(m_out.Path());
    ASSERT_FALSE(files.empty());
    // Names are numbered from 1 by their position in the sorted listing. Each file must be a PDF
    // that pdfinfo can read.
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i], "Scan_image" + std::to_string(i + 1) + ".pdf");
        EXPECT_TRUE(ToolAccepts("/usr/bin/pdfinfo", m_out / files[i])) << files[i];
    }
    // The server is recorded in the enciphered settings.
    std::string settings;
    // The settings are stored enciphered, so they are read back through CryptService and then
    // searched as plain text for the server's address and name.
    ASSERT_TRUE(CryptService::Read(wxString(veqprogram::ConfigFolder() + "veq_config").ToStdWstring(), settings));
    EXPECT_NE(settings.find("127.0.0.1"), std::string::npos) << settings;
    EXPECT_NE(settings.find(m_simulator.ServerName()), std::string::npos);
    // The plug-in's cache is in the shared config folder, so any session folder still there at
    // this point was left by this run.
    EXPECT_TRUE(CacheLeftovers().empty()) << "the session's cache files go with the images";
}

// The format is given in capitals, yet the files end in lower-case ".jpeg". This shows the option
// is matched without regard to case and the extension comes from the format table.
TEST_F(PluginAppEndToEnd, AnUnattendedJpegScanLeavesJpegFiles) {
    const veqtest::ChildResult result =
        Run({"ip=127.0.0.1", "format=JPEG", "savepath=" + m_out.Path(), "supresserror=1"}, "scan");
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.status, 0) << result.output;
    const std::vector<std::string> files = FilesIn(m_out.Path());
    ASSERT_FALSE(files.empty());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i], "Scan_image" + std::to_string(i + 1) + ".jpeg");
        EXPECT_TRUE(ToolAccepts("/usr/bin/identify", m_out / files[i])) << files[i];
    }
}

TEST_F(PluginAppEndToEnd, AMailboxJobLeavesMailboxImageFiles) {
    // The job comes from the simulator's own fixture. Its id is looked up by name because the
    // simulator assigns ids itself.
    const int job = JobId("Accounting", "Invoice 2024-117");
    ASSERT_NE(job, 0);
    // Neither level of this path exists yet, so the run must make both before it can write.
    const std::string savePath = m_out / "new/folder";  // made by the program
    const veqtest::ChildResult result =
        Run({"ip=127.0.0.1", "format=tiff", "savepath=" + savePath, "supresserror=1"},
            "mailbox:Accounting:1234:" + std::to_string(job));
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.status, 0) << result.output;
    // The tiff option gives files with the Mailbox_ prefix and the .tiff extension; this job gives
    // exactly two.
    EXPECT_EQ(FilesIn(savePath), (std::vector<std::string>{"Mailbox_image1.tiff", "Mailbox_image2.tiff"}));
    for (const std::string& file : FilesIn(savePath)) {
        EXPECT_TRUE(ToolAccepts("/usr/bin/tiffinfo", savePath + "/" + file)) << file;
    }
    EXPECT_TRUE(m_simulator.HasJob(job)) << "retrieving leaves the job in its mailbox";
}

// With errors suppressed no message is shown: the status says that the run
// failed and the log says why, for every way a run can fail.
TEST_F(PluginAppEndToEnd, ErrorsEndTheRunSilentlyWithANonZeroStatusAndTheirReasonLogged) {
    // A plain file named "file" does two jobs. It makes "file/sub" impossible as a folder, and it
    // is the single entry every case expects to find in m_out at the end.
    veqtest::WriteFile(m_out / "file", "not a folder");
    // A copy of the program with the libraries but no Plugins folder beside it.
    veqtest::TempDir bare;
    // Builds a copy that has bin and lib beside each other like the build folder but no Plugins
    // folder, so loading the plug-in is the only step that can fail.
    ASSERT_EQ(mkdir((bare / "bin").c_str(), 0777), 0);
    ASSERT_EQ(symlink((veqtest::BuildDir() + "/lib").c_str(), (bare / "lib").c_str()), 0);
    ASSERT_TRUE(veqtest::RunProgram({"/bin/cp", Program(), bare / "bin/VEQPluginApp"}).status == 0);
    // A reserved loopback port where no simulator listens, for the case in which the controller
    // never answers.
    const veqtest::ReservedLoopbackPort dead;
    const int deadPort = dead.Port();
    // 300 characters is more than the usual 255-byte limit on one name in Linux file systems. The
    // path passes the program's own check, but mkdir fails with ENAMETOOLONG.
    const std::string tooLongName(300, 'x');  // passes the check, cannot be made

    enum class Fault { NONE, BUSY_SCANNER, CANCEL_DURING_SCAN, MAILBOX_NOT_LISTED };
    const struct {
        const char* name;
        std::string program;
        std::string savePath;
        int port;
        std::string autorun;
        Fault fault;
        int status;
        const char* reason;
    } cases[] = {
        {"bad save path", Program(), m_out / "file/sub", 0, "scan", Fault::NONE, 1, "Run refused: Invalid path"},
        {"empty save path", Program(), "", 0, "scan", Fault::NONE, 1, "Run refused: Invalid path"},
        {"save folder cannot be made", Program(), m_out / ("new/" + tooLongName), 0, "scan", Fault::NONE, 1,
         "Run refused: Invalid path"},
        {"missing plug-in", bare / "bin/VEQPluginApp", m_out / "new/sub", 0, "scan", Fault::NONE, 1,
         "Run refused: Can't Load plugin from "},
        {"no controller", Program(), m_out / "new/sub", deadPort, "scan", Fault::NONE, 2, "does not answer"},
        {"scanner busy", Program(), m_out / "new/sub", 0, "scan", Fault::BUSY_SCANNER, 2, "The scanner is busy"},
        {"scan cancelled", Program(), m_out / "new/sub", 0, "scan", Fault::CANCEL_DURING_SCAN, 2, "Cancelled."},
        {"wrong mailbox password", Program(), m_out / "new/sub", 0, "mailbox:Accounting:wrong:1", Fault::NONE, 2,
         "or its password is not correct"},
        {"mailbox the controller cannot list", Program(), m_out / "new/sub", 0, "mailbox:Accounting:1234:1",
         Fault::MAILBOX_NOT_LISTED, 2, "The controller could not list the jobs of the mailbox \"Accounting\"."},
    };
    // Each case sets VEQ_ROOT to its own folder, so LogText() sees only this run's log and the
    // reason found cannot come from an earlier case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        veqtest::TempDir root;  // a log of the case's own
        veqtest::ScopedEnv ownRoot("VEQ_ROOT", root.Path().c_str());
        // Calls and faults from the previous case are cleared, so the call counts checked below
        // and the injected results belong to this case alone.
        m_simulator.ClearCalls();
        m_simulator.ClearFaults();
        if (c.fault == Fault::BUSY_SCANNER) {
            // Injects a failing result for the scan request, which the case table expects to be
            // logged as a busy scanner.
            m_simulator.InjectResult("SCAN_initiateScan", -6);
        }
        if (c.fault == Fault::MAILBOX_NOT_LISTED) {
            m_simulator.InjectResult("SCAN_getJobListInMailbox", -11, 1000);
        }
        // The controller ends the scan as cancelled once it has begun.
        std::thread canceller;
        if (c.fault == Fault::CANCEL_DURING_SCAN) {
            // The thread polls for up to 60 seconds until the program has asked for a scan, and
            // only then raises the event. If the scan is never requested, no event is sent and the
            // case fails on its status and log.
            canceller = std::thread([this]() {
                if (veqtest::WaitFor([this]() { return m_simulator.CallCount("SCAN_initiateScan") > 0; },
                                     std::chrono::seconds(60))) {
                    m_simulator.RaiseScanEvent(2, 0);
                }
            });
        }
        // Unlike Run(), this passes no format= option and uses a 60-second limit.
        Env env = {{"VELLORA_PORT", std::to_string(c.port ? c.port : m_simulator.Port())},
                   {"VEQUI_AUTORUN", c.autorun}};
        const veqtest::ChildResult result = veqtest::RunProgram(
            {c.program, "ip=127.0.0.1", "savepath=" + c.savePath, "supresserror=1"}, env, 60);
        // The thread must be joined before it goes out of scope. Destroying a std::thread that can
        // still be joined calls std::terminate.
        if (canceller.joinable()) {
            canceller.join();
        }
        ASSERT_TRUE(result.exited) << result.output;
        EXPECT_EQ(result.status, c.status) << result.output;
        const std::string log = veqprogram::LogText();
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        // A mailbox whose job list cannot be fetched must not be reported as a wrong password.
        if (c.fault == Fault::MAILBOX_NOT_LISTED) {
            EXPECT_EQ(log.find("password is not correct"), std::string::npos) << "not a password's fault";
        }
        if (c.status == 2) {
            EXPECT_NE(log.find("Run ended without images"), std::string::npos) << log;
        }
        // A refused run must end before it reaches the scanner, so the simulator must never see a
        // scan request.
        if (c.status == 1) {
            EXPECT_EQ(m_simulator.CallCount("SCAN_initiateScan"), 0u) << "a refused run asks for no scan";
        }
        // A run that is refused or brings nothing leaves no folder behind.
        EXPECT_EQ(FilesIn(m_out.Path()), std::vector<std::string>{"file"});
    }
    // Clears the last case's injected fault from the simulator.
    m_simulator.ClearFaults();
}

// Images that cannot be written into the save folder (a full disk) end the
// run with status 1 and say why and where: in the log, and in a message box
// unless errors are suppressed.
TEST_F(PluginAppEndToEnd, ImagesThatCannotBeWrittenAreReportedWithTheirCauseAndFolder) {
    // A 256 KiB file system. It cannot hold a page padded to 1 MiB (1u << 20 = 1,048,576 bytes),
    // so the single image fails with the disk full. The test is skipped where such a file system
    // cannot be mounted.
    veqtest::SmallDisk disk(256 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "a small file system cannot be mounted here";
    zeltosim::JobOptions big;
    big.mailbox = "Accounting";
    big.name = "Big";
    big.formats = {"TIFF"};
    big.paddingBytesPerPage = 1u << 20;
    const std::string autorun = "mailbox:Accounting:1234:" + std::to_string(m_simulator.AddJob(big));
    const std::string folder = disk / "Scans";
    // The expected message names the cause, the folder and a count of unsaved images out of all
    // images. Here the job has one image, so it reads "1 of 1".
    const std::string expected =
        "The job could not be saved: the disk is full, in the folder " + folder + ". 1 of 1 images were not saved.";

    {
        veqtest::TempDir root;
        veqtest::ScopedEnv ownRoot("VEQ_ROOT", root.Path().c_str());
        const veqtest::ChildResult result =
            Run({"ip=127.0.0.1", "format=tiff", "savepath=" + folder, "supresserror=1"}, autorun);
        ASSERT_TRUE(result.exited) << result.output;
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(veqprogram::LogText().find(expected), std::string::npos) << veqprogram::LogText();
        EXPECT_TRUE(veqtest::FolderEntries(disk.Path()).empty()) << "no part of an image, no folder made for it";
    }

    veqtest::TempDir root;
    veqtest::ScopedEnv ownRoot("VEQ_ROOT", root.Path().c_str());
    // The second run has no supresserror option, so after logging the reason it shows a box titled
    // Veqora and keeps running until the box is closed.
    veqprogram::X11Windows windows;
    ASSERT_TRUE(windows.Ok());
    veqprogram::BackgroundProgram program(
        {Program(), "ip=127.0.0.1", "format=tiff", "savepath=" + folder},
        {{"VELLORA_PORT", std::to_string(m_simulator.Port())}, {"VEQUI_AUTORUN", autorun}});
    // The session's dialog has gone once the images are written out.
    ASSERT_TRUE(veqtest::WaitFor([&]() { return veqprogram::LogText().find(expected) != std::string::npos; },
                                 std::chrono::seconds(60)))
        << program.Output();
    EXPECT_TRUE(veqtest::WaitFor([&]() { return windows.AnyViewable("Veqora"); }, std::chrono::seconds(30)))
        << "no message box";
    windows.CloseViewable("Veqora");
    // Closing the box is what lets the program end, again with status 1.
    EXPECT_EQ(program.WaitForExit(), 1) << program.Output();
}

TEST_F(PluginAppEndToEnd, WithoutSuppressionAnErrorIsShownAndEndsTheRunWhenClosed) {
    veqprogram::X11Windows windows;
    ASSERT_TRUE(windows.Ok());
    // "savepath=" is empty, so the run fails with an invalid path. The test expects "yes" not to
    // suppress the error, so a box appears.
    veqprogram::BackgroundProgram program({Program(), "ip=127.0.0.1", "savepath=", "supresserror=yes"},
                                          {{"VELLORA_PORT", std::to_string(m_simulator.Port())}});
    ASSERT_TRUE(veqtest::WaitFor([&]() { return windows.AnyViewable("Veqora"); }, std::chrono::seconds(30)));
    EXPECT_TRUE(program.Running());
    // The box appears before any connection to the controller is attempted, and the simulator has
    // seen no connect call while the box waits.
    EXPECT_EQ(m_simulator.CallCount("INIT_connectUTF8"), 0u) << "nothing runs on after the error";
    windows.CloseViewable("Veqora");
    EXPECT_EQ(program.WaitForExit(), 1) << program.Output();
}

// Under a window manager (openbox) the message box's title bar shows its
// title whole, as drawn for a plain window of that title wide enough for any.
TEST_F(PluginAppEndToEnd, UnderAWindowManagerAnErrorsBoxShowsItsWholeTitle) {
    veqprogram::X11Windows windows;
    ASSERT_TRUE(windows.Ok());
    veqprogram::WindowManager manager;
    ASSERT_TRUE(manager.Managing()) << "openbox (installed by scripts/setup) did not start: " << manager.Output();
    constexpr int kTitleBar = 17;  // the rows of openbox's title bar right above a window
    const auto box = [&]() {
        return windows.FindViewable([](Window, const std::string& name, int, int) { return name == "Veqora"; });
    };
    // Polls for up to 20 seconds until the window is the active one and its drawn title rows are
    // not empty. The rows are handed back through the title parameter.
    const auto titleOfActive = [&](Window window, std::vector<std::string>& title) {
        return veqtest::WaitFor(
            [&]() {
                title = windows.ActiveWindow() == window ? windows.DrawnTitle(window, kTitleBar)
                                                          : std::vector<std::string>();
                return !title.empty();
            },
            std::chrono::seconds(20));
    };

    // Two errors are tested: an empty save path with a simulator that answers, and a valid save
    // path whose port has no controller.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"ip=127.0.0.1", "savepath="},                       // "Invalid path"
          std::vector<std::string>{"ip=127.0.0.1", "savepath=" + m_out.Path()}}) {  // no controller answers
        SCOPED_TRACE(options.back());
        std::vector<std::string> argv = {Program()};
        argv.insert(argv.end(), options.begin(), options.end());
        const veqtest::ReservedLoopbackPort dead;
        // Only the empty-path run uses the simulator's port; the other points at the dead port.
        const int port = options.back() == "savepath=" ? m_simulator.Port() : dead.Port();
        veqprogram::BackgroundProgram program(argv, {{"VELLORA_PORT", std::to_string(port)}});
        ASSERT_TRUE(veqtest::WaitFor([&]() { return box() != 0; }, std::chrono::seconds(30))) << program.Output();
        std::vector<std::string> shown;
        ASSERT_TRUE(titleOfActive(box(), shown)) << "no title drawn";
        windows.CloseViewable("Veqora");
        EXPECT_NE(program.WaitForExit(), -2) << program.Output();

        std::vector<std::string> whole;
        // A plain 600-pixel-wide window with the same title gives the title bar as drawn in full.
        // The error box's title must match it row for row.
        const Window reference = windows.Create("Veqora", 600, 100);
        ASSERT_TRUE(titleOfActive(reference, whole));
        windows.Destroy(reference);
        EXPECT_EQ(shown, whole) << "the title is cut";
    }
}

// Where the window manager shows a window: its frame's rectangle on the
// screen (the window grown by the frame's sides, _NET_FRAME_EXTENTS), as the
// X server has it.
bool FrameOnScreen(Window window, int& x, int& y, int& width, int& height) {
    // Opens a display connection of its own and closes it before returning, so the caller needs no
    // display of its own.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    bool known = false;
    {
        // Kept in an inner scope, so it ends before XCloseDisplay closes the connection.
        veqprogram::DroppedXErrors dropped(display);
        XWindowAttributes attributes;
        Window child = 0;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        // The size comes from the window's attributes, and its origin on the root window from
        // XTranslateCoordinates. The four frame sides are read as 32-bit CARDINALs, which Xlib
        // hands back as an array of long. All three calls must succeed and exactly four values
        // must come back.
        if (XGetWindowAttributes(display, window, &attributes) &&
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) &&
            XGetWindowProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                               XA_CARDINAL, &type, &format, &count, &left, &data) == Success &&
            data && count == 4) {
            const long* sides = reinterpret_cast<const long*>(data);  // left, right, top, bottom
            // For example, a 500x300 window at 710,390 with sides 1,1,17,1 gives a frame at
            // 709,373 that is 502 wide and 318 high.
            x -= sides[0];
            y -= sides[2];
            width = attributes.width + sides[0] + sides[1];
            height = attributes.height + sides[2] + sides[3];
            known = true;
        }
        // The property buffer is freed whether or not it held four values.
        if (data) {
            XFree(data);
        }
    }
    XCloseDisplay(display);
    return known;
}

// Under a window manager (openbox) the dialog opens centred on the screen,
// or on the point pos= names, where the X server shows it.
TEST_F(PluginAppEndToEnd, UnderAWindowManagerTheDialogOpensCentredOnTheScreenOrTheGivenPoint) {
    veqprogram::X11Windows windows;
    ASSERT_TRUE(windows.Ok());
    veqprogram::WindowManager manager;
    ASSERT_TRUE(manager.Managing()) << "openbox (installed by scripts/setup) did not start: " << manager.Output();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The screen size is read once through a short-lived connection, to work out where the
    // screen's centre is.
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    // The toolkit's guess of the frame's title bar may differ from openbox's by a few rows.
    constexpr int kSlack = 3;

    const struct {
        const char* name;
        std::vector<std::string> options;
        int centreX, centreY;
    } cases[] = {
        {"no point", {}, screenWidth / 2, screenHeight / 2},
        {"pos=900,700", {"pos=900,700"}, 900, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {Program(), "savepath=" + m_out.Path()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        veqprogram::BackgroundProgram program(argv, {{"VELLORA_PORT", std::to_string(m_simulator.Port())}});
        // Only a window titled Veqora that is at least 450 pixels wide counts as the dialog.
        const auto dialog = [&]() {
            return windows.FindViewable(
                [](Window, const std::string& name, int width, int) { return name == "Veqora" && width >= 450; });
        };
        int x = 0, y = 0, width = 0, height = 0;
        const bool centred = veqtest::WaitFor(
            [&]() {
                const Window window = dialog();
                // The frame's centre is x + width/2, y + height/2. For example, a 600x400 frame at
                // 660,340 on a 1920x1080 screen gives 960,540, the screen's centre. Each axis may
                // differ by up to kSlack.
                return window && FrameOnScreen(window, x, y, width, height) &&
                       std::abs(x + width / 2 - c.centreX) <= kSlack &&
                       std::abs(y + height / 2 - c.centreY) <= kSlack;
            },
            std::chrono::seconds(20));
        EXPECT_TRUE(centred) << "frame " << width << "x" << height << " at " << x << "," << y << " on a screen of "
                             << screenWidth << "x" << screenHeight << "\n"
                             << program.Output();
        windows.CloseViewable("Veqora");
        EXPECT_NE(program.WaitForExit(), -2) << program.Output();
    }
}

}  // namespace
