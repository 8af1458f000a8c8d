/*
 * Reads the system clock as milliseconds since its epoch, for timing.
 */
#include "util/clock.h"

#include <chrono>

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
