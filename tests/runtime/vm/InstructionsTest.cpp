/*
 * Exercises single VM instructions by building a tiny script, running it and checking the value it
 * returns, or the error it fails with. `evaluate` appends a `Return` to the given code and adds it
 * as a function, so whatever is left on top of the stack becomes the result; `shown` reduces that
 * result to its display text. Most tests are tables of rows that share constants registered once
 * on a base `Script`. Each row runs on its own copy, so its function is the first one in that
 * script and no earlier row's function comes before it.
 */
#include "VmTestSupport.h"

#include <cmath>

namespace vesk::vm::test {
namespace {

// A one-function script whose code ends by returning the top of the stack.
RuntimeResult<Value> evaluate(Script& s, std::vector<bw::OpSpec> code, std::uint16_t slots = 0,
                              std::vector<Value> args = {})
{
    // Without this `Return` the value on top would be lost: running off the end of a function
    // yields none, as the jump rows further down show.
    code.push_back(op("Return"));
    s.function(std::move(code), slots);
    return runScript(s, std::move(args));
}

// Only the display text is compared, so rows whose results show alike but differ in kind need
// `evaluate` and a kind check instead.
std::string shown(Script& s, std::vector<bw::OpSpec> code, std::uint16_t slots = 0)
{
    return valueOf(evaluate(s, std::move(code), slots)).display();
}

TEST(Instructions, PushesAndConstants)
{
    Script s;
    // Constant indices are taken once here and reused by every row, and each copy of `s` keeps
    // them.
    const auto i = s.integer(5), n = s.num(1.5), t = s.text("hi"), m = s.constant(bw::ConstantSpec::Time(7)),
               d = s.constant(bw::ConstantSpec::Duration(2.5)), c = s.constant(bw::ConstantSpec::Color(0xFF0000FF)),
               nm = s.name("close");
    // The kind is checked as well as the display, because `PushName` rows yield texts that look
    // like the displays of other kinds.
    const struct {
        std::vector<bw::OpSpec> code;
        Kind kind;
        std::string display;
    } rows[] = {
        {{op("PushConst", i)}, Kind::Int, "5"},
        {{op("PushConst", n)}, Kind::Num, "1.5"},
        {{op("PushConst", t)}, Kind::Text, "hi"},
        {{op("PushConst", m)}, Kind::Time, Value::time(7).display()},
        {{op("PushConst", d)}, Kind::Duration, Value::duration(2.5).display()},
        {{op("PushConst", c)}, Kind::Color, Value::color(0xFF0000FF).display()},
        {{op("PushConst", nm)}, Kind::Text, "close"},
        {{op("PushName", i)}, Kind::Text, "Int(5)"},
        {{op("PushName", n)}, Kind::Text, "Num(1.5)"},
        {{op("PushName", c)}, Kind::Text, "Color(4278190335)"},
        {{op("PushName", nm)}, Kind::Text, "close"},
        {{op("PushTrue")}, Kind::Bool, "true"},
        {{op("PushFalse")}, Kind::Bool, "false"},
        {{op("PushNone")}, Kind::None, "none"},
        {{op("PushConst", i), op("Dup"), op("Add")}, Kind::Int, "10"},
        {{op("PushConst", i), op("PushConst", t), op("Pop")}, Kind::Int, "5"},
        {{op("Pop"), op("Dup")}, Kind::None, "none"},  // empty stack reads none
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.display);
        // A fresh copy per row makes this row's function the first in the script, which
        // `runScript` runs by default, as the other tests rely on.
        Script copy = s;
        const Value v = valueOf(evaluate(copy, row.code));
        EXPECT_EQ(v.kind(), row.kind);
        EXPECT_EQ(v.display(), row.display);
    }
}

// The single argument, 1, fills slot 0, so the frame starts with one slot and the store at slot 3
// has to grow it.
TEST(Instructions, LocalsGrowTheFrameAndKeepTheStoredValue)
{
    Script s;
    const auto seven = s.integer(7);
    // One slot; storing into slot 3 fills 1 and 2 with none and leaves 7 on top.
    s.function({op("PushConst", seven), op("StoreLocal", 3), op("LoadLocal", 2), op("LoadLocal", 3),
                op("LoadLocal", 9), op("MakeArray", 4), op("Return")},
               1);
    // `MakeArray` 4 gathers the four values pushed after the stores: the 7 that `StoreLocal`
    // leaves, slot 2 (none), slot 3 (7) and slot 9, which is past the frame and reads none.
    EXPECT_EQ(valueOf(runScript(s, {Value::integer(1)})).display(), "[7, none, 7, none]");
}

TEST(Instructions, GlobalsOutsideTheCountReadNoneAndDropStores)
{
    Script s;
    s.image.globals = 1;
    const auto one = s.integer(1);
    // `StoreGlobal` leaves its value on the stack. The 1 therefore survives both stores and is the
    // array's first item; the store to global 5 changes nothing, and loading global 5 reads none.
    EXPECT_EQ(shown(s, {op("PushConst", one), op("StoreGlobal", 0), op("StoreGlobal", 5), op("LoadGlobal", 0),
                        op("LoadGlobal", 5), op("MakeArray", 3)}),
              "[1, 1, none]");
}

TEST(Instructions, ClosuresCaptureCopiesOfLocalsAndCaptures)
{
    Script s;
    const auto ten = s.integer(10), twenty = s.integer(20);
    // f0: local0 = 10; make f1 capturing it; set local0 = 20; call f1.
    // f1 (captures local 0) makes f2 capturing f1's capture 0 and calls it.
    // f2 returns its capture 0 and capture 5 (missing: none).
    s.function({op("PushConst", ten), op("StoreLocal", 0), op("Pop"), op("MakeClosure", 1), op("PushConst", twenty),
                op("StoreLocal", 0), op("Pop"), op("Call", 0), op("Return")},
               1);
    // Going by the test's own description, the pair {0, 1} captures the maker's local 0 and {0, 0}
    // the maker's capture 0.
    s.function({op("MakeClosure", 2), op("Call", 0), op("Return")}, 0, {{0, 1}});
    s.function({op("LoadUpvalue", 0), op("LoadUpvalue", 5), op("MakeArray", 2), op("Return")}, 0, {{0, 0}});
    // 10 rather than 20 shows the capture was copied when `MakeClosure` ran, before local 0 was
    // overwritten; capture 5 does not exist and reads none.
    EXPECT_EQ(valueOf(runScript(s)).display(), "[10, none]");
}

TEST(Instructions, MembersOfEveryKind)
{
    Script s;
    const auto len = s.name("len"), a = s.name("a"), x = s.text("héllo"), ok = s.name("ok");
    const auto one = s.integer(1);
    // One copy per expectation, since each `shown` call adds a function and needs it to be the
    // script's first.
    Script s1 = s, s2 = s, s3 = s, s4 = s, s5 = s;
    // "héllo" has five characters but more bytes in UTF-8, so `len` counts characters.
    EXPECT_EQ(shown(s1, {op("PushConst", x), op("GetMember", len)}), "5");
    // A map's len is an ordinary key; SetMember on a map stores, on others changes nothing.
    EXPECT_EQ(shown(s2, {op("MakeMap", 0), op("Dup"), op("PushConst", one), op("SetMember", a), op("Pop"), op("Dup"),
                         op("GetMember", len), op("Pop"), op("GetMember", a)}),
              "1");
    EXPECT_EQ(shown(s3, {op("MakeMap", 0), op("GetMember", len)}), "none");
    // `SetMember` on an int stores nothing but still leaves the assigned value, 1, on top.
    EXPECT_EQ(shown(s4, {op("PushConst", one), op("PushConst", one), op("SetMember", a)}), "1");
    EXPECT_EQ(shown(s5, {op("PushConst", one), op("GetMember", ok)}), "none");
}

TEST(Instructions, SetIndexAssignsGrowsOrIgnores)
{
    Script base;
    const auto two = base.integer(2), minus = base.integer(-1), digit = base.text("1"), v = base.text("v"),
               half = base.num(1.5);
    // Each array or map row dups its container, so after `SetIndex`'s own result is popped the
    // container itself is returned and displayed.
    const struct {
        std::string name;
        std::vector<bw::OpSpec> code;
        std::string expected;
    } rows[] = {
        {"array grows with none", {op("MakeArray", 0), op("Dup"), op("PushConst", two), op("PushConst", v), op("SetIndex"), op("Pop")}, "[none, none, v]"},
        {"negative index", {op("MakeArray", 0), op("Dup"), op("PushConst", minus), op("PushConst", v), op("SetIndex"), op("Pop")}, "[]"},
        {"text index", {op("MakeArray", 0), op("Dup"), op("PushConst", digit), op("PushConst", v), op("SetIndex"), op("Pop")}, "[]"},
        {"map key text", {op("MakeMap", 0), op("Dup"), op("PushConst", half), op("PushConst", v), op("SetIndex"), op("Pop")}, "[1.5: v]"},
        {"pushes the value", {op("PushNone"), op("PushConst", two), op("PushConst", v), op("SetIndex")}, "v"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The copy keeps the constants `two`, `minus`, `digit`, `v` and `half` at the indices
        // every row refers to.
        Script s = base;
        EXPECT_EQ(shown(s, row.code), row.expected);
    }
}

TEST(Instructions, IndexReadsOfEveryKind)
{
    Script base;
    // "añb" has three characters, so index -3 counts back from the end to the first one, "a", and
    // index 9 is past the end.
    const auto word = base.text("añb"), minus3 = base.integer(-3), one = base.integer(1), nine = base.integer(9),
               empty = base.text(""), key = base.text("k"), value = base.integer(4), zero = base.integer(0),
               minus1 = base.integer(-1);
    // The kind as well as the text: a NaN number and none would both show as "none".
    const struct {
        std::string name;
        std::vector<bw::OpSpec> code;
        Kind kind;
        std::string expected;
    } rows[] = {
        {"text character", {op("PushConst", word), op("PushConst", one), op("GetIndex")}, Kind::Text, "ñ"},
        {"text negative", {op("PushConst", word), op("PushConst", minus3), op("GetIndex")}, Kind::Text, "a"},
        {"text past end", {op("PushConst", word), op("PushConst", nine), op("GetIndex")}, Kind::None, "none"},
        {"empty text", {op("PushConst", empty), op("PushConst", zero), op("GetIndex")}, Kind::None, "none"},
        {"array", {op("PushConst", one), op("PushConst", nine), op("MakeArray", 2), op("PushConst", one), op("GetIndex")}, Kind::Int, "9"},
        {"array negative", {op("PushConst", one), op("MakeArray", 1), op("PushConst", minus3), op("GetIndex")}, Kind::None, "none"},
        {"map", {op("PushConst", key), op("PushConst", value), op("MakeMap", 1), op("PushConst", key), op("GetIndex")}, Kind::Int, "4"},
        {"other kinds", {op("PushConst", one), op("PushConst", one), op("GetIndex")}, Kind::None, "none"},
        {"series now", {callHost("close", 0), op("PushConst", zero), op("GetIndex")}, Kind::Num, "14.5"},
        {"series before", {callHost("close", 0), op("PushConst", one), op("GetIndex")}, Kind::Num, "13.5"},
        {"series too far back", {callHost("close", 0), op("PushConst", nine), op("GetIndex")}, Kind::Num, "none"},
        {"series ahead of the bar", {callHost("close", 0), op("PushConst", minus1), op("GetIndex")}, Kind::Num, "none"},
    };
    // The series rows call the host's `close` with no arguments; on the host `makeHost` builds,
    // index 0 reads the current bar (14.5) and index 1 the one before it (13.5).
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Script s = base;
        const Value v = valueOf(evaluate(s, row.code));
        EXPECT_EQ(v.kind(), row.kind);
        EXPECT_EQ(v.display(), row.expected);
        // A series read that is too far back or ahead of the bar yields a NaN number, not none.
        // The two display alike, so `isnan` confirms the value.
        if (row.kind == Kind::Num && row.expected == "none") {
            EXPECT_TRUE(std::isnan(v.numValue()));
        }
    }
}

// The interpreter's fast numeric path must agree with the general operators.
TEST(Instructions, OperatorsMatchTheGeneralOperators)
{
    // Eight operands of mixed kinds, NaN among them, so every operator meets every pair of kinds,
    // including ones it rejects.
    const Value operands[] = {Value::integer(7), Value::integer(-2), Value::integer(0), Value::number(2.5),
                              Value::number(std::nan("")), Value::boolean(true), Value::text("a"), Value()};
    // The bytecode's `Mod` is compared against `BinaryOp::Rem`; every other name matches its
    // operator.
    const std::pair<const char*, BinaryOp> ops[] = {
        {"Add", BinaryOp::Add}, {"Sub", BinaryOp::Sub}, {"Mul", BinaryOp::Mul}, {"Div", BinaryOp::Div},
        {"Mod", BinaryOp::Rem}, {"Pow", BinaryOp::Pow}, {"Eq", BinaryOp::Eq},   {"Ne", BinaryOp::Ne},
        {"Lt", BinaryOp::Lt},   {"Le", BinaryOp::Le},   {"Gt", BinaryOp::Gt},   {"Ge", BinaryOp::Ge},
    };
    for (const auto& [name, binaryOp] : ops) {
        Script s;
        // The two arguments fill local slots 0 and 1, so the operator sees them as its left and
        // right operands.
        s.function({op("LoadLocal", 0), op("LoadLocal", 1), op(name), op("Return")}, 2);
        // One VM per operator is reused for all 64 operand pairs, which also checks that a failed
        // run does not spoil the next one.
        Vm vm(s.build());
        ChartHost host = makeHost();
        for (const Value& l : operands) {
            for (const Value& r : operands) {
                SCOPED_TRACE(std::string(name) + " " + l.display() + " " + r.display());
                const Value args[] = {l, r};
                auto got = vm.run(0, args, host);
                auto want = binary(binaryOp, l, r);
                // Success and failure must agree before anything else is compared; on failure only
                // the message is checked.
                ASSERT_EQ(got.ok(), want.ok());
                if (!want.ok()) {
                    EXPECT_EQ(got.error().message, want.error());
                    continue;
                }
                EXPECT_EQ(got.value().kind(), want.value().kind());
                EXPECT_EQ(got.value().display(), want.value().display());
            }
        }
    }
}

TEST(Instructions, UnaryCoalesceAndRange)
{
    Script base;
    // 1.9 checks that `MakeRange` truncates a fractional bound to 1.
    const auto five = base.integer(5), nan = base.num(std::nan("")), zero = base.integer(0), empty = base.text(""),
               x = base.text("x"), r1 = base.num(1.9), three = base.integer(3);
    const struct {
        std::string name;
        std::vector<bw::OpSpec> code;
        std::string expected;
    } rows[] = {
        {"neg", {op("PushConst", five), op("Neg")}, "-5"},
        {"not", {op("PushConst", empty), op("Not")}, "true"},
        {"coalesce none", {op("PushNone"), op("PushConst", x), op("Coalesce")}, "x"},
        {"coalesce NaN", {op("PushConst", nan), op("PushConst", x), op("Coalesce")}, "x"},
        {"coalesce keeps 0", {op("PushConst", zero), op("PushConst", x), op("Coalesce")}, "0"},
        {"coalesce keeps false", {op("PushFalse"), op("PushConst", x), op("Coalesce")}, "false"},
        {"coalesce keeps empty text", {op("PushConst", empty), op("PushConst", x), op("Coalesce"), op("PushConst", x), op("Add")}, "x"},
        {"range truncates", {op("PushConst", r1), op("PushConst", five), op("MakeRange", 0)}, Value::range(1, 5, false).display()},
        {"range of none", {op("PushNone"), op("PushConst", three), op("MakeRange", 7)}, Value::range(0, 3, true).display()},
    };
    // Among the rows, `Coalesce` replaces only none and NaN, and keeps 0, false and empty text.
    // The empty-text row appends "x" afterwards because an empty result would not show in the
    // display. `MakeRange` with a nonzero operand (7) is inclusive, and a none start becomes 0.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Script s = base;
        EXPECT_EQ(shown(s, row.code), row.expected);
    }
}

