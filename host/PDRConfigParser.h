#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/PDRXMLParser.h"
#include "value/Value.h"

namespace pendra {

// Element handler for config.xml: collects the plug-in map, the preferences, the start page
// and the plug-ins to create at start-up. Names of features and preferences are stored
// lower-cased; class names, preference values and the start page exactly as written.
// On a parse error the parser stops and the tables keep what was read; the error is logged
// with its place in the file, since a configuration cut short changes what the app does.
class PDRConfigParser : public PDRXMLParserDelegate {
public:
    PDRConfigParser();

    void didStartElement(PDRXMLParser& parser, std::string_view elementName,
                         std::optional<std::string_view> namespaceURI,
                         std::optional<std::string_view> qualifiedName,
                         const Dictionary& attributes) override;
    void didEndElement(PDRXMLParser& parser, std::string_view elementName,
                       std::optional<std::string_view> namespaceURI,
                       std::optional<std::string_view> qualifiedName) override;
    void parseErrorOccurred(PDRXMLParser& parser, const PDRXMLParserError& error) override;

    // Lower-cased name of the feature being read; none outside a feature.
    [[nodiscard]] const std::optional<std::string>& featureName() const { return featureName_; }

    // The tables, taken over by the host once parsing is done. Every value is a string.
    Dictionary pluginsDict;  // feature name -> plug-in class name
    Dictionary settings;     // preference name -> preference value
    std::optional<std::string> startPage;
    std::vector<std::string> startupPluginNames;  // document order, duplicates kept

private:
    void readParam(const Dictionary& attributes);

    std::optional<std::string> featureName_;
};

}  // namespace pendra
