/*
 * Fills the host's tables from the elements of a configuration file as the XML parser reports
 * them. The only state carried from one event to the next, besides the tables, is the name of the
 * open feature: its start tag sets it, param elements add to the plug-in map and the start-up list
 * under it, and its end tag clears it. Later elements override earlier ones, except in the
 * start-up list, which only grows.
 */
#include "host/PDRConfigParser.h"

#include <utility>

#include "bridge/Log.h"
#include "value/Utf.h"

namespace pendra {

namespace {

constexpr std::size_t kStartupPluginsCapacity = 8;

// The attribute's value, or nullptr when the element does not carry it.
const std::string* attribute(const Dictionary& attributes, std::string_view name) {
    const Value* value = attributes.find(name);
    return value != nullptr && value->isString() ? &value->asString() : nullptr;
}

std::optional<std::string> lowerCased(const std::string* text) {
    if (text == nullptr) return std::nullopt;
    return utf::toLowerAscii(*text);
}

}  // namespace

PDRConfigParser::PDRConfigParser() { startupPluginNames.reserve(kStartupPluginsCapacity); }

void PDRConfigParser::didStartElement(PDRXMLParser&, std::string_view elementName,
                                      std::optional<std::string_view>,
                                      std::optional<std::string_view>,
                                      const Dictionary& attributes) {
    if (elementName == "preference") {
        std::optional<std::string> name = lowerCased(attribute(attributes, "name"));
        if (!name) return;
        if (const std::string* value = attribute(attributes, "value")) {
            settings.set(std::move(*name), Value(*value));
        } else {
            // A preference with a name but no value takes back an earlier one of the same name.
            settings.erase(*name);
        }
    } else if (elementName == "feature") {
        // Without a name attribute this becomes empty, and the feature's params are then passed
        // over.
        featureName_ = lowerCased(attribute(attributes, "name"));
    } else if (featureName_ && elementName == "param") {
        readParam(attributes);
    } else if (elementName == "content") {
        const std::string* src = attribute(attributes, "src");
        startPage = src != nullptr ? std::optional<std::string>(*src) : std::nullopt;
    }
}

void PDRConfigParser::didEndElement(PDRXMLParser&, std::string_view elementName,
                                    std::optional<std::string_view>,
                                    std::optional<std::string_view>) {
    if (elementName == "feature") featureName_.reset();
}

void PDRConfigParser::parseErrorOccurred(PDRXMLParser& parser, const PDRXMLParserError& error) {
    logLine("Error in " + parser.path().string() + ": " + error.description() +
            "; the configuration after it is ignored.");
}

void PDRConfigParser::readParam(const Dictionary& attributes) {
    std::optional<std::string> name = lowerCased(attribute(attributes, "name"));
    const std::string* value = attribute(attributes, "value");
    // A class name is required to map a feature; without one the earlier mapping stands.
    if (name == "ios-package" && value != nullptr) pluginsDict.set(*featureName_, Value(*value));

    // An absent name or attribute never equals the text it is compared with. The param's value
    // must be exactly "true", while the attribute is lower-cased first, so "TRUE" counts only
    // there.
    bool onloadParam = name == "onload" && value != nullptr && *value == "true";
    bool onloadAttribute = lowerCased(attribute(attributes, "onload")) == "true";
    if (onloadParam || onloadAttribute) startupPluginNames.push_back(*featureName_);
}

}  // namespace pendra
