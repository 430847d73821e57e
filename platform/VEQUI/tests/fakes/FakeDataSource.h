// Stand-ins for a server, its scan component, capability and mailboxes, for
// tests of the panel and the plug-ins: the test decides every answer, sees
// every call, and raises the data source's signals from threads of its own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MailBox.h"
#include "ScanAPIComponent.h"
#include "ScannerCapability.h"
#include "Server.h"
#include "VEQAttributeKeys.h"

namespace veqfake {

// A record of calls, safe to append from any thread.
class CallLog {
public:
    // Appends under the lock, so the controller's thread, emitter threads and the test can all log
    // to one record at the same time.
    void Add(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    // Returns a copy made under the lock, so the caller can read it while other threads keep
    // appending.
    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Counts only entries equal to the whole string, so Count("InitiateScan") does not count
    // "InitiateScan open".
    size_t Count(const std::string& call) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t count = 0;
        for (const std::string& entry : m_calls) {
            count += entry == call ? 1 : 0;
        }
        return count;
    }

private:
    // Mutable so the const readers Calls and Count can lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// Emits from a thread of its own, as the server's pool does, and waits for it.
inline void EmitFromOtherThread(const std::function<void()>& emit) {
    // Because of the join, every handler connected to the signal has run on the new thread before
    // this returns. Work those handlers hand on to the main thread still waits until the event
    // loop is pumped. The std::thread keeps its own copy of emit.
    std::thread(emit).join();
}

// The same text is passed as both of the constructor's last two arguments.
inline ScannerAttribute Attribute(ScannerAttribute::ScannerAttributeType type, const wxString& key,
                                  const wxString& value) {
    return ScannerAttribute(type, key, value, value);
}

class FakeCapability : public ScannerCapability {
public:
    // Answers with two scan sources, one page size, three resolutions, one sides option and two
    // colour modes, and leaves orientations empty. A test may replace any of these public lists
    // before the controller reads them.
    FakeCapability() {
        m_sources = {Attribute(ScannerAttribute::SCAN_SOURCE, g_keyScanSource, "ADF"),
                     Attribute(ScannerAttribute::SCAN_SOURCE, g_keyScanSource, "PLATEN")};
        m_pageSizes = {Attribute(ScannerAttribute::PAGE_SIZE, g_keyPageSize, "A4")};
        m_resolutions = {Attribute(ScannerAttribute::RESOLUTION, g_keyResolution, "600"),
                         Attribute(ScannerAttribute::RESOLUTION, g_keyResolution, "300"),
                         Attribute(ScannerAttribute::RESOLUTION, g_keyResolution, "150")};
        // Index 1 is the "300" entry. It is copied, so later edits to m_resolutions leave the
        // default as it is.
        m_defaultResolution = m_resolutions[1];
        m_sides = {Attribute(ScannerAttribute::SIDES, g_keySidesToScan, "SCAN_SINGLE_SIDE")};
        m_colorModes = {Attribute(ScannerAttribute::COLOR_MODE, g_keyColorMode, "BLACK_WHITE"),
                        Attribute(ScannerAttribute::COLOR_MODE, g_keyColorMode, "COLOR")};
    }

    bool IsVeqoraEnabled() override { return m_enabled; }
    const std::vector<ScannerAttribute>& GetScanSources() override { return m_sources; }
    const std::vector<ScannerAttribute>& GetValidPageSizes() override { return m_pageSizes; }
    const std::vector<ScannerAttribute>& GetValidResolutions() override { return m_resolutions; }
    const std::vector<ScannerAttribute>& GetSidesToScanOption() override { return m_sides; }
    const std::vector<ScannerAttribute>& GetVEQColorModes() override { return m_colorModes; }
    const std::vector<ScannerAttribute>& GetSupportedOrientation() override { return m_orientations; }
    // Fixed at 600 by 600, whatever m_resolutions holds.
    std::pair<int, int> GetMaxResolution() override { return {600, 600}; }
    ScannerAttribute GetDefaultResolution() override { return m_defaultResolution; }
    std::vector<VEQTypes::FileFormat> GetSupportedFileFormat() override { return m_formats; }
    // Ignores the scan attributes and gives the same list as the overload without them.
    std::vector<VEQTypes::FileFormat> GetSupportedFileFormat(const VEQTypes::ScanInitiateAttributes&) override {
        return m_formats;
    }
    const VEQTypes::FileFormat& GetDefaultFileFormat() override { return m_defaultFormat; }
    // Mailbox authentication is reported as supported. The engine box, engine authentication and
    // account-track login are reported as unsupported.
    bool MailBoxAuthenticationSupported() override { return true; }
    bool CanServerSupportEngineBox() override { return false; }
    bool CanServerSupportEngineAuthentication() override { return false; }
    wxString GetEngineAuth() override { return wxString(); }
    bool CanServerSupportsAccountTrackLogin() override { return false; }

