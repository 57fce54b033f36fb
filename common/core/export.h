#pragma once
// The runtime's core is one shared library that the program and its window
// library both load, so both use one language table, one run and one set of
// signal handlers. Its names are hidden unless marked here: the library shows
// the two of them only what they call, and nothing else can bind to it.

#define HALVORA_EXPORT __attribute__((visibility("default")))
