/* A tiny shared library that the tests bind functions from by name. */
int tdlTestAnswer(void) { return 42; }
int tdlTestTwice(int x) { return 2 * x; }
