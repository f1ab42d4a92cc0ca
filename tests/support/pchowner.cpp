// Owner of the test executables' precompiled header: the build compiles the header with this
// target's options; the program itself does nothing.
int main() { return 0; }
