// Arrays of several megabytes are above glibc's default mmap threshold: each
// one would go back to the kernel on free and page-fault in again on the next
// run, and the figures would measure page faults instead of the code. Keep
// them on the heap, as in a long-lived process that calculates repeatedly.
#include <benchmark/benchmark.h>

#include <malloc.h>

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
