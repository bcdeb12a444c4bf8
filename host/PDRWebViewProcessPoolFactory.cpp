#include "host/PDRWebViewProcessPoolFactory.h"

namespace pendra {

PDRWebViewProcessPoolFactory& PDRWebViewProcessPoolFactory::sharedFactory() {
    // A function-local static is initialised exactly once, even with concurrent first calls.
    static PDRWebViewProcessPoolFactory factory;
    return factory;
}

}  // namespace pendra
