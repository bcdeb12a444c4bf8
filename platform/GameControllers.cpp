/*
 * Sorts gamepad elements by a fixed list into those a basic profile has and the rest; an
 * enumerator not listed here counts as extended only.
 */
#include "platform/GameControllers.h"

namespace pendra::platform {

bool isBasicGamepadElement(GamepadElement element) {
    switch (element) {
        case GamepadElement::ButtonA:
        case GamepadElement::ButtonB:
        case GamepadElement::ButtonX:
        case GamepadElement::ButtonY:
        case GamepadElement::LeftShoulder:
        case GamepadElement::RightShoulder:
        case GamepadElement::Dpad:
            return true;
        default:
            return false;
    }
}

}  // namespace pendra::platform
