#include "ServiceFolders.h"

#include "FolderAnswerCache.h"
#include "FolderOwner.h"
#include "StagingFile.h"
#include "VEQHelper.h"

#include <wx/filename.h>

#include <unistd.h>

namespace {

// The write probe makes and removes a file: once per folder while the answer
// holds, not once per job (a job arriving live asks for every mapped folder).
FolderAnswerCache<bool>& WritableFolders() {
    static FolderAnswerCache<bool> writable(FolderOwner::kAnswerKeptAtMost);
    return writable;
}

}  // namespace

bool ServiceFolders::Served(const wxString& folder) {
    return FolderOwner::ServiceMayUse(folder) &&
           WritableFolders().Get(
               folder, [&] { return VEQHelper::IsDirWritable(folder); }, [](const bool& yes) { return yes; });
}

void ServiceFolders::ForgetServed(const wxString& folder) {
    WritableFolders().Forget(folder);
}

wxString ServiceFolders::Staging() {
    const wxString folder = VEQHelper::GetTempDir() + "Downloadfiles";
    if (!wxFileName::DirExists(folder)) wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
    return folder + "/";
}

void ServiceFolders::RemoveStaging() {
    const wxString staging = Staging();
    ClearStagingFolder(staging);
    ::rmdir(staging.fn_str());
    VEQHelper::ReleaseTempDir();
}
