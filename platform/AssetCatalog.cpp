/*
 * Finds a bundle's named colours and launch images by reading files below the bundle root. A
 * colour lookup parses the set's Contents.json, walks its entries in file order and turns four
 * textual or numeric components into fractions. The two functions that take a root do the file
 * work, while the other two supply the main bundle's path, so they follow whatever bundle is set
 * at the time of the call. Nothing is cached, and a missing or unreadable file gives none or null.
 */
#include "platform/AssetCatalog.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/Bundle.h"
#include "platform/Resources.h"
#include "value/Json.h"

namespace pendra::platform {

namespace {

// A component as the catalogue writes it: "0.502" (0 to 1), "128" (0 to 255) or "0x80".
std::optional<double> component(const Value* value) {
    // The result is a fraction of full intensity: "0.502" stays as it is, while "128" and "0x80"
    // both become 128 / 255, about 0.502.
    if (!value) return std::nullopt;
    if (value->isNumber()) {
        double n = value->numberValue();
        return n > 1.0 ? n / 255.0 : n;
    }
    if (!value->isString()) return std::nullopt;
    const std::string& text = value->asString();
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        unsigned n = 0;
        auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), n, 16);
        if (ec != std::errc() || end != text.data() + text.size() || n > 255) return std::nullopt;
        return n / 255.0;
    }
    double n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
    // The decimal point tells the two scales apart: "1.5" stays above 1 and is rejected, while "2"
    // becomes 2 / 255. A bare "1" is not divided, so it means full intensity. "300" gives about
    // 1.18 and is rejected below.
    if (text.find('.') == std::string::npos && n > 1.0) n /= 255.0;
    return n <= 1.0 ? std::optional(n) : std::nullopt;
}

}  // namespace

std::optional<Color> assetCatalogColor(const std::filesystem::path& bundleRoot,
                                       const std::string& name) {
    // The name becomes a single folder name below the catalogue, so a separator in it is refused.
    if (name.empty() || name.find('/') != std::string::npos || name == "..") return std::nullopt;
    std::ifstream in(bundleRoot / "Assets.xcassets" / (name + ".colorset") / "Contents.json",
                     std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto document = json::read(text, json::ReadMode::Containers);
    if (!document.value) return std::nullopt;
    const Value* colors = document.value->get("colors");
    if (!colors || !colors->isArray()) return std::nullopt;
    for (const Value& entry : colors->asArray()) {
        if (entry.get("appearances")) continue;  // dark and high-contrast variants
        const Value* color = entry.get("color");
        const Value* components = color ? color->get("components") : nullptr;
        if (!components) continue;
        auto red = component(components->get("red"));
        auto green = component(components->get("green"));
        auto blue = component(components->get("blue"));
        // A missing alpha means opaque, but one that is present and unreadable drops the entry,
        // and the loop tries the next.
        auto alpha = components->get("alpha") ? component(components->get("alpha")) : 1.0;
        if (red && green && blue && alpha) return Color{*red, *green, *blue, *alpha};
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> launchScreenImage(const std::filesystem::path& bundleRoot,
                                                        const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "..") return std::nullopt;
    // The order decides when several files share the name: a ".png" wins over a ".jpg".
    for (const char* extension : {".png", ".jpg", ".jpeg", ".svg"}) {
        auto candidate = bundleRoot / (name + extension);
        // With an error code, a failed file check counts as no match instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

// The bundle is a folder on every platform, so these read it the same way everywhere.
std::optional<Color> namedColor(const std::string& name) {
    return assetCatalogColor(Bundle::main().bundlePath(), name);
}

std::shared_ptr<View> loadLaunchScreen(const std::string& name) {
    auto image = launchScreenImage(Bundle::main().bundlePath(), name);
    if (!image) return nullptr;
    auto view = std::make_shared<ImageView>();
    view->imagePath = image->string();
    return view;
}

}  // namespace pendra::platform
