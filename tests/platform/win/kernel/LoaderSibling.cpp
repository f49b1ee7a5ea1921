// The library that the loader probe loads from its own folder.
extern "C" __attribute__((visibility("default"))) int SiblingValue() { return 42; }
