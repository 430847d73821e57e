/*
 * Keeps a cached copy of one controller mailbox's job list and of each job's attribute map, filled
 * through the vellora SDK and read by the query methods. The constructor lists the mailbox once.
 * Each refresh builds a fresh list outside the data lock through FetchJobsFromServer(jobs),
 * TakeJobList and AppendJobs, swaps it in under m_dataMutex and then fires the jobs-refreshed
 * signal. VelloraScanJobToVEQScanJob turns each SDK record into a job and stores its attributes by
 * job id, and the format queries later read those without asking the server. Lookups hand out
 * copies taken under the lock, never references into the cache.
 */
#include "ZeltoServerMailBox.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <wx/datetime.h>

#include "DataFormatter.h"
#include "JobFileNames.h"
#include "Logger.h"
#include "SdkText.h"
#include "ZeltoScanJobDataRetriever.h"
#include "ZeltoServer.h"

using sdktext::ToUTF8;

namespace {

// A text of the server; bytes that are not UTF-8 are kept as Latin-1 rather than lost.
wxString FromServerText(const char* text) {
    // Null or empty input gives an empty string before any conversion is tried.
    if (!text || !*text) {
        return wxString();
    }
    const wxString utf8 = wxString::FromUTF8(text);
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8. The input is known to be
    // non-empty here, so an empty result can only mean invalid UTF-8, and the Latin-1 fallback
    // maps every byte to a character.
    return utf8.empty() ? wxString(text, wxConvISO8859_1) : utf8;
}

// A missing key and a key the server sent with an empty value both give an empty string, so
// callers cannot tell them apart.
wxString Lookup(const std::map<wxString, wxString>& attributes, const wxString& key) {
    const auto entry = attributes.find(key);
    return entry == attributes.end() ? wxString() : entry->second;
}

// "FINISH_TIME" as seconds since 1970: a decimal number, or the locale's date
// and time with the missing parts taken from today at midnight.
bool ParseFinishTime(const wxString& text, long& seconds) {
    // A plain decimal such as "12345" is taken as it is. ToLong fails on empty text, which is why
    // the empty check comes after it.
    if (text.ToLong(&seconds, 10)) {
        return true;
    }
    if (text.empty()) {
        return false;
    }
    wxDateTime parsed;
    wxString::const_iterator end;
    // The end-iterator check rejects text with anything left over after the parsed date, so a
    // partly matching string fails instead of being half read.
    if (!parsed.ParseFormat(text, "%c", wxDateTime::Today(), &end) || end != text.end() ||
        !parsed.IsValid()) {
        return false;
    }
    // GetTicks gives seconds since 1970, narrowed here to long.
    seconds = static_cast<long>(parsed.GetTicks());
    return true;
}

}  // namespace

ZeltoServerMailBox::ZeltoServerMailBox(Server* server, const wxString& mailboxId,
                                       const wxString& password)
    : m_server(server),
      m_mailboxName(mailboxId),
      m_displayName(mailboxId),
      m_password(password),
      m_mailboxNameUtf8(ToUTF8(mailboxId)),
      m_passwordUtf8(ToUTF8(password)),
      m_refreshing(false),
      m_lastSaveTicket(0),
      m_cancelledSaves(0) {
    // The listing's result is ignored, so a failed first listing leaves the job list empty until a
    // later refresh succeeds.
    FetchJobsFromServer();
}

ZeltoServerMailBox::~ZeltoServerMailBox() = default;

const wxString& ZeltoServerMailBox::GetMailBoxName() const {
    return m_mailboxName;
}

const wxString& ZeltoServerMailBox::GetMailBoxDisplayName() const {
    return m_displayName;
}

const wxString& ZeltoServerMailBox::GetPassword() const {
    return m_password;
}

void ZeltoServerMailBox::SetMailBoxDisplayName(const wxString& name) {
    m_displayName = name;
}

VelloraScanSession* ZeltoServerMailBox::GetSession() const {
    // Only a ZeltoServer has an SDK session. For any other Server, or a null one, a null session
    // is passed on to the SDK calls.
    ZeltoServer* zelto = dynamic_cast<ZeltoServer*>(m_server);
    return zelto ? zelto->GetSessionHandle() : nullptr;
}

