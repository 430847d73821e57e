// scripts/ctest-run's output: every line fits 100 columns and reads as text,
// and a folded test name can still be read whole.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

const std::string kLongName = "Suite/ALongTestSuiteName.ATestWhoseNameAloneIsLongerThanAWholeLineOfTheTerminal"
                              "AndGoesOnAndOn/WithItsParameter";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs ctest-run on a build folder of its own whose tests are the given shell commands.
std::string CtestRunOutput(const veqtest::TempDir& folder,
                           const std::vector<std::pair<std::string, std::string>>& tests) {
    std::string testFile;
    for (const auto& [name, command] : tests)
        testFile += "add_test([=[" + name + "]=] /bin/sh -c [=[" + command + "]=])\n";
    veqtest::WriteFile(folder / "CTestTestfile.cmake", testFile);
    const veqtest::ChildResult result =
        veqtest::RunProgram({VEQ_SCRIPTS_DIR "/ctest-run", folder.Path()}, {{"VEQ_JOBS", "2"}}, 60);
    EXPECT_TRUE(result.exited);
    return result.output;
}

TEST(CtestRunOutput, EveryLineFitsAHundredColumnsAndReadsAsText) {
    veqtest::TempDir folder;
    const std::string output = CtestRunOutput(
        folder, {{kLongName, "exit 0"},
                 {"Short.Failing", "printf 'a\\001b\\tc\\n'; printf '%0300d\\n' 0; exit 1"}});
    for (const std::string& line : Lines(output)) {
        EXPECT_LE(line.size(), 100u) << line;
        for (const char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << "control character in: " << line;
    }
    // The failing test's output is there, its control character shown, its
    // long line whole (and once more at the end, among the failures' reasons).
    const std::string run = output.substr(0, output.find("Why tests failed:"));
    EXPECT_NE(run.find("a\\x01b"), std::string::npos) << output;
    std::string zeros;
    for (const std::string& line : Lines(run))
        if (line.find('0') != std::string::npos && line.find_first_not_of("0 ") == std::string::npos)
            zeros += line.substr(line.find('0'));
    EXPECT_EQ(zeros, std::string(300, '0')) << output;
}

// The end of a long run's output says why each test failed: gtest's failure
// lines, else the end of what the test printed; passed tests are not named.
TEST(CtestRunOutput, FailuresAreSummedUpLastWithTheirReasons) {
    veqtest::TempDir folder;
    const std::string output = CtestRunOutput(
        folder, {{"Quiet.Passing", "echo all well; exit 0"},
                 {"Gtest.Failing", "echo '[ RUN      ] Gtest.Failing'; echo noise; echo 'x_test.cpp:12: Failure';"
                                   "echo 'Value of: closed'; echo 'the about box stays open'; "
                                   "for i in 1 2 3 4 5 6 7 8; do echo later $i; done; exit 1"},
                 {"Crashed.Early", "for i in 1 2 3 4 5 6 7 8; do echo step $i; done; exit 3"}});
    const std::string::size_type at = output.find("Why tests failed:");
    ASSERT_NE(at, std::string::npos) << output;
    const std::vector<std::string> why = Lines(output.substr(at));
    const auto has = [&](const std::string& text) {
        for (const std::string& line : why)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("Gtest.Failing: Failed.")) << output;
    EXPECT_TRUE(has("x_test.cpp:12: Failure")) << output;
    EXPECT_TRUE(has("the about box stays open")) << output;
    EXPECT_FALSE(has("noise")) << output;
    EXPECT_TRUE(has("Crashed.Early: Failed.")) << output;
    EXPECT_TRUE(has("step 8")) << output;
    EXPECT_FALSE(has("step 3")) << output;
    EXPECT_FALSE(has("Quiet.Passing")) << output;
    EXPECT_FALSE(has("all well")) << output;
}

TEST(CtestRunOutput, AFoldedTestNameReadsWhole) {
    veqtest::TempDir folder;
    const std::vector<std::string> lines = Lines(CtestRunOutput(folder, {{kLongName, "exit 0"}}));
    std::string name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string::size_type start = lines[i].find("Suite/");
        if (start == std::string::npos) continue;
        name = lines[i].substr(start);
        EXPECT_NE(lines[i].find("Passed"), std::string::npos) << lines[i];
        // The rest of the name on the lines below, indented to where it began.
        for (std::size_t j = i + 1; j < lines.size() && lines[j].find_first_not_of(' ') == start; ++j)
            name += lines[j].substr(start);
        break;
    }
    EXPECT_EQ(name, kLongName);
}

}  // namespace
