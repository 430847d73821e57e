// A stand-in for libDropwell.so whose Start never returns, so that the host's
// limit on a stop can be seen ending the process.
#include <unistd.h>

#define STUCK_EXPORT __attribute__((visibility("default")))

STUCK_EXPORT bool CanStartService() {
    return true;
}

extern "C" {
STUCK_EXPORT void Start() {
    for (;;) ::pause();
}
STUCK_EXPORT void Stop() {}
STUCK_EXPORT void Pause() {}
STUCK_EXPORT void Resume() {}
}
