// stb_truetype compiled here, for the font fuzzer, so that the sanitizers and the
// fuzzer's coverage reach inside it (the program links the same code from libstb).
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