TEST(Instructions, JumpsAndKeepingJumps)
{
    // Jump offsets count from the instruction after the jump: `Jump` 1 skips exactly one
    // instruction, and offset 0 lands on the next one either way.
    Script base;
    const auto a = base.text("a"), b = base.text("b"), zero = base.integer(0);
    const struct {
        std::string name;
        std::vector<bw::OpSpec> code;
        std::string expected;
    } rows[] = {
        {"jump skips", {op("Jump", 1), op("PushConst", a), op("PushConst", b)}, "b"},
        {"if false jumps on 0", {op("PushConst", zero), op("JumpIfFalse", 1), op("PushConst", a), op("PushConst", b), op("MakeArray", 2)}, "[b]"},
        {"if true falls through", {op("PushConst", zero), op("JumpIfTrue", 1), op("PushConst", a), op("PushConst", b), op("MakeArray", 2)}, "[a, b]"},
        {"keep when jumping", {op("PushConst", zero), op("JumpIfFalseKeep", 1), op("PushConst", a), op("PushConst", b), op("MakeArray", 2)}, "[0, b]"},
        {"keep when not jumping", {op("PushConst", a), op("JumpIfTrueKeep", 0), op("PushConst", b), op("MakeArray", 2)}, "[a, b]"},
        {"jump past the end returns none", {op("PushConst", a), op("Jump", 100)}, "none"},
        {"jump before the start returns none", {op("PushConst", a), op("Jump", -100)}, "none"},
    };
    // In the conditional rows the plain jumps pop the condition, which never reaches the array,
    // while the Keep variants leave it there. A target outside the code ends the function with
    // none even though "a" was pushed.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Script s = base;
        EXPECT_EQ(shown(s, row.code), row.expected);
    }
}

