// Our kernels and a reference C indicator library on the same 1,000,000-bar walk in one
// process. Each round times every pair back to back (ours, then the reference), so both
// see the same load on a shared machine; the table gives the medians over the rounds of
// the time per bar and of each round's ours/reference (below 1: ours is faster).
//
// Like with like: the reference writes into buffers made once outside the timing, as its
// interface has it. sma and ema have a form that writes into the caller's output, and it
// is timed the same way, into an array made once, so both sides do the same work: the
// arithmetic and one store per bar, no allocation. Beside it, for information, the form
// that returns a new array (as the indicators use it) against the same reference call.
// The other kernels return a new array only and are timed that way; their figures
// include the allocation the reference does not make.
// The reference's macd also computes its signal and histogram lines; ours is the line.
//
//   kernels_reference_bench [rounds]   (pin it: taskset -c N kernels_reference_bench 21)

#include "bench/support/RecurrenceArithmetic.h"
#include "bench/support/RandomWalk.h"
#include "runtime/vm/Kernels.h"

#include <indicators.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

namespace k = vesk::vm::kernels;
using Values = std::vector<double>;

constexpr std::size_t kBars = 1'000'000;

struct Chart {
    Values high, low, close;
};

// The same walk as the kernels benchmark: a fixed seed, highs and lows around the close.
Chart makeChart()
{
    Chart c;
    velmo::bench::randomWalk(kBars, [&c](std::size_t, const velmo::bench::WalkBar& bar) {
        c.close.push_back(bar.close);
        c.high.push_back(bar.high);
        c.low.push_back(bar.low);
    });
    return c;
}

// Keeps a result alive past the timing so the call is not optimised away.
volatile double g_sink = 0.0;

struct Pair {
    std::string name;
    std::function<void()> ours;
    std::function<void()> reference;
    // Our arithmetic alone where it sets the pace: atr's, which costs more than the
    // reference's; sma's and ema's, the same chain of dependent operations both sides run.
    std::function<void()> bound;
    // Where `ours` writes into an output made once: the form returning a new array.
    std::function<void()> allocating;
};

// Runs the reference indicator `info` over `inputs` into buffers made once.
std::function<void()> referenceCall(const char* name, std::vector<const double*> inputs, std::vector<double> options)
{
    const ti_indicator_info* info = ti_find_indicator(name);
    if (!info) {
        std::fprintf(stderr, "the reference has no indicator %s\n", name);
        std::exit(1);
    }
    auto buffers = std::make_shared<std::vector<Values>>(static_cast<std::size_t>(info->outputs), Values(kBars));
    auto outputs = std::make_shared<std::vector<double*>>();
    for (Values& b : *buffers)
        outputs->push_back(b.data());
    return [info, inputs, options, buffers, outputs] {
        if (info->indicator(static_cast<int>(kBars), inputs.data(), options.data(), outputs->data()) != TI_OKAY) {
            std::fprintf(stderr, "the reference refused %s\n", info->name);
            std::exit(1);
        }
        g_sink = (*buffers)[0][kBars / 2];
    };
}

template <typename Kernel>
std::function<void()> oursCall(Kernel kernel)
{
    return [kernel] {
        const Values out = kernel();
        g_sink = out[kBars / 2];
    };
}

// `fill` writes into an output made once outside the timing, as `referenceCall` does:
// our sma and ema in their writing form, or a recurrence alone (a bound).
template <typename Fill>
std::function<void()> intoOutputMadeOnce(Fill fill)
{
    auto out = std::make_shared<Values>(kBars);
    return [fill, out] {
        fill(std::span<double>(*out));
        g_sink = (*out)[kBars / 2];
    };
}

std::string nameOf(const char* kernel, std::uint64_t period)
{
    std::string name = kernel;
    name += '/';
    name += std::to_string(period);
    return name;
}

