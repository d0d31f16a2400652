// A tiny shared object the library tests load by name.
extern "C" __attribute__((visibility("default"))) int hlc_test_plugin_twice(int v) {
    return 2 * v;
}
