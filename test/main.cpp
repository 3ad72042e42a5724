// The test program's entry point.
#include "test/test_program.h"

int main() { return vintrel::test_program_main(); }