// This thread's own processor time: on a loaded machine the wall clock also counts the
// slices other processes run in, which swamp a difference of a few percent.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double seconds(const std::function<void()>& call)
{
    const double start = threadSeconds();
    call();
    return threadSeconds() - start;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 21;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::char_traits<char>::length(argv[1]), rounds);
    rounds = std::max(rounds, 1);
    // Our outputs stay on the heap between calls, as in a process that calculates
    // repeatedly, so the figures are not the kernel's page faults (see HeapResidentMain).
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);

    const Chart c = makeChart();
    const double* close = c.close.data();
    const double* hlc[] = {c.high.data(), c.low.data(), c.close.data()};
    std::vector<Pair> pairs;
    for (const std::uint64_t n : {14, 200}) {
        const double period = static_cast<double>(n);
        // The writing forms, and each recurrence alone, into outputs made once.
        const auto sma = [&c, n](std::span<double> out) { k::sma_into(c.close, n, out); };
        const auto ema = [&c, n](std::span<double> out) { k::ema_into(c.close, n, out); };
        const auto smaAlone = [&c, n](std::span<double> out) {
            velmo::bench::smaArithmetic(c.close.data(), kBars, n, out.data());
        };
        const auto emaAlone = [&c, n](std::span<double> out) {
            velmo::bench::emaArithmetic(c.close.data(), kBars, n, out.data());
        };
        const auto atrAlone = [&c, n](std::span<double> out) {
            velmo::bench::atrArithmetic(c.high.data(), c.low.data(), c.close.data(), kBars, n, out.data());
        };
        pairs.push_back({nameOf("sma", n), intoOutputMadeOnce(sma), referenceCall("sma", {close}, {period}),
                         intoOutputMadeOnce(smaAlone), oursCall([&c, n] { return k::sma(c.close, n); })});
        pairs.push_back({nameOf("ema", n), intoOutputMadeOnce(ema), referenceCall("ema", {close}, {period}),
                         intoOutputMadeOnce(emaAlone), oursCall([&c, n] { return k::ema(c.close, n); })});
        pairs.push_back({nameOf("rsi", n), oursCall([&c, n] { return k::rsi(c.close, n); }),
                         referenceCall("rsi", {close}, {period}), {}, {}});
        pairs.push_back({nameOf("atr", n), oursCall([&c, n] { return k::atr(c.high, c.low, c.close, n); }),
                         referenceCall("atr", {hlc[0], hlc[1], hlc[2]}, {period}), intoOutputMadeOnce(atrAlone), {}});
        pairs.push_back({nameOf("max", n), oursCall([&c, n] { return k::highest(c.close, n); }),
                         referenceCall("max", {close}, {period}), {}, {}});
        pairs.push_back({nameOf("min", n), oursCall([&c, n] { return k::lowest(c.close, n); }),
                         referenceCall("min", {close}, {period}), {}, {}});
    }
    pairs.push_back({"macd/12,26", oursCall([&c] { return k::macd_line(c.close, 12, 26); }),
                     referenceCall("macd", {close}, {12, 26, 9}), {}, {}});

    std::vector<std::vector<double>> ours(pairs.size()), reference(pairs.size()), bound(pairs.size()),
        allocating(pairs.size());
    for (const Pair& pair : pairs) {  // warm-up: page in the inputs, the outputs and the code
        pair.ours();
        pair.reference();
        if (pair.allocating)
            pair.allocating();
    }
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            ours[i].push_back(seconds(pairs[i].ours));
            reference[i].push_back(seconds(pairs[i].reference));
            if (pairs[i].bound)
                bound[i].push_back(seconds(pairs[i].bound));
            if (pairs[i].allocating)
                allocating[i].push_back(seconds(pairs[i].allocating));
        }
    }

    // The ratios are medians of each round's own ratio: the two calls of a round ran
    // back to back under the same load, which the medians of the times alone lose.
    const auto ratio = [](const std::vector<double>& top, const std::vector<double>& bottom) {
        std::vector<double> each;
        for (std::size_t round = 0; round < top.size(); ++round) each.push_back(top[round] / bottom[round]);
        return median(each);
    };
    std::printf("%-12s %12s %12s %16s %18s %20s\n", "kernel", "ours ns/bar", "ref ns/bar", "ours/reference",
                "bound/reference", "new array/reference");
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        std::printf("%-12s %12.3f %12.3f %16.2f", pairs[i].name.c_str(), median(ours[i]) / kBars * 1e9,
                    median(reference[i]) / kBars * 1e9, ratio(ours[i], reference[i]));
        if (!bound[i].empty())
            std::printf(" %18.2f", ratio(bound[i], reference[i]));
        if (!allocating[i].empty())
            std::printf(" %20.2f", ratio(allocating[i], reference[i]));
        std::printf("\n");
    }
    std::printf("sma, ema: ours into an output made once, as the reference is called; bound: the\n"
                "recurrence alone; new array: the form returning one, for information\n");
    // What an output array sized up front costs before any arithmetic: its zero fill, a
    // pass of its own over the output's memory. sma, ema, rsi, atr and macd build theirs
    // piece by piece instead; max and min still pay it.
    std::vector<double> fresh;
    for (int round = 0; round < rounds; ++round)
        fresh.push_back(seconds([] {
            Values out(kBars);
            // Its zero fill is read as far as the compiler knows, so it is not left out.
            asm volatile("" : : "r"(out.data()) : "memory");
        }));
    std::printf("a zero-filled new output array alone: %.3f ns/bar\n", median(fresh) / kBars * 1e9);
    std::printf("medians of %d rounds, %zu bars\n", rounds, kBars);
    return 0;
}
