/*
 * Builds the texts shown to the user when saving a job fails. LocalError groups system error
 * numbers by cause and names the folder in each message. PartlySaved adds how many leading pages
 * reached the disk.
 */
#include "SaveFailureText.h"

#include <cerrno>
#include <cstring>

#include <wx/intl.h>

wxString SaveFailureText::LocalError(int error, const wxString& folder) {
    // Disk-full and quota errors share one text, a missing folder another, and denied writing a
    // third. Any other number falls to the default, which adds the system's own wording for that
    // error.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return wxString::Format(_("The job could not be saved: the disk is full, in the folder %s."), folder);
    case ENOENT:
    case ENOTDIR:
        return wxString::Format(_("The job could not be saved: the folder %s is no longer there."), folder);
    case EROFS:
    case EACCES:
    case EPERM:
        return wxString::Format(_("The job could not be saved: the folder %s cannot be written to. Please check "
                                  "that you have read/write access."),
                                folder);
    default:
        return wxString::Format(_("The job could not be saved in the folder %s (%s). Please check this folder "
                                  "can be accessed and that you have read/write access."),
                                folder, wxString::FromUTF8(strerror(error)));
    }
}

wxString SaveFailureText::PartlySaved(const wxString& message, int pagesSaved, int pages) {
    // Example: pagesSaved 0 returns message unchanged. 1 of 5 appends "Only page 1 of 5 was
    // saved.", and 3 of 5 appends "Only pages 1 to 3 of 5 were saved."
    if (pagesSaved <= 0) {
        return message;
    }
    const wxString saved = pagesSaved == 1
                               ? wxString::Format(_("Only page 1 of %d was saved."), pages)
                               : wxString::Format(_("Only pages 1 to %d of %d were saved."), pagesSaved, pages);
    return message + " " + saved;
}
