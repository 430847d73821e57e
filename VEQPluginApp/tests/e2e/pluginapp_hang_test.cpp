// VEQPluginApp run unattended against a controller that stops answering in
// the middle of a retrieval or a scan: the loss is noticed within the call
// time-out, the run ends with the failure status, and its teardown asks the
// lost connection nothing more, so the caller is not kept waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "ProgramTestSupport.h"
#include "TestSupport.h"
#include "ZeltoSim.h"

namespace {

// The call time-out of these runs (libvellora's VELLORA_TIMEOUT_MS).
constexpr std::chrono::seconds kCallTimeOut(10);
// How long the run may go on after the hang. Not a measure of speed: a run
// that waits for the controller's monitor (four minutes) or makes its teardown
// calls wait out the time-out one after the other (three of them) goes past it.
constexpr std::chrono::seconds kCeiling(3 * kCallTimeOut);
constexpr int kRunFailed = 2;

std::string Program() {
    return veqtest::BuildDir() + "/bin/VEQPluginApp";
}

// The demo controller, with scans that take minutes: a hang during one comes
// while the run waits for the scan's events.
Json::Value SlowScans() {
    Json::Value fixture = zeltosim::DemoFixture();
    fixture["scanning"]["pageDelayMs"] = 60000;
    return fixture;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(PluginAppHungController, TheRunFailsSoonAfterTheHangAndItsTeardownWaitsOnNothing) {
    zeltosim::Simulator simulator(SlowScans());
    simulator.Start("127.0.0.1", 0);
    zeltosim::JobOptions big;
    big.mailbox = "Accounting";
    big.name = "BigScan2";
    big.formats = {"PDF"};
    big.paddingBytesPerPage = 16u << 20;
    const int bigId = simulator.AddJob(big);
    simulator.SlowTransfer(bigId, 1u << 20);

    const struct {
        const char* name;
        std::string autorun;
        const char* underWay;  // the call after which the controller hangs
    } cases[] = {
        {"retrieval mid-transfer", "mailbox:Accounting:1234:" + std::to_string(bigId), "SCAN_getDataInMailbox"},
        {"scan", "scan", "SCAN_initiateScan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        veqtest::TempDir root;  // a log of the case's own
        veqtest::ScopedEnv ownRoot("VEQ_ROOT", root.Path().c_str());
        veqtest::TempDir out;
        simulator.Resume();
        simulator.ClearCalls();
        veqprogram::BackgroundProgram run(
            {Program(), "ip=127.0.0.1", "format=pdf", "savepath=" + out.Path(), "supresserror=1"},
            {{"VELLORA_PORT", std::to_string(simulator.Port())},
             {"VELLORA_TIMEOUT_MS", std::to_string(std::chrono::milliseconds(kCallTimeOut).count())},
             {"VEQUI_AUTORUN", c.autorun}});
        ASSERT_TRUE(veqtest::WaitFor([&]() { return simulator.CallCount(c.underWay) > 0; },
                                     std::chrono::seconds(60)))
            << run.Output();
        simulator.Hang();
        const auto hung = std::chrono::steady_clock::now();

        double failedAfter = -1;
        veqtest::WaitFor(
            [&]() {
                if (failedAfter < 0 && veqprogram::LogText().find("Unattended run failed") != std::string::npos) {
                    failedAfter = SecondsSince(hung);
                }
                return !run.Running();
            },
            kCeiling, std::chrono::milliseconds(50));
        const int status = run.WaitForExit(std::chrono::seconds(0));
        const double endedAfter = SecondsSince(hung);
        std::cout << "[ measured ] " << c.name << ", call time-out " << kCallTimeOut.count()
                  << " s: failure logged " << failedAfter << " s and process ended " << endedAfter
                  << " s after the hang" << std::endl;
        simulator.Resume();
        EXPECT_EQ(status, kRunFailed) << "still running " << kCeiling.count() << " s after the hang\n"
                                      << run.Output();
        const std::string log = veqprogram::LogText();
        EXPECT_NE(log.find("did not answer or closed the connection"), std::string::npos) << log;
        EXPECT_EQ(veqtest::FolderEntries(out.Path()), std::vector<std::string>{});
    }
}

}  // namespace
