/* A small program with a symbol table and a linker map, for the size report's tests. */
#include <stdio.h>

const char SampleGreeting[] = "Hello from the sample program, <b>&amp;</b> friends\n";
int SampleTable[64] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89};

int SampleSum(int n)
{
    int sum = 0;
    for (int i = 0; i < n && i < 64; ++i)
        sum += SampleTable[i] * (i + 1);
    return sum;
}

int main(int argc, char **argv)
{
    (void)argv;
    fputs(SampleGreeting, stdout);
    return SampleSum(argc * 10) == 0;
}
