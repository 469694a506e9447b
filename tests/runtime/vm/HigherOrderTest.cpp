/*
 * Runs tiny scripts that hand an array and a callback to a host array method, then checks the
 * result, how many times the callback ran, and what the array looks like afterwards. callHigher
 * builds two functions. Function 0 zeroes global 0, builds the array into global 1, pushes the
 * callback and an optional start value, and calls the host method. Function 1 is the callback: it
 * first increments global 0 and then does the work the Callback value selects. The returned
 * Outcome pairs the run's result with global 0 as the call count and global 1's display as the
 * receiver afterwards.
 */
#include "VmTestSupport.h"

#include <cmath>

namespace vesk::vm::test {
namespace {

// Each value picks a callback body in callHigher's switch; CountingIdentity and NotCallable reuse
// Identity's body, and NotCallable also puts a number where the closure would go.
enum class Callback { Double, Identity, CountingIdentity, Add, Negate, PushOntoReceiver, NotCallable, Fails };

// Read from the VM after the run, whether or not it failed, so calls counts the callbacks that
// started before any error.
struct Outcome {
    RuntimeResult<Value> result;
    std::int64_t calls;
    std::string receiverAfter;
};

// f0: g1 = [elements]; g0 = 0; g1.<method>(callback[, start])
Outcome callHigher(std::string_view method, const std::vector<Value>& elements, Callback callback,
                   std::optional<Value> start = std::nullopt)
{
    Script s;
    // Global 0 counts callback calls and global 1 holds the receiver array, which PushOntoReceiver
    // also reaches through LoadGlobal.
    s.image.globals = 2;
    const auto zero = s.integer(0), one = s.integer(1), two = s.integer(2), nope = s.text("nope");
    std::vector<bw::OpSpec> code = {op("PushConst", zero), op("StoreGlobal", 0), op("Pop")};
    // Re-encodes a test value as a constant; only ints, nums and texts survive, and anything else,
    // such as the default Value() in the filter row, is pushed as none.
    auto pushValue = [&](const Value& v) {
        if (v.isInt())
            code.push_back(op("PushConst", s.integer(v.intValue())));
        else if (v.isNum())
            code.push_back(op("PushConst", s.num(v.numValue())));
        else if (v.isText())
            code.push_back(op("PushConst", s.text(v.textValue())));
        else
            code.push_back(op("PushNone"));
    };
    for (const Value& v : elements)
        pushValue(v);
    code.push_back(op("MakeArray", static_cast<std::int64_t>(elements.size())));
    // No Pop follows this StoreGlobal, unlike the one for global 0, so the array stays on the
    // stack as the host call's first argument.
    code.push_back(op("StoreGlobal", 1));
    if (callback == Callback::NotCallable)
        code.push_back(op("PushConst", s.num(2.5)));  // an int would be a host index
    else
        code.push_back(op("MakeClosure", 1));
    if (start)
        pushValue(*start);
    // The argument count is receiver and callback, plus the start value when one is given.
    code.push_back(callHost("array#" + std::string(method), start ? 3 : 2));
    code.push_back(op("Return"));
    s.function(std::move(code));

    // Every callback counts its calls in global 0 first.
    std::vector<bw::OpSpec> body = {op("LoadGlobal", 0), op("PushConst", one), op("Add"), op("StoreGlobal", 0),
                                    op("Pop")};
    switch (callback) {
    case Callback::Double:
        body.insert(body.end(), {op("LoadLocal", 0), op("PushConst", two), op("Mul")});
        break;
    case Callback::Identity:
    case Callback::CountingIdentity:
    case Callback::NotCallable:
        body.push_back(op("LoadLocal", 0));
        break;
    case Callback::Add:
        body.insert(body.end(), {op("LoadLocal", 0), op("LoadLocal", 1), op("Add")});
        break;
    case Callback::Negate:
        body.insert(body.end(), {op("LoadLocal", 0), op("Neg")});
        break;
    // Appends the element to the array being iterated, drops push's result and returns the element
    // unchanged, so map's output mirrors the input.
    case Callback::PushOntoReceiver:
        body.insert(body.end(), {op("LoadGlobal", 1), op("LoadLocal", 0), callHost("array#push", 2), op("Pop"),
                                 op("LoadLocal", 0)});
        break;
    case Callback::Fails:
        body.insert(body.end(), {op("PushConst", nope), op("Throw")});
        break;
    }
    body.push_back(op("Return"));
    // Declared with two locals; only Add reads local 1, which reduce fills as the second argument.
    s.function(std::move(body), 2);

    Vm vm(s.build());
    ChartHost host = makeHost();
    auto result = vm.run(0, {}, host);
    // Global 0 holds an integer because function 0 stores zero before any other step.
    return {std::move(result), vm.globals()[0].intValue(), vm.globals()[1].display()};
}

Value I(std::int64_t v) { return Value::integer(v); }
Value T(std::string v) { return Value::text(std::move(v)); }

// Short-circuit rows are counted: any over [0, 1, 2, 3] stops after the second call, and all over
// [1, 0, 2] stops at 0 after two calls. In the reduce row, 0+1+2+3 gives 6 with three calls. In
// the first sortBy row, negation gives keys -1, -3, -2, -3, and ascending order yields [3, 3, 2,
// 1]. The row with text keys expects the elements to stay in their given order.
TEST(HigherOrder, ResultsAndCallCounts)
{
    const double nan = std::nan("");
    const struct {
        std::string method;
        std::vector<Value> elements;
        Callback callback;
        std::optional<Value> start;
        std::string expected;
        std::int64_t calls;
    } rows[] = {
        {"map", {I(1), I(2), I(3)}, Callback::Double, {}, "[2, 4, 6]", 3},
        {"filter", {I(0), T(""), Value(), Value::number(nan), I(5), T("a")}, Callback::Identity, {}, "[5, a]", 6},
        {"find", {I(0), I(7), I(8)}, Callback::Identity, {}, "7", 2},
        {"find", {I(0), T("")}, Callback::Identity, {}, "none", 2},
        {"any", {I(0), I(1), I(2), I(3)}, Callback::CountingIdentity, {}, "true", 2},
        {"any", {}, Callback::CountingIdentity, {}, "false", 0},
        {"all", {I(1), I(0), I(2)}, Callback::CountingIdentity, {}, "false", 2},
        {"all", {}, Callback::CountingIdentity, {}, "true", 0},
        {"reduce", {I(1), I(2), I(3)}, Callback::Add, I(0), "6", 3},
        {"reduce", {}, Callback::Add, I(9), "9", 0},
        {"sortBy", {I(1), I(3), I(2), I(3)}, Callback::Negate, {}, "[3, 3, 2, 1]", 4},
        {"sortBy", {T("c"), T("a"), T("b")}, Callback::Identity, {}, "[c, a, b]", 3},
        // An empty receiver makes no call, so a value that cannot be called goes unnoticed.
        {"map", {}, Callback::NotCallable, {}, "[]", 0},
        {"find", {}, Callback::NotCallable, {}, "none", 0},
    };
    for (const auto& row : rows) {
        // Names the failing row by method and receiver, since the rows share one loop.
        SCOPED_TRACE(row.method + " " + Value::array(row.elements).display());
        Outcome out = callHigher(row.method, row.elements, row.callback, row.start);
        EXPECT_EQ(valueOf(out.result).display(), row.expected);
        EXPECT_EQ(out.calls, row.calls);
    }
}

TEST(HigherOrder, TheReceiverIsNotChangedAndIsIteratedAsItWas)
{
    Outcome doubled = callHigher("map", {I(1), I(2), I(3)}, Callback::Double);
    EXPECT_EQ(doubled.receiverAfter, "[1, 2, 3]");

    // Map walks only the two elements present when it began, even though each call appends one;
    // the receiver ends with four elements.
    Outcome pushing = callHigher("map", {I(1), I(2)}, Callback::PushOntoReceiver);
    EXPECT_EQ(valueOf(pushing.result).display(), "[1, 2]");
    EXPECT_EQ(pushing.receiverAfter, "[1, 2, 1, 2]");
    EXPECT_EQ(pushing.calls, 2);
}

TEST(HigherOrder, CallbackFailuresStopTheMethod)
{
    // Without a start value the first call adds none to 1, so the error comes on the first call,
    // after the counter has already been incremented.
    Outcome noStart = callHigher("reduce", {I(1), I(2)}, Callback::Add);
    EXPECT_EQ(errorOf(noStart.result), "Cannot combine none and int");
    EXPECT_EQ(noStart.calls, 1);

    Outcome notCallable = callHigher("map", {I(1)}, Callback::NotCallable);
    EXPECT_EQ(errorOf(notCallable.result), "num is not something you can call");

    // The throw on the first element ends filter, so the second and third elements are never
    // passed to the callback.
    Outcome failing = callHigher("filter", {I(1), I(2), I(3)}, Callback::Fails);
    EXPECT_EQ(errorOf(failing.result), "nope");
    EXPECT_EQ(failing.calls, 1);
}

TEST(HigherOrder, NativeFunctionsAreCallbacks)
{
    Script s;
    const auto minus = s.integer(-4), two = s.integer(2);
    // An integer in the callback slot is taken as a host function index, so abs is called on each
    // element: [-4, 2] becomes [4, 2].
    s.function({op("PushConst", minus), op("PushConst", two), op("MakeArray", 2), op("PushConst", s.integer(hostIndex("abs"))),
                callHost("array#map", 2), op("Return")});
    EXPECT_EQ(valueOf(runScript(s)).display(), "[4, 2]");
}

}  // namespace
}  // namespace vesk::vm::test
