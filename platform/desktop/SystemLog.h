// The system's own log, as the platform keeps it for a program: syslog(3)
// (the journal or the syslog daemon), tagged with the program's name and
// process id. Nothing goes to the terminal the program runs in; without a
// system logger the line is dropped.
#pragma once

#include <string>

namespace veqplatform {
namespace desktop {

void SystemLog(const std::string& line);

}  // namespace desktop
}  // namespace veqplatform
