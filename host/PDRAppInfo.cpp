/*
 * Reads the main bundle's Info.plist on first request and hands out the same parsed list for that
 * bundle path afterwards.
 */
#include "host/PDRAppInfo.h"

#include <map>
#include <mutex>

#include "bridge/Log.h"
#include "platform/Bundle.h"

namespace pendra {

const PDRInfoPlist& mainInfoPlist() {
    static std::mutex mutex;
    // Kept per bundle path: tests and tools switch the main bundle.
    static std::map<std::string, PDRInfoPlist> lists;
    std::lock_guard lock(mutex);
    auto root = platform::Bundle::main().bundlePath();
    auto it = lists.find(root.string());
    if (it != lists.end()) return it->second;
    std::string error;
    auto list = PDRInfoPlist::fromFile(root / "Info.plist", error);
    if (!list) logLine("Info.plist of " + root.string() + " could not be read: " + error);
    // A failed read is stored too, as an empty list. Map elements stay put on later insertions, so
    // the returned reference remains valid.
    return lists.emplace(root.string(), list ? std::move(*list) : PDRInfoPlist()).first->second;
}

}  // namespace pendra
