/*
 * Holds one simulated controller's state: its fixture configuration, mailboxes, jobs keyed by id,
 * and at most one scan in progress. m_mutex guards mailboxes, jobs and id reservations.
 * m_scanMutex guards the scan record and its thread, and is the one taken first when both are
 * held. Jobs are built by MakeJob outside the lock while m_reserved keeps their id taken. The
 * methods here publish events through the EventSink with neither mutex held. A scan runs on its
 * own thread and ends by adding its job through AddJob.
 */
#include "Controller.h"

#include "vellora.h"
#include "vellora_wire/Codec.h"
#include "vellora_wire/Ops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <strings.h>

namespace zeltosim {

namespace {

// Linear search in order: the first pair with the key wins, nullptr when none has it; the pointer
// points into pairs.
const std::string* Find(const TextPairs& pairs, const std::string& key) {
    for (const auto& p : pairs)
        if (p.first == key) return &p.second;
    return nullptr;
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// "+0530" to minutes east of UTC; 0 when it does not read.
int ZoneMinutes(const std::string& zone) {
    // Only a sign plus exactly four digits reads: "+0530" gives 5*60+30 = 330, "-0800" gives -480,
    // and "0530" or "+5:30" give 0.
    if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-')) return 0;
    for (size_t i = 1; i < 5; ++i)
        if (zone[i] < '0' || zone[i] > '9') return 0;
    int minutes = std::stoi(zone.substr(1, 2)) * 60 + std::stoi(zone.substr(3, 2));
    return zone[0] == '-' ? -minutes : minutes;
}

// The time now as "YYYY-MM-DD HH:MM:SS +hhmm": in the fixture's zone, or, when it
// sets none, in the zone of the machine the controller runs on (daylight saving
// as in effect now).
std::string ServerTime(const std::string& zone) {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[64];
    if (zone.empty()) {
        // %z gives the machine's offset as in effect now, daylight saving included.
        localtime_r(&now, &parts);
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &parts);
        return text;
    }
    // Shifting the epoch by the zone's offset and formatting it as UTC gives the wall clock in
    // that zone; the zone text is then appended as given.
    now += ZoneMinutes(zone) * 60;
    gmtime_r(&now, &parts);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(text) + " " + zone;
}

// Digits only, with no sign and at most nine of them, so stoi never leaves int range (999999999 is
// the largest). Empty text fails, and out is set only on success.
bool StrictNumber(const std::string& text, int& out) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::stoi(text);
    return true;
}

// Page raster of a scan in pixels: the page size (letter when unknown) at the resolution.
void PagePixels(const std::string& pageSize, bool landscape, int dpi, int& width, int& height) {
    struct Size {
        const char* name;
        double widthMm, heightMm;
    };
    static const Size sizes[] = {{"A3", 297, 420},      {"A4", 210, 297},       {"A5", 148, 210},
                                 {"LETTER", 215.9, 279.4}, {"LEGAL", 215.9, 355.6}, {"TABLOID", 279.4, 431.8}};
    // Letter stays when no name matches; names compare case-insensitively, so "a4" is A4.
    double w = 215.9, h = 279.4;
    for (const auto& s : sizes)
        if (strcasecmp(s.name, pageSize.c_str()) == 0) {
            w = s.widthMm;
            h = s.heightMm;
        }
    // Millimetres to inches times dpi, rounded: letter at 100 dpi is 8.5 x 11 in, 850 x 1100 px;
    // A4 at 300 dpi is 2480 x 3508 px. Landscape swaps the two.
    width = static_cast<int>(std::lround(w / 25.4 * dpi));
    height = static_cast<int>(std::lround(h / 25.4 * dpi));
    if (landscape) std::swap(width, height);
}

// The resolution a scan asks for (RAW_X_RES, else RAW_Y_RES), else the
// scanner's default; 100 dpi when none reads as one that can be made.
int ScanDpi(const std::string& x, const std::string& y, const TextPairs& scanner) {
    const std::string* fallback = Find(scanner, "RESOLUTION");
    // Candidates are tried in order. One that is absent, not strict digits or outside
    // kMinDpi..kMaxDpi is skipped for the next, so a bad RAW_X_RES falls to RAW_Y_RES.
    for (const std::string* text : {&x, &y, fallback}) {
        int dpi = 0;
        if (text && StrictNumber(*text, dpi) && dpi >= kMinDpi && dpi <= kMaxDpi) return dpi;
    }
    return 100;
}

std::string ScanEventFrame(int type, int jobId, const TextPairs& attributes) {
    // Names and values go as two parallel lists in the attributes' order.
    std::vector<std::string> names, values;
    for (const auto& a : attributes) {
        names.push_back(a.first);
        values.push_back(a.second);
    }
    vwire::Writer w(vwire::Kind::Event, vwire::kEventScan, 0);
    w.I32(type).I32(jobId).StrList(names).StrList(values);
    return w.Finish();
}

}  // namespace

