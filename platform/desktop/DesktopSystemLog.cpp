#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "platform/SystemLog.h"

namespace pendra::desktop {

namespace {

// Standard error, one line per call. The line goes out in one write so lines from different
// threads (and from the toolkit's own messages) never interleave inside a line.
class DesktopSystemLog final : public platform::SystemLog {
public:
    void write(std::string_view line) override {
        std::string text;
        text.reserve(line.size() + sizeof(kPrefix));
        text.append(kPrefix).append(line).push_back('\n');
        std::lock_guard lock(mutex_);
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            ssize_t written = ::write(STDERR_FILENO, p, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                return;
            }
            p += written;
            left -= static_cast<std::size_t>(written);
        }
    }

private:
    static constexpr char kPrefix[] = "pendra: ";
    std::mutex mutex_;
};

}  // namespace

}  // namespace pendra::desktop

namespace pendra::platform {

SystemLog& systemLog() {
    // Never destroyed: worker threads and exit handlers may still log while statics go away.
    static auto* log = new desktop::DesktopSystemLog;
    return *log;
}

}  // namespace pendra::platform
