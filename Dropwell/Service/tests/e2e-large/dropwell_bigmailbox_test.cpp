// Mailboxes whose job list is larger than one frame of the controller's
// protocol, with real processes: a mailbox of 20,000 jobs is mirrored whole,
// and one that grows past that size while mapped keeps receiving its scans.
// Judged by the files placed and the controller's job list.
#include "../support/ServiceTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <set>

namespace {

using veqtest::FileExists;
using veqtest::WaitFor;

// The longest wait for a mailbox of thousands of jobs to be placed, on a busy
// machine and under the sanitizers (seconds without them).
constexpr auto kMirrored = std::chrono::seconds(480);
constexpr auto kArrival = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(500);

std::string JobName(int id) {
    char name[16];
    std::snprintf(name, sizeof name, "J%05d", id);
    return name;
}

// Small one-page PDF jobs 1..count named J00001..., each listed with extra
// attribute bytes (padding) to make the list as large as a test needs.
Json::Value ManyJobs(int count, size_t padding) {
    Json::Value jobs(Json::arrayValue);
    for (int id = 1; id <= count; ++id) {
        Json::Value job = dwtest::Job(id, JobName(id), {"PDF"});
        job["width"] = 32;
        job["height"] = 32;
        if (padding) job["attributes"]["PADDING"] = std::string(padding, 'p');
        jobs.append(job);
    }
    return jobs;
}

// The names in a folder (not "." and "..").
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Whether folder holds exactly the files of jobs 1..count.
bool HoldsJobs(const std::string& folder, int count) {
    const std::set<std::string> names = Names(folder);
    if (names.size() != static_cast<size_t>(count)) return false;
    for (int id = 1; id <= count; ++id)
        if (!names.count(JobName(id) + ".PDF")) return false;
    return true;
}

// What a failed wait shows: how many files came, and the log's end.
std::string Progress(const std::string& folder) {
    const std::string log = dwtest::ServiceLog();
    return std::to_string(Names(folder).size()) + " entries in the folder; log ends:\n" +
           log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
}

class BigMailbox : public dwtest::ServiceTest {
protected:
    std::string MapAndStart(const Json::Value& jobs) {
        Start(dwtest::Fixture({{"Scans", {"", jobs}}}));
        const std::string folder = Folder("mapped");
        Map("Scans", folder);
        return folder;
    }
    // Adds a scan with padding bytes of listed attributes; returns its id.
    int AddScan(const std::string& name, size_t padding) {
        Json::Value command;
        command["command"] = "add-job";
        command["mailbox"] = "Scans";
        command["job"]["name"] = name;
        command["job"]["formats"].append("PDF");
        command["job"]["width"] = 32;
        command["job"]["height"] = 32;
        if (padding) command["job"]["attributes"]["PADDING"] = std::string(padding, 'p');
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        return sim->Ctl({"json", Json::writeString(writer, command)})["id"].asInt();
    }
};

TEST_F(BigMailbox, AMailboxOfTwentyThousandJobsIsMirroredWhole) {
    // About 251 bytes a listed job: 20,000 take about 5 MiB, more than a frame holds.
    const int count = 20000;
    const std::string folder = MapAndStart(ManyJobs(count, 0));
    ASSERT_TRUE(WaitFor([&] { return HoldsJobs(folder, count); }, kMirrored, kPoll)) << Progress(folder);
    EXPECT_EQ(sim->JobIds("Scans").size(), static_cast<size_t>(count)) << "nothing was deleted on the controller";

    // A scan to the full mailbox arrives too.
    const int id = AddScan("Later", 0);
    EXPECT_TRUE(WaitFor([&] { return FileExists(folder + "/Later.PDF"); }, kArrival, kPoll)) << Progress(folder);
    EXPECT_TRUE(dwtest::Contains(sim->JobIds("Scans"), id));
}

TEST_F(BigMailbox, AMailboxThatGrowsPastOneFrameKeepsReceivingScans) {
    // 3,000 jobs of about 1.25 KiB each: a list of about 3.7 MiB, within one
    // frame (4 MiB). Six scans of 120 KB of attributes each take it to about
    // 4.4 MiB: the later ones are listed beyond one frame.
    const int count = 3000;
    const std::string folder = MapAndStart(ManyJobs(count, 1000));
    ASSERT_TRUE(WaitFor([&] { return HoldsJobs(folder, count); }, kMirrored, kPoll)) << Progress(folder);

    const std::vector<std::string> scans = {"Past1", "Past2", "Past3", "Past4", "Past5", "Past6"};
    for (const std::string& name : scans) {
        AddScan(name, 120 * 1000);
        EXPECT_TRUE(WaitFor([&] { return FileExists(folder + "/" + name + ".PDF"); }, kArrival, kPoll))
            << name << ": " << Progress(folder);
    }
    EXPECT_EQ(Names(folder).size(), static_cast<size_t>(count) + scans.size());
}

}  // namespace
