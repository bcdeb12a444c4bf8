// A notification record from the page, read the way the plug-in reads it when scheduling: its
// request and trigger, the trigger's next fire date, its one-line JSON text, and an action group
// built from the record's "actions" list. Nothing may crash, and a next fire date, when there
// is one, lies after the moment asked about.

#include <cmath>
#include <filesystem>

#include "fuzz/FuzzSupport.h"
#include "platform/sim/SimApplication.h"
#include "plugins/notification/APPLocalNotificationCenter.h"
#include "plugins/notification/APPNotificationCategory.h"
#include "plugins/notification/APPNotificationContent.h"
#include "value/Json.h"

using namespace pendra;

namespace {

// Base64 attachments are written to the temporary folder: one of the target's own.
void useOwnTemporaryFolder() {
    static const bool done = [] {
        auto folder = std::filesystem::temp_directory_path() / "pendra-fuzz-notification";
        std::filesystem::create_directories(folder);
        sim::setTemporaryDirectory(folder.string());
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    useOwnTemporaryFolder();
    auto read = json::read(fuzz::text(data, size), json::ReadMode::Containers);
    if (!read.value || !read.value->isDictionary()) return 0;
    const Dictionary& record = read.value->asDictionary();

    const platform::NotificationRequest request = APPNotificationContent(record).request();
    PENDRA_FUZZ_CHECK(!request.identifier.empty());
    const double now = 1'800'000'000;
    if (auto next = platform::nextTriggerDate(request.trigger, now, now)) {
        PENDRA_FUZZ_CHECK(std::isfinite(*next) && *next > now);
    }
    if (auto text = encodeToJSON(request)) {
        PENDRA_FUZZ_CHECK(text->find('\n') == std::string::npos);
        PENDRA_FUZZ_CHECK(json::read(*text, json::ReadMode::Containers).value.has_value());
    }
    if (const Value* actions = record.find("actions")) {
        (void)APPNotificationCategory::parse(*actions, Value("fuzz"));
    }
    return 0;
}
