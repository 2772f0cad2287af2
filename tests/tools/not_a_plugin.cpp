// A shared library that loads but has no VST 2 entry.
extern "C" int kestrel_not_a_plugin() { return 0; }
