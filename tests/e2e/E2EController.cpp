/*
 * Lets a page drive virtual game controllers through plug-in commands. attach creates a controller
 * and answers the identifier that the page must pass first in each later setAxis, setButton or
 * detach call. Those three turn their arguments into plain numbers, call the desktop layer and
 * send its yes or no through answer(). The class holds no state of its own here; the identifier is
 * the only link between calls.
 */
#include "tests/e2e/E2EController.h"

#include <algorithm>
#include <cstdint>

#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPluginResult.h"
#include "platform/desktop/controllers/DesktopGameControllers.h"

namespace pendra::e2e {

namespace {

// A missing identifier reads as -1 and is raised to 0, as is any negative one. Cast straight to
// unsigned, -1 would become 18446744073709551615.
std::uint64_t identifierOf(const PDRInvokedUrlCommand& command) {
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, command.argumentAtIndex(0).integerValue(-1)));
}

// Without a delegate the outcome is dropped silently, though the controller has already been
// changed by then.
void answer(const PDRPlugin& plugin, const PDRInvokedUrlCommand& command, bool ok) {
    if (auto delegate = plugin.commandDelegate()) {
        delegate->sendPluginResult(ok ? PDRPluginResult(PDRCommandStatus_OK, Value())
                                      : PDRPluginResult::resultWithStatusMessageAsString(
                                            PDRCommandStatus_ERROR, "no such controller"),
                                   command.callbackId());
    }
}

}  // namespace

void E2EController::attach(const PDRInvokedUrlCommand& command) {
    Value name = command.argumentAtIndex(0, Value("E2E Controller"), ArgumentKind::String);
    bool extended = command.argumentAtIndex(1, Value(true)).numberValue(1) != 0;
    auto id = desktop::attachVirtualController(name.asString(), extended);
    // Seen now rather than on the next idle poll, so a page can count on it at once.
    desktop::pumpGameControllers();
    // The controller stays attached even when there is no delegate to tell the page its
    // identifier.
    auto delegate = commandDelegate();
    if (!delegate) return;
    delegate->sendPluginResult(id ? PDRPluginResult(PDRCommandStatus_OK, Value(*id))
                                  : PDRPluginResult::resultWithStatusMessageAsString(
                                        PDRCommandStatus_ERROR, "no virtual controller"),
                               command.callbackId());
}

void E2EController::setAxis(const PDRInvokedUrlCommand& command) {
    const auto axis = static_cast<int>(command.argumentAtIndex(1).integerValue(-1));
    // Clamped while still 64 bits wide: 40000 becomes 32767, where a bare cast to 16 bits would
    // wrap to -25536.
    const auto value = static_cast<std::int16_t>(
        std::clamp<std::int64_t>(command.argumentAtIndex(2).integerValue(0), -32768, 32767));
    answer(*this, command, desktop::setVirtualControllerAxis(identifierOf(command), axis, value));
}

void E2EController::setButton(const PDRInvokedUrlCommand& command) {
    const auto button = static_cast<int>(command.argumentAtIndex(1).integerValue(-1));
    const bool pressed = command.argumentAtIndex(2).numberValue(0) != 0;
    answer(*this, command,
           desktop::setVirtualControllerButton(identifierOf(command), button, pressed));
}

void E2EController::detach(const PDRInvokedUrlCommand& command) {
    answer(*this, command, desktop::detachVirtualController(identifierOf(command)));
}

// Built once, on first use. The base class's table is passed along as the parent of these four
// actions.
const ActionTable& E2EController::actionTable() {
    static const ActionTable table = ActionTable::of<E2EController>(
        {
            {"attach", &E2EController::attach},
            {"setAxis", &E2EController::setAxis},
            {"setButton", &E2EController::setButton},
            {"detach", &E2EController::detach},
        },
        &PDRPlugin::actionTable());
    return table;
}

void registerE2EControllerPlugin(const std::string& executableName) {
    PDRPluginRegistry::shared().registerClass<E2EController>(executableName + ".E2EController");
}

}  // namespace pendra::e2e
