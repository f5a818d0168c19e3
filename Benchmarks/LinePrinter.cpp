// Prints N lines of build-log-like text to standard output.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    long count = argc > 1 ? std::atol(argv[1]) : 100000;
    for (long i = 0; i < count; ++i)
        std::printf("src/module_%06ld.c:42: compiling translation unit %ld\n", i, i);
    return 0;
}
