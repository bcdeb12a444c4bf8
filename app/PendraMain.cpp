// pendra: runs an app bundle in a desktop window.

#include "app/PendraProgram.h"

int main(int argc, char** argv) { return pendra::pendraMain(argc, argv); }
