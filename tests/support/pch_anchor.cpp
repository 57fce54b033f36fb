// The program that holds the tests' precompiled headers
// (cmake/HalvoraTesting.cmake); it does nothing itself.

int main() { return 0; }