bool ZeltoServerMailBox::RefreshAvailableScannedJobs() {
    return FetchJobsFromServer();
}

bool ZeltoServerMailBox::FetchJobsFromServer() {
    {
        std::lock_guard<std::mutex> lock(m_refreshMutex);
        // A second caller gets false at once instead of waiting. The flag, not the mutex, spans
        // the server call, so m_refreshMutex is only ever held briefly.
        if (m_refreshing) {
            return false;
        }
        m_refreshing = true;
    }
    const wxString address = m_server ? m_server->GetIP() : wxString();
    VEQLOG(Debug) << address << " Refreshing Mailbox started, MailBoxName::" << m_mailboxNameUtf8;
    // The new list is built apart from m_jobs, so readers keep seeing the old list until the swap.
    const std::shared_ptr<JobList> jobs = std::make_shared<JobList>();
    const bool listed = FetchJobsFromServer(jobs);
    std::size_t count = 0;
    if (listed) {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        // The swap leaves the old list in *jobs, which is freed when the local shared pointer goes
        // away, outside the lock.
        m_jobs.swap(*jobs);
        count = m_jobs.size();
    }
    if (listed) {
        // The signal fires outside m_dataMutex, so slots can read the list. m_refreshing is still
        // set at this point, so a slot that starts a refresh gets false.
        m_jobsRefreshedSignal();
    }
    {
        std::lock_guard<std::mutex> lock(m_refreshMutex);
        // Cleared on both the success and the failure path, so a failed refresh does not block
        // later ones.
        m_refreshing = false;
    }
    if (listed) {
        VEQLOG(Debug) << address << " Refreshing Mailbox Completed, MailBoxName::" << m_mailboxNameUtf8
                      << " Number of Jobs::" << static_cast<unsigned long>(count);
    }
    return listed;
}

bool ZeltoServerMailBox::FetchJobsFromServer(std::shared_ptr<JobList> jobs) {
    ScanJobList* list = nullptr;
    // TakeJobList takes over the returned list and frees it on both paths.
    const int result = SCAN_getJobListInMailbox(GetSession(), m_mailboxNameUtf8.c_str(),
                                                m_passwordUtf8.c_str(), &list, 0);
    return TakeJobList(result, list, *jobs);
}

bool ZeltoServerMailBox::TakeJobList(int result, ScanJobList* list, JobList& jobs) {
    // Every result, success or failure, is reported to the server before the list is looked at.
    ZeltoServer::NoteCallResult(m_server, result);
    // A zero result with a null list still counts as a failure.
    if (result != 0 || !list) {
        VEQLOG(Debug) << (m_server ? m_server->GetIP() : wxString())
                      << " Refreshing Mailbox Failed, MailBoxName::" << m_mailboxNameUtf8
                      << ", Error Code::" << result;
        if (list) {
            SCAN_freeScanJobList(list, 0);
        }
        return false;
    }
    AppendJobs(list, jobs);
    return true;
}

void ZeltoServerMailBox::AppendJobs(ScanJobList* list, JobList& jobs) {
    // A negative count reserves nothing. The loop also stops at once when entries is null, yet the
    // listing is still freed.
    jobs.reserve(jobs.size() + static_cast<std::size_t>(std::max(list->count, 0)));
    for (int i = 0; i < list->count && list->entries; ++i) {
        VEQTypes::VEQScannedJob job;
        VelloraScanJobToVEQScanJob(&list->entries[i], job);
        jobs.push_back(job);
    }
    // Freed after every record is converted into an owned job, so TakeJobList does not free it
    // again on success.
    SCAN_freeScanJobList(list, 0);
}