Controller::Controller(const ControllerFixture& fixture, EventSink& events)
    : m_config(fixture.config), m_events(events), m_mailboxes(fixture.mailboxes) {
    // Fixture job counts are ignored: Mailboxes computes them from the jobs.
    for (auto& box : m_mailboxes) box.jobCount = 0;
    for (const auto& job : fixture.jobs) {
        try {
            JobOptions o = job;
            // ReserveId throws std::invalid_argument for a used id; that and an unknown mailbox
            // become a FixtureError naming the job, while other exceptions from MakeJob pass
            // through unchanged.
            o.id = ReserveId(o.id);
            if (!FindMailbox(o.mailbox)) throw std::invalid_argument("no mailbox \"" + o.mailbox + "\"");
            m_jobs[o.id] = std::make_shared<const Job>(MakeJob(o));
            // The job is now in m_jobs, which keeps its id taken without a reservation.
            m_reserved.erase(o.id);
        } catch (const std::invalid_argument& e) {
            throw FixtureError("fixture: job \"" + job.name + "\": " + e.what());
        }
    }
}

Controller::~Controller() { Shutdown(); }

void Controller::Shutdown() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_scanMutex);
        // Wakes a scan waiting between pages so it stops early and reports a cancel.
        m_scan.cancelled = true;
        m_scanWake.notify_all();
        // The thread is moved out under m_scanMutex but joined after release. RunScan takes that
        // mutex to finish, so joining while holding it would never return. A second call finds a
        // moved-from thread that is not joinable.
        thread = std::move(m_scanThread);
    }
    if (thread.joinable()) thread.join();
}

// ---- Identity and information --------------------------------------------------------

int Controller::Login(const std::string& user, const std::string& password) const {
    // Without a users list any user name and password log in.
    if (!m_config.users) return VELLORA_OK;
    for (const auto& u : *m_config.users)
        if (u.first == user && u.second == password) return VELLORA_OK;
    return VELLORA_ACCESS_DENIED;
}

Texts Controller::ServerInfo() const {
    std::string version;
    // The version is the system dictionary's QMVSYSVER and stays empty when the dictionary or key
    // is missing.
    DictRead("WB3_SYSTEM", "QMVSYSVER", version);
    return {m_config.name, m_config.product, version, std::string(), ServerTime(m_config.timeZone), m_config.serial,
            m_config.model, std::nullopt};
}

int Controller::DeviceInfo(int device, Texts& out) const {
    // Only device 0 exists.
    if (device != 0) return VELLORA_BAD_DEVICE_INDEX;
    std::string version;
    DictRead("WB3_SYSTEM", "QMVSYSVER", version);
    out = {m_config.name, std::string("Zelto"), m_config.product, version, m_config.model, m_config.serial,
           std::nullopt, std::nullopt};
    return VELLORA_OK;
}

int Controller::DictRead(const std::string& dictionary, const std::string& key, std::string& value) const {
    auto d = m_config.dictionaries.find(dictionary);
    // A missing dictionary and a missing key give different codes; value is untouched on either.
    if (d == m_config.dictionaries.end()) return VELLORA_NO_SUCH_SCOPE;
    auto k = d->second.find(key);
    if (k == d->second.end()) return VELLORA_KEY_NOT_FOUND;
    value = k->second;
    return VELLORA_OK;
}

int Controller::AuthId(const std::string& user, const std::string& domain, std::string& id, int& number) const {
    for (const auto& a : m_config.authIds) {
        // User names match exactly and domains case-insensitively; the first matching entry wins.
        if (a.user == user && strcasecmp(a.domain.c_str(), domain.c_str()) == 0) {
            id = a.id;
            number = a.number;
            return VELLORA_OK;
        }
    }
    return VELLORA_ITEM_NOT_FOUND;
}

