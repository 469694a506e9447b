// Fused handlers run a common instruction sequence as one handler; these check
// that every step count, budget error and result is the same as unfused.
#include "runtime/vm/Verifier.h"
#include "runtime/vm/VmTestSupport.h"

using namespace vesk::vm;
using namespace vesk::vm::test;

namespace {
// Builds a loop over the range from constant 1 (the integer 0 that makeProg adds second) up to but
// not including local 0, storing each item in `slot` before `body`. The IterNext offset skips
// StoreLocal, Pop, the body and the back Jump, and the Jump lands on IterNext itself. With a
// 7-instruction body, head is 5, IterNext carries 10 and exits to 16, and the Jump at 15 carries
// -11, back to 5.
std::vector<bw::OpSpec> countedLoop(std::uint16_t slot, std::vector<bw::OpSpec> body)
{
    std::vector<bw::OpSpec> code
        = { op("PushConst", 1), op("LoadLocal", 0), op("MakeRange", 0), op("IterStart"), op("Pop") };
    const auto head = static_cast<std::int64_t>(code.size());
    code.push_back(op("IterNext", static_cast<std::int64_t>(body.size()) + 3));
    code.push_back(op("StoreLocal", slot));
    code.push_back(op("Pop"));
    code.insert(code.end(), body.begin(), body.end());
    code.push_back(op("Jump", head - static_cast<std::int64_t>(code.size()) - 1));
    return code;
}

// The code and arguments are kept beside the script so checkEveryBudget can look up the
// instruction at a reported line and rerun with the same arguments.
struct Prog {
    Script s;
    std::vector<bw::OpSpec> code;
    std::uint16_t slots;
    std::vector<Value> args;
};

// Constants go in a fixed order, so indices 0 to 4 are number 0, integer 0, number 0.5, integer 1
// and text "t". The tests' PushConst operands rely on this order. Instruction i gets line i + 1.
Prog makeProg(std::vector<bw::OpSpec> code, std::uint16_t slots, std::vector<Value> args)
{
    Prog p;
    p.s.num(0);
    p.s.integer(0);
    p.s.num(0.5);
    p.s.integer(1);
    p.s.text("t");
    std::vector<bw::LineSpec> lines;
    for (std::size_t i = 0; i < code.size(); ++i)
        lines.push_back(bw::LineSpec { static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1), 0 });
    p.code = code;
    p.slots = slots;
    p.args = args;
    p.s.function(code, slots, {}, lines);
    return p;
}

// Where control can go after the instruction at `pos`: the next one, plus pos + 1 + a for the
// branches named here, while a Jump keeps only its target. Every other instruction gets only the
// fall-through.
std::vector<std::uint32_t> successors(const bw::OpSpec& o, std::uint32_t pos)
{
    std::vector<std::uint32_t> out = { pos + 1 };
    auto is = [&](const char* m) { return o.opcode == bw::opcodeNamed(m); };
    if (is("Jump") || is("IterNext") || is("JumpIfFalse") || is("JumpIfTrue"))
        out.push_back(pos + 1 + static_cast<std::int32_t>(o.a));
    if (is("Jump"))
        out.erase(out.begin());
    return out;
}

