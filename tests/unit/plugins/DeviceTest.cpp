/*
 * Checks the device record the plug-in gives to pages and the identifier it keeps in user
 * defaults. Tests change the device member, hand it over with sim::setDeviceInfo(), and then ask
 * either through the command queue or by calling deviceProperties() directly. A stored identifier
 * comes first, then the vendor's if it is a well-formed UUID, then a newly made one, and the
 * chosen identifier is stored for later calls. Reloading the user defaults between two calls plays
 * a restart and shows what was really written.
 */
#include "plugins/device/PDRDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "bridge/PDRPluginRegistry.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimUserDefaults.h"
#include "support/TestHost.h"

namespace pendra {
namespace {

constexpr const char* kVendor = "6F9619FF-8B86-4D11-B42D-00C04FC964FF";

// The third group must start with 4, the version, and the fourth with 8, 9, A or B, the variant.
// regex_match() needs the whole text to fit, so a UUID with anything before or after it fails. The
// pattern is static, so the thousand checks in the test of makeUUID() compile it once.
bool isUpperCaseVersion4UUID(const std::string& text) {
    static const std::regex pattern(
        "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    return std::regex_match(text, pattern);
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        // An identifier left in the store would win over the vendor's, so the defaults are emptied
        // before each test.
        sim::resetUserDefaults();
        device.systemVersion = "17.0";
        device.machine = "iPhone15,2";
        device.identifierForVendor = kVendor;
        // The device is described before the plug-in is created.
        sim::setDeviceInfo(device);
        host = test::TestHost::create();
        plugin = host->add<PDRDevice>("Device");
    }
    void TearDown() override {
        sim::resetDevice();
        sim::resetUserDefaults();
    }

    // Runs a batch through the queue; returns every script evaluated so far.
    std::vector<std::string> run(const std::string& batch) {
        host->commandQueue()->enqueueCommandBatch(batch);
        host->commandQueue()->executePending();
        sim::runLoop().runUntilIdle();
        return host->scripts();
    }

    // Looks under the plug-in's storage key directly, so a test can see what is stored without a
    // call that might itself store something. Gives nullopt when there is no entry.
    static std::optional<std::string> storedUUID() {
        return platform::standardUserDefaults().stringForKey("PDRUUID");
    }

    // A working copy only: a change reaches the simulated platform when it is passed to
    // sim::setDeviceInfo() again.
    platform::DeviceInfo device;
    std::shared_ptr<test::TestHost> host;
    std::shared_ptr<PDRDevice> plugin;
};

TEST_F(DeviceTest, AnswersTheRecordThroughTheBridgeAndRepeatsItExactly) {
    const std::string record =
        "{\"manufacturer\":\"Apple\",\"model\":\"iPhone15,2\",\"platform\":\"iOS\","
        "\"version\":\"17.0\",\"uuid\":\"6F9619FF-8B86-4D11-B42D-00C04FC964FF\","
        "\"pendra\":\"6.2.0\",\"isVirtual\":false,\"isiOSAppOnMac\":false}";
    run(R"([["Device1","Device","getDeviceInfo",[]]])");
    // Arguments are ignored.
    auto scripts = run(R"([["Device2","device","getDeviceInfo",[7,"x"]]])");
    // run() returns every script so far, so both answers are here. The second command names the
    // plug-in "device" and still reaches the one added as "Device". Comparing the text also fixes
    // the order of the keys.
    EXPECT_EQ(
        scripts,
        (std::vector<std::string>{
            "pendra.require('pendra/exec').nativeCallback('Device1',1," + record + ",0, 0)",
            "pendra.require('pendra/exec').nativeCallback('Device2',1," + record + ",0, 0)"}));
}

TEST_F(DeviceTest, RecordCarriesTheEightEntriesForEveryDevice) {
    // The system version has to be compared as numbers. As text, "100.1" would sort before "14"
    // and "9.3" after it, and both rows would get the wrong flag. "14" without a minor part counts
    // as 14, and "13.99.99" is still below it.
    struct Case {
        const char* systemVersion;
        const char* machine;
        bool appOnMac;
        const char* model;
        bool expectedAppOnMac;
    } cases[] = {
        {"17.0", "iPhone15,2", false, "iPhone15,2", false},
        {"14.0", "arm64", true, "arm64", true},
        {"14", "arm64", true, "arm64", true},
        {"100.1", "arm64", true, "arm64", true},
        // Below 14 the flag is false whatever the process says.
        {"13.7", "iPad8,1", true, "iPad8,1", false},
        {"13.99.99", "iPad8,1", true, "iPad8,1", false},
        {"9.3", "iPad8,1", true, "iPad8,1", false},
        // A version that cannot be read is taken as older; an untold model as "unknown".
        {"", "", true, "unknown", false},
        {"beta", "", true, "unknown", false},
    };
    const std::vector<std::string> keys{"manufacturer", "model",  "platform",  "version",
                                        "uuid",         "pendra", "isVirtual", "isiOSAppOnMac"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.systemVersion) + " / " + c.machine);
        device.systemVersion = c.systemVersion;
        device.machine = c.machine;
        device.isiOSAppOnMac = c.appOnMac;
        sim::setDeviceInfo(device);
        // The same plug-in object is asked for every case, so it must read the device anew on each
        // call and not keep what it saw when it was created.
        Dictionary record = plugin->deviceProperties();
        // Comparing the key lists checks their order too.
        EXPECT_EQ(record.keys(), keys);
        EXPECT_EQ(record, (Dictionary{{"manufacturer", "Apple"},
                                      {"model", c.model},
                                      {"platform", "iOS"},
                                      {"version", c.systemVersion},
                                      {"uuid", kVendor},
                                      {"pendra", "6.2.0"},
                                      {"isVirtual", false},
                                      {"isiOSAppOnMac", c.expectedAppOnMac}}));
        // The type is checked as well as the value, so that pages receive true or false and not 1
        // or 0.
        EXPECT_TRUE(record.find("isVirtual")->isBool());
        EXPECT_TRUE(record.find("isiOSAppOnMac")->isBool());
    }
}

