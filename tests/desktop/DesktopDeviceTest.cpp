/*
 * Checks the device facts and identifiers of the desktop platform. The name-based UUID and
 * release-version helpers are tested on fixed text, while the other tests ask the running machine,
 * so they compare against uname or check shape and stability instead of fixed values. The vendor
 * identifier test changes the global desktop options for a moment and must put them back.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/Device.h"
#include "platform/desktop/DesktopDevice.h"
#include "platform/desktop/DesktopOptions.h"

namespace pendra::desktop {
namespace {

// 8-4-4-4-12 upper-case hexadecimal digits with the RFC 4122 variant.
bool isCanonicalUUID(const std::string& text) {
    // 32 digits and 4 dashes. This check also keeps the index 19 below in range.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = text[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) return false;
    }
    // Position 19 opens the fourth group; the variant sets its top two bits to 10, which leaves 8,
    // 9, A or B.
    return std::string("89AB").find(text[19]) != std::string::npos;
}

TEST(DesktopDevice, NameBasedUUIDsFollowVersionFive) {
    // The example of RFC 9562: "www.example.com" in the DNS namespace.
    EXPECT_EQ(nameBasedUUID("6ba7b810-9dad-11d1-80b4-00c04fd430c8", "www.example.com"),
              "2ED6657D-E927-568B-95E1-2665A8AEA6A2");
    // The namespace may come without dashes and must give the same result.
    EXPECT_EQ(nameBasedUUID("6ba7b8109dad11d180b400c04fd430c8", "www.example.com"),
              "2ED6657D-E927-568B-95E1-2665A8AEA6A2");
    // Empty, too short, 34 digits, and 32 characters ending in a non-hexadecimal g.
    for (const char* bad : {"", "6ba7b810", "6ba7b8109dad11d180b400c04fd430c8aa",
                            "6ba7b8109dad11d180b400c04fd430cg"}) {
        EXPECT_FALSE(nameBasedUUID(bad, "x")) << bad;
    }
}

TEST(DesktopDevice, OsReleaseVersion) {
    EXPECT_EQ(osReleaseVersion("NAME=\"Debian\"\nVERSION_ID=\"12\"\nID=debian\n"), "12");
    EXPECT_EQ(osReleaseVersion("VERSION_ID=24.04"), "24.04");
    EXPECT_EQ(osReleaseVersion("VERSION_ID='3.19.1'\n"), "3.19.1");
    EXPECT_FALSE(osReleaseVersion("NAME=Arch\nBUILD_ID=rolling\n"));
    // An empty value counts as no version.
    EXPECT_FALSE(osReleaseVersion("VERSION_ID=\"\"\n"));
    // The key has to match from the start of the line; a plain search for VERSION_ID= would find 1
    // here.
    EXPECT_FALSE(osReleaseVersion("OLD_VERSION_ID=1\n"));
}

TEST(DesktopDevice, FactsOfThisMachine) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    auto device = platform::currentDevice();
    EXPECT_EQ(device.machine, names.machine);
    EXPECT_FALSE(device.systemVersion.empty());
    EXPECT_TRUE(device.multitaskingSupported);
    EXPECT_FALSE(device.isiOSAppOnMac);

    std::ifstream machineId("/etc/machine-id");
    // Skipping leaves the test at this point, so the checks above still count on a machine without
    // the file.
    if (!machineId) GTEST_SKIP() << "no /etc/machine-id here";
    ASSERT_TRUE(device.identifierForVendor);
    EXPECT_TRUE(isCanonicalUUID(*device.identifierForVendor));
    // A second call must give the same identifier.
    EXPECT_EQ(platform::currentDevice().identifierForVendor, device.identifierForVendor);

    // Another app on the same machine gets another identifier.
    DesktopOptions other = desktopOptions();
    const DesktopOptions saved = other;
    other.applicationId = "com.example.other";
    setDesktopOptions(other);
    auto otherId = platform::currentDevice().identifierForVendor;
    // Restored before the assertions, because a failing ASSERT_TRUE returns at once and would
    // leave the other application id set for later tests.
    setDesktopOptions(saved);
    ASSERT_TRUE(otherId);
    EXPECT_NE(*otherId, *device.identifierForVendor);
}

TEST(DesktopDevice, RandomUUIDs) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string uuid = platform::makeUUID();
        EXPECT_TRUE(isCanonicalUUID(uuid)) << uuid;
        // Position 14 opens the third group and holds the version: 4 for random UUIDs, against the
        // 5 in 2ED6657D-E927-568B above.
        EXPECT_EQ(uuid[14], '4') << uuid;
        seen.insert(uuid);
    }
    // The set drops duplicates, so 50 entries mean that no UUID came twice.
    EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace pendra::desktop