    bool m_enabled = true;
    // The constructor never fills m_orientations, so GetSupportedOrientation returns an empty list
    // unless a test adds to it.
    std::vector<ScannerAttribute> m_sources, m_pageSizes, m_resolutions, m_sides, m_colorModes,
        m_orientations;
    ScannerAttribute m_defaultResolution;
    // PDF is both listed and the default. GetDefaultFileFormat returns a reference to
    // m_defaultFormat, so a later change to it shows at once.
    std::vector<VEQTypes::FileFormat> m_formats = {VEQTypes::PDF, VEQTypes::TIFF, VEQTypes::JPEG};
    VEQTypes::FileFormat m_defaultFormat = VEQTypes::PDF;
};

// A save request as the mailbox received it.
struct SaveRequest {
    wxString m_path;
    // Held by value, so later changes to the caller's attributes object do not show here.
    VEQTypes::ScanRetriveAttribute m_attributes;
    bool m_asynchronous = false;
    MailBox::JobSavePolicy m_policy = MailBox::SAVE_DOCUMENTS_WHOLE;
};

class FakeMailBox : public MailBox {
public:
    // The job list is created once here and handed out as a shared pointer. Jobs added or cleared
    // later through m_jobs therefore show in any list a caller already holds.
    explicit FakeMailBox(const wxString& name = wxString()) : m_name(name) {
        m_jobs = std::make_shared<std::vector<VEQTypes::VEQScannedJob>>();
    }

    const wxString& GetMailBoxName() const override { return m_name; }
    const wxString& GetMailBoxDisplayName() const override { return m_name; }
    const wxString& GetPassword() const override { return m_password; }
    // Logs the call, records the request under the lock, runs m_onSave outside the lock, then
    // answers with m_acceptSaves. It raises no save event; a test reports progress or completion
    // itself with EmitSave.
    bool SaveScanedJobToPathFromMailBox(const wxString& path, VEQTypes::ScanRetriveAttribute& attributes,
                                        bool asynchronous, MailBox::JobSavePolicy policy) override {
        m_log.Add("Save");
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_saves.push_back({path, attributes, asynchronous, policy});
        }
        if (m_onSave) {
            m_onSave(path, attributes);
        }
        return m_acceptSaves;
    }
    // Only logs. No save event follows, so any later event is one the test raises.
    void CancelCurrentSaveJobOperation() override { m_log.Add("CancelSave"); }
    // Reports every job id as present.
    bool IsJobInMailbox(int) override { return true; }
    // Logs the id, e.g. "Delete 7", and answers with m_acceptDeletes. The job stays in m_jobs and
    // no refresh is raised.
    bool DeleteJob(int jobId) override {
        m_log.Add("Delete " + std::to_string(jobId));
        return m_acceptDeletes;
    }
    // Ids never passed to AddJob get an empty list; AddJob gives each id PDF and TIFF.
    std::vector<VEQTypes::FileFormat> GetSupportedFileFormatForJob(int jobId) override {
        auto found = m_jobFormats.find(jobId);
        return found == m_jobFormats.end() ? std::vector<VEQTypes::FileFormat>() : found->second;
    }
    VEQTypes::FileFormat GetDefaultFileFormatForJob(int) override { return m_defaultFormat; }
    // Runs m_duringRefresh before the signal, so a gate there holds the caller's thread before
    // anything is reported. The signal is then raised on that same thread, and the call answers
    // true. m_jobs is left unchanged.
    bool RefreshAvailableScannedJobs() override {
        m_log.Add("Refresh");
        if (m_duringRefresh) {
            m_duringRefresh();
        }
        m_jobsRefreshedSignal();
        return true;
    }
    // Gives a copy of the first job with that id. An unknown id gets a default-constructed job,
    // not a null pointer.
    std::shared_ptr<VEQTypes::VEQScannedJob> GetScannedJobForID(int jobId) override {
        for (const auto& job : *m_jobs) {
            if (job.m_id == jobId) {
                return std::make_shared<VEQTypes::VEQScannedJob>(job);
            }
        }
        return std::make_shared<VEQTypes::VEQScannedJob>();
    }
    // Hands out the shared list itself, not a copy.
    std::shared_ptr<std::vector<VEQTypes::VEQScannedJob>> GetAvailableScannedJobs() override { return m_jobs; }
    std::shared_ptr<ScanJobDataRetriever> GetJobDataRetriever(const VEQTypes::ScanRetriveAttribute&) override {
        return nullptr;
    }

