/*
 * Reads a scan job's attributes, given as a list of name and value strings, into job details: the
 * file format, page count, file name, size and finish time. Attributes builds that list over owned
 * strings, and Read runs JobAttributes::Read on it with a job id of 5 unless one is given. The
 * cases fix which offered format wins, how numbers are bounded or refused, which name is taken and
 * how it is kept inside the folder, and that entries with null names or values are passed over.
 */
#include "JobAttributes.h"

#include <vellora.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// An attribute list over the given pairs, alive as long as the object.
class Attributes {
public:
    // Pointers are taken after the pairs are moved into m_pairs and point into those strings;
    // m_pairs never grows afterwards, so the pointers stay valid as long as the object.
    explicit Attributes(std::vector<std::pair<std::string, std::string>> pairs) : m_pairs(std::move(pairs)) {
        for (auto& [key, value] : m_pairs) {
            m_names.push_back(&key[0]);
            m_values.push_back(&value[0]);
        }
        // The count of pairs comes from m_pairs, so the three arrays always agree in length.
        m_list = ScanAttributes{m_names.data(), m_values.data(), static_cast<long>(m_pairs.size())};
    }
    const ScanAttributes* Get() const { return &m_list; }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::vector<char*> m_names, m_values;
    ScanAttributes m_list{};
};

// The list lives until Read has finished; details starts default-constructed, so a key that is
// absent leaves its field at its default.
DROPWELL::stJobDetails Read(std::vector<std::pair<std::string, std::string>> pairs, int jobId = 5) {
    Attributes list(std::move(pairs));
    DROPWELL::stJobDetails details;
    JobAttributes::Read(list.Get(), jobId, details);
    return details;
}

TEST(JobAttributes, FormatChoice) {
    // IS_JPEG with spaces around a lower-case yes still wins over a PDF default and a PDF offer.
    EXPECT_EQ(Read({{"IS_JPEG", " yes "}, {"DEFAULT_FORMAT", "PDF"}, {"FILE_FORMAT:1", "PDF"}}).format, "JPEG");
    // With no default and no IS_JPEG, PDF is chosen although TIFF is offered first.
    EXPECT_EQ(Read({{"FILE_FORMAT:1", "TIFF"}, {"FILE_FORMAT:2", "PDF"}}).format, "PDF");
    // A lower-case pdf default is not among the offers TIFF and XPS, and TIFF is chosen.
    EXPECT_EQ(Read({{"FILE_FORMAT:1", "TIFF"}, {"FILE_FORMAT:2", "XPS"}, {"DEFAULT_FORMAT", "pdf"}}).format, "TIFF");
    // The first IS_JPEG gives JPEG, and a later NO for the same key does not undo it.
    EXPECT_EQ(Read({{"IS_JPEG", "YES"}, {"IS_JPEG", "NO"}}).format, "JPEG");
    // No format offered leaves the format empty.
    EXPECT_EQ(Read({{"N_FILE_FORMAT", "0"}}).format, "");
}

// A format name the system does not know never becomes the job's format while
// the job offers a known one; offering none, the job keeps the unknown name,
// which its download refuses.
TEST(JobAttributes, OnlyKnownFormatsAreChosen) {
    const struct {
        std::vector<std::pair<std::string, std::string>> pairs;
        const char* format;
    } cases[] = {
        {{{"DEFAULT_FORMAT", "desktop"}, {"FILE_FORMAT:1", "desktop"}, {"FILE_FORMAT:2", "TIFF"}}, "TIFF"},
        {{{"FILE_FORMAT:1", "desktop"}, {"FILE_FORMAT:2", "XPS"}, {"FILE_FORMAT:3", "PDF"}}, "PDF"},
        {{{"DEFAULT_FORMAT", "sh"}, {"FILE_FORMAT:1", "sh"}, {"FILE_FORMAT:2", "exe"}, {"FILE_FORMAT:3", "RAW"}},
         "RAW"},
        {{{"FILE_FORMAT:1", "COMPACT_XPS"}}, "COMPACT_XPS"},
        {{{"DEFAULT_FORMAT", "desktop"}, {"FILE_FORMAT:1", "desktop"}}, "desktop"},
    };
    for (const auto& c : cases) {
        // The first value names the case in a failure.
        EXPECT_EQ(Read(c.pairs).format, c.format) << c.pairs.front().second;
    }
}

