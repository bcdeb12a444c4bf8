#pragma once

namespace pendra {

// The pendra program: parses the command line, checks the bundle, and runs the app in a
// desktop window. Builds that add plug-ins of their own register them first, then call this.
int pendraMain(int argc, char** argv);

}  // namespace pendra
