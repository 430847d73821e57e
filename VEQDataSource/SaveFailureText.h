// What a failed save of a mailbox job tells the user: a failure on this
// computer names its cause and the folder in full; a save of a job page by
// page that stopped part way says which pages it left.
#pragma once

#include <wx/string.h>

#include "VEQDataSourceExport.h"

class VEQDATASOURCE_API SaveFailureText {
public:
    SaveFailureText() = delete;

    // error: the system's error number of the open, write, sync or rename
    // that failed; folder: the folder the file was to be saved in.
    static wxString LocalError(int error, const wxString& folder);

    // message, with the pages before the failed one, 1 to pagesSaved of
    // pages, named as all that was saved; message alone when none was.
    static wxString PartlySaved(const wxString& message, int pagesSaved, int pages);
};
