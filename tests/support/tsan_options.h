#pragma once
// In a ThreadSanitizer build the tests read the suppressions for the
// uninstrumented system Qt (tests/tsan.supp) without anyone setting
// TSAN_OPTIONS; options given there still apply on top.
#ifdef CORVANE_TSAN_SUPPRESSIONS
extern "C" const char* __tsan_default_options() {
    return "suppressions=" CORVANE_TSAN_SUPPRESSIONS;
}
#endif
