// pendra-e2e: the shell with the test-only results plug-in, for the end-to-end tests.

#include "app/PendraProgram.h"
#include "tests/e2e/E2EController.h"
#include "tests/e2e/E2EResults.h"

int main(int argc, char** argv) {
    // Fixture bundles name this executable in CFBundleExecutable, so the host finds the class
    // under its module-qualified name, as it does for an app's own plug-ins.
    pendra::e2e::registerE2EPlugins("PendraE2E");
    pendra::e2e::registerE2EControllerPlugin("PendraE2E");
    return pendra::pendraMain(argc, argv);
}
