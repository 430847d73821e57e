// Where the plug-in host writes scanned images, and what it does with images
// that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PluginOutput.h"
#include "TestSupport.h"

namespace {

// Holds an image's bytes in memory. The source is taken as an int and cast, so the tests can also
// pass values outside the named sources, such as 7.
class MemoryImage : public veq::VEQScannedImage {
public:
    MemoryImage(veq::types::FileFormat format, int source, std::shared_ptr<std::vector<unsigned char>> data)
        : VEQScannedImage(format, static_cast<veq::VEQScannedImageSourceType>(source)), m_data(std::move(data)) {}
    // Returns the same shared buffer each time. It may be null, which the writer must handle.
    std::shared_ptr<std::vector<unsigned char>> GetImageData() override { return m_data; }
    veq::VEQScannedImageSourceType GetImageSourceType() override { return m_sourceType; }

private:
    std::shared_ptr<std::vector<unsigned char>> m_data;
};

// Empty text gives an empty buffer that is still not null, unlike passing nullptr.
std::shared_ptr<std::vector<unsigned char>> Bytes(const std::string& text) {
    return std::make_shared<std::vector<unsigned char>>(text.begin(), text.end());
}

// The prefix comes from the source: Scan and None give Scan_image, Mailbox gives Mailbox_image,
// and an unknown source gives a bare "image". The number has no leading zeros. A format missing
// from the table gives an empty extension, so the name ends in a dot.
TEST(PluginOutput, FileNamesFollowTheSourceAndTheFormat) {
    const FormatTable formats = MakeFormatTable();
    const struct {
        int source;
        size_t number;
        veq::types::FileFormat format;
        const char* name;
    } cases[] = {
        {veq::VEQScannedImageSourceScan, 1, veq::types::pdf, "/out/Scan_image1.pdf"},
        {veq::VEQScannedImageSourceMailbox, 2, veq::types::tiff, "/out/Mailbox_image2.tiff"},
        {veq::VEQScannedImageSourceNone, 10, veq::types::jpeg, "/out/Scan_image10.jpeg"},
        {7, 3, veq::types::pdf, "/out/image3.pdf"},
        {veq::VEQScannedImageSourceScan, 1, static_cast<veq::types::FileFormat>(9), "/out/Scan_image1."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputFileName("/out/", c.source, c.number, ExtensionOf(formats, c.format)), c.name);
    }
}

// Images with null or empty data are counted as failed and not written. Numbering follows each
// image's position in the list, not how many were written, so the fourth image is still
// Mailbox_image4 after two gaps.
TEST(PluginOutput, EveryImageWithDataIsWrittenAndTheOthersAreCounted) {
    veqtest::TempDir folder;
    const std::vector<std::shared_ptr<veq::VEQScannedImage>> images = {
        std::make_shared<MemoryImage>(veq::types::pdf, 1, Bytes("%PDF-one")),
        std::make_shared<MemoryImage>(veq::types::pdf, 1, nullptr),
        std::make_shared<MemoryImage>(veq::types::pdf, 1, Bytes("")),
        std::make_shared<MemoryImage>(veq::types::pdf, 1, Bytes("%PDF-four")),
    };
    const OutputReport report = WriteScannedImages(folder.Path() + "/", images, MakeFormatTable());
    EXPECT_EQ(report.m_written, 2u);
    EXPECT_EQ(report.m_failed, 2u);
    EXPECT_EQ(veqtest::ReadFile(folder / "Mailbox_image1.pdf"), "%PDF-one");
    EXPECT_FALSE(veqtest::FileExists(folder / "Mailbox_image2.pdf"));
    EXPECT_FALSE(veqtest::FileExists(folder / "Mailbox_image3.pdf"));
    EXPECT_EQ(veqtest::ReadFile(folder / "Mailbox_image4.pdf"), "%PDF-four");
}

// A run killed while it wrote left a hidden part; the next run into that
// folder removes it, and leaves the part of a run still going.
TEST(PluginOutput, TheNextRunRemovesThePartsOfEndedRunsFromItsFolder) {
    veqtest::TempDir folder;
    // A child that exits at once and is reaped gives the pid of a process that is no longer
    // running.
    pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    // Parts are named with a leading dot and a ".tmp-<pid>-<n>" suffix. The first part carries the
    // reaped pid and counts as the part of an ended run.
    const std::string stale = ".Scan_image1.pdf.tmp-" + std::to_string(ended) + "-0";
    // The test's parent process stays alive while the test runs, so a part carrying its pid counts
    // as belonging to a running process.
    const std::string running = ".Scan_image1.pdf.tmp-" + std::to_string(getppid()) + "-0";
    veqtest::WriteFile(folder / stale, "%PDF-part");
    veqtest::WriteFile(folder / running, "%PDF-part");
    const std::vector<std::shared_ptr<veq::VEQScannedImage>> images = {
        std::make_shared<MemoryImage>(veq::types::pdf, veq::VEQScannedImageSourceScan, Bytes("%PDF-one")),
    };
    EXPECT_EQ(WriteScannedImages(folder.Path() + "/", images, MakeFormatTable()).m_written, 1u);
    // The listing shows hidden names too. The part from the ended run is gone, while the live
    // run's part is kept.
    EXPECT_EQ(veqtest::FolderEntries(folder.Path()), (std::vector<std::string>{running, "Scan_image1.pdf"}));
}

TEST(PluginOutput, AFileThatCannotBeOpenedIsSkippedAndTheRestGoOut) {
    veqtest::TempDir folder;
    // A folder in the way of the first file.
    ASSERT_EQ(mkdir((folder / "Scan_image1.jpeg").c_str(), 0777), 0);
    const std::vector<std::shared_ptr<veq::VEQScannedImage>> images = {
        std::make_shared<MemoryImage>(veq::types::jpeg, 0, Bytes("one")),
        std::make_shared<MemoryImage>(veq::types::jpeg, 0, Bytes("two")),
    };
    const OutputReport report = WriteScannedImages(folder.Path() + "/", images, MakeFormatTable());
    EXPECT_EQ(report.m_written, 1u);
    EXPECT_EQ(report.m_failed, 1u);
    EXPECT_EQ(veqtest::ReadFile(folder / "Scan_image2.jpeg"), "two");
}

// A 64 KiB file system cannot hold a 200,000-byte image. The old Scan_image1.pdf survives, the
// small image is still written, and the listing holds no leftover part.
TEST(PluginOutput, AFullDiskLeavesNoPartOfAnImageAndKeepsTheOldFile) {
    veqtest::SmallDisk disk(64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "a small file system cannot be mounted here";
    veqtest::WriteFile(disk / "Scan_image1.pdf", "old");
    const std::vector<std::shared_ptr<veq::VEQScannedImage>> images = {
        std::make_shared<MemoryImage>(veq::types::pdf, 0, Bytes(std::string(200000, 'x'))),
        std::make_shared<MemoryImage>(veq::types::pdf, 0, Bytes("small")),
    };
    const OutputReport report = WriteScannedImages(disk.Path() + "/", images, MakeFormatTable());
    EXPECT_EQ(report.m_written, 1u);
    EXPECT_EQ(report.m_failed, 1u);
    EXPECT_EQ(veqtest::ReadFile(disk / "Scan_image1.pdf"), "old");
    EXPECT_EQ(veqtest::ReadFile(disk / "Scan_image2.pdf"), "small");
    EXPECT_EQ(veqtest::FolderEntries(disk.Path()), (std::vector<std::string>{"Scan_image1.pdf", "Scan_image2.pdf"}));
}

TEST(PluginOutput, ALinkPlantedAtAnOutputNameLeavesItsTargetUntouched) {
    veqtest::TempDir folder;
    veqtest::TempDir elsewhere;
    veqtest::WriteFile(elsewhere / "victim", "precious");
    // A symbolic link planted at the output name points to a file in another folder.
    ASSERT_EQ(symlink((elsewhere / "victim").c_str(), (folder / "Mailbox_image1.jpeg").c_str()), 0);
    const std::vector<std::shared_ptr<veq::VEQScannedImage>> images = {
        std::make_shared<MemoryImage>(veq::types::jpeg, 1, Bytes("image")),
    };
    const OutputReport report = WriteScannedImages(folder.Path() + "/", images, MakeFormatTable());
    EXPECT_EQ(report.m_written, 1u);
    EXPECT_EQ(veqtest::ReadFile(elsewhere / "victim"), "precious");
    struct stat info;
    // lstat examines the name itself instead of following it, so a regular file here shows that
    // the link was replaced and not written through.
    ASSERT_EQ(lstat((folder / "Mailbox_image1.jpeg").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(veqtest::ReadFile(folder / "Mailbox_image1.jpeg"), "image");
}

}  // namespace
