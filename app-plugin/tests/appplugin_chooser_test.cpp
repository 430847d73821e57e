// The save chooser's file-type filters and the rules for the chosen path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <wx/msgdlg.h>

#include "AnsweredDialogs.h"
#include "ChooserPrompts.h"
#include "FormatFileName.h"
#include "JobFileNames.h"
#include "TestSupport.h"
#include "VEQConfig.h"
#include "VEQDataSource.h"
#include "VEQUIUtil.h"
#include "WxTestApp.h"

namespace {

using Formats = std::vector<VEQTypes::FileFormat>;

// The chooser's refusal text for a folder it cannot write to, compared word for word in the access
// test and the dialogs test.
const wxString kAccessMessage = "Please check this folder can be accessed and that you have read/write access.";

// Checked right after construction, with neither Initialize nor Launch called. Offered rows keep
// the caller's order, a repeated format appears once at its first place, and format 9 (no row) is
// dropped. With "a format listed twice" the rows are PDF, TIFF, XPS, COMPACT_XPS, so the default
// XPS sits at index 2. A default that is not offered gives index 0. Before Launch the filter type
// is the first offered row's format, or the default when nothing is offered.
TEST(ScanSaveDirChooserFilters, OfferedRowsFollowTheCallersFormats) {
    const struct {
        const char* name;
        Formats formats;
        VEQTypes::FileFormat defaultFormat;
        const char* filter;
        int defaultIndex;
        VEQTypes::FileFormat filterType;
    } cases[] = {
        {"all eight",
         {VEQTypes::PDF, VEQTypes::TIFF, VEQTypes::JPEG, VEQTypes::XPS, VEQTypes::RAW, VEQTypes::BMP,
          VEQTypes::COMPACT_PDF, VEQTypes::COMPACT_XPS},
         VEQTypes::COMPACT_XPS,
         "PDF|*.pdf|TIFF|*.tif;*.tiff|JPEG|*.jpg;*.jpeg|XPS|*.xps|RAW|*.raw|BMP|*.bmp|"
         "COMPACT_PDF|*.pdf|COMPACT_XPS|*.xps",
         7, VEQTypes::PDF},
        {"caller's order", {VEQTypes::JPEG, VEQTypes::PDF}, VEQTypes::PDF, "JPEG|*.jpg;*.jpeg|PDF|*.pdf", 1,
         VEQTypes::JPEG},
        {"default not offered", {VEQTypes::TIFF, VEQTypes::PDF}, VEQTypes::JPEG, "TIFF|*.tif;*.tiff|PDF|*.pdf", 0,
         VEQTypes::TIFF},
        {"format without a row", {static_cast<VEQTypes::FileFormat>(9), VEQTypes::XPS}, VEQTypes::XPS,
         "XPS|*.xps", 0, VEQTypes::XPS},
        {"nothing offered", {}, VEQTypes::PDF, "", 0, VEQTypes::PDF},
        {"a format listed twice",
         {VEQTypes::PDF, VEQTypes::PDF, VEQTypes::TIFF, VEQTypes::XPS, VEQTypes::COMPACT_XPS}, VEQTypes::XPS,
         "PDF|*.pdf|TIFF|*.tif;*.tiff|XPS|*.xps|COMPACT_XPS|*.xps", 2, VEQTypes::PDF},
        {"the default listed twice", {VEQTypes::TIFF, VEQTypes::PDF, VEQTypes::TIFF}, VEQTypes::TIFF,
         "TIFF|*.tif;*.tiff|PDF|*.pdf", 0, VEQTypes::TIFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanSaveDirChooser chooser(c.formats, c.defaultFormat);
        EXPECT_EQ(chooser.GetFilterString(), c.filter);
        EXPECT_EQ(chooser.GetDefaultIndex(), c.defaultIndex);
        EXPECT_EQ(chooser.GetFilterType(), c.filterType);
    }
}

// An extension that already fits the format (any case, .tif or .tiff for TIFF) stays; any other is
// replaced. "Report 1.5" keeps its ".5" and gains ".pdf", "Scan." loses the bare dot, a dot inside
// the folder part is ignored, and format 9 leaves the path as it is.
TEST(FormatFileName, TheNameEndsInTheChosenFormatsExtension) {
    const struct {
        const char* path;
        VEQTypes::FileFormat format;
        const char* expected;
    } cases[] = {
        {"/f/Receipts March.pdf", VEQTypes::TIFF, "/f/Receipts March.tif"},
        {"/f/Receipts March", VEQTypes::TIFF, "/f/Receipts March.tif"},
        {"/f/Scan.tif", VEQTypes::TIFF, "/f/Scan.tif"},
        {"/f/Scan.tiff", VEQTypes::TIFF, "/f/Scan.tiff"},
        {"/f/Scan.PDF", VEQTypes::PDF, "/f/Scan.PDF"},
        {"/f/Scan.JPEG", VEQTypes::PDF, "/f/Scan.pdf"},
        {"/f/Scan.pdf", VEQTypes::COMPACT_PDF, "/f/Scan.pdf"},
        {"/f/Scan.xps", VEQTypes::COMPACT_PDF, "/f/Scan.pdf"},
        {"/f/Scan.pdf", VEQTypes::JPEG, "/f/Scan.jpg"},
        {"/f/Scan.pdf", VEQTypes::RAW, "/f/Scan.raw"},
        {"/f/Scan.pdf", VEQTypes::BMP, "/f/Scan.bmp"},
        {"/f/Scan.pdf", VEQTypes::COMPACT_XPS, "/f/Scan.xps"},
        {"/f/Report 1.5", VEQTypes::PDF, "/f/Report 1.5.pdf"},
        {"/f/Scan.", VEQTypes::PDF, "/f/Scan.pdf"},
        {"/f/.pdf", VEQTypes::TIFF, "/f/.tif"},
        {"/f.pdf/Scan", VEQTypes::PDF, "/f.pdf/Scan.pdf"},
        {"/f/Scan.pdf", static_cast<VEQTypes::FileFormat>(9), "/f/Scan.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WithFormatExtension(wxString::FromUTF8(c.path), c.format), wxString::FromUTF8(c.expected));
    }
}

// The stem is cut so the whole name fits in maxBytes UTF-8 bytes and the extension is kept.
// "Scan.pdf" with 6 leaves 2 bytes for "Sc". "R" plus two "é" with 8 leaves 4 bytes: "R" and one
// "é" take 3, and a second "é" would need 5. With 2, one letter is kept, although "S.pdf" is 5
// bytes.
TEST(FormatFileName, ANameTooLongIsCutBeforeItsExtensionBetweenCharacters) {
    const struct {
        const char* name;
        size_t maxBytes;
        const char* expected;
    } cases[] = {
        {"Scan.pdf", 8, "Scan.pdf"},
        {"Scan.pdf", 6, "Sc.pdf"},
        {"R\xC3\xA9\xC3\xA9.pdf", 8, "R\xC3\xA9.pdf"},  // "é" is two bytes: never half of one
        {"R\xC3\xA9\xC3\xA9.pdf", 9, "R\xC3\xA9\xC3\xA9.pdf"},
        {"Report 1.5.pdf", 9, "Repor.pdf"},
        {"Scanned", 4, "Scan"},
        {".profile", 4, ".pro"},  // a leading dot starts no extension
        {"Scan.pdf", 2, "S.pdf"},  // one letter stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitFileName(wxString::FromUTF8(c.name), c.maxBytes), wxString::FromUTF8(c.expected));
    }
}

// Config comes from the process-wide data source, so a last save folder stored by one test is seen
// by the next; m_folder is a fresh writable folder for each test.
class ScanSaveDirChooserLaunch : public testing::Test {
protected:
    std::shared_ptr<VEQConfig> Config() { return VEQDataSource::Get().GetConfig(); }
    // A path of exactly bytes UTF-8 bytes in the writable test folder, made of letter.
    wxString PathOfBytes(size_t bytes, const std::string& letter = "a") {
        std::string path = m_folder.Path() + "/";
        // Only whole letters are added, so a two-byte letter is never split. The "b" loop then
        // fills any single byte left, e.g. an odd gap left by "é".
        while (path.size() + letter.size() <= bytes - 4) {
            path += letter;
        }
        while (path.size() < bytes - 4) {
            path += "b";
        }
        return wxString::FromUTF8(path + ".pdf");
    }

    veqtest::TempDir m_folder;
};

// Nothing is stored as the last folder, so the dialog opens in no folder. An empty caller's name
// is proposed as "Untitled" with the default TIFF's extension, and TIFF's row index 1 is
// preselected.
TEST_F(ScanSaveDirChooserLaunch, ACancelledDialogChoosesNothing) {
    ScriptedPrompts prompts({{false, "", 0}});
    ScanSaveDirChooser chooser({VEQTypes::PDF, VEQTypes::TIFF}, VEQTypes::TIFF);
    EXPECT_FALSE(chooser.Launch(""));
    ASSERT_EQ(prompts.m_asked.size(), 1u);
    EXPECT_EQ(prompts.m_asked[0].folder, "");
    EXPECT_EQ(prompts.m_asked[0].name, "Untitled.tif");
    EXPECT_EQ(prompts.m_asked[0].wildcard, "PDF|*.pdf|TIFF|*.tif;*.tiff");
    EXPECT_EQ(prompts.m_asked[0].filterIndex, 1);
    // A cancel stores nothing as the last save folder.
    EXPECT_TRUE(Config()->GetLastSaveJobPath().empty());
}

// Filter index 2 is COMPACT_PDF, which shares the *.pdf pattern, so "Scan.pdf" keeps its name
// while the filter type still reports the compact format. The folder part of the accepted path
// becomes the last save folder.
TEST_F(ScanSaveDirChooserLaunch, AnAcceptedPathBecomesTheLastSaveFolder) {
    const wxString path = m_folder.Path() + "/Scan.pdf";
    ScriptedPrompts prompts({{true, path, 2}});
    ScanSaveDirChooser chooser({VEQTypes::PDF, VEQTypes::TIFF, VEQTypes::COMPACT_PDF}, VEQTypes::PDF);
    ASSERT_TRUE(chooser.Launch("Job 7"));
    EXPECT_EQ(prompts.m_asked[0].name, "Job 7.pdf");
    EXPECT_EQ(chooser.GetDir(), path);
    // The compact row shares the PDF pattern but keeps its own format.
    EXPECT_EQ(chooser.GetFilterType(), VEQTypes::COMPACT_PDF);
    EXPECT_EQ(Config()->GetLastSaveJobPath(), wxString(m_folder.Path()));
    EXPECT_TRUE(prompts.m_messages.empty());

    // The next chooser opens there; a folder that has gone opens none.
    ScriptedPrompts again({{false, "", 0}});
    ScanSaveDirChooser({VEQTypes::PDF}, VEQTypes::PDF).Launch("");
    EXPECT_EQ(again.m_asked[0].folder, wxString(m_folder.Path()));
    // A last save folder that does not exist makes the next dialog open in no folder.
    Config()->SetLastSaveJobPath(m_folder.Path() + "/gone");
    ScriptedPrompts gone({{false, "", 0}});
    ScanSaveDirChooser({VEQTypes::PDF}, VEQTypes::PDF).Launch("");
    EXPECT_EQ(gone.m_asked[0].folder, "");
}

// The chosen filter index, not the typed extension, picks the format: "Receipts March.tif" chosen
// with the COMPACT_XPS row is saved as ".xps".
TEST_F(ScanSaveDirChooserLaunch, TheChosenPathTakesTheChosenFormatsExtension) {
    const struct {
        const char* typed;
        int filterIndex;
        const char* saved;
        VEQTypes::FileFormat format;
    } cases[] = {
        {"Receipts March.pdf", 1, "Receipts March.tif", VEQTypes::TIFF},
        {"Receipts March", 1, "Receipts March.tif", VEQTypes::TIFF},
        {"Receipts March", 0, "Receipts March.pdf", VEQTypes::PDF},
        {"Receipts March.tiff", 1, "Receipts March.tiff", VEQTypes::TIFF},
        {"Receipts March.tif", 2, "Receipts March.xps", VEQTypes::COMPACT_XPS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedPrompts prompts({{true, m_folder / c.typed, c.filterIndex}});
        ScanSaveDirChooser chooser({VEQTypes::PDF, VEQTypes::TIFF, VEQTypes::COMPACT_XPS}, VEQTypes::PDF);
        ASSERT_TRUE(chooser.Launch("Receipts March"));
        EXPECT_EQ(chooser.GetDir(), wxString(m_folder / c.saved));
        EXPECT_EQ(chooser.GetFilterType(), c.format);
    }
}

// Only the file that will be written is asked about, by its name, and only
// when something is there under that name; "No" brings the dialog back as the
// user left it.
TEST_F(ScanSaveDirChooserLaunch, AnExistingFileIsReplacedOnlyOnceTheUserAgreesToItsName) {
    // What occupies Invoice.tif, the name actually written. LINK is a dangling symlink: its target
    // is missing, yet the entry is asked about all the same.
    enum There { NOTHING, FILE, LINK };
    const struct {
        const char* name;
        There there;  // under the written name, Invoice.tif
        std::deque<bool> replies;
        bool accepted;
    } cases[] = {
        {"only the typed name's file is there", NOTHING, {}, true},
        {"the written file is there, yes", FILE, {true}, true},
        {"the written file is there, no", FILE, {false}, false},
        {"a link is there, yes", LINK, {true}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        veqtest::TempDir folder;
        // The typed name's file exists in every case, but with TIFF chosen only Invoice.tif is
        // written, so Invoice.pdf alone never raises a question.
        veqtest::WriteFile(folder / "Invoice.pdf", "a file of the typed name");
        if (c.there == FILE) {
            veqtest::WriteFile(folder / "Invoice.tif", "the user's");
        } else if (c.there == LINK) {
            ASSERT_EQ(symlink("/nonexistent/target", (folder / "Invoice.tif").c_str()), 0);
        }
        // The second answer is a cancel that ends the dialog loop after a "No", so Launch returns
        // false in that case.
        ScriptedPrompts prompts({{true, folder / "Invoice.pdf", 1}, {false, "", 0}}, c.replies);
        ScanSaveDirChooser chooser({VEQTypes::PDF, VEQTypes::TIFF}, VEQTypes::PDF);
        EXPECT_EQ(chooser.Launch("Invoice"), c.accepted);
        if (c.there == NOTHING) {
            EXPECT_TRUE(prompts.m_questions.empty());
        } else {
            ASSERT_EQ(prompts.m_questions.size(), 1u);
            EXPECT_EQ(prompts.m_questions[0].text,
                      wxString::Format("A file named \"Invoice.tif\" already exists in %s. Do you want to replace it?",
                                       folder.Path()));
            EXPECT_EQ(prompts.m_questions[0].caption, "Veqora");
        }
        // Accepted on the first dialog, whether nothing was in the way or the user said yes.
        if (c.accepted) {
            EXPECT_EQ(chooser.GetDir(), wxString(folder / "Invoice.tif"));
            EXPECT_EQ(prompts.m_asked.size(), 1u);
        } else {
            // After "No" the dialog reopens in the same folder with the written name, Invoice.tif,
            // and the TIFF row still chosen.
            ASSERT_EQ(prompts.m_asked.size(), 2u);
            EXPECT_EQ(prompts.m_asked[1].folder, wxString(folder.Path()));
            EXPECT_EQ(prompts.m_asked[1].name, "Invoice.tif");
            EXPECT_EQ(prompts.m_asked[1].filterIndex, 1);
        }
    }
}

// A job of several pages in a page format is saved as one file per page: the
// question names the page files there, not the chosen name nor files of
// other pages; a document format keeps the job whole in the chosen file.
TEST_F(ScanSaveDirChooserLaunch, AJobSavedPageByPageAsksAboutItsPageFiles) {
    // Scan.jpg is the chosen name itself and is not one of the page files. Scan4.jpg lies past
    // page 3, and Scan02.jpg and Scanner3.jpg do not match the page naming, so only Scan2.jpg and
    // Scan3.jpg are asked about.
    for (const char* name : {"Scan.jpg", "Scan2.jpg", "Scan3.jpg", "Scan4.jpg", "Scan02.jpg", "Scanner3.jpg"}) {
        veqtest::WriteFile(m_folder / name, "the user's");
    }
    // "Scan.pdf" chosen with the JPEG row becomes Scan.jpg. The single reply is "No", and the
    // cancel that follows ends Launch.
    ScriptedPrompts pages({{true, m_folder / "Scan.pdf", 1}, {false, "", 0}}, {false});
    ScanSaveDirChooser jpeg({VEQTypes::PDF, VEQTypes::JPEG}, VEQTypes::PDF);
    jpeg.SetJobPageCount(3);
    EXPECT_FALSE(jpeg.Launch("Scan"));
    ASSERT_EQ(pages.m_questions.size(), 1u);
    EXPECT_EQ(pages.m_questions[0].text,
              wxString::Format("These files already exist in %s: \"Scan2.jpg\", \"Scan3.jpg\". Do you want to "
                               "replace them?",
                               m_folder.Path()));

    // With PDF (row 0) the typed Scan.jpg becomes Scan.pdf, a single file that is not there, so
    // none of the existing .jpg files raises a question.
    ScriptedPrompts whole({{true, m_folder / "Scan.jpg", 0}});
    ScanSaveDirChooser pdf({VEQTypes::PDF, VEQTypes::JPEG}, VEQTypes::PDF);
    pdf.SetJobPageCount(3);
    EXPECT_TRUE(pdf.Launch("Scan"));
    EXPECT_EQ(pdf.GetDir(), wxString(m_folder / "Scan.pdf"));
    EXPECT_TRUE(whole.m_questions.empty());
}

// The limit holds for the path as it is saved, its extension included.
TEST_F(ScanSaveDirChooserLaunch, TheAddedExtensionCountsTowardsThePathLimit) {
    // Worked numbers: a 250-byte stem plus ".tif", chosen with the PDF row, has its extension
    // replaced by ".pdf", which gives 254 bytes and is accepted.
    const wxString typed = PathOfBytes(254).BeforeLast('.');  // 250 bytes, then ".pdf" makes 254
    const wxString fallback = m_folder.Path() + "/short.tif";
    ScriptedPrompts prompts({{true, typed + ".tif", 0}, {true, fallback, 1}});
    ScanSaveDirChooser chooser({VEQTypes::PDF, VEQTypes::TIFF}, VEQTypes::PDF);
    ASSERT_TRUE(chooser.Launch("Job"));
    EXPECT_EQ(chooser.GetDir(), typed + ".pdf") << "254 bytes: accepted";
    // SetPrompts is process-wide, so these answers replace the first script, whose unused fallback
    // is never read. The same chooser is launched again: "ab" makes 252 bytes, and the TIFF row
    // appends ".tif", which gives 256, so the path is refused and the fallback is taken.
    ScriptedPrompts longer({{true, typed + "ab", 1}, {true, fallback, 1}});
    ASSERT_TRUE(chooser.Launch("Job"));
    EXPECT_EQ(chooser.GetDir(), fallback) << "252 bytes typed, 256 with the extension";
    EXPECT_EQ(longer.m_messages.size(), 1u);
}

// A job's name as long as a file name may be is proposed cut to fit: taken
// as proposed, the chooser accepts it and the files can be made.
TEST_F(ScanSaveDirChooserLaunch, AJobNameTooLongForAFileIsProposedCutToFit) {
    // 255 one-byte letters; 150 two-byte letters (300 bytes); and 255 letters saved as 12 JPEG
    // pages, where each page file carries a page number.
    const struct {
        const char* name;
        std::string jobName;
        int pages;
        VEQTypes::FileFormat format;
    } cases[] = {
        {"255 bytes", std::string(255, 'a'), 1, VEQTypes::PDF},
        {"two-byte letters", [] { std::string name; while (name.size() < 300) name += "\xC3\xA9"; return name; }(),
         1, VEQTypes::PDF},
        {"pages numbered", std::string(255, 'a'), 12, VEQTypes::JPEG},
    };
    // The dialog opens in m_folder, so the proposed name's room is reckoned against that folder's
    // length.
    Config()->SetLastSaveJobPath(m_folder.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString jobName = wxString::FromUTF8(c.jobName);
        ASSERT_FALSE(jobName.empty());
        ScriptedPrompts looked({{false, "", 0}});
        ScanSaveDirChooser chooser({c.format}, c.format);
        chooser.SetJobPageCount(c.pages);
        // This first Launch only cancels, to capture the name the chooser proposes.
        EXPECT_FALSE(chooser.Launch(jobName));
        const wxString proposed = looked.m_asked.at(0).name;
        EXPECT_TRUE(proposed.EndsWith(c.format == VEQTypes::JPEG ? ".jpg" : ".pdf")) << proposed;
        // The proposed stem must be a prefix of the job name, which holds only when the cut falls
        // between whole two-byte letters.
        EXPECT_TRUE(jobName.StartsWith(proposed.BeforeLast('.'))) << "cut at a whole letter: " << proposed;

        const wxString path = m_folder.Path() + "/" + proposed;
        ScriptedPrompts taken({{true, path, 0}});
        ASSERT_TRUE(chooser.Launch(jobName));
        EXPECT_EQ(chooser.GetDir(), path);
        EXPECT_TRUE(taken.m_messages.empty());
        // For a paged job, the file for page c.pages is made as well, so the cut must leave room
        // for the page number that the file system accepts.
        const wxString made = c.pages > 1 ? JobFileNames::PageFilePath(path, c.pages) : path;
        veqtest::WriteFile(made.utf8_str().data(), "scan");
        EXPECT_TRUE(veqtest::FileExists(made.utf8_str().data())) << made;
    }
}

// Length is counted in UTF-8 bytes: 300 bytes of "é" come to fewer than 256 characters yet are
// refused.
TEST_F(ScanSaveDirChooserLaunch, PathsOf256BytesOrMoreAreRefused) {
    const struct {
        const char* name;
        wxString path;
        size_t bytes;
        bool accepted;
    } cases[] = {
        {"255 bytes", PathOfBytes(255), 255, true},
        {"256 bytes", PathOfBytes(256), 256, false},
        {"fewer letters than bytes", PathOfBytes(300, "\xC3\xA9"), 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the helper before the chooser is judged on its output.
        ASSERT_EQ(c.path.utf8_str().length(), c.bytes);
        if (c.bytes == 300) {
            ASSERT_LT(c.path.length(), 256u) << "counted in letters it would pass";
        }
        const wxString fallback = m_folder.Path() + "/short.pdf";
        ScriptedPrompts prompts({{true, c.path, 0}, {true, fallback, 0}});
        ScanSaveDirChooser chooser({VEQTypes::PDF}, VEQTypes::PDF);
        ASSERT_TRUE(chooser.Launch("Job"));
        EXPECT_EQ(chooser.GetDir(), c.accepted ? c.path : fallback);
        if (c.accepted) {
            EXPECT_TRUE(prompts.m_messages.empty());
            continue;
        }
        ASSERT_EQ(prompts.m_messages.size(), 1u);
        EXPECT_EQ(prompts.m_messages[0].text, "Invalid file");
        EXPECT_EQ(prompts.m_messages[0].caption, "Veqora");
        EXPECT_EQ(prompts.m_messages[0].style, wxOK | wxICON_ERROR);
        // On refusal the dialog returns in the same folder with the caller's name proposed again
        // as "Job.pdf".
        ASSERT_EQ(prompts.m_asked.size(), 2u);
        EXPECT_EQ(prompts.m_asked[1].folder, prompts.m_asked[0].folder);
        EXPECT_EQ(prompts.m_asked[1].name, "Job.pdf");
    }
}

// The chosen folder does not exist, so the write check fails. The refusal is a warning, and the
// dialog reopens inside the refused folder.
TEST_F(ScanSaveDirChooserLaunch, AFolderWithoutAccessIsRefusedAndOfferedAgain) {
    const wxString closed = m_folder.Path() + "/missing/folder";
    const wxString fallback = m_folder.Path() + "/Scan.pdf";
    for (const char* fileName : {"", "Job 7"}) {
        SCOPED_TRACE(fileName);
        ScriptedPrompts prompts({{true, closed + "/Chosen.pdf", 0}, {true, fallback, 0}});
        ScanSaveDirChooser chooser({VEQTypes::PDF}, VEQTypes::PDF);
        ASSERT_TRUE(chooser.Launch(fileName));
        EXPECT_EQ(chooser.GetDir(), fallback);
        ASSERT_EQ(prompts.m_messages.size(), 1u);
        EXPECT_EQ(prompts.m_messages[0].text, kAccessMessage);
        EXPECT_EQ(prompts.m_messages[0].style, wxOK | wxICON_WARNING);
        ASSERT_EQ(prompts.m_asked.size(), 2u);
        EXPECT_EQ(prompts.m_asked[1].folder, closed);
        // Without a name of the caller's, the name the user typed comes back.
        EXPECT_EQ(prompts.m_asked[1].name, *fileName ? "Job 7.pdf" : "Chosen.pdf");
    }
    // Only the accepted fallback's folder is stored, never the refused one.
    EXPECT_EQ(Config()->GetLastSaveJobPath(), wxString(m_folder.Path()));
}

// The dialogs themselves, answered without a user: the save dialog and the
// message boxes about the chosen path carry a title.
TEST(ScanSaveDirChooserDialogs, TheSaveDialogAndItsMessagesHaveTitles) {
    veqfake::EnsureWxApp();
    veqfake::AnsweredDialogs dialogs(wxID_CANCEL);
    ScanSaveDirChooser chooser({VEQTypes::PDF}, VEQTypes::PDF);
    EXPECT_FALSE(chooser.Launch("Invoice"));
    const ScanSaveDirChooser::Prompts prompts = ScanSaveDirChooser::DialogPrompts();
    prompts.m_showMessage("Invalid file", VEQUIUtil::GetAppName(), wxOK | wxICON_ERROR);
    prompts.m_showMessage(kAccessMessage, VEQUIUtil::GetAppName(), wxOK | wxICON_WARNING);
    EXPECT_FALSE(prompts.m_askYesNo("Replace?", VEQUIUtil::GetAppName())) << "answered Cancel";
    ASSERT_EQ(dialogs.shown.size(), 4u);
    EXPECT_EQ(dialogs.shown[0].title, "Save Scan");
    for (size_t i = 1; i < dialogs.shown.size(); ++i) {
        EXPECT_EQ(dialogs.shown[i].title, "Veqora") << dialogs.shown[i].text;
    }
}

}  // namespace
