// Fontconfig keeps its configuration and caches for the life of the process
// and frees no part of them; that is not a leak of the code under test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
