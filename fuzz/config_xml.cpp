// config.xml from any bytes, read the way the host reads it: the streaming parser over a file
// with the configuration reader as its delegate. The tables must keep the reader's promises
// whatever the document, well-formed or not.

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/sim/SimPlatform.h"
#include "host/PDRConfigParser.h"
#include "value/Utf.h"

using namespace pendra;

namespace {

// The parser reads files only; one in memory, rewritten for every input, avoids the disk.
int configFile() {
    static const int fd = ::memfd_create("config.xml", 0);
    if (fd < 0) fuzz::fail("memfd_create");
    return fd;
}

void checkLowerCasedStrings(const Dictionary& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        PENDRA_FUZZ_CHECK(table.keyAt(i) == utf::toLowerAscii(table.keyAt(i)));
        PENDRA_FUZZ_CHECK(table.valueAt(i).isString());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The simulated log keeps every line; an earlier input's lines only cost memory.
    sim::log().clear();
    const int fd = configFile();
    if (::ftruncate(fd, 0) != 0) fuzz::fail("ftruncate");
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) fuzz::fail("pwrite");
        done += static_cast<std::size_t>(n);
    }
    auto parser = PDRXMLParser::initWithContentsOfURL("/proc/self/fd/" + std::to_string(fd));
    PENDRA_FUZZ_CHECK(parser != nullptr);
    auto config = std::make_shared<PDRConfigParser>();
    parser->setDelegate(config);
    const bool parsed = parser->parse();
    PENDRA_FUZZ_CHECK(parsed != parser->parserError().has_value());
    checkLowerCasedStrings(config->pluginsDict);
    checkLowerCasedStrings(config->settings);
    return 0;
}
