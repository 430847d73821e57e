#include "SystemLog.h"

#include <errno.h>
#include <syslog.h>

#include <mutex>

namespace veqplatform {
namespace desktop {

void SystemLog(const std::string& line) {
    static std::once_flag opened;
    std::call_once(opened, []() { openlog(program_invocation_short_name, LOG_PID, LOG_USER); });
    syslog(LOG_NOTICE, "%s", line.c_str());
}

}  // namespace desktop
}  // namespace veqplatform