std::string Controller::LocaleLanguage(const std::string& language) const {
    const Json::Value& locales = m_config.locales;
    // The exact language comes first, then the first table, in getMemberNames order, sharing its
    // two-letter prefix, then the default language if it has a table. For example "en_GB" with
    // tables de_DE and en_US gives en_US. Otherwise the request comes back as asked.
    if (locales.isMember(language)) return language;
    for (const auto& name : locales.getMemberNames())
        if (language.size() >= 2 && name.compare(0, 2, language, 0, 2) == 0) return name;
    if (locales.isMember(m_config.defaultLanguage)) return m_config.defaultLanguage;
    return language;
}

int Controller::LocaleString(const std::string& language, const std::string* context, const std::string& key,
                             std::string& text) const {
    // A context entry wins over the plain key; a context without that key falls back to the
    // top-level key.
    const Json::Value& table = m_config.locales[language];
    if (!table.isObject()) return VELLORA_LOCL_UNKNOWN_KEY;
    if (context) {
        const Json::Value& inContext = table[*context];
        if (inContext.isObject() && inContext[key].isString()) {
            text = inContext[key].asString();
            return VELLORA_OK;
        }
    }
    if (table[key].isString()) {
        text = table[key].asString();
        return VELLORA_OK;
    }
    return VELLORA_LOCL_UNKNOWN_KEY;
}

// ---- Mailboxes and jobs ------------------------------------------------------------------

const MailboxInfo* Controller::FindMailbox(const std::string& name) const {
    // The pointer is into m_mailboxes and is invalidated by AddMailbox or DeleteMailbox, so it is
    // used only with m_mutex held or during construction.
    for (const auto& box : m_mailboxes)
        if (box.name == name) return &box;
    return nullptr;
}

int Controller::CheckMailbox(const std::string& name, const std::string& password) const {
    const MailboxInfo* box = FindMailbox(name);
    if (!box) return VELLORA_ITEM_NOT_FOUND;
    // An unknown box is reported before any password check; passwords count only when the fixture
    // turns them on.
    if (m_config.mailboxPasswords && box->password != password) return VELLORA_ACCESS_DENIED;
    return VELLORA_OK;
}

int Controller::CheckEngineUser(const std::string& user, const std::string& password) const {
    const auto& boxes = m_config.engineBoxes;
    if (!boxes.enabled) return VELLORA_FUNCTION_NOT_AVAILABLE;
    // Only INTERNAL and EXTERNAL authentication check user and password; any other text lets every
    // caller in.
    bool login = boxes.userAuthentication == "INTERNAL" || boxes.userAuthentication == "EXTERNAL";
    if (!login) return VELLORA_OK;
    for (const auto& u : boxes.users)
        if (u.first == user && u.second == password) return VELLORA_OK;
    return VELLORA_ACCESS_DENIED;
}

std::vector<JobEntry> Controller::EntriesOf(const std::string& mailbox, int64_t after, size_t limit,
                                            bool* more) const {
    // Takes no lock: the listing methods call it with m_mutex held.
    std::vector<JobEntry> entries;
    if (more) *more = false;
    // after is the last id already listed, and upper_bound starts past it. Values outside int
    // range are clamped: below INT_MIN lists from the first job, and INT_MAX or more lists none,
    // since no id is larger.
    auto it = after < INT_MIN ? m_jobs.begin() : after >= INT_MAX ? m_jobs.end()
                                                                  : m_jobs.upper_bound(static_cast<int>(after));
    for (; it != m_jobs.end(); ++it) {
        const Job& job = *it->second;
        if (job.options.mailbox != mailbox) continue;
        // The limit is checked after the mailbox filter, so more is set only when another job of
        // this mailbox lies beyond a full page. For example, jobs 1, 2 and 3 with after 1 and
        // limit 1 give job 2 with more true.
        if (entries.size() == limit) {
            if (more) *more = true;
            break;
        }
        entries.push_back(JobEntry{job.options.id, job.size, job.options.pages, job.attributes});
    }
    return entries;
}

int Controller::JobList(const std::string& mailbox, const std::string& password, ListPage& page) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int rc = CheckMailbox(mailbox, password);
    if (rc != VELLORA_OK) return rc;
    // page.after comes in from the caller; entries and more are replaced.
    page.entries = EntriesOf(mailbox, page.after, static_cast<size_t>(m_config.jobListPage), &page.more);
    return VELLORA_OK;
}

