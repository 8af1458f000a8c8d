// Where a search or the engine sends its text: each call carries whole lines, written at once.
#pragma once

#include <string_view>

class LineSink {
public:
    virtual ~LineSink() = default;
    // text is one or more complete lines, each ending in '\n'.
    virtual void write(std::string_view text) = 0;
};
