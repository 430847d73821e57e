// Mailboxes, engine boxes, job lists and job data.
#include "Api.h"

#include "vellora_wire/JobList.h"

#include <chrono>
#include <cstring>
#include <functional>

using namespace vellora;

namespace {

// The entries of a listing as its pages come in, in one array of the library
// heap that grows as they come (the count the controller announces sets
// nothing); what was not handed out is freed.
class JobListBuilder {
public:
    // Only the first m_count entries hold attributes; slots past them were never filled, so
    // clearing stops there. After Release m_jobs is null and m_count is 0.
    ~JobListBuilder() {
        for (size_t i = 0; i < m_count; ++i) ClearPackedAttributes(m_jobs[i].attributes);
        vellora_free(m_jobs);
    }
    size_t Count() const { return m_count; }
    // Capacity starts at 64 entries and doubles after that: 64, 128, 256. On a failed resize
    // m_jobs and m_capacity are left as they were.
    bool Add(const vwire::ListedJob& e) {
        if (m_count == m_capacity) {
            const size_t capacity = m_capacity ? m_capacity * 2 : 64;
            auto* grown = static_cast<ScanJob*>(HeapResize(m_jobs, capacity * sizeof(ScanJob)));
            if (!grown) return false;
            m_jobs = grown;
            m_capacity = capacity;
        }
        ScanJob& job = m_jobs[m_count];
        // Zeroing first gives every field the builder does not set a defined value.
        std::memset(&job, 0, sizeof job);
        job.jobId = e.id;
        // The 64-bit size is clamped into an int: 5000000000 becomes 0x7fffffff and -3 becomes 0.
        job.size = e.size > 0x7fffffff ? 0x7fffffff : e.size < 0 ? 0 : static_cast<int>(e.size);
        job.pages = e.pages;
        if (!FillPackedAttributes(job.attributes, e.names, e.values)) return false;
        // The count grows only once the attributes are in, so the destructor clears only complete
        // entries.
        ++m_count;
        return true;
    }
    // The list for the caller; nullptr when out of memory.
    ScanJobList* Release() {
        // The list header is allocated first, so when that fails the entries stay with the builder
        // and are freed with it.
        auto* list = static_cast<ScanJobList*>(vellora_malloc(sizeof(ScanJobList)));
        if (!list) return nullptr;
        if (m_count > 0 && m_count < m_capacity) {
            // The room left over goes back.
            if (auto* fitted = static_cast<ScanJob*>(HeapResize(m_jobs, m_count * sizeof(ScanJob)))) m_jobs = fitted;
        }
        // An empty listing hands out a null entries pointer and frees the array instead.
        list->entries = m_count > 0 ? m_jobs : nullptr;
        list->count = static_cast<int>(m_count);
        if (m_count == 0) vellora_free(m_jobs);
        // Clearing the members hands ownership to the list: the destructor then has nothing to
        // free.
        m_jobs = nullptr;
        m_count = m_capacity = 0;
        return list;
    }

private:
    ScanJob* m_jobs = nullptr;
    size_t m_count = 0;
    size_t m_capacity = 0;
};

// Lists page by page (vellora_wire/JobList.h): the request's fields, then the
// cursor. The whole listing is one call: it fails as a whole, within one
// time-out, and brings at most kMaxListedJobs entries and kMaxListBytes.
int ListCall(VelloraScanSession* session, uint16_t op, const std::function<void(vwire::Writer&)>& fields,
             ScanJobList** list) {
    // One deadline covers every page; each page's call gets only the time still left, so a listing
    // of many pages cannot outlast the session's time-out.
    auto connection = FromScanSession(session);
    if (!connection) return VELLORA_INVALID_HANDLE;
    if (!list) return VELLORA_PARAMETER_MAY_NOT_BE_NULL;
    *list = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connection->TimeoutMs());
    // On every early return the builder's destructor frees what was gathered, and *list stays
    // null.
    JobListBuilder builder;
    uint64_t bytes = 0;
    // The cursor starts at kListFromStart and becomes the last id of each page: a page of ids 3,
    // 7, 9 with more set leads to a request with after = 9.
    int64_t after = vwire::kListFromStart;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return VELLORA_TIMEOUT;
        auto request = Request(op);
        // The request's own fields are rewritten for every page, followed by the cursor.
        fields(request);
        request.I64(after);
        Reply reply;
        int rc = connection->Call(request, reply, static_cast<int>(left.count()));
        if (rc != VELLORA_OK) return rc;
        auto in = reply.Fields();
        vwire::JobPage page;
        // A malformed page makes Malformed abort the whole connection, not only this call.
        if (!vwire::ReadJobPage(in, after, page)) return connection->Malformed("job list");
        // Bytes are counted from reply bodies after their result; both limits are checked before
        // the page's entries are added.
        bytes += reply.body.size();
        if (bytes > vwire::kMaxListBytes || builder.Count() + page.entries.size() > vwire::kMaxListedJobs)
            return VELLORA_BAD_LIMIT;
        for (const auto& e : page.entries)
            if (!builder.Add(e)) return VELLORA_OUT_OF_MEMORY;
        if (!page.more) break;
        // ReadJobPage refuses more on an empty page, so back() always has an entry here.
        after = page.entries.back().id;
    }
    *list = builder.Release();
    return *list ? VELLORA_OK : VELLORA_OUT_OF_MEMORY;
}

}  // namespace

