// The test program's entry point.
#include "test/profiles/command_line.h"

int main(int argc, char** argv) { return vintrel::test_command_line_main(argc, argv); }