void ZeltoServerMailBox::VelloraScanJobToVEQScanJob(ScanJob* record,
                                                    VEQTypes::VEQScannedJob& job) {
    JobAttributes attributes;
    const ScanAttributes& list = record->attributes;
    // Both arrays must be present. A null name skips its pair, a null value becomes an empty
    // string, and a name that repeats within one record keeps the later value.
    for (long i = 0; i < list.count && list.names && list.values; ++i) {
        if (list.names[i]) {
            attributes[FromServerText(list.names[i])] = FromServerText(list.values[i]);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        // Replaces whatever was cached earlier for the same job id.
        m_jobAttributes[record->jobId] = attributes;
    }

    job.m_id = record->jobId;
    // The controller's name as it is, for display; whoever makes a path of it
    // makes it safe there (JobFileNames::SafeFileName).
    job.m_name = Lookup(attributes, "FILENAME");

    // A negative record size becomes 0. A FILESIZE attribute that parses as a non-negative decimal
    // overrides the record size, and the leading-minus check keeps text such as "-5" from being
    // read as an unsigned size.
    std::uint64_t size = record->size > 0 ? static_cast<std::uint64_t>(record->size) : 0;
    const wxString fileSizeText = Lookup(attributes, "FILESIZE");
    unsigned long long fileSize = 0;
    if (!fileSizeText.StartsWith("-") && fileSizeText.ToULongLong(&fileSize, 10)) {
        size = fileSize;
    }
    job.m_size = size;
    job.m_sizeText = DataFormatter::FormatSizeInMB(static_cast<double>(size));

    long pages = 0;
    // When N_PAGES is missing, unparsable or zero, the SDK is asked for the page count. If that
    // call fails, pages becomes 0 and is raised to 1 below.
    if (!Lookup(attributes, "N_PAGES").ToLong(&pages, 10) || pages == 0) {
        int counted = 1;
        pages = SCAN_getNumPagesInJob(GetSession(), record->jobId, &counted, 0) == 0 ? counted : 0;
    }
    // The listed count is a claim of the controller's: it never exceeds the
    // pages the job entry itself holds, so that a save makes no page files
    // for pages that do not exist.
    if (record->pages > 0 && pages > record->pages) {
        pages = record->pages;
    }
    // Clamped into 1..INT_MAX: 0 pages becomes 1, and 5000000000 on a 64-bit long becomes INT_MAX.
    job.m_pageCount = static_cast<int>(std::min(std::max(pages, 1L), static_cast<long>(INT_MAX)));

    const wxString finishText = Lookup(attributes, "FINISH_TIME");
    long finishTime = 0;
    if (ParseFinishTime(finishText, finishTime)) {
        // The server's time adjustment only shifts the display text. m_finishTime keeps the parsed
        // value as it is.
        const std::int32_t offset =
            static_cast<std::int32_t>(m_server ? m_server->GetTimeAdjustment() : 0);
        job.m_finishTime = finishTime;
        job.m_dateText = DataFormatter::FormatKTRDate(finishTime, offset, TodayYesterday);
    } else {
        // When FINISH_TIME is missing or unparsable, the finish time is 0 and the raw text is
        // shown as the date.
        job.m_finishTime = 0;
        job.m_dateText = finishText;
    }
}

bool ZeltoServerMailBox::FindJob(int jobId, VEQTypes::VEQScannedJob& job) const {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    // A linear search that returns the first match if ids repeat in the listing.
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(),
                                    [jobId](const VEQTypes::VEQScannedJob& j) { return j.m_id == jobId; });
    if (found == m_jobs.end()) {
        return false;
    }
    job = *found;
    return true;
}

bool ZeltoServerMailBox::FindJobAttributes(int jobId, JobAttributes& attributes) const {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    const auto found = m_jobAttributes.find(jobId);
    if (found == m_jobAttributes.end()) {
        return false;
    }
    attributes = found->second;
    return true;
}

std::shared_ptr<VEQTypes::VEQScannedJob> ZeltoServerMailBox::GetScannedJobForID(int jobId) {
    std::shared_ptr<VEQTypes::VEQScannedJob> job = std::make_shared<VEQTypes::VEQScannedJob>();
    // An unknown id still yields a non-null pointer, holding a default-constructed record.
    if (!FindJob(jobId, *job)) {
        VEQLOG(Debug) << " Mailbox::" << m_mailboxNameUtf8 << ", no job exist with id " << jobId;
        *job = VEQTypes::VEQScannedJob();
    }
    return job;
}

