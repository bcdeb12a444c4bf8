#include "bridge/Log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/SystemLog.h"

namespace pendra {

void logLine(std::string_view line) { platform::systemLog().write(line); }

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (needed > 0) {
        out.resize(static_cast<std::size_t>(needed));
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

}  // namespace pendra
