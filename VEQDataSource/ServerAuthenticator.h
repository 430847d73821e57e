// Checks credentials against a server before a mailbox is opened or a user is
// let in. Every check answers 0 (accepted), 2 (refused: the server refused
// the name or the password) or 3 (failed: any other error, such as a listing
// the server could not make, which says nothing about the password).
#pragma once

#include <wx/string.h>

#include "VEQDataSourceExport.h"

class VEQDATASOURCE_API ServerAuthenticator {
public:
    enum Result : int { ACCEPTED = 0, REFUSED = 2, FAILED = 3 };

    ServerAuthenticator();
    virtual ~ServerAuthenticator();
    ServerAuthenticator(const ServerAuthenticator&) = delete;
    ServerAuthenticator& operator=(const ServerAuthenticator&) = delete;

    virtual int AuthenticateEngineUserNamePassword(const wxString& userName,
                                                   const wxString& userPassword) = 0;
    virtual int AuthenticateMailboxNamePasswordForUser(const wxString& userName,
                                                       const wxString& userPassword,
                                                       const wxString& mailboxName,
                                                       const wxString& mailboxPassword) = 0;
    virtual int AuthenticateMilboxNamePassword(const wxString& mailboxName,
                                               const wxString& mailboxPassword) = 0;
};