TEST(Instructions, MapsAndRecords)
{
    Script base;
    // The `__type` text is an ordinary constant; as the first key of a `MakeRecord` pair it names
    // the record's type, and when it is empty or absent the result is a plain map.
    const auto type = base.text("__type"), point = base.text("Point"), x = base.text("x"), a = base.text("a"),
               one = base.integer(1), two = base.integer(2), empty = base.text("");
    const struct {
        std::string name;
        std::vector<bw::OpSpec> code;
        std::string expected;
    } rows[] = {
        {"later pair wins, key order", {op("PushConst", x), op("PushConst", one), op("PushConst", a), op("PushConst", one), op("PushConst", a), op("PushConst", two), op("MakeMap", 3)}, "[a: 2, x: 1]"},
        {"record", {op("PushConst", type), op("PushConst", point), op("PushConst", x), op("PushConst", one), op("MakeRecord", 2)}, "Point(x: 1)"},
        {"empty type gives a map", {op("PushConst", type), op("PushConst", empty), op("PushConst", x), op("PushConst", one), op("MakeRecord", 2)}, "[x: 1]"},
        {"no type gives a map", {op("PushConst", x), op("PushConst", one), op("MakeRecord", 1)}, "[x: 1]"},
        {"record ignores SetMember", {op("PushConst", type), op("PushConst", point), op("MakeRecord", 1), op("Dup"), op("PushConst", one), op("SetMember", x), op("Pop")}, "Point()"},
        {"count past the stack", {op("PushConst", one), op("MakeArray", 300)}, "[1]"},
    };
    // `MakeMap` 3 and `MakeRecord` n count key-value pairs. The repeated key "a" keeps its later
    // value, and the display lists keys in order (a before x) whatever the insertion order.
    // `MakeArray` 300 with one value on the stack takes only that one.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Script s = base;
        EXPECT_EQ(shown(s, row.code), row.expected);
    }
}