// Whatever the count says, a job has between 0 and the most pages.
TEST(JobAttributes, PageCountsAreBounded) {
    const struct {
        const char* text;
        int pages;
    } cases[] = {
        {"2", 2},
        {"10000", JobAttributes::kMostPages},
        {"10001", JobAttributes::kMostPages},
        {"2000000000", JobAttributes::kMostPages},
        {"99999999999999999999999", JobAttributes::kMostPages},
        {"-5", 0},
        {"", 0},
        {" 7 pages", 7},
    };
    // A count is bounded to the range from 0 to kMostPages: too large or too long a count gives
    // kMostPages, a negative or empty one 0, and text after the leading digits is ignored.
    for (const auto& c : cases) {
        EXPECT_EQ(Read({{"N_PAGES", c.text}}).pages, c.pages) << c.text;
    }
}

TEST(JobAttributes, NameAndPages) {
    // UTF8_FILENAME is taken over FILENAME when it has a value.
    const auto d = Read({{"FILENAME", "Plain"}, {"UTF8_FILENAME", "Ünïcode"}, {"N_PAGES", "3"}});
    EXPECT_EQ(d.fileName, wxString::FromUTF8("Ünïcode"));
    EXPECT_EQ(d.pages, 3);
    // An empty UTF8_FILENAME falls back to FILENAME.
    EXPECT_EQ(Read({{"FILENAME", "Plain"}, {"UTF8_FILENAME", ""}}).fileName, "Plain");
    // A count with no digits gives 0 pages.
    EXPECT_EQ(Read({{"N_PAGES", "many"}}).pages, 0);
}

TEST(JobAttributes, SizeAndFinishTimeTellOneScanFromAnother) {
    // Unlike the page count, size and finish time take no trailing text: an empty, negative,
    // partly numeric or over-long value reads as -1, while a leading space is allowed.
    const struct {
        const char* value;
        std::int64_t read;
    } cases[] = {
        {"1282", 1282}, {"0", 0}, {"", -1}, {"12a", -1}, {"-5", -1}, {" 7", 7},
        {"99999999999999999999", -1},  // beyond 64 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Read({{"FILESIZE", c.value}}).size, c.read);
        EXPECT_EQ(Read({{"FINISH_TIME", c.value}}).finishTime, c.read);
    }
    // Neither key given: both fields are -1.
    const auto none = Read({{"FILENAME", "Plain"}});
    EXPECT_EQ(none.size, -1);
    EXPECT_EQ(none.finishTime, -1);
}

TEST(JobAttributes, NamesFromTheControllerCannotLeaveTheFolder) {
    // The read name keeps no separator, so it cannot climb out of the mapped folder.
    EXPECT_EQ(Read({{"UTF8_FILENAME", "../../etc/cron.d/x"}}).fileName, "_.._etc_cron.d_x");
    // A name of only dots gives way to Job_ and the job id.
    EXPECT_EQ(Read({{"UTF8_FILENAME", ".."}}, 42).fileName, "Job_42");
    // With no name at all, the job id from Read names the job.
    EXPECT_EQ(Read({}, 43).fileName, "Job_43");
}

// The first entry has a null name and the second a null value; both are passed over, so the name
// falls back to Job_9.
TEST(JobAttributes, MissingKeysOrValuesAreSkipped) {
    std::string key = "FILENAME";
    char* names[] = {nullptr, &key[0]};
    char* values[] = {nullptr, nullptr};
    ScanAttributes list{names, values, 2};
    DROPWELL::stJobDetails details;
    JobAttributes::Read(&list, 9, details);
    EXPECT_EQ(details.fileName, "Job_9");
}

}  // namespace
