#include <gtest/gtest.h>

#include "bridge/PDRPluginRegistry.h"
#include "plugins/PluginFolders.h"

namespace pendra {
namespace {

// The build lists the folders under plugins/; each folder's classes must arrive through that
// generated list alone, with nothing registered by hand.
TEST(PluginFoldersTest, EveryFolderRegistersItsClasses) {
    PDRPluginRegistry registry;
    EXPECT_FALSE(registry.hasClass("PDRDevice"));
    registerPluginFolders(registry);
    EXPECT_TRUE(registry.hasClass("PDRDevice"));
    EXPECT_NE(registry.create("PDRDevice", nullptr), nullptr);
}

}  // namespace
}  // namespace pendra