std::shared_ptr<ZeltoServerMailBox::JobList> ZeltoServerMailBox::GetAvailableScannedJobs() {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    // Copies the whole list under the lock, so the caller's copy is unaffected by later swaps.
    return std::make_shared<JobList>(m_jobs);
}

bool ZeltoServerMailBox::IsJobInCachedMailbox(int jobId) {
    VEQTypes::VEQScannedJob job;
    return FindJob(jobId, job);
}

bool ZeltoServerMailBox::IsJobInMailbox(int jobId) {
    unsigned char present = 0;
    // Only an SDK success with present equal to 1 counts. A failed call reads as absent and,
    // unlike DeleteJob, is not reported to the server.
    return SCAN_isJobInMailbox(GetSession(), m_mailboxNameUtf8.c_str(), m_passwordUtf8.c_str(), jobId, &present, 0) == 0 &&
           present == 1;
}

bool ZeltoServerMailBox::DeleteJob(int jobId) {
    // After a successful delete the cached list still holds the job until the next refresh.
    const int result = SCAN_deleteJobInMailbox(GetSession(), m_mailboxNameUtf8.c_str(),
                                               m_passwordUtf8.c_str(), jobId, 0);
    ZeltoServer::NoteCallResult(m_server, result);
    if (result != 0) {
        VEQLOG(Debug) << (m_server ? m_server->GetIP() : wxString())
                      << " Job Deletion failed in mailbox, MailBoxName::" << m_mailboxNameUtf8
                      << ", Error Code::" << result;
        return false;
    }
    return true;
}

std::vector<VEQTypes::FileFormat> ZeltoServerMailBox::GetSupportedFileFormatForJob(int jobId) {
    std::vector<VEQTypes::FileFormat> formats;
    JobAttributes attributes;
    long count = 0;
    if (!FindJobAttributes(jobId, attributes) ||
        !Lookup(attributes, "N_FILE_FORMAT").ToLong(&count, 10) || count == 0) {
        return formats;
    }
    // Keys run from FILE_FORMAT (i = 0) through FILE_FORMAT:count. For count 2 that is
    // FILE_FORMAT, FILE_FORMAT:1 and FILE_FORMAT:2. Absent keys and names unknown to g_fileFormats
    // are skipped, and repeated formats are kept.
    for (long i = 0; i <= count; ++i) {
        const wxString key = i == 0 ? wxString("FILE_FORMAT") : wxString::Format("FILE_FORMAT:%ld", i);
        const auto entry = attributes.find(key);
        if (entry == attributes.end()) {
            continue;
        }
        const auto format = VEQTypes::g_fileFormats.find(entry->second);
        if (format != VEQTypes::g_fileFormats.end()) {
            formats.push_back(format->second);
        }
    }
    return formats;
}

VEQTypes::FileFormat ZeltoServerMailBox::GetDefaultFileFormatForJob(int jobId) {
    JobAttributes attributes;
    if (!FindJobAttributes(jobId, attributes)) {
        // PDF is the fallback when the job has no cached attributes or its DEFAULT_FORMAT is
        // missing or unknown.
        return VEQTypes::PDF;
    }
    const auto format = VEQTypes::g_fileFormats.find(Lookup(attributes, "DEFAULT_FORMAT"));
    return format == VEQTypes::g_fileFormats.end() ? VEQTypes::PDF : format->second;
}

bool ZeltoServerMailBox::IsFileFormatSupported(const VEQTypes::FileFormat& format,
                                               const int& jobId) {
    // Rebuilds the format list from the cached attributes on each call.
    const std::vector<VEQTypes::FileFormat> formats = GetSupportedFileFormatForJob(jobId);
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

std::shared_ptr<ScanJobDataRetriever> ZeltoServerMailBox::GetJobDataRetriever(
    const VEQTypes::ScanRetriveAttribute& attributes) {
    VEQTypes::VEQScannedJob job;
    // An unlisted id still gets a retriever, built with a default-constructed job record.
    if (!FindJob(attributes.m_jobId, job)) {
        job = VEQTypes::VEQScannedJob();
    }
    return std::make_shared<ZeltoScanJobDataRetriever>(m_server, m_mailboxName, m_password, job,
                                                       attributes);
}
