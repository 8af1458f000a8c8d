// Wall-clock milliseconds; callers use only differences of two readings.
#pragma once

#include <cstdint>

int64_t NowMs();