    // A repeated id adds a second entry, and GetScannedJobForID finds only the first of them. It
    // also resets that id's formats.
    void AddJob(int id, const wxString& name, int pages) {
        VEQTypes::VEQScannedJob job;
        job.m_id = id;
        job.m_name = name;
        job.m_pageCount = pages;
        m_jobs->push_back(job);
        m_jobFormats[id] = {VEQTypes::PDF, VEQTypes::TIFF};
    }
    // A copy taken under the lock, in the order the saves arrived.
    std::vector<SaveRequest> Saves() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_saves;
    }
    // Emits a job-save event from another thread, as the pool does.
    void EmitSave(MailBox::JobSaveEvent::Kind kind, int jobId, int percent = 0,
                  const wxString& message = wxString(), bool cancelled = false) {
        MailBox::JobSaveEvent event;
        event.m_cancelled = cancelled;
        event.m_eventKind = kind;
        event.m_jobId = jobId;
        event.m_percent = percent;
        event.m_message = message;
        // The event is captured by value, so the emitter thread works on its own copy. Because of
        // the join, the handlers have finished when this returns.
        EmitFromOtherThread([this, event]() { m_jobSaveSignal(event); });
    }

    // Public so a test can set names, passwords, answers and hooks directly.
    wxString m_name;
    wxString m_password;
    std::shared_ptr<std::vector<VEQTypes::VEQScannedJob>> m_jobs;
    std::map<int, std::vector<VEQTypes::FileFormat>> m_jobFormats;
    VEQTypes::FileFormat m_defaultFormat = VEQTypes::PDF;
    bool m_acceptSaves = true;
    bool m_acceptDeletes = true;
    // Runs inside the save call, on the caller's thread (e.g. to write files).
    std::function<void(const wxString&, const VEQTypes::ScanRetriveAttribute&)> m_onSave;
    // Runs inside the refresh call, on the caller's thread (e.g. to hold it).
    std::function<void()> m_duringRefresh;
    CallLog m_log;

private:
    // Guards m_saves only.
    mutable std::mutex m_mutex;
    std::vector<SaveRequest> m_saves;
};

class FakeScanAPI : public ScanAPIComponent {
public:
    // Each instance owns its own capability and default mailbox. The current mailbox stays empty
    // until SetCurrentMailBox is called.
    FakeScanAPI()
        : m_capability(std::make_shared<FakeCapability>()),
          m_defaultMailbox(std::make_shared<FakeMailBox>()) {}