int Controller::EngineJobList(const std::string& user, const std::string& password, const std::string& box,
                              const std::string& boxPassword, ListPage& page) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int rc = CheckEngineUser(user, password);
    if (rc != VELLORA_OK) return rc;
    const MailboxInfo* found = FindMailbox(box);
    bool login = m_config.engineBoxes.userAuthentication == "INTERNAL" ||
                 m_config.engineBoxes.userAuthentication == "EXTERNAL";
    // To the caller these all look the same, not found: a missing box, one that is not an engine
    // box, or, under login authentication, one owned by another user.
    if (!found || found->engineUser.empty() || (login && found->engineUser != user)) return VELLORA_ITEM_NOT_FOUND;
    // The box password is compared directly here, not through CheckMailbox.
    if (found->password != boxPassword) return VELLORA_ACCESS_DENIED;
    page.entries = EntriesOf(box, page.after, static_cast<size_t>(m_config.jobListPage), &page.more);
    return VELLORA_OK;
}

int Controller::EngineBoxList(const std::string& user, const std::string& password,
                              const std::optional<std::string>& filter, ListPage& page) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int rc = CheckEngineUser(user, password);
    if (rc != VELLORA_OK) return rc;
    bool login = m_config.engineBoxes.userAuthentication == "INTERNAL" ||
                 m_config.engineBoxes.userAuthentication == "EXTERNAL";
    page.entries.clear();
    page.more = false;
    // index is the 1-based position among boxes passing both filters, in m_mailboxes order. The
    // first page.after of them are skipped, and each entry carries its position as its id, so the
    // next page starts after the last id seen.
    int index = 0;
    for (const auto& box : m_mailboxes) {
        if (box.engineUser.empty() || (login && box.engineUser != user)) continue;
        // An absent or empty filter matches every box; otherwise it must be a case-sensitive
        // substring of the name.
        if (filter && !filter->empty() && box.name.find(*filter) == std::string::npos) continue;
        if (++index <= page.after) continue;
        if (page.entries.size() == static_cast<size_t>(m_config.jobListPage)) {
            page.more = true;
            break;
        }
        auto jobs = EntriesOf(box.name);
        // The entry gives the box's job count as its pages and says only whether a password is
        // set, never the password itself.
        page.entries.push_back(JobEntry{index, 0, static_cast<int>(jobs.size()),
                               TextPairs{{"BOX_NAME", box.name},
                                         {"BOX_OWNER", box.engineUser},
                                         {"BOX_PASSWORD", box.password.empty() ? "NO" : "YES"},
                                         {"N_JOBS", std::to_string(jobs.size())}}});
    }
    return VELLORA_OK;
}

int Controller::NumPages(int jobId, int& pages) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_jobs.find(jobId);
    // No mailbox or password check is made here.
    if (it == m_jobs.end()) return VELLORA_JOB_NOT_FOUND;
    pages = it->second->options.pages;
    return VELLORA_OK;
}

int Controller::IsJobInMailbox(const std::string& mailbox, const std::string& password, int jobId,
                               bool& present) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int rc = CheckMailbox(mailbox, password);
    if (rc != VELLORA_OK) return rc;
    auto it = m_jobs.find(jobId);
    // A job in another mailbox reads as absent, still with VELLORA_OK.
    present = it != m_jobs.end() && it->second->options.mailbox == mailbox;
    return VELLORA_OK;
}

int Controller::DeleteJobInMailbox(const std::string& mailbox, const std::string& password, int jobId) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int rc = CheckMailbox(mailbox, password);
        if (rc != VELLORA_OK) return rc;
        auto it = m_jobs.find(jobId);
        // A job in another mailbox is reported just as an unknown id is.
        if (it == m_jobs.end() || it->second->options.mailbox != mailbox) return VELLORA_JOB_NOT_FOUND;
        m_jobs.erase(it);
    }
    // Raised after m_mutex is released.
    RaiseScanEvent(VELLORA_SCAN_EVENT_DELETED, jobId);
    return VELLORA_OK;
}

