// What a transfer of a job's data asks the controller for, and one piece of it.
#pragma once

#include "DownloadAhead.h"
#include "DropwellTypes.h"
#include "ServerConnection.h"

namespace JobData {

// The request of a transfer of the job (page 0) or of one page of it.
DownloadAhead::Request Request(const ServerConnectionPtr& connection, const wxString& mailboxId,
                               const wxString& password, int jobId, const DROPWELL::stJobDetails& details, int page);
// One piece of a transfer, under the connection's lock.
int FetchPiece(const DownloadAhead::Request& request, int offset, char* buffer, int& size);

}  // namespace JobData
