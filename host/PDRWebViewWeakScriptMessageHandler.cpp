#include "host/PDRWebViewWeakScriptMessageHandler.h"

namespace pendra {

void PDRWebViewWeakScriptMessageHandler::didReceiveScriptMessage(const std::string& name,
                                                                 const Value& body) {
    if (auto handler = scriptMessageHandler_.lock()) handler->didReceiveScriptMessage(name, body);
}

}  // namespace pendra