TEST(Instructions, IterationItems)
{
    Script base;
    const auto k = base.text("k"), v = base.text("v"), one = base.integer(1), two = base.integer(2),
               three = base.integer(3), seven = base.integer(7), word = base.text("añ");
    const struct {
        std::string name;
        std::vector<bw::OpSpec> iterable;
        std::string expected;
    } rows[] = {
        {"map: value then key", {op("PushConst", k), op("PushConst", v), op("MakeMap", 1)}, "[v, k]"},
        {"pairs split", {op("PushConst", one), op("PushConst", two), op("MakeArray", 2), op("MakeArray", 1)}, "[2, 1]"},
        {"a number once", {op("PushConst", seven)}, "[7]"},
        {"empty range", {op("PushConst", three), op("PushConst", three), op("MakeRange", 0)}, "[]"},
        {"inclusive range", {op("PushConst", three), op("PushConst", three), op("MakeRange", 1)}, "[3]"},
        {"range", {op("PushConst", one), op("PushConst", three), op("MakeRange", 0)}, "[1, 2]"},
        {"text characters", {op("PushConst", word)}, "[a, ñ]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Script s = base;
        // The body does nothing, so every pushed item stays on the stack in order.
        std::vector<bw::OpSpec> code = row.iterable;
        // The loop runs `IterStart`, a `Pop`, then `IterNext` 1, which pushes the next item or,
        // when the iteration is done, jumps over the back `Jump`. `Jump` -2 returns to `IterNext`.
        // `MakeArray` 100 then collects whatever the items left, so an empty range yields [].
        code.push_back(op("IterStart"));
        code.push_back(op("Pop"));
        code.push_back(op("IterNext", 1));
        code.push_back(op("Jump", -2));
        code.push_back(op("MakeArray", 100));
        code.push_back(op("Return"));
        s.function(std::move(code));
        // A map item pushes its value and then its key, and an array pair is split the same way (2
        // then 1). A number iterates once, and text yields characters, not bytes.
        EXPECT_EQ(valueOf(runScript(s)).display(), row.expected);
    }
}

TEST(Instructions, IterNextWithoutALoopJumps)
{
    Script s;
    const auto a = s.text("a");
    // With no loop started, `IterNext` takes its jump and skips `PushNone`, so "a" stays on top.
    EXPECT_EQ(shown(s, {op("PushConst", a), op("IterNext", 1), op("PushNone")}), "a");
}

TEST(Instructions, ThrowTryAndReturns)
{
    Script base;
    // `TryBegin` 2 puts the handler two instructions past itself, at `GetMember` message, which
    // reads the message of what the handler receives.
    const auto msg = base.text("boom"), message = base.name("message"), five = base.integer(5);
    const struct {
        std::string name;
        std::vector<bw::OpSpec> code;
        std::string expected;
    } rows[] = {
        {"caught throw", {op("TryBegin", 2), op("PushConst", msg), op("Throw"), op("GetMember", message)}, "boom"},
        {"thrown number", {op("TryBegin", 2), op("PushConst", five), op("Throw"), op("GetMember", message)}, "5"},
        {"try end drops the handler", {op("TryBegin", 3), op("TryEnd"), op("PushConst", five), op("Return"), op("PushConst", msg)}, "5"},
        {"try end without handler", {op("TryEnd"), op("PushConst", five)}, "5"},
        {"return none", {op("PushConst", five), op("ReturnNone")}, "none"},
        {"halt", {op("PushConst", five), op("Halt")}, "none"},
    };
    // A thrown number shows its message as "5". In the `TryEnd` row, the handler that `TryEnd`
    // dropped never runs, and `TryEnd` with no handler is harmless. `Halt` yields none.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Script s = base;
        EXPECT_EQ(shown(s, row.code), row.expected);
    }
    Script s = base;
    // With no handler, the thrown text becomes the run's error message.
    EXPECT_EQ(errorOf(evaluate(s, {op("PushConst", msg), op("Throw")})), "boom");
}

TEST(Instructions, HaltInsideAClosureEndsOnlyThatCall)
{
    Script s;
    const auto five = s.integer(5);
    // `Halt` in the closure yields none for that call, and the caller goes on to push 5.
    s.function({op("MakeClosure", 1), op("Call", 0), op("PushConst", five), op("MakeArray", 2), op("Return")});
    s.function({op("PushConst", five), op("Halt")});
    EXPECT_EQ(valueOf(runScript(s)).display(), "[none, 5]");
}

TEST(Instructions, OperatorErrorsCarryTheirLine)
{
    Script s;
    const auto a = s.text("a");
    s.function({op("PushNone"), op("PushConst", a), op("Sub"), op("Return")}, 0, {}, {{0, 3}, {2, 4}});
    const auto result = runScript(s);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Cannot combine none and text");
    EXPECT_EQ(result.error().line, 4u);
}

}  // namespace
}  // namespace vesk::vm::test
