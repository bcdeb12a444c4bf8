#pragma once

#include "bridge/PDRCommandQueue.h"

namespace pendra {

// Customisation point of the app template for command dispatch.
class MainCommandQueue : public PDRCommandQueue {
public:
    using PDRCommandQueue::PDRCommandQueue;

    bool execute(const PDRInvokedUrlCommand& command) override {
        return PDRCommandQueue::execute(command);
    }
};

}  // namespace pendra