// Reruns the program under every budget from 0 to one past its full step count. Each extra unit of
// budget must advance exactly one instruction along the control flow, so a fused handler has to
// stop at the budget partway through its sequence instead of finishing it.
void checkEveryBudget(const Prog& p)
{
    auto image = p.s.build();
    Vm full(image);
    ChartHost host = makeHost();
    auto reference = full.run(0, p.args, host);
    ASSERT_TRUE(reference.ok()) << reference.error().message;
    // The step count of the unlimited run is the reference that every budgeted run is measured
    // against.
    const std::uint64_t total = full.steps();
    std::uint32_t lastLine = 0;
    for (std::uint64_t b = 0; b <= total + 1; ++b) {
        SCOPED_TRACE(b);
        Vm vm(image);
        vm.set_budget(b);
        auto r = vm.run(0, p.args, host);
        // Budgets at or above the count must succeed with the same result and the same step count,
        // so the budget never changes what runs.
        if (b >= total) {
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(r.value().display(), reference.value().display());
            EXPECT_EQ(vm.steps(), total);
            continue;
        }
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, "This event used more steps than it is allowed");
        // The instruction that goes over is counted before the run stops, so a failing run shows
        // one step more than its budget.
        EXPECT_EQ(vm.steps(), b + 1);
        const std::uint32_t line = r.error().line;
        if (b == 0) {
            EXPECT_EQ(line, 1u);
        }
        // Because line i + 1 belongs to instruction i, the reported line equals the index of the
        // next instruction. One more unit of budget must therefore move from the previous budget's
        // index to one of that instruction's successors.
        if (b >= 2) {
            // The line is that of ip - 1, ip being the next instruction to run.
            auto succ = successors(p.code[lastLine], lastLine);
            EXPECT_TRUE(std::find(succ.begin(), succ.end(), line) != succ.end())
                << "from " << lastLine << " to " << line;
        }
        lastLine = line;
    }
}
} // namespace

// s = number 0; for i in 0..7 { s = s + i * 0.5 }. This mixes the integer loop variable with a
// number constant inside the fused arithmetic store.
TEST(Fused, ArithmeticLoopEveryBudget)
{
    auto code = std::vector<bw::OpSpec> { op("PushConst", 0), op("StoreLocal", 1), op("Pop") };
    for (auto o : countedLoop(2,
             { op("LoadLocal", 1), op("LoadLocal", 2), op("PushConst", 2), op("Mul"), op("Add"), op("StoreLocal", 1),
                 op("Pop") }))
        code.push_back(o);
    code.push_back(op("LoadLocal", 1));
    code.push_back(op("Return"));
    checkEveryBudget(makeProg(code, 3, { Value::integer(7) }));
}

// Fills local 1 with local1[i] = i for i from 0 to 5, then sums it in a hand-written loop. That
// loop's IterNext at index 23 exits to 32, and its Jump at 31 returns to 23. Both loops run under
// every budget.
TEST(Fused, ArrayFillSumEveryBudget)
{
    std::vector<bw::OpSpec> code = { op("MakeArray", 0), op("StoreLocal", 1), op("Pop") };
    for (auto o :
        countedLoop(2, { op("LoadLocal", 1), op("LoadLocal", 2), op("LoadLocal", 2), op("SetIndex"), op("Pop") }))
        code.push_back(o);
    code.insert(code.end(),
        { op("PushConst", 1), op("StoreLocal", 3), op("Pop"), op("LoadLocal", 1), op("IterStart"), op("Pop"),
            op("IterNext", 8), op("StoreLocal", 4), op("Pop"), op("LoadLocal", 3), op("LoadLocal", 4), op("Add"),
            op("StoreLocal", 3), op("Pop"), op("Jump", -9), op("LoadLocal", 3), op("Return") });
    checkEveryBudget(makeProg(code, 5, { Value::integer(6) }));
}

TEST(Fused, MixedKindsFallBack)
{
    // s = "t"; for i in 0..3 { s = s + i }  -> text concatenation through the fused store.
    std::vector<bw::OpSpec> code = { op("PushConst", 4), op("StoreLocal", 1), op("Pop") };
    for (auto o : countedLoop(2,
             { op("LoadLocal", 1), op("LoadLocal", 2), op("PushConst", 4), op("Add"), op("Add"), op("StoreLocal", 1),
                 op("Pop") }))
        code.push_back(o);
    code.push_back(op("LoadLocal", 1));
    code.push_back(op("Return"));
    auto p = makeProg(code, 3, { Value::integer(3) });
    checkEveryBudget(p);
    Vm vm(p.s.build());
    ChartHost host = makeHost();
    // Traced: i + "t" is added first, then s + that, so "t" becomes "t0t", then "t0t1t", then
    // "t0t1t2t".
    EXPECT_EQ(vm.run(0, p.args, host).value().display(), "t0t1t2t");
}

