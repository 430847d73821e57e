// The fixture the service's end-to-end tests share: a folder of the test's
// own for mapped folders, a simulator and a host, the host stopped (and its
// clean exit checked) at the end.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ServiceHarness.h"
#include "TestSupport.h"

namespace dwtest {

inline bool Contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// How many calls of function the controller took.
inline size_t Calls(SimulatorProcess& sim, const std::string& function) {
    return sim.Ctl({"calls", function})["calls"].size();
}

// How many calls of function whose argument name had value.
inline size_t CallsWith(SimulatorProcess& sim, const std::string& function, const std::string& name,
                        const std::string& value) {
    size_t count = 0;
    const Json::Value answer = sim.Ctl({"calls", function});
    for (const auto& call : answer["calls"]) {
        for (const auto& argument : call["arguments"]) {
            if (argument[0].asString() == name && argument[1].asString() == value) ++count;
        }
    }
    return count;
}

class ServiceTest : public ::testing::Test {
protected:
    // A folder below the test's own, made when missing.
    std::string Folder(const std::string& relative) {
        const std::string path = box / relative;
        ::mkdir(path.c_str(), 0755);
        return path;
    }
    std::string Details(const std::string& folder) { return FolderAndLog(folder); }
    void TearDown() override {
        if (host) {
            EXPECT_EQ(host->Stop(), 0);
        }
    }

    veqtest::TempDir box;
    std::unique_ptr<SimulatorProcess> sim;
    std::unique_ptr<HostProcess> host;
};

}  // namespace dwtest
