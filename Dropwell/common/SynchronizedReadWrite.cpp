/*
 * Serializes this process's reads and rewrites of the store's mapping file. One lazily built
 * instance owns the named mutex and an XMLReadWrite for the file, and each Read or Write holds the
 * mutex through a LockScope for the whole call.
 */
#include "SynchronizedReadWrite.h"

#include "VEQHelper.h"
#include "XMLReadWrite.h"
#include "named_mutex.h"

namespace {

// Holds the lock for one whole read or rewrite.
class LockScope {
public:
    explicit LockScope(named_mutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
    // Unlocks on every exit from the scope, including an exception from the reader or writer.
    ~LockScope() { m_mutex.unlock(); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    named_mutex& m_mutex;
};

}  // namespace

SynchronizedReadWrite* SynchronizedReadWrite::GetInstance() {
    // A function-local static is built on the first call, is thread-safe to initialize, and is
    // destroyed at program exit.
    static SynchronizedReadWrite instance;
    return &instance;
}

SynchronizedReadWrite::SynchronizedReadWrite() {
    m_mutex.reset(new named_mutex("VEQ_XML_MUTEX", 1));
    wxString folder;
    VEQHelper::GetPasswordFilePath(folder, true);
    m_file.reset(new XMLReadWrite(folder + "/" + "VEQ_Dropwell.xml"));
}

SynchronizedReadWrite::~SynchronizedReadWrite() = default;

int SynchronizedReadWrite::Read(std::vector<DROPWELL::stServerFolderMapDetails>& out, MappingFileOwners* owners) {
    LockScope scope(*m_mutex);
    return m_file->Read(out, owners);
}

int SynchronizedReadWrite::Write(const std::vector<DROPWELL::stServerFolderMapDetails>& in) {
    LockScope scope(*m_mutex);
    return m_file->Write(in);
}

// Returned without the lock, because the path is set only in the constructor.
const wxString& SynchronizedReadWrite::GetFilePath() const { return m_file->GetPath(); }