extern "C" {

VELLORA_API int SCAN_getJobListInMailbox(VelloraScanSession* session, const char* mailbox, const char* password,
                                         ScanJobList** list, int) {
    return ListCall(session, vwire::kOpJobListMailbox, [&](vwire::Writer& request) {
        // Mailbox and password precede the cursor that ListCall appends.
        request.Str(TextOrEmpty(mailbox)).Str(TextOrEmpty(password));
    }, list);
}

VELLORA_API int SCAN_getJobListInEngineBox(VelloraScanSession* session, const char* user, const char* password,
                                           int flags, const char* box, const char* boxPassword,
                                           ScanJobList** list, int) {
    return ListCall(session, vwire::kOpJobListEngineBox, [&](vwire::Writer& request) {
        request.Str(TextOrEmpty(user)).Str(TextOrEmpty(password)).I32(flags).Str(TextOrEmpty(box))
            .Str(TextOrEmpty(boxPassword));
    }, list);
}

VELLORA_API int SCAN_getBoxListInEngineBox(VelloraScanSession* session, const char* user, const char* password,
                                           const char* filter, ScanJobList** list, int) {
    // A null filter travels as an absent optional, distinct from an empty text.
    return ListCall(session, vwire::kOpBoxListEngineBox, [&](vwire::Writer& request) {
        request.Str(TextOrEmpty(user)).Str(TextOrEmpty(password))
            .OptStr(filter ? vwire::OptText(filter) : std::nullopt);
    }, list);
}

VELLORA_API int SCAN_freeScanJobList(ScanJobList* list, int) {
    if (!list) return VELLORA_OK;
    // The loop also stops at a null entries pointer, which Release gives an empty listing.
    for (int i = 0; i < list->count && list->entries; ++i) ClearPackedAttributes(list->entries[i].attributes);
    vellora_free(list->entries);
    vellora_free(list);
    return VELLORA_OK;
}

VELLORA_API int SCAN_getNumPagesInJob(VelloraScanSession* session, int jobId, int* pages, int) {
    auto connection = FromScanSession(session);
    if (!connection) return VELLORA_INVALID_HANDLE;
    if (!pages) return VELLORA_PARAMETER_MAY_NOT_BE_NULL;
    auto request = Request(vwire::kOpNumPages);
    request.I32(jobId);
    Reply reply;
    int rc = connection->Call(request, reply);
    if (rc != VELLORA_OK) return rc;
    auto in = reply.Fields();
    // The reply must be exactly one i32; a leftover or missing byte is a protocol error that
    // closes the connection.
    int count = in.I32();
    if (!in.Done()) return connection->Malformed("page count");
    *pages = count;
    return VELLORA_OK;
}

VELLORA_API int SCAN_isJobInMailbox(VelloraScanSession* session, const char* mailbox, const char* password,
                                    int jobId, unsigned char* present, int) {
    auto connection = FromScanSession(session);
    if (!connection) return VELLORA_INVALID_HANDLE;
    if (!present) return VELLORA_PARAMETER_MAY_NOT_BE_NULL;
    auto request = Request(vwire::kOpIsJobInMailbox);
    request.Str(TextOrEmpty(mailbox)).Str(TextOrEmpty(password)).I32(jobId);
    Reply reply;
    int rc = connection->Call(request, reply);
    if (rc != VELLORA_OK) return rc;
    auto in = reply.Fields();
    // Any nonzero value from the controller reads as present.
    int flag = in.I32();
    if (!in.Done()) return connection->Malformed("job presence");
    *present = flag ? 1 : 0;
    return VELLORA_OK;
}

VELLORA_API int SCAN_deleteJobInMailbox(VelloraScanSession* session, const char* mailbox, const char* password,
                                        int jobId, int) {
    auto connection = FromScanSession(session);
    if (!connection) return VELLORA_INVALID_HANDLE;
    auto request = Request(vwire::kOpDeleteJob);
    request.Str(TextOrEmpty(mailbox)).Str(TextOrEmpty(password)).I32(jobId);
    Reply reply;
    // The controller's result is the call's return; the reply body is not read.
    return connection->Call(request, reply);
}

VELLORA_API int SCAN_getDataInMailbox(VelloraScanSession* session, const char* mailbox, const char* password,
                                      int jobId, ScanAttributes* destination, int offset, char* buffer,
                                      int* length, int) {
    auto connection = FromScanSession(session);
    if (!connection) return VELLORA_INVALID_HANDLE;
    if (!length) return VELLORA_PARAMETER_MAY_NOT_BE_NULL;
    // length is the buffer's capacity on entry and the bytes delivered on return; it is zeroed
    // first so every error return reports nothing delivered.
    int capacity = *length;
    *length = 0;
    if (capacity < 0 || offset < 0) return VELLORA_BAD_PARAM;
    if (capacity > 0 && !buffer) return VELLORA_PARAMETER_MAY_NOT_BE_NULL;
    DataKey key;
    key.mailbox = TextOrEmpty(mailbox);
    key.password = TextOrEmpty(password);
    key.jobId = jobId;
    // The destination's attributes are sent with every data request as parallel name and value
    // lists.
    ReadAttributes(destination, key.names, key.values);
    key.offset = offset;
    ReadAhead& ahead = connection->DataAhead();
    // A buffer of at most one chunk is served by a single request; zero and larger capacities take
    // the loop below.
    if (capacity > 0 && static_cast<uint32_t>(capacity) <= vwire::kMaxDataChunk) {
        // One request per call: the chunk may have been read ahead, and the next one is.
        key.length = static_cast<uint32_t>(capacity);
        int rc = VELLORA_OK;
        size_t got = 0;
        if (!ahead.Take(*connection, key, buffer, rc, got)) {
            auto request = Request(vwire::kOpGetData);
            request.Str(key.mailbox).Str(key.password).I32(jobId).StrList(key.names).StrList(key.values)
                .I64(key.offset).U32(key.length);
            rc = connection->CallData(request, buffer, key.length, got);
            // Only a full chunk starts a read-ahead; a short one means the job's data ended.
            if (rc == VELLORA_OK && got == key.length) ahead.Start(*connection, key);
        }
        *length = static_cast<int>(got);
        return rc;
    }
    // Large buffers are filled by several requests; a short piece is the end.
    ahead.Clear(*connection);
    // The read-ahead is cleared before the loop, whose requests do not go through it.
    size_t delivered = 0;
    do {
        // Pieces are at most one chunk: 40 MiB at offset 0 goes as 16, 16 and 8 MiB at offsets 0,
        // 16 MiB and 32 MiB. With capacity 0 one request for zero bytes is still sent.
        size_t piece = std::min<size_t>(static_cast<size_t>(capacity) - delivered, vwire::kMaxDataChunk);
        auto request = Request(vwire::kOpGetData);
        // Offset and delivered are summed in 64 bits, so an offset near INT_MAX plus a large piece
        // does not overflow.
        request.Str(key.mailbox).Str(key.password).I32(jobId).StrList(key.names).StrList(key.values)
            .I64(static_cast<int64_t>(offset) + static_cast<int64_t>(delivered)).U32(static_cast<uint32_t>(piece));
        size_t got = 0;
        int rc = connection->CallData(request, buffer ? buffer + delivered : nullptr, piece, got);
        // delivered and length advance after each piece, so a failure reports what had already
        // arrived.
        delivered += got;
        *length = static_cast<int>(delivered);
        if (rc != VELLORA_OK) return rc;
        if (got < piece) break;
    } while (delivered < static_cast<size_t>(capacity));
    return VELLORA_OK;
}

}  // extern "C"
