// fontconfig keeps caches it never frees and libdbus-1 keeps about 1 KB of its connection
// state at exit; the leak checker of the sanitizer build reads these suppressions from the
// program itself, so the program and every app test binary compile this file.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
