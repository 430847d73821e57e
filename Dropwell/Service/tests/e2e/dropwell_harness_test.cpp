// The simulator a test starts is its own: when it cannot listen on the port it
// was given because another test's simulator is there, the start fails
// instead of the test going on against that other simulator.
#include "../support/ServiceHarness.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ServiceHarness, ASimulatorThatCannotListenIsNotMistakenForTheOneOnItsPort) {
    Json::Value theirs(Json::arrayValue);
    theirs.append(dwtest::Job(7, "Theirs", {"PDF"}));
    dwtest::SimulatorProcess first(dwtest::Fixture({{"Scans", {"", theirs}}}));
    EXPECT_THROW(dwtest::SimulatorProcess(dwtest::Fixture({{"Scans", {"", Json::Value()}}}), first.Port()),
                 std::runtime_error);
    EXPECT_EQ(first.JobIds("Scans"), std::vector<int>{7});
}

}  // namespace
