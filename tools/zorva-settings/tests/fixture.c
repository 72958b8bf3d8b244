/* A stand-in cloud runtime library, or host program, for the inspector's
 * tests: EXPORTS lists X(name) for each function it exports, and PROGRAM
 * makes it an executable. The functions do nothing; the tests only read
 * the files. */
#define X(name) \
  __declspec(dllexport) int name(void) { return 0; }
#ifdef EXPORTS
EXPORTS
#endif

#ifdef PROGRAM
int main(void) { return 0; }
#endif