// The array iterated is built from constants 3 and 1, so it holds [1, 1] and 0, and each item is
// stored to slot 0.
TEST(Fused, PairsAndErrors)
{
    // for x in [[1,2],[3,4], 5] { s = s + x }  (pairs push two values)
    Prog p = makeProg({ op("PushConst", 3), op("PushConst", 3), op("MakeArray", 2), op("PushConst", 1),
                          op("MakeArray", 2), op("IterStart"), op("Pop"), op("IterNext", 3), op("StoreLocal", 0),
                          op("Pop"), op("Jump", -4), op("MakeArray", 9), op("Return") },
        1, {});
    checkEveryBudget(p);
    // error inside a fused binop store: none + 1
    Prog e = makeProg(
        { op("PushNone"), op("PushConst", 3), op("Add"), op("StoreLocal", 0), op("Pop"), op("Return") }, 1, {});
    Vm vm(e.s.build());
    ChartHost host = makeHost();
    auto r = vm.run(0, {}, host);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "Cannot combine none and int");
    EXPECT_EQ(r.error().line, 3u);
    // the slot being one of the operands, and slot beyond the top
    Prog q = makeProg({ op("LoadLocal", 0), op("LoadLocal", 0), op("PushConst", 3), op("Add"), op("StoreLocal", 1),
                          op("Pop"), op("MakeArray", 9), op("Return") },
        1, { Value::integer(4) });
    // 4 + 1 is stored to slot 1 although the function has only one slot, and the run must still
    // show [4, 5] under every budget.
    checkEveryBudget(q);
    Vm vq(q.s.build());
    EXPECT_EQ(vq.run(0, q.args, host).value().display(), "[4, 5]");
}
#include "runtime/vm/Operators.h"
TEST(Fused, IntFastPathMatchesTheOperator)
{
    const std::int64_t k = std::int64_t { 1 } << 52;
    // Every pair of these values, signs, neighbours of k and the 64-bit limits included, goes
    // through all six operators.
    const std::vector<std::int64_t> values
        = { 0, 1, -1, 7, -7, k, -k, k + 1, -k - 1, k - 1, 2 * k, -2 * k, 3037000499LL, -3037000499LL, 1LL << 26,
              (1LL << 26) + 1, (1LL << 27), INT64_MAX, INT64_MIN, 94906265LL, 94906266LL };
    const std::vector<std::pair<const char*, BinaryOp>> ops = { { "Add", BinaryOp::Add }, { "Sub", BinaryOp::Sub },
        { "Mul", BinaryOp::Mul }, { "Lt", BinaryOp::Lt }, { "Eq", BinaryOp::Eq }, { "Div", BinaryOp::Div } };
    ChartHost host = makeHost();
    for (auto a : values)
        for (auto b : values)
            for (auto& [name, bop] : ops) {
                SCOPED_TRACE(std::to_string(a) + " " + name + " " + std::to_string(b));
                Script s;
                const auto ca = s.integer(a), cb = s.integer(b);
                // generic handler, fused const-operator handler, fused store handler
                s.function({ op("LoadLocal", 0), op("LoadLocal", 2), op(name), op("LoadLocal", 0), op("PushConst", cb),
                               op(name), op("PushConst", ca), op("LoadLocal", 2), op(name), op("StoreLocal", 1),
                               op("Pop"), op("LoadLocal", 1), op("MakeArray", 3), op("Return") },
                    3, {});
                Vm vm(s.build());
                const Value args[] = { Value::integer(a), Value(), Value::integer(b) };
                auto r = vm.run(0, args, host);
                ASSERT_TRUE(r.ok());
                auto expected = binary(bop, Value::integer(a), Value::integer(b));
                ASSERT_TRUE(expected.ok());
                const Value& e = expected.value();
                std::string three = "[";
                three.append(e.display()).append(", ").append(e.display()).append(", ").append(e.display()).append("]");
                EXPECT_EQ(r.value().display(), three);
                // Kinds are compared as well as text, so each path must yield the same kind of
                // value as binary, not only the same display.
                EXPECT_EQ(r.value().arrayValue().items[0].kind(), e.kind());
                EXPECT_EQ(r.value().arrayValue().items[1].kind(), e.kind());
                EXPECT_EQ(r.value().arrayValue().items[2].kind(), e.kind());
            }
}
TEST(Fused, LocalsOperatorStore)
{
    ChartHost host = makeHost();
    struct Row {
        std::uint16_t a, b, s;
        Value x, y;
        const char* expected;
    };
    // Slots a and b are added into slot s, with x in slot 0, y in slot 2 and slot 1 starting as
    // none. The second row stores 3 + 0.5 into slot 0 and leaves slot 1 none. The fourth row adds
    // slot 0 to itself: -3 + -3 = -6.
    const std::vector<Row> rows = {
        { 0, 2, 1, Value::integer(3), Value::integer(4), "[3, 7, 4]" },
        { 0, 2, 0, Value::integer(3), Value::number(0.5), "[3.5, none, 0.5]" },
        { 0, 2, 2, Value::number(1.5), Value::integer(4), "[1.5, none, 5.5]" },
        { 0, 0, 1, Value::integer(-3), Value(), "[-3, -6, none]" },
        { 0, 2, 1, Value::text("a"), Value::integer(4), "[a, a4, 4]" },
        { 0, 2, 1, Value(), Value::integer(4), "error" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        Script s;
        s.function({ op("LoadLocal", row.a), op("LoadLocal", row.b), op("Add"), op("StoreLocal", row.s), op("Pop"),
                       op("LoadLocal", 0), op("LoadLocal", 1), op("LoadLocal", 2), op("MakeArray", 3), op("Return") },
            3, {});
        // Budget 4 ends inside the five-instruction store, 5 just after it, and both are below the
        // program's 10 instructions.
        for (std::uint64_t budget :
            { std::uint64_t { 1 }, std::uint64_t { 4 }, std::uint64_t { 5 }, Vm::kStepBudget }) {
            SCOPED_TRACE(budget);
            Vm vm(s.build());
            vm.set_budget(budget);
            const Value args[] = { row.x, Value(), row.y };
            auto r = vm.run(0, args, host);
            // The Add is the third instruction, so any budget above 2 reaches it, and the none +
            // int error is reported instead of the budget error.
            if (std::string(row.expected) == "error" && budget > 2) {
                ASSERT_FALSE(r.ok());
                EXPECT_EQ(r.error().message, "Cannot combine none and int");
            } else if (budget < 10) {
                ASSERT_FALSE(r.ok());
                EXPECT_EQ(r.error().message, "This event used more steps than it is allowed");
                EXPECT_EQ(vm.steps(), budget + 1);
            } else {
                ASSERT_TRUE(r.ok());
                EXPECT_EQ(r.value().display(), row.expected);
            }
        }
    }
}

// s = a <op2> (b <op1> c) in one handler gives what the operators give, for pairs of
// operators and kinds and whichever slot s is (a, b or another).
TEST(Fused, LocalsConstOperatorStore)
{
    ChartHost host = makeHost();
    const Value operands[] = { Value::integer(6), Value::number(0.5), Value::text("t"), Value(), Value::boolean(true) };
    const std::pair<const char*, BinaryOp> ops[] = { { "Add", BinaryOp::Add }, { "Mul", BinaryOp::Mul },
        { "Sub", BinaryOp::Sub }, { "Lt", BinaryOp::Lt }, { "Div", BinaryOp::Div } };
    for (const auto& [inner, innerOp] : ops)
        for (const auto& [outer, outerOp] : ops)
            for (const Value& a : operands)
                for (const Value& b : operands)
                    for (const std::uint16_t s : { 0, 1, 2 }) {
                        SCOPED_TRACE(a.display() + " " + outer + " (" + b.display() + " " + inner + " 3) into "
                            + std::to_string(s));
                        Script script;
                        const auto three = script.integer(3);
                        script.function({ op("LoadLocal", 0), op("LoadLocal", 1), op("PushConst", three), op(inner),
                                            op(outer), op("StoreLocal", s), op("Pop"), op("LoadLocal", s),
                                            op("Return") },
                            3, {});
                        Vm vm(script.build());
                        const Value args[] = { a, b, Value() };
                        auto got = vm.run(0, args, host);
                        auto product = binary(innerOp, b, Value::integer(3));
                        // An error from the inner operator is itself the expected result;
                        // otherwise the outer operator combines a with the inner value.
                        auto want = product.ok() ? binary(outerOp, a, product.value()) : product;
                        ASSERT_EQ(got.ok(), want.ok());
                        if (!want.ok()) {
                            EXPECT_EQ(got.error().message, want.error());
                            continue;
                        }
                        EXPECT_EQ(got.value().kind(), want.value().kind());
                        EXPECT_EQ(got.value().display(), want.value().display());
                        // Nine instructions cost nine steps, however many of them a handler ran at
                        // once.
                        EXPECT_EQ(vm.steps(), 9u);
                    }
}

// a <op> c pushed in one handler gives what the operators give, for every kind of a, at
// every budget through the run, and for a slot above the stack's top (read as none).
TEST(Fused, LocalConstOperator)
{
    ChartHost host = makeHost();
    const Value operands[] = { Value::integer(6), Value::number(0.5), Value::text("t"), Value(), Value::boolean(true),
        Value::array({ Value::text("t") }) };
    const std::pair<const char*, BinaryOp> ops[] = { { "Add", BinaryOp::Add }, { "Mul", BinaryOp::Mul },
        { "Sub", BinaryOp::Sub }, { "Lt", BinaryOp::Lt }, { "Div", BinaryOp::Div }, { "Eq", BinaryOp::Eq } };
    for (const auto& [name, bop] : ops)
        for (const Value& a : operands)
            for (const std::uint16_t slot : { 0, 4 }) {
                SCOPED_TRACE(a.display() + " " + name + " 3 from slot " + std::to_string(slot));
                Script script;
                const auto three = script.integer(3);
                script.function({ op("LoadLocal", slot), op("PushConst", three), op(name), op("Return") }, 3, {});
                const auto image = script.build();
                const Value args[] = { a };
                // Slot 4 is past the three slots, so the expected value is computed with none in
                // place of a.
                auto want = binary(bop, slot == 0 ? a : Value(), Value::integer(3));
                for (std::uint64_t budget = 0; budget <= 4; ++budget) {
                    SCOPED_TRACE(budget);
                    Vm vm(image);
                    vm.set_budget(budget);
                    auto got = vm.run(0, args, host);
                    // The operator is the third instruction, so budgets of 3 or more reach it and
                    // report its error. Without an error, the four instructions need a budget of 4
                    // to finish.
                    if (!want.ok() && budget >= 3) {
                        ASSERT_FALSE(got.ok());
                        EXPECT_EQ(got.error().message, want.error());
                    } else if (budget < 4) {
                        ASSERT_FALSE(got.ok());
                        EXPECT_EQ(got.error().message, Vm::kBudgetMessage);
                        EXPECT_EQ(vm.steps(), budget + 1);
                    } else {
                        ASSERT_TRUE(got.ok());
                        EXPECT_EQ(got.value().kind(), want.value().kind());
                        EXPECT_EQ(got.value().display(), want.value().display());
                        EXPECT_EQ(vm.steps(), 4u);
                    }
                    // Every outcome, whether success, operator error or budget error, must leave
                    // the stack empty.
                    EXPECT_EQ(vm.stack_depth(), 0u);
                }
            }
}