int Controller::OpenData(const std::string& mailbox, const std::string& password, int jobId,
                         const TextPairs& destination, std::shared_ptr<const JobDocument>& out) const {
    std::shared_ptr<const Job> job;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int rc = CheckMailbox(mailbox, password);
        if (rc != VELLORA_OK) return rc;
        auto it = m_jobs.find(jobId);
        if (it == m_jobs.end() || it->second->options.mailbox != mailbox) return VELLORA_JOB_NOT_FOUND;
        // Holding the shared_ptr keeps the job alive for FindRendition even if it is deleted once
        // the lock is released.
        job = it->second;
    }
    const std::string* dest = Find(destination, "DEST:1");
    // Only an absent DEST:1 or CALLER is served.
    if (dest && *dest != "CALLER") return VELLORA_SCAN_DEST_NOT_SUPPORTED;
    const std::string* format = Find(destination, "DEST_FORMAT:1");
    // The format is DEST_FORMAT:1, then DEST_FORMAT, then the job's default.
    if (!format) format = Find(destination, "DEST_FORMAT");
    const std::string* pageText = Find(destination, "DEST_PAGE:1");
    int page = 0;
    // An absent or empty DEST_PAGE:1 leaves page 0; any text that is not strict digits is a bad
    // parameter.
    if (pageText && !pageText->empty() && !StrictNumber(*pageText, page)) return VELLORA_BAD_PARAM;
    return FindRendition(*job, format ? *format : job->options.defaultFormat, page, out);
}

int Controller::ReserveId(int requested) {
    // With m_mutex held (or during construction).
    if (requested > 0) {
        // An explicit id must be free in both m_jobs and m_reserved; an automatic one is the first
        // free id from m_nextJobId upward.
        if (m_jobs.count(requested) || m_reserved.count(requested))
            throw std::invalid_argument("job id " + std::to_string(requested) + " is in use");
    } else {
        while (m_jobs.count(m_nextJobId) || m_reserved.count(m_nextJobId)) ++m_nextJobId;
        requested = m_nextJobId;
    }
    // The counter always moves past the id handed out: with the counter at 3, an explicit id 10
    // makes the next automatic id 11.
    m_nextJobId = std::max(m_nextJobId, requested + 1);
    // The reservation keeps the id taken while its job is built outside the lock.
    m_reserved[requested] = true;
    return requested;
}

int Controller::AddJob(JobOptions options) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!FindMailbox(options.mailbox)) throw std::invalid_argument("no mailbox \"" + options.mailbox + "\"");
        options.id = ReserveId(options.id);
    }
    std::shared_ptr<const Job> job;
    try {
        job = std::make_shared<const Job>(MakeJob(options));  // outside the lock: content may take a moment
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A failed build frees its id and rethrows.
        m_reserved.erase(options.id);
        throw;
    }
    TextPairs attributes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The reservation is dropped before the mailbox check, so this throw leaves nothing
        // reserved. The mailbox may have been deleted while the job was built.
        m_reserved.erase(options.id);
        if (!FindMailbox(options.mailbox)) throw std::invalid_argument("no mailbox \"" + options.mailbox + "\"");
        m_jobs[options.id] = job;
        // Attributes are copied under the lock for the created event raised after it.
        attributes = job->attributes;
    }
    RaiseScanEvent(VELLORA_SCAN_EVENT_CREATED, options.id, attributes);
    return options.id;
}

bool Controller::DeleteJob(int jobId) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_jobs.erase(jobId)) return false;
    }
    RaiseScanEvent(VELLORA_SCAN_EVENT_DELETED, jobId);
    return true;
}

std::vector<JobInfo> Controller::Jobs(const std::string* mailbox) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<JobInfo> out;
    // m_jobs is ordered by id, so the result is in id order; a null mailbox lists every job.
    for (const auto& entry : m_jobs)
        if (!mailbox || entry.second->options.mailbox == *mailbox) out.push_back(InfoOf(*entry.second));
    return out;
}

bool Controller::HasJob(int jobId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobs.count(jobId) > 0;
}

bool Controller::AddMailbox(const MailboxInfo& mailbox) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (FindMailbox(mailbox.name)) return false;
    m_mailboxes.push_back(mailbox);
    // A duplicate name is refused, and any given count is dropped, since Mailboxes computes it.
    m_mailboxes.back().jobCount = 0;
    return true;
}

