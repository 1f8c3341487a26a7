// Linked-tree nodes and list cells are never freed during a run, by design;
// the process's exit releases them.  Under the leak checker of a sanitizer
// build they would be reported, so the programs say that these are expected.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define HUFF_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HUFF_LEAK_CHECKER 1
#endif
#endif

#ifdef HUFF_LEAK_CHECKER
extern "C" const char* __lsan_default_suppressions() { return "leak:binTreeMake\nleak:listCons\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