    std::shared_ptr<ScannerCapability> GetScannerCapability() override { return m_capability; }
    std::shared_ptr<MailBox> GetDefaultMailBox() override { return m_defaultMailbox; }
    // Guarded because the controller's thread may set the current mailbox while the test thread
    // reads it.
    void SetCurrentMailBox(std::shared_ptr<MailBox> mailbox) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_current = mailbox;
    }
    std::shared_ptr<MailBox> GetCurrentMailbox() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_current;
    }
    // Logs name and password, e.g. "GetMailBox Accounting:4321", before the hook runs, so a held
    // call is already visible. The hook runs outside the lock, so AddMailbox and the
    // current-mailbox calls stay usable while it waits. An unknown name, or a password other than
    // the registered one, gives nullptr.
    std::shared_ptr<MailBox> GetMailBox(const wxString& name, const wxString& password) override {
        m_log.Add(("GetMailBox " + name + ":" + password).ToStdString());
        if (m_duringGetMailBox) {
            m_duringGetMailBox();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_mailboxes.find(name);
        if (found == m_mailboxes.end() || found->second.first != password) {
            return nullptr;
        }
        return found->second.second;
    }
    // Ignores the last two arguments. Because it delegates, the call is logged once, in the same
    // form.
    std::shared_ptr<MailBox> GetMailBox(const wxString& name, const wxString& password, const wxString&,
                                        const wxString&) override {
        return GetMailBox(name, password);
    }
    // Logs "InitiateScan open" when leaveOpen is set, else "InitiateScan", and keeps the
    // attributes for LastScan. jobId is written only when m_initiateResult is 0 (41 by default)
    // and is left untouched otherwise. No scan event follows; the test raises those with EmitScan.
    int InitiateScan(const VEQTypes::ScanInitiateAttributes& attributes, int& jobId, bool leaveOpen) override {
        m_log.Add(leaveOpen ? "InitiateScan open" : "InitiateScan");
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastScan = attributes;
        }
        if (m_initiateResult == 0) {
            jobId = m_scanJobId;
        }
        return m_initiateResult;
    }
    // Logs and answers true. No cancelled event is raised.
    bool CancelScan() override {
        m_log.Add("CancelScan");
        return true;
    }
    std::shared_ptr<ServerAuthenticator> GetAuthenticator() override { return nullptr; }

    // A second call with the same name replaces the first mailbox and password. The new mailbox is
    // not made current; the returned pointer lets the test add jobs and hooks.
    std::shared_ptr<FakeMailBox> AddMailbox(const wxString& name, const wxString& password) {
        auto mailbox = std::make_shared<FakeMailBox>(name);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mailboxes[name] = {password, mailbox};
        return mailbox;
    }
    VEQTypes::ScanInitiateAttributes LastScan() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastScan;
    }
    // Emits a scan event from another thread, as the pool does.
    void EmitScan(int type, int jobId, int pages, const wxString& address) {
        ScanAPIComponent::VEQScanEvent event;
        event.m_serverAddress = address;
        event.m_type = type;
        event.m_jobId = jobId;
        event.m_pageCount = pages;
        // Joined before returning, as in EmitSave, so the signal's handlers have run when the test
        // goes on.
        EmitFromOtherThread([this, event]() { m_scanEventSignal(event); });
    }

    std::shared_ptr<FakeCapability> m_capability;
    std::shared_ptr<FakeMailBox> m_defaultMailbox;
    // 0 lets InitiateScan succeed and hand out m_scanJobId. Any other value is returned as is,
    // with jobId unchanged.
    int m_initiateResult = 0;
    // The job id the tests emit by default.
    int m_scanJobId = 41;
    // Runs inside GetMailBox, on the caller's thread (e.g. to hold it).
    std::function<void()> m_duringGetMailBox;
    CallLog m_log;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<MailBox> m_current;
    // Keyed by name. Each entry holds the password GetMailBox must match and the mailbox to
    // return.
    std::map<wxString, std::pair<wxString, std::shared_ptr<FakeMailBox>>> m_mailboxes;
    VEQTypes::ScanInitiateAttributes m_lastScan;
};

class FakeServer : public Server {
public:
    // The address goes to the Server base and comes back as the IP in GetServerInfo.
    explicit FakeServer(const wxString& address = "127.0.0.1")
        : Server(address), m_scanAPI(std::make_shared<FakeScanAPI>()) {}

    // Ignores the address; m_answers alone decides.
    bool TryConnect(const wxString&) override { return m_answers; }
    // Logs user, password and mode, sets the status to CONNECTED or DISCONNECTED from m_answers,
    // and answers the same. The status changes silently: no status signal is raised.
    bool Connect(const wxString& user, const wxString& password, bool asynchronous) override {
        m_log.Add(("Connect " + user + ":" + password + (asynchronous ? " async" : " sync")).ToStdString());
        SetStatus(m_answers ? VEQTypes::CONNECTED : VEQTypes::DISCONNECTED);
        return m_answers;
    }
    // Always succeeds and sets DISCONNECTED, again without raising the status signal.
    bool Disconnect(bool asynchronous) override {
        m_log.Add(asynchronous ? "Disconnect async" : "Disconnect sync");
        SetStatus(VEQTypes::DISCONNECTED);
        return true;
    }
    // True while m_scanAPI is set, so a test can reset it to make the server offer no scanning.
    bool IsScanSupported() const override { return static_cast<bool>(m_scanAPI); }
    // Tests expect this name in "connected Fake Controller" and, with the address, in the
    // lost-connection message.
    ServerInfo GetServerInfo() const override {
        ServerInfo info;
        info.m_ip = m_address;
        info.m_name = "Fake Controller";
        info.m_model = "Fake C1";
        return info;
    }
    std::shared_ptr<ScanAPIComponent> GetScanAPI() override { return m_scanAPI; }
    bool IsMailboxColumnHidden(const MailboxColumn&) override { return false; }

    // Changes the status with no signal, so a test can make the server look disconnected to
    // whoever next reads the status.
    void SetStatus(VEQTypes::ServerStatus status) { m_status.store(status); }
    // Changes the status and reports it from another thread, as the pool does.
    void EmitStatus(VEQTypes::ServerStatus status) {
        // The status is set before the signal, so handlers that read it see the new value. Raising
        // the signal alone reports a status the server no longer has.
        SetStatus(status);
        EmitFromOtherThread([this, status]() { m_serverStatusSignal(status); });
    }

    std::shared_ptr<FakeScanAPI> m_scanAPI;
    // Decides the answers of both TryConnect and Connect.
    bool m_answers = true;
    CallLog m_log;
};

}  // namespace veqfake
