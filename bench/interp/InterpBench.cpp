// Interpreter loops written as bytecode the way the compiler emits them, timed per loop
// iteration (lua_compare.sh runs the same loops in Lua 5.4), and the cost of a run that
// exhausts the step budget.

#include "runtime/format/Image.h"
#include "runtime/std/HostTable.h"
#include "runtime/vm/ChartHost.h"
#include "runtime/vm/Vm.h"
#include "tools/bundle-writer/BundleWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

namespace bw = velmo::bundlewriter;
using vesk::vm::ChartHost;
using vesk::vm::Value;
using vesk::vm::interp::Vm;

bw::OpSpec op(const char* name, std::int64_t a = 0, std::uint32_t b = 0)
{
    return bw::op(name, static_cast<std::uint32_t>(a), b);
}

std::shared_ptr<const vesk::vm::bytecode::Image> load(const bw::ImageSpec& spec)
{
    const bw::Bytes bytes = bw::writeImage(spec);
    auto image = vesk::format::image::read(bytes.data(), bytes.size());
    if (!image.ok())
        std::abort();
    return std::make_shared<vesk::vm::bytecode::Image>(std::move(image.value()));
}

// Constants: 0 num 0, 1 int 0, 2 num 0.5, 3 int 1.
bw::ImageSpec withConstants()
{
    bw::ImageSpec spec;
    spec.constants = {bw::ConstantSpec::Num(0), bw::ConstantSpec::Int(0), bw::ConstantSpec::Num(0.5),
                      bw::ConstantSpec::Int(1)};
    return spec;
}

// for i in 0..n: the loop head leaves i in `slot`; the body follows; returns local `result`.
std::vector<bw::OpSpec> countedLoop(std::uint16_t slot, std::vector<bw::OpSpec> body)
{
    std::vector<bw::OpSpec> code = {op("PushConst", 1), op("LoadLocal", 0), op("MakeRange", 0), op("IterStart"),
                                    op("Pop")};
    const auto head = static_cast<std::int64_t>(code.size());
    code.push_back(op("IterNext", static_cast<std::int64_t>(body.size()) + 3));
    code.push_back(op("StoreLocal", slot));
    code.push_back(op("Pop"));
    code.insert(code.end(), body.begin(), body.end());
    code.push_back(op("Jump", head - static_cast<std::int64_t>(code.size()) - 1));
    return code;
}

// s = 0.0; for i in 0..n { s = s + i * 0.5 }; slots: n, s, i.
bw::ImageSpec arithmetic()
{
    bw::ImageSpec spec = withConstants();
    std::vector<bw::OpSpec> code = {op("PushConst", 0), op("StoreLocal", 1), op("Pop")};
    for (auto o : countedLoop(2, {op("LoadLocal", 1), op("LoadLocal", 2), op("PushConst", 2), op("Mul"), op("Add"),
                                  op("StoreLocal", 1), op("Pop")}))
        code.push_back(o);
    code.push_back(op("LoadLocal", 1));
    code.push_back(op("Return"));
    spec.functions.push_back({"main", 0, 0, 3, {}, code, {}});
    return spec;
}

// f = x -> x + 1; s = 0; for i in 0..n { s = f(s) }; slots: n, s, i, f.
bw::ImageSpec calls()
{
    bw::ImageSpec spec = withConstants();
    std::vector<bw::OpSpec> code = {op("PushConst", 1), op("StoreLocal", 1), op("Pop"), op("MakeClosure", 1),
                                    op("StoreLocal", 3), op("Pop")};
    for (auto o : countedLoop(2, {op("LoadLocal", 3), op("LoadLocal", 1), op("Call", 1), op("StoreLocal", 1),
                                  op("Pop")}))
        code.push_back(o);
    code.push_back(op("LoadLocal", 1));
    code.push_back(op("Return"));
    spec.functions.push_back({"main", 0, 0, 4, {}, code, {}});
    spec.functions.push_back({"f", 0, 0, 1, {}, {op("LoadLocal", 0), op("PushConst", 3), op("Add"), op("Return")}, {}});
    return spec;
}

// a = []; for i in 0..n { a[i] = i }; s = 0; for x in a { s = s + x }; slots: n, a, i, s, x.
bw::ImageSpec arrayFillSum()
{
    bw::ImageSpec spec = withConstants();
    std::vector<bw::OpSpec> code = {op("MakeArray", 0), op("StoreLocal", 1), op("Pop")};
    for (auto o : countedLoop(2, {op("LoadLocal", 1), op("LoadLocal", 2), op("LoadLocal", 2), op("SetIndex"),
                                  op("Pop")}))
        code.push_back(o);
    code.insert(code.end(), {op("PushConst", 1), op("StoreLocal", 3), op("Pop"), op("LoadLocal", 1), op("IterStart"),
                             op("Pop"), op("IterNext", 8), op("StoreLocal", 4), op("Pop"), op("LoadLocal", 3),
                             op("LoadLocal", 4), op("Add"), op("StoreLocal", 3), op("Pop"), op("Jump", -9),
                             op("LoadLocal", 3), op("Return")});
    spec.functions.push_back({"main", 0, 0, 5, {}, code, {}});
    return spec;
}

void runLoop(benchmark::State& state, const bw::ImageSpec& spec, std::int64_t n)
{
    auto image = load(spec);
    ChartHost host;
    const Value args[] = {Value::integer(n)};
    for (auto _ : state) {
        Vm vm(image);
        auto result = vm.run(0, args, host);
        if (!result.ok()) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(result.value());
    }
    // Seconds per loop iteration (shown with its unit, e.g. 20ns).
    state.counters["per_iteration"] = benchmark::Counter(static_cast<double>(state.iterations() * n),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ArithmeticLoop(benchmark::State& state)
{
    runLoop(state, arithmetic(), 100'000);
}
BENCHMARK(BM_ArithmeticLoop);

void BM_CallLoop(benchmark::State& state)
{
    runLoop(state, calls(), 100'000);
}
BENCHMARK(BM_CallLoop);

void BM_ArrayFillSum(benchmark::State& state)
{
    runLoop(state, arrayFillSum(), 50'000);
}
BENCHMARK(BM_ArrayFillSum);

// The slowest legal run: an endless loop stopped by the budget at 2,000,000 steps.
void BM_ExhaustTheStepBudget(benchmark::State& state)
{
    auto image = load(arithmetic());
    ChartHost host;
    const Value args[] = {Value::integer(1'000'000'000)};
    for (auto _ : state) {
        Vm vm(image);
        auto result = vm.run(0, args, host);
        if (result.ok())
            state.SkipWithError("the budget did not stop the loop");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ExhaustTheStepBudget)->Unit(benchmark::kMillisecond);

}  // namespace