bool Controller::DeleteMailbox(const std::string& name) {
    std::vector<int> deleted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto box = std::find_if(m_mailboxes.begin(), m_mailboxes.end(),
                                [&](const MailboxInfo& m) { return m.name == name; });
        if (box == m_mailboxes.end()) return false;
        // The box and its jobs go in one locked step. The deleted ids are collected so that their
        // events, one per job in id order, are raised after the lock is released.
        m_mailboxes.erase(box);
        for (auto it = m_jobs.begin(); it != m_jobs.end();) {
            if (it->second->options.mailbox == name) {
                deleted.push_back(it->first);
                it = m_jobs.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (int id : deleted) RaiseScanEvent(VELLORA_SCAN_EVENT_DELETED, id);
    return true;
}

std::vector<MailboxInfo> Controller::Mailboxes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<MailboxInfo> out = m_mailboxes;
    // Counted, not listed: the count is polled while jobs come and go.
    for (auto& box : out) {
        box.jobCount = static_cast<int>(std::count_if(m_jobs.begin(), m_jobs.end(), [&](const auto& job) {
            return job.second->options.mailbox == box.name;
        }));
    }
    return out;
}

// ---- Events ---------------------------------------------------------------------------------

void Controller::RaiseScanEvent(int type, int jobId, const TextPairs& attributes) {
    m_events.Publish(vwire::kEventScan, ScanEventFrame(type, jobId, attributes));
}

void Controller::RaiseAlert(int kind, const std::string& text, int id) {
    vwire::Writer w(vwire::Kind::Event, vwire::kEventAlert, 0);
    // The frame holds id, kind and text, then 1 when text is non-empty, else 0.
    w.I32(id).I32(kind).Str(text).I32(text.empty() ? 0 : 1);
    m_events.Publish(vwire::kEventAlert, w.Finish());
}

void Controller::RaiseServerEvent(int type, int id) {
    vwire::Writer w(vwire::Kind::Event, vwire::kEventServer, 0);
    w.I32(type).I32(id);
    m_events.Publish(vwire::kEventServer, w.Finish());
}

// ---- Scans -----------------------------------------------------------------------------------

int Controller::InitiateScan(const TextPairs& request, int& jobId) {
    const ScanConfig& scan = m_config.scan;
    if (!scan.offered) return VELLORA_FUNCTION_NOT_AVAILABLE;
    const std::string* enabled = Find(scan.attributes, "SCAN_ENABLED");
    // SCAN_ENABLED must be YES, in any letter case, among the scanner attributes; an absent one
    // counts as not enabled.
    if (!enabled || strcasecmp(enabled->c_str(), "YES") != 0) return VELLORA_ACCESS_DENIED;

    auto value = [&](const char* key) {
        const std::string* v = Find(request, key);
        return v ? *v : std::string();
    };
    struct Check {
        const char* key;
        const std::vector<std::string>& allowed;
    };
    const Check checks[] = {{"SCAN_SOURCE", scan.sources},     {"PAGESIZE", scan.pageSizes},
                            {"RAW_X_RES", scan.resolutions},   {"RAW_Y_RES", scan.resolutions},
                            {"COLOR_MODE", scan.colorModes},   {"ORIENTATION", scan.orientations},
                            {"FILE_FORMAT", scan.formats}};
    // A request value is checked only when both it and the allowed list are non-empty, so an
    // absent key or an empty list accepts anything; RAW_X_RES and RAW_Y_RES share the resolution
    // list.
    for (const auto& c : checks) {
        std::string v = value(c.key);
        if (!v.empty() && !c.allowed.empty() && !Contains(c.allowed, v)) return VELLORA_CONSTRAINTS_VIOLATED;
    }

    std::string colorMode = value("COLOR_MODE");
    JobOptions job;
    job.mailbox = "";
    // ADF gives adfPages and any other source platenPages. Either duplex key doubles the count, so
    // 3 ADF pages scanned duplex make 6.
    job.pages = value("SCAN_SOURCE") == "ADF" ? scan.adfPages : scan.platenPages;
    if (value("SCAN_DOUBLE_SIDE") == "YES" || value("Duplex") == "1") job.pages *= 2;
    job.color = colorMode != "GRAYSCALE" && colorMode != "BLACK_WHITE";
    job.formats.clear();
    // JPEG is left out for black-and-white, and PDF is used when nothing remains.
    for (const auto& f : scan.formats)
        if (!(f == "JPEG" && colorMode == "BLACK_WHITE")) job.formats.push_back(f);
    if (job.formats.empty()) job.formats = {"PDF"};
    std::string wanted = value("FILE_FORMAT").empty() ? scan.defaultFormat : value("FILE_FORMAT");
    // The default is the requested FILE_FORMAT, else the scanner's default, else the job's first
    // format when that one is not offered. So a BLACK_WHITE scan asking for JPEG passes the checks
    // above but gets its first remaining format.
    job.defaultFormat = Contains(job.formats, wanted) ? wanted : job.formats.front();
    job.dpi = ScanDpi(value("RAW_X_RES"), value("RAW_Y_RES"), scan.attributes);
    PagePixels(value("PAGESIZE"), value("ORIENTATION") == "LANDSCAPE", job.dpi, job.widthPx, job.heightPx);

    // m_scanMutex is held to the end, and m_mutex only briefly inside it. RunScan releases
    // m_scanMutex before it takes m_mutex, so the two never wait on each other.
    std::lock_guard<std::mutex> scanLock(m_scanMutex);
    if (m_scan.running) return VELLORA_BUSY;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Scans land in the default mailbox, which must exist.
        if (!FindMailbox("")) return VELLORA_ITEM_NOT_FOUND;
        job.id = ReserveId(0);
    }
    char name[32];
    // Id 7 gives "Scan_0007".
    std::snprintf(name, sizeof name, "Scan_%04d", job.id);
    job.name = name;
    // A RunScan past its end-of-scan point may still be adding its job, but it no longer needs
    // m_scanMutex, so this join under the lock completes.
    if (m_scanThread.joinable()) m_scanThread.join();  // the previous scan has ended
    m_scan = Scan{job.id, job, false, true};
    // The new thread's first lock of m_scanMutex waits until InitiateScan returns, so it copies a
    // complete record.
    m_scanThread = std::thread([this] { RunScan(); });
    jobId = job.id;
    return VELLORA_OK;
}

