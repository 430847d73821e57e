/*
 * Builds the request for fetching a job's data from a controller mailbox, and fetches one piece of
 * it. Request copies in the connection, the UTF-8 mailbox id and password, the job id, size and
 * finish time, and the destination attributes. FetchPiece runs each piece through the connection's
 * Use and rebuilds the attribute list inside that call for every piece.
 */
#include "JobData.h"

namespace {

// The request's attribute list, built in the SDK's heap through the wrapper and
// released with it.
class RequestAttributes {
public:
    RequestAttributes(VelloraWrapper& wrapper, const std::vector<std::pair<std::string, std::string>>& pairs)
        : m_wrapper(wrapper) {
        m_wrapper.AllocateScanAttributes(static_cast<int>(pairs.size()), m_attributes, __FILE__, __LINE__);
        for (size_t i = 0; i < pairs.size(); ++i) {
            m_attributes.names[i] = m_wrapper.DupString(pairs[i].first.c_str(), __FILE__, __LINE__);
            m_attributes.values[i] = m_wrapper.DupString(pairs[i].second.c_str(), __FILE__, __LINE__);
        }
    }
    ~RequestAttributes() { m_wrapper.FreeScanAttributes(m_attributes); }
    // Copying is deleted so that the list is freed exactly once, by the object that allocated it.
    RequestAttributes(const RequestAttributes&) = delete;
    RequestAttributes& operator=(const RequestAttributes&) = delete;
    ScanAttributes* Get() { return &m_attributes; }

private:
    VelloraWrapper& m_wrapper;
    ScanAttributes m_attributes{};
};

}  // namespace

DownloadAhead::Request JobData::Request(const ServerConnectionPtr& connection, const wxString& mailboxId,
                                        const wxString& password, int jobId, const DROPWELL::stJobDetails& details,
                                        int page) {
    DownloadAhead::Request request;
    request.connection = connection;
    request.mailbox = std::string(mailboxId.utf8_str());
    request.password = std::string(password.utf8_str());
    request.jobId = jobId;
    const std::string format(details.format.utf8_str());
    // Page 0 asks for the whole job in its format. Any other page adds DEST_PAGE:1 with that
    // page's number; for example, page 3 gives "3".
    if (page == 0) {
        request.attributes = {{"N_DEST", "1"}, {"DEST:1", "CALLER"}, {"DEST_FORMAT:1", format}};
    } else {
        request.attributes = {
            {"DEST:1", "CALLER"}, {"DEST_FORMAT:1", format}, {"DEST_PAGE:1", std::to_string(page)}, {"N_DEST", "1"}};
    }
    request.size = details.size;
    request.finishTime = details.finishTime;
    return request;
}

int JobData::FetchPiece(const DownloadAhead::Request& request, int offset, char* buffer, int& size) {
    return request.connection->Use([&](VelloraWrapper& w) {
        // The list is built and freed within each call inside Use, so no attribute list outlives
        // one piece.
        RequestAttributes attributes(w, request.attributes);
        // size is passed by address so the call can change it, and the call's result is returned
        // unchanged.
        return w.SCAN_getDataInMailbox(request.mailbox, request.password, request.jobId, attributes.Get(), offset,
                                       buffer, &size);
    });
}
