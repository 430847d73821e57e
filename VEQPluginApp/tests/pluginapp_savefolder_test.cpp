/*
 * Tests the save-folder routines in the order a caller uses them. CheckSaveFolder turns a typed
 * path into an absolute folder path that ends in a slash, and judges whether it is usable without
 * creating anything. MakeSaveFolder then creates that folder and lists in made each folder it had
 * to create, parent first. RemoveEmptyMadeFolders takes back the listed folders that stayed empty.
 * The cases inside one test share a single temporary folder, so each loop pass removes what it
 * created before the next pass starts.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>

#include "SaveFolder.h"
#include "TestSupport.h"

namespace {

TEST(SaveFolder, IsCheckedWithoutMakingAnythingAndMadeOnlyWhenAsked) {
    veqtest::TempDir folder;
    veqtest::WriteFile(folder / "file", "x");
    // A link to a name that does not exist, so a path below it can never be made even though
    // nothing stands at its own name.
    ASSERT_EQ(symlink((folder / "absent").c_str(), (folder / "dangling").c_str()), 0);
    const struct {
        const char* name;
        std::string path;
        bool usable;
    } cases[] = {
        {"empty", "", false},
        {"existing", folder.Path(), true},
        {"missing with missing parents", folder / "a/b/c", true},
        {"a file", folder / "file", false},
        {"below a file", folder / "file/sub", false},
        {"below a dangling link", folder / "dangling/sub", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxString checked;
        EXPECT_EQ(CheckSaveFolder(wxString::FromUTF8(c.path), checked), c.usable);
        // After every check, usable or not, the folder still holds only the two entries set up
        // above, which shows that checking creates nothing.
        EXPECT_EQ(veqtest::FolderEntries(folder.Path()), (std::vector<std::string>{"dangling", "file"}));
        if (c.usable) {
            EXPECT_TRUE(checked.EndsWith("/"));
            EXPECT_TRUE(wxFileName(checked).IsAbsolute());
            std::vector<wxString> made;
            EXPECT_TRUE(MakeSaveFolder(checked, made));
            EXPECT_TRUE(wxDirExists(checked));
            // Removes the tree that the "a/b/c" case made, so the next case starts from the same
            // two entries; the existing-folder case made nothing, and the command still succeeds
            // then.
            ASSERT_EQ(system(("rm -rf '" + folder.Path() + "/a'").c_str()), 0);
        }
    }
}

// Run as an ordinary user (the super-user writes whatever the permission bits
// say): the parent the folder would be made in decides, by its write bit alone.
TEST(SaveFolder, AFolderOfAReadOnlyParentIsRefused) {
    veqtest::TempDir folder;
    ASSERT_EQ(mkdir((folder / "locked").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder / "open").c_str(), 0755), 0);
    veqtest::GiveToUnprivilegedUser(folder.Path());
    // The tree is handed over first, and only then is "locked" made read-only at 0555, while
    // "open" stays writable at 0755.
    ASSERT_EQ(chmod((folder / "locked").c_str(), 0555), 0);
    const struct {
        const char* parent;
        bool usable;
    } cases[] = {{"locked", false}, {"open", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parent);
        const std::string path = folder / (std::string(c.parent) + "/out");
        // The check runs in a child process as the unprivileged user and reports its verdict as
        // the exit status: 1 for usable, 0 for refused.
        const veqtest::ChildResult child = veqtest::RunAsUnprivileged([&path] {
            wxString checked;
            return CheckSaveFolder(wxString::FromUTF8(path), checked) ? 1 : 0;
        });
        ASSERT_TRUE(child.exited) << child.output;
        EXPECT_EQ(child.status, c.usable ? 1 : 0) << child.output;
    }
    // Neither parent gains an "out" entry, whether the child accepted it or refused it.
    EXPECT_TRUE(veqtest::FolderEntries(folder / "locked").empty());
    EXPECT_TRUE(veqtest::FolderEntries(folder / "open").empty());
    // Gives "locked" its write bit back so that the tree can be removed again.
    chmod((folder / "locked").c_str(), 0755);
}

// The folders a run made go again when it wrote nothing; what was there
// before, or holds a file now, stays.
TEST(SaveFolder, OnlyTheEmptyFoldersARunMadeAreRemoved) {
    veqtest::TempDir folder;
    ASSERT_EQ(mkdir((folder / "kept").c_str(), 0755), 0);
    const struct {
        const char* name;
        const char* fileInside;  // written after the folder was made
        std::vector<std::string> left;
    } cases[] = {
        {"nothing written", nullptr, {}},
        {"a file in the save folder", "kept/a/b/Scan_image1.pdf", {"a", "b", "Scan_image1.pdf"}},
        {"a file in a made parent", "kept/a/other", {"a", "other"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxString checked;
        ASSERT_TRUE(CheckSaveFolder(wxString::FromUTF8(folder / "kept/a/b"), checked));
        std::vector<wxString> made;
        ASSERT_TRUE(MakeSaveFolder(checked, made));
        // Only "kept/a" and "kept/a/b" are listed, parent first; "kept" existed before and is
        // therefore absent.
        EXPECT_EQ(made, (std::vector<wxString>{folder / "kept/a", folder / "kept/a/b"}));
        if (c.fileInside) {
            veqtest::WriteFile(folder / c.fileInside, "x");
        }
        // Traced: with nothing written, b and then a are empty and both go; with a file in b, both
        // stay; with a file only in a, b goes and a stays.
        RemoveEmptyMadeFolders(made);
        std::vector<std::string> left;
        // Flattens up to three levels below "kept", each folder followed by its own entries, to
        // compare with the case's list.
        for (const std::string& top : veqtest::FolderEntries(folder / "kept")) {
            left.push_back(top);
            for (const std::string& inner : veqtest::FolderEntries(folder / ("kept/" + top))) {
                left.push_back(inner);
                for (const std::string& innermost : veqtest::FolderEntries(folder / ("kept/" + top + "/" + inner))) {
                    left.push_back(innermost);
                }
            }
        }
        EXPECT_EQ(left, c.left);
        EXPECT_TRUE(wxDirExists(folder / "kept"));
        // Clears what the case left so that the next pass creates both folders again.
        ASSERT_EQ(system(("rm -rf '" + folder.Path() + "/kept/a'").c_str()), 0);
    }
}

// A folder that passes the check can still fail to be made: a name longer
// than the file system takes. It is reported as not made, and its made
// parents are known.
TEST(SaveFolder, AFolderThatCannotBeMadeIsReported) {
    veqtest::TempDir folder;
    wxString checked;
    // A single 300-character name. The check passes it, so only the creation of that last part
    // fails.
    const std::string tooLong(300, 'x');
    ASSERT_TRUE(CheckSaveFolder(wxString::FromUTF8(folder / ("a/" + tooLong)), checked));
    std::vector<wxString> made;
    EXPECT_FALSE(MakeSaveFolder(checked, made));
    // "a" was created before the failure and stays listed, so the caller can still undo it.
    EXPECT_EQ(made, std::vector<wxString>{folder / "a"});
    RemoveEmptyMadeFolders(made);
    // The empty "a" is removed, which leaves the temporary folder as it began.
    EXPECT_TRUE(veqtest::FolderEntries(folder.Path()).empty());
}

TEST(SaveFolder, ARelativePathIsMadeAbsolute) {
    veqtest::TempDir folder;
    // The relative path below is resolved against this process-wide working directory.
    ASSERT_TRUE(wxSetWorkingDirectory(folder.Path()));
    wxString checked;
    ASSERT_TRUE(CheckSaveFolder("out", checked));
    EXPECT_EQ(checked, wxString(folder.Path() + "/out/"));
    // Resolving the path does not create it.
    EXPECT_FALSE(veqtest::FileExists(folder / "out"));
}

}  // namespace