void Controller::RunScan() {
    std::unique_lock<std::mutex> lock(m_scanMutex);
    // A copy, so the job and id stay fixed while the lock is released for events.
    const Scan scan = m_scan;
    auto delay = std::chrono::milliseconds(m_config.scan.pageDelayMs);
    bool cancelled = false;
    for (int page = 1; page <= scan.job.pages && !cancelled; ++page) {
        // With a predicate, wait_for returns true only when cancelled, so each page waits
        // pageDelayMs unless a cancel cuts it short.
        cancelled = m_scanWake.wait_for(lock, delay, [&] { return m_scan.cancelled; });
        if (cancelled) break;
        // The page event is published without m_scanMutex, so CancelScan and FinishScan are not
        // held up by subscribers.
        lock.unlock();
        RaiseScanEvent(VELLORA_SCAN_EVENT_PAGE_SCANNED, scan.jobId, {{"PAGE", std::to_string(page)}});
        lock.lock();
    }
    // One more half delay follows the last page. With 3 pages at 500 ms, page events come at about
    // 500, 1000 and 1500 ms and the job at about 1750 ms.
    if (!cancelled) cancelled = m_scanWake.wait_for(lock, delay / 2, [&] { return m_scan.cancelled; });
    // The scanner is free once the paper is through; the job is then made.
    m_scan.running = false;
    lock.unlock();
    {
        std::lock_guard<std::mutex> idLock(m_mutex);
        m_reserved.erase(scan.jobId);  // AddJob reserves it again
    }
    // A cancel, including one during the final wait, raises the cancelled event and makes no job.
    if (cancelled) {
        RaiseScanEvent(VELLORA_SCAN_EVENT_CANCELLED, scan.jobId);
        return;
    }
    try {
        AddJob(scan.job);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelto-sim: scan %d failed: %s\n", scan.jobId, e.what());
        RaiseScanEvent(VELLORA_SCAN_EVENT_FAILED, scan.jobId);
    }
}

int Controller::FinishScan(int jobId) const {
    {
        std::lock_guard<std::mutex> lock(m_scanMutex);
        // A running scan with this id counts as finishing; otherwise the answer is whether the job
        // exists.
        if (m_scan.running && m_scan.jobId == jobId) return VELLORA_OK;
    }
    return HasJob(jobId) ? VELLORA_OK : VELLORA_JOB_NOT_FOUND;
}

int Controller::CancelScan(int jobId) {
    std::lock_guard<std::mutex> lock(m_scanMutex);
    // Only the running scan with that id can be cancelled, and only once; a second cancel reports
    // not found.
    if (!m_scan.running || m_scan.jobId != jobId || m_scan.cancelled) return VELLORA_JOB_NOT_FOUND;
    m_scan.cancelled = true;
    m_scanWake.notify_all();
    return VELLORA_OK;
}

}  // namespace zeltosim
