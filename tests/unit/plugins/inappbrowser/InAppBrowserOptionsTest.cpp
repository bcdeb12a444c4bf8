/*
 * Checks how the option string given to open, such as "location=no,hidden=yes", becomes a set of
 * typed options. Pairs are separated by commas and applied from left to right, and a piece that
 * cannot be used leaves the options as they were. Flags read their value as a number or a word,
 * text options keep it as written, and beforeload has rules of its own.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plugins/inappbrowser/PDRInAppBrowserOptions.h"

namespace pendra {
namespace {

using Text = std::optional<std::string>;

// Pieces without exactly one "=" are skipped, so "location" and "closebuttoncaption=a=b" change
// nothing. An unknown key is ignored, and " location" is unknown because the space belongs to the
// key.
TEST(InAppBrowserOptionsTest, NothingUsableGivesTheDefaults) {
    for (const char* input : {"", ",", "=", "==", "location", "zoom=no", " location=no",
                              "closebuttoncaption=a=b", ",,,toolbar"}) {
        const auto o = PDRInAppBrowserOptions::parseOptions(input);
        EXPECT_TRUE(o.location) << input;
        EXPECT_TRUE(o.toolbar) << input;
        EXPECT_EQ(o.toolbarposition, Text("bottom")) << input;
        EXPECT_FALSE(o.toolbarAtTop()) << input;
        EXPECT_TRUE(o.toolbartranslucent) << input;
        // The default is empty text, not nullopt; beforeload gives nullopt a meaning of its own.
        EXPECT_EQ(o.beforeload, Text("")) << input;
        for (bool flag : {o.lefttoright, o.hidenavigationbuttons, o.cleardata, o.clearcache,
                          o.clearsessioncache, o.hidespinner, o.enableviewportscale,
                          o.mediaplaybackrequiresuseraction, o.allowinlinemediaplayback, o.hidden,
                          o.disallowoverscroll}) {
            EXPECT_FALSE(flag) << input;
        }
        for (const Text* text :
             {&o.closebuttoncaption, &o.closebuttoncolor, &o.toolbarcolor, &o.navigationbuttoncolor,
              &o.presentationstyle, &o.transitionstyle}) {
            EXPECT_EQ(*text, std::nullopt) << input;
        }
    }
}

// A nonzero number is true, so "-3" and ".5" count. Other text goes by its start: "T" and "00y"
// are true, "x" and "nope" are not. Keys ignore case. In "location=1,2" the comma ends the pair,
// and the lone "2" is skipped.
TEST(InAppBrowserOptionsTest, BooleanValuesReadAsNumbersWordsOrTruthOfText) {
    struct Case {
        const char* input;
        bool location;
    };
    const std::vector<Case> cases = {
        {"location=no", false},
        {"LOCATION=NO", false},
        {"Location=No", false},
        {"location=0", false},
        {"location=0.0", false},
        {"location=-0", false},
        {"location=false", false},
        {"location=", false},
        {"location=nope", false},
        {"location=x", false},
        {"location=1", true},
        {"location=true", true},
        {"location=yes", true},
        {"location=YES", true},
        {"location=2.5", true},
        {"location=-3", true},
        {"location=.5", true},
        {"location=  +007", true},
        {"location=T", true},
        {"location=00y", true},
        {"location= 0", false},
        {"location=1,2", true},
        {"location=no,location=1", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PDRInAppBrowserOptions::parseOptions(c.input).location, c.location) << c.input;
    }
}

TEST(InAppBrowserOptionsTest, TextValuesKeepTheirCaseAndAreTextEvenWhenTheyReadAsNumbers) {
    auto o = PDRInAppBrowserOptions::parseOptions(
        "closebuttoncaption=Close,toolbarposition=TOP,toolbarcolor=#FF0000,"
        "presentationstyle=PageSheet,navigationbuttoncolor=");
    EXPECT_EQ(o.closebuttoncaption, Text("Close"));
    EXPECT_EQ(o.toolbarposition, Text("TOP"));
    // Keys ignore case but this value does not: just "top" in lower case moves the toolbar.
    EXPECT_FALSE(o.toolbarAtTop());
    EXPECT_EQ(o.toolbarcolor, Text("#FF0000"));
    EXPECT_EQ(o.presentationstyle, Text("PageSheet"));
    // An empty value is stored as empty text, which differs from the nullopt of an option that was
    // not given.
    EXPECT_EQ(o.navigationbuttoncolor, Text(""));

    o = PDRInAppBrowserOptions::parseOptions("closebuttoncaption=1,toolbarposition=No");
    EXPECT_EQ(o.closebuttoncaption, Text("1"));
    EXPECT_EQ(o.toolbarposition, Text("No"));

    EXPECT_TRUE(PDRInAppBrowserOptions::parseOptions("toolbarposition=top").toolbarAtTop());
}

TEST(InAppBrowserOptionsTest, BeforeloadKeepsModesAndForgetsNumbersAndYesNoWords) {
    // Nullopt records that the option was given without naming a mode. The plug-in then holds
    // every top-level navigation, even for "no" and "0".
    const std::vector<std::pair<const char*, Text>> cases = {
        {"beforeload=get", Text("get")}, {"beforeload=POST", Text("POST")},
        {"beforeload=", Text("")},       {"beforeload=yes", std::nullopt},
        {"beforeload=no", std::nullopt}, {"beforeload=1", std::nullopt},
        {"beforeload=0", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(PDRInAppBrowserOptions::parseOptions(input).beforeload, expected) << input;
    }
}

TEST(InAppBrowserOptionsTest, PairsApplyLeftToRightAndOtherOptionsKeepTheirDefaults) {
    // The later "hidden=no" overrides "hidden=yes". The bare "toolbar" is skipped without stopping
    // the pairs after it.
    const auto o = PDRInAppBrowserOptions::parseOptions(
        "hidden=yes,hidden=no,location=no,toolbar,clearcache=yes,lefttoright=1");
    EXPECT_FALSE(o.hidden);
    EXPECT_FALSE(o.location);
    EXPECT_TRUE(o.toolbar);
    EXPECT_TRUE(o.clearcache);
    EXPECT_TRUE(o.lefttoright);
    EXPECT_FALSE(o.cleardata);
    EXPECT_EQ(o.toolbarposition, Text("bottom"));
}

}  // namespace
}  // namespace pendra
