// Owns the precompiled header shared by the tests and the benchmarks.
