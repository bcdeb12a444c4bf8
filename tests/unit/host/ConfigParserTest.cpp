/*
 * Checks how config.xml is turned into the settings, plug-in map, startup list and start page, and
 * how the XML parser beneath reports events and errors. A document is written to a temporary
 * folder or taken from the fixtures, a parser is made for it, a delegate is attached and then
 * parse runs; the delegate is either the real configuration reader or a recorder that turns
 * callbacks into text lines. The helpers readConfig and recordParse hold that order: the delegate
 * has to be set before parse, since a document is read once. Results stay in the shared delegate
 * after the parse, also when it stops at an error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TemporaryFolder.h"
#include "host/PDRConfigParser.h"
#include "bridge/PDRXMLParser.h"
#include "platform/sim/SimPlatform.h"

namespace pendra {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(PENDRA_FIXTURES_DIR) / "config";

using ScratchDirectory = test::TemporaryFolder;

// The reader exists from the start, so a test may look at its tables even when no parser could be
// made or the parse failed.
struct ConfigReading {
    std::shared_ptr<PDRConfigParser> config = std::make_shared<PDRConfigParser>();
    bool parsed = false;
};

// A missing parser is recorded with EXPECT because gtest's ASSERT macros return without a value
// and cannot stand in a function that returns one; the caller then gets an empty reading with
// parsed false.
ConfigReading readConfig(const fs::path& file) {
    ConfigReading reading;
    auto parser = PDRXMLParser::initWithContentsOfURL(file);
    EXPECT_NE(parser, nullptr) << file;
    if (parser == nullptr) return reading;
    parser->setDelegate(reading.config);
    reading.parsed = parser->parse();
    return reading;
}

// Reads `body` as the content of a config.xml root element.
ConfigReading readWidget(const std::string& body) {
    // The folder lives until the return, after readConfig has opened and parsed the file.
    ScratchDirectory directory;
    return readConfig(directory.write("config.xml", "<widget>" + body + "</widget>"));
}

TEST(ConfigParserTest, ReadsTheTablesOfAnAppConfiguration) {
    ConfigReading reading = readConfig(kFixtures / "config.xml");
    ASSERT_TRUE(reading.parsed);
    const PDRConfigParser& config = *reading.config;

    EXPECT_EQ(config.settings, (Dictionary{{"disallowoverscroll", "true"},
                                           {"backgroundcolor", "0xFF000000"},
                                           {"splashscreendelay", "3000"}}));
    EXPECT_EQ(
        config.settings.keys(),
        (std::vector<std::string>{"disallowoverscroll", "backgroundcolor", "splashscreendelay"}));
    EXPECT_EQ(config.pluginsDict, (Dictionary{{"device", "PDRDevice"},
                                              {"statusbar", "PDRStatusBar"},
                                              {"launchscreen", "PDRLaunchScreen"}}));
    EXPECT_EQ(config.startPage, "index.html");
    EXPECT_EQ(config.startupPluginNames, (std::vector<std::string>{"statusbar", "launchscreen"}));
    EXPECT_EQ(config.featureName(), std::nullopt);
}

struct PreferenceCase {
    const char* what;
    const char* body;
    Dictionary settings;
};

TEST(ConfigParserTest, Preferences) {
    // Expected names are lower-cased, while values are kept as written once entities are decoded.
    // An entry without value acts as a removal, so DISALLOWOVERSCROLL takes out the earlier
    // DisallowOverscroll and leaves other.
    const std::vector<PreferenceCase> cases = {
        {"a later entry replaces an earlier one whatever the case of its name",
         R"(<preference name="DisallowOverscroll" value="true"/>
            <preference name="disallowoverscroll" value="false"/>)",
         {{"disallowoverscroll", "false"}}},
        {"an entry without value removes the name",
         R"(<preference name="DisallowOverscroll" value="true"/>
            <preference name="Other" value="1"/>
            <preference name="DISALLOWOVERSCROLL"/>)",
         {{"other", "1"}}},
        {"an entry without name is ignored", R"(<preference value="true"/>)", {}},
        {"the value keeps its case and spaces",
         R"(<preference name="Hostname" value=" MyGame.Local &amp; Co "/>)",
         {{"hostname", " MyGame.Local & Co "}}},
        {"element and attribute names are case-sensitive",
         R"(<Preference name="A" value="1"/><preference NAME="B" value="2"/>)",
         {}},
        {"a prefixed element is not a preference",
         R"(<w:preference xmlns:w="http://www.w3.org/ns/widgets" name="A" value="1"/>)",
         {}},
        {"preferences count inside a feature",
         R"(<feature name="F"><preference name="Inside" value="1"/></feature>)",
         {{"inside", "1"}}},
    };
    for (const PreferenceCase& c : cases) {
        ConfigReading reading = readWidget(c.body);
        EXPECT_TRUE(reading.parsed) << c.what;
        EXPECT_EQ(reading.config->settings, c.settings) << c.what;
    }
}

// plugins maps the lower-cased feature name to its class; startup lists names in the order they
// were added, repeats included.
struct FeatureCase {
    const char* what;
    const char* body;
    Dictionary plugins;
    std::vector<std::string> startup;
};

TEST(ConfigParserTest, FeaturesAndParams) {
    // The feature name acts as the reader's state: a start tag sets it, a param is filed under it,
    // and an end tag clears it. With A around B, the end tag of B clears the name, so a param
    // placed after it inside A has nowhere to go. Startup entries are appended per qualifying
    // param: B qualifies twice and A once, which gives b, b, a.
    const std::vector<FeatureCase> cases = {
        {"the feature name is lower-cased, the class name kept",
         R"(<feature name="Device"><param name="ios-package" value="PDRDevice"/></feature>)",
         {{"device", "PDRDevice"}},
         {}},
        {"the param name is compared lower-cased",
         R"(<feature name="F"><param name="IOS-Package" value="X"/></feature>)",
         {{"f", "X"}},
         {}},
        {"a later feature of the same lower-cased name replaces the class",
         R"(<feature name="Device"><param name="ios-package" value="A"/></feature>
            <feature name="DEVICE"><param name="ios-package" value="B"/></feature>)",
         {{"device", "B"}},
         {}},
        {"an ios-package param without value keeps the class read before",
         R"(<feature name="F"><param name="ios-package" value="X"/>
            <param name="ios-package"/></feature>)",
         {{"f", "X"}},
         {}},
        {"an onload param counts only with the value true exactly",
         R"(<feature name="A"><param name="onload" value="true"/></feature>
            <feature name="B"><param name="onload" value="TRUE"/></feature>
            <feature name="C"><param name="OnLoad" value="true"/></feature>)",
         {},
         {"a", "c"}},
        {"an onload attribute counts whatever its case",
         R"(<feature name="F"><param name="ios-package" value="X" onload="TRUE"/></feature>
            <feature name="G"><param name="ios-package" value="Y" onload="yes"/></feature>)",
         {{"f", "X"}, {"g", "Y"}},
         {"f"}},
        {"each qualifying param lists the feature again, in document order",
         R"(<feature name="B"><param name="onload" value="true"/>
              <param name="ios-package" value="X" onload="true"/></feature>
            <feature name="A"><param name="onload" value="true"/></feature>)",
         {{"b", "X"}},
         {"b", "b", "a"}},
        {"one param qualifying both ways lists the feature once",
         R"(<feature name="F"><param name="onload" value="true" onload="true"/></feature>)",
         {},
         {"f"}},
        {"a param outside any feature changes nothing",
         R"(<param name="ios-package" value="X" onload="true"/>)",
         {},
         {}},
        {"a param after the feature's end tag changes nothing",
         R"(<feature name="F"></feature><param name="ios-package" value="X" onload="true"/>)",
         {},
         {}},
        {"a feature without name reads no params",
         R"(<feature><param name="ios-package" value="X" onload="true"/></feature>)",
         {},
         {}},
        {"features do not nest: the first end tag ends both",
         R"(<feature name="A"><feature name="B"></feature>
              <param name="ios-package" value="X"/></feature>)",
         {},
         {}},
        {"a feature start tag inside another replaces its name",
         R"(<feature name="A"><feature name="B"><param name="ios-package" value="X"/>
            </feature></feature>)",
         {{"b", "X"}},
         {}},
    };
    for (const FeatureCase& c : cases) {
        ConfigReading reading = readWidget(c.body);
        EXPECT_TRUE(reading.parsed) << c.what;
        EXPECT_EQ(reading.config->pluginsDict, c.plugins) << c.what;
        EXPECT_EQ(reading.config->startupPluginNames, c.startup) << c.what;
        EXPECT_EQ(reading.config->featureName(), std::nullopt) << c.what;
    }
}

TEST(ConfigParserTest, StartPage) {
    // The last content element decides, even one without src, which clears the page set before it.
    // An element inside a feature counts, and Content with a capital does not.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {R"(<content src="first.html"/><content src="Second.html?x=1"/>)", "Second.html?x=1"},
        {R"(<content src="first.html"/><content/>)", std::nullopt},
        {R"(<feature name="F"><content src="inside.html"/></feature>)", "inside.html"},
        {R"(<Content src="first.html"/>)", std::nullopt},
    };
    for (const auto& [body, startPage] : cases) {
        EXPECT_EQ(readWidget(body).config->startPage, startPage) << body;
    }
}

TEST(ConfigParserTest, MalformedFileKeepsWhatWasReadBeforeTheErrorAndLogsWhere) {
    // The log is compared as a whole, so lines of earlier tests must go first.
    sim::reset();
    ConfigReading reading = readConfig(kFixtures / "malformed.xml");
    EXPECT_FALSE(reading.parsed);
    EXPECT_EQ(reading.config->settings, (Dictionary{{"kept", "yes"}}));
    EXPECT_EQ(reading.config->pluginsDict, (Dictionary{{"device", "PDRDevice"}}));
    EXPECT_EQ(reading.config->startPage, "index.html");
    EXPECT_EQ(sim::log().lines(),
              std::vector<std::string>{"Error in " + (kFixtures / "malformed.xml").string() +
                                       ": mismatched tag at line 7, column 7; the configuration "
                                       "after it is ignored."});
}

// Records every event as one line.
class RecordingDelegate : public PDRXMLParserDelegate {
public:
    void didStartElement(PDRXMLParser&, std::string_view elementName,
                         std::optional<std::string_view> namespaceURI,
                         std::optional<std::string_view> qualifiedName,
                         const Dictionary& attributes) override {
        // Gives lines such as "start item b=2 a=1 & A": the element name, then the attributes in
        // the dictionary's own order.
        std::string line = "start " + std::string(elementName);
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            line += " " + attributes.keyAt(i) + "=" + attributes.valueAt(i).asString();
        }
        // Marks a callback that carries namespace data. The expected lines never have this mark,
        // so the parser must pass both as empty even for w:widget.
        if (namespaceURI || qualifiedName) line += " (namespaced)";
        events.push_back(line);
        // The event is stored before the throw, so the list ends with the event that failed.
        if (throwAt && events.size() == *throwAt) throw std::runtime_error("delegate failed");
    }
    void didEndElement(PDRXMLParser&, std::string_view elementName,
                       std::optional<std::string_view> namespaceURI,
                       std::optional<std::string_view> qualifiedName) override {
        std::string line = "end " + std::string(elementName);
        if (namespaceURI || qualifiedName) line += " (namespaced)";
        events.push_back(line);
    }
    void parseErrorOccurred(PDRXMLParser&, const PDRXMLParserError& error) override {
        events.push_back("error " + error.message + " at " + std::to_string(error.line) + ":" +
                         std::to_string(error.column));
    }

    std::vector<std::string> events;
    // Counts from one, as it is compared with the list size after the event was added; when empty,
    // nothing is thrown.
    std::optional<std::size_t> throwAt;
};

// Keeps the parser along with the events, so a test can ask for its error or call parse a second
// time.
struct RecordedParse {
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<PDRXMLParser> parser;
    bool parsed = false;
};

RecordedParse recordParse(const std::string& document) {
    ScratchDirectory directory;
    RecordedParse result;
    result.parser = PDRXMLParser::initWithContentsOfURL(directory.write("doc.xml", document));
    if (result.parser == nullptr) {
        ADD_FAILURE() << "no parser";
        return result;
    }
    result.parser->setDelegate(result.delegate);
    result.parsed = result.parser->parse();
    return result;
}

TEST(XMLParserTest, ReportsNamesAsWrittenAndAttributesInOrder) {
    // The declaration and the DOCTYPE produce no events. b comes before a as in the document, both
    // references in the value are decoded, and xmlns:w is passed on as a plain attribute.
    RecordedParse run = recordParse(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE w:widget>\n"
        "<w:widget xmlns:w=\"urn:w\"><item b=\"2\" a=\"1 &amp; &#x41;\"/></w:widget>");
    EXPECT_TRUE(run.parsed);
    EXPECT_EQ(run.parser->parserError(), std::nullopt);
    EXPECT_EQ(run.delegate->events,
              (std::vector<std::string>{"start w:widget xmlns:w=urn:w", "start item b=2 a=1 & A",
                                        "end item", "end w:widget"}));
}

TEST(XMLParserTest, StopsAtTheFirstErrorAndReportsItOnce) {
    // Column 8 is the c of the wrong end tag, counted from one: two spaces, three characters of
    // the b tag, then the two that open the end tag. The d element after it is not reported.
    RecordedParse run = recordParse("<a>\n  <b></c>\n  <d/>\n</a>");
    EXPECT_FALSE(run.parsed);
    EXPECT_EQ(run.delegate->events,
              (std::vector<std::string>{"start a", "start b", "error mismatched tag at 2:8"}));
    ASSERT_TRUE(run.parser->parserError().has_value());
    EXPECT_EQ(run.parser->parserError()->message, "mismatched tag");
    EXPECT_EQ(run.parser->parserError()->line, 2u);

    EXPECT_FALSE(run.parser->parse()) << "the file is read once";
    // Still the three events from before: a repeated parse fails without calling the delegate
    // again.
    EXPECT_EQ(run.delegate->events.size(), 3u);
}

TEST(XMLParserTest, EmptyAndTruncatedDocumentsAreErrors) {
    // The cut-off document may report the widget element first, so the check is on the last event.
    for (const char* document : {"", "<widget><preference name=\"a\""}) {
        RecordedParse run = recordParse(document);
        EXPECT_FALSE(run.parsed) << document;
        ASSERT_FALSE(run.delegate->events.empty()) << document;
        EXPECT_THAT(run.delegate->events.back(), ::testing::StartsWith("error ")) << document;
    }
}

TEST(XMLParserTest, RefusesEntityDeclarations) {
    // In the first document c would stand for 10 x 10 x 10 = 1000 characters, and further levels
    // would multiply by ten. All three documents are refused within the DOCTYPE, so the error is
    // the single event and the root element is not reported.
    const std::vector<std::string> documents = {
        // Exponential expansion.
        "<!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><w v=\"&c;\"/>",
        // An external general entity.
        "<!DOCTYPE w [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><w>&x;</w>",
        // An external parameter entity.
        "<!DOCTYPE w [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><w/>",
    };
    for (const std::string& document : documents) {
        RecordedParse run = recordParse(document);
        EXPECT_FALSE(run.parsed) << document;
        ASSERT_EQ(run.delegate->events.size(), 1u) << document;
        EXPECT_THAT(run.delegate->events[0],
                    ::testing::StartsWith("error entity declarations are not allowed"))
            << document;
    }
}

TEST(XMLParserTest, ReadsADocumentLargerThanOneChunk) {
    constexpr int kCount = 5000;
    std::string body;
    for (int i = 0; i < kCount; ++i) {
        body += "  <preference name=\"Name" + std::to_string(i) + "\" value=\"value " +
                std::to_string(i) + "\" />\n";
    }
    // Each entry takes 44 bytes plus twice the digits of i, 257,780 in total against the 196,608
    // asked for here, so the text spans more than three blocks of 64 KiB.
    ASSERT_GT(body.size(), 3u * 64 * 1024);

    ConfigReading reading = readWidget(body);
    ASSERT_TRUE(reading.parsed);
    ASSERT_EQ(reading.config->settings.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const Value* value = reading.config->settings.find("name" + std::to_string(i));
        ASSERT_NE(value, nullptr) << i;
        // Looking up every entry catches a name or value cut in two where one chunk ends and the
        // next begins.
        EXPECT_EQ(value->asString(), "value " + std::to_string(i));
    }
}

TEST(XMLParserTest, NoParserForAFileThatCannotBeRead) {
    ScratchDirectory directory;
    EXPECT_EQ(PDRXMLParser::initWithContentsOfURL(directory.path() / "config.xml"), nullptr);
    EXPECT_EQ(PDRXMLParser::initWithContentsOfURL(directory.path()), nullptr);
}

TEST(XMLParserTest, DelegateExceptionStopsTheParseAndPropagates) {
    ScratchDirectory directory;
    auto parser =
        PDRXMLParser::initWithContentsOfURL(directory.write("doc.xml", "<a><b/><c/><d/></a>"));
    ASSERT_NE(parser, nullptr);
    auto delegate = std::make_shared<RecordingDelegate>();
    // The fourth event is the start of c, after start a, start b and end b.
    delegate->throwAt = 4;
    parser->setDelegate(delegate);
    // The exception passes through parse to the caller, and the list holds neither an error line
    // nor anything about the end of c or about d.
    EXPECT_THROW(parser->parse(), std::runtime_error);
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"start a", "start b", "end b", "start c"}));
}

}  // namespace
}  // namespace pendra
