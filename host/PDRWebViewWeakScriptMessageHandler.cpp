#include "host/PDRWebViewWeakScriptMessageHandler.h"

#include <exception>

#include "bridge/Log.h"

namespace pendra {

void PDRWebViewWeakScriptMessageHandler::didReceiveScriptMessage(const std::string& name,
                                                                 const Value& body) {
    auto handler = scriptMessageHandler_.lock();
    if (!handler) return;
    // The platform delivers messages from a C callback: nothing may be thrown back into it,
    // and the next message must still be handled.
    try {
        handler->didReceiveScriptMessage(name, body);
    } catch (const std::exception& e) {
        logLine("ERROR: The script message \"" + logExcerpt(name) +
                "\" could not be handled: " + logExcerpt(e.what()));
    } catch (...) {
        logLine("ERROR: The script message \"" + logExcerpt(name) + "\" could not be handled.");
    }
}

}  // namespace pendra