TEST_F(DeviceTest, StoredIdentifierWinsUnchangedAndNothingIsWritten) {
    auto& defaults = platform::standardUserDefaults();
    defaults.setObject(Value("left by an older version"), "PDRUUID");
    // The value was set in memory only. Should a file exist already, the check after the call
    // could not tell whether the plug-in had written one.
    ASSERT_FALSE(std::filesystem::exists(sim::userDefaults().file()));
    // The device has a well-formed vendor identifier, yet the stored text wins although it is no
    // UUID: what is stored is returned without a check of its form.
    EXPECT_EQ(*plugin->deviceProperties().find("uuid"), Value("left by an older version"));
    // No write-through happened: the value is still only in memory.
    EXPECT_FALSE(std::filesystem::exists(sim::userDefaults().file()));
    EXPECT_EQ(storedUUID(), "left by an older version");
}

TEST_F(DeviceTest, FirstIdentifierIsStoredAndSurvivesRestartAndOtherInstances) {
    // Makes sure that the next call is the one that has to choose and store an identifier.
    ASSERT_EQ(storedUUID(), std::nullopt);
    EXPECT_EQ(*plugin->deviceProperties().find("uuid"), Value(kVendor));

    // A restart with a different vendor identifier still sees the first one.
    sim::reloadUserDefaults();
    device.identifierForVendor = "11111111-2222-4333-8444-555555555555";
    sim::setDeviceInfo(device);
    // The value survived the reload, so the first call had written it out.
    EXPECT_EQ(storedUUID(), kVendor);
    // A second host with its own plug-in object: the identifier belongs to the store, not to the
    // object that first chose it.
    auto restarted = test::TestHost::create();
    auto other = restarted->add<PDRDevice>("Device");
    EXPECT_EQ(*other->deviceProperties().find("uuid"), Value(kVendor));
}

TEST_F(DeviceTest, WithoutAUsableVendorIdentifierAFreshUUIDIsStored) {
    // In turn: no identifier, an empty one, text that is no UUID, a UUID without its hyphens, and
    // one whose last character, G, is not a hexadecimal digit.
    const std::optional<std::string> vendors[] = {
        std::nullopt,
        "",
        "not-a-uuid",
        "6F9619FF8B864D11B42D00C04FC964FF",
        "6F9619FF-8B86-4D11-B42D-00C04FC964FG",
    };
    std::set<std::string> seen;
    for (const auto& vendor : vendors) {
        SCOPED_TRACE(vendor.value_or("<none>"));
        // Without this the identifier stored for the previous vendor would be found and returned,
        // and no new one made.
        sim::resetUserDefaults();
        device.identifierForVendor = vendor;
        sim::setDeviceInfo(device);
        std::string uuid = plugin->deviceProperties().find("uuid")->asString();
        EXPECT_TRUE(isUpperCaseVersion4UUID(uuid)) << uuid;
        // insert() reports false for a value already in the set, so a fixed fallback identifier
        // would fail at the second vendor.
        EXPECT_TRUE(seen.insert(uuid).second) << "repeated " << uuid;
        sim::reloadUserDefaults();
        EXPECT_EQ(storedUUID(), uuid);
        // Asking again must give the stored identifier, although the vendor's is still unusable
        // and a new one could be made.
        EXPECT_EQ(plugin->deviceProperties().find("uuid")->asString(), uuid);
    }
}

// Lower-case digits count as well formed, and the text is passed on as it came, without a change
// to upper case.
TEST_F(DeviceTest, AVendorIdentifierInLowerCaseIsKept) {
    device.identifierForVendor = "6f9619ff-8b86-4d11-b42d-00c04fc964ff";
    sim::setDeviceInfo(device);
    EXPECT_EQ(*plugin->deviceProperties().find("uuid"),
              Value("6f9619ff-8b86-4d11-b42d-00c04fc964ff"));
}

TEST_F(DeviceTest, MakeUUIDGivesDistinctVersion4Identifiers) {
    std::set<std::string> made;
    for (int i = 0; i < 1000; ++i) {
        std::string uuid = platform::makeUUID();
        ASSERT_TRUE(isUpperCaseVersion4UUID(uuid)) << uuid;
        made.insert(uuid);
    }
    // A set drops duplicates, so a full count means that none of the thousand was repeated.
    EXPECT_EQ(made.size(), 1000u);
}

TEST_F(DeviceTest, RegistersTheClassWithItsAction) {
    PDRPluginRegistry registry;
    registerDevicePlugins(registry);
    // The registry creates plug-ins by class name, while commands in this file address the plug-in
    // by the name "Device".
    auto created = registry.create("PDRDevice", nullptr);
    ASSERT_NE(std::dynamic_pointer_cast<PDRDevice>(created), nullptr);
    EXPECT_EQ(created->pluginClassName(), "PDRDevice");
    EXPECT_EQ(created->actions().names(), std::vector<std::string>{"getDeviceInfo"});
}

}  // namespace
}  // namespace pendra
