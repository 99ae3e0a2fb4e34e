// A library that loads but offers no get_relocated_dir.
extern "C" __attribute__((visibility("default"))) int somethingElse() { return 1; }
