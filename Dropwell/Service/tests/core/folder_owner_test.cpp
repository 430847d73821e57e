// Whose a mapped folder is: the service's user's (or root's) all the way, or
// one another user owns or can change (the folder, a folder above it, a link on
// the way), or one that cannot be examined.
#include "FolderOwner.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using FolderOwner::Verdict;

}  // namespace

namespace FolderOwner {

// Declared in FolderOwner, the namespace of Verdict, so googletest finds it by argument-dependent
// lookup and prints a failed verdict by name; any value other than Ours or OtherUsers prints as
// Unknown.
void PrintTo(Verdict verdict, std::ostream* out) {
    *out << (verdict == Verdict::Ours ? "Ours" : verdict == Verdict::OtherUsers ? "OtherUsers" : "Unknown");
}

}  // namespace FolderOwner

namespace {

// Hands path itself (a folder or a link, not what a link names) to the other user.
void GiveAway(const std::string& path) {
    // lchown changes the owner of a link itself rather than of what it names; ASSERT_EQ only
    // leaves this function, so the case goes on after a failure.
    ASSERT_EQ(::lchown(path.c_str(), veqtest::kUnprivilegedId, veqtest::kUnprivilegedId), 0) << path;
}

// One case: its name for the trace, how its folder is made and the verdict it expects.
struct OwnerCase {
    const char* what;
    // Builds the case below box; returns the folder to examine.
    std::function<std::string(const std::string& box)> make;
    Verdict verdict;
};

// Each case gets a fresh box with a Scans folder of mode 0755 before make runs, so cases never see
// one another's folders.
template <size_t N>
void Check(const OwnerCase (&cases)[N]) {
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.what);
        veqtest::TempDir box;
        ::mkdir((box / "Scans").c_str(), 0755);
        // make may add folders, links or modes around Scans and returns the path to examine, which
        // need not be Scans.
        const std::string folder = c.make(box.Path());
        // The folder is streamed with the verdict so that a failure shows the exact path examined.
        EXPECT_EQ(FolderOwner::Examine(wxString::FromUTF8(folder)), c.verdict) << folder;
    }
}

TEST(FolderOwner, OursAllTheWayOrChangeableByOthers) {
    const OwnerCase cases[] = {
        {"a folder of ours", [](const std::string& box) { return box + "/Scans"; }, Verdict::Ours},
        {"ours, written with a trailing separator", [](const std::string& box) { return box + "/Scans/"; },
         Verdict::Ours},
        {"ours through a link of ours",
         [](const std::string& box) {
             ::symlink((box + "/Scans").c_str(), (box + "/Link").c_str());
             // The link is made by this process, so its owner is ours like the folder it names.
             return box + "/Link";
         },
         Verdict::Ours},
        {"ours, open to every user's writes itself",
         [](const std::string& box) {
             ::chmod((box + "/Scans").c_str(), 0777);
             // Open to every user's writes itself, the folder is still Ours: only what others can
             // change on the way to it counts.
             return box + "/Scans";
         },
         Verdict::Ours},
        {"ours below a folder every user may change",
         [](const std::string& box) {
             ::mkdir((box + "/open").c_str(), 0777);
             ::chmod((box + "/open").c_str(), 0777);
             ::mkdir((box + "/open/Scans").c_str(), 0755);
             // The chmod after mkdir gives the folder above a full 0777 whatever the umask left,
             // so every user may rename or remove Scans inside it.
             return box + "/open/Scans";
         },
         Verdict::OtherUsers},
        {"ours below a sticky folder every user may write",
         [](const std::string& box) {
             ::mkdir((box + "/sticky").c_str(), 0755);
             ::chmod((box + "/sticky").c_str(), 01777);
             ::mkdir((box + "/sticky/Scans").c_str(), 0755);
             // The sticky bit 01777 keeps other users from renaming or removing Scans, which they
             // do not own, so the folder stays Ours.
             return box + "/sticky/Scans";
         },
         Verdict::Ours},
        {"missing", [](const std::string& box) { return box + "/gone/Scans"; }, Verdict::Unknown},
        {"a relative path", [](const std::string&) { return std::string("Scans"); }, Verdict::Unknown},
    };
    Check(cases);
}

TEST(FolderOwner, AnotherUsersFolderOrLinkOnTheWayIsTheirs) {
    // Skipped as a whole, as every case needs lchown to another user.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder or a link to another user";
    const OwnerCase cases[] = {
        {"another user's folder",
         [](const std::string& box) {
             ::mkdir((box + "/Theirs").c_str(), 0755);
             GiveAway(box + "/Theirs");
             // The folder itself belongs to another user.
             return box + "/Theirs";
         },
         Verdict::OtherUsers},
        {"ours inside another user's folder",
         [](const std::string& box) {
             ::mkdir((box + "/theirs").c_str(), 0755);
             ::mkdir((box + "/theirs/Scans").c_str(), 0755);
             // Scans stays ours, but its parent is given away after Scans is made, so the other
             // user could replace Scans.
             GiveAway(box + "/theirs");
             return box + "/theirs/Scans";
         },
         Verdict::OtherUsers},
        {"ours through another user's link",
         [](const std::string& box) {
             ::symlink((box + "/Scans").c_str(), (box + "/Link").c_str());
             // The link is theirs although the folder it names is ours.
             GiveAway(box + "/Link");
             return box + "/Link";
         },
         Verdict::OtherUsers},
        {"ours through another user's link to a folder above it",
         [](const std::string& box) {
             ::symlink(box.c_str(), (box + "/Above").c_str());
             // Above names box itself, so the path reaches our Scans through their link to a
             // folder above it.
             GiveAway(box + "/Above");
             return box + "/Above/Scans";
         },
         Verdict::OtherUsers},
    };
    Check(cases);
}

}  // namespace
