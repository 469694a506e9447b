/*
 * Exercises image::read on image sections written by the bundle writer, changing one spec field
 * per case. The message table pairs each change with the exact error, or "(ok)" where the reader
 * accepts a value it does not check. Further tests show that each proper prefix of a full image is
 * refused as truncated, that huge counts fail without reserving space, and that each field lands
 * in the Image records as written. Others check that opcode numbers and names agree between the
 * writer and the runtime, and how handler names and line tables are looked up.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk::format::test {
namespace {

// A named image with no constants, functions, handlers or plots; each case starts from it.
bw::ImageSpec emptyImage()
{
    bw::ImageSpec image;
    image.name = "p";
    return image;
}

TEST(ImageRead, SmallestSectionReads)
{
    const bw::Bytes bytes = bw::writeImage(emptyImage());
    auto image = image::read(bytes.data(), bytes.size());
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image.value().name, "p");
    EXPECT_FALSE(image.value().entry.has_value());
    EXPECT_FALSE(image.value().init.has_value());
    EXPECT_TRUE(image.value().functions.empty());
}

TEST(ImageRead, Messages)
{
    struct Row {
        const char* name;
        std::function<void(bw::ImageSpec&)> change;
        const char* message;
    };
    // Adds one function, so index 0 exists and index 1 is just past the end.
    const auto withFunction = [](bw::ImageSpec& s) { s.functions.push_back({"f", 0, 0, 0, {}, {}, {}}); };
    // Unknown constant tags are named in the message, whether 0, 8, or 255 after a valid Int. An
    // Int with only two payload bytes counts as truncation. Text constants, name constants and the
    // program name all use the same UTF-8 message for invalid byte sequences.
    const Row rows[] = {
        {"entry 0 without functions", [](bw::ImageSpec& s) { s.entry = 0; }, "the bundle's entry point does not exist"},
        {"constant tag 0", [](bw::ImageSpec& s) { s.constants.push_back(bw::ConstantSpec::Raw(0)); },
         "unknown constant tag 0 in the bundle"},
        {"constant tag 8", [](bw::ImageSpec& s) { s.constants.push_back(bw::ConstantSpec::Raw(8, {1, 2, 3})); },
         "unknown constant tag 8 in the bundle"},
        {"constant tag 255 after a good one",
         [](bw::ImageSpec& s) {
             s.constants = {bw::ConstantSpec::Int(1), bw::ConstantSpec::Raw(255)};
         },
         "unknown constant tag 255 in the bundle"},
        {"int constant cut short", [](bw::ImageSpec& s) { s.constants.push_back(bw::ConstantSpec::Raw(1, {1, 2})); },
         "the bundle ends in the middle of a value"},
        {"text constant not UTF-8",
         [](bw::ImageSpec& s) { s.constants.push_back(bw::ConstantSpec::Text("\xF5\x80\x80\x80")); },
         "a name in the bundle is not valid UTF-8"},
        {"name constant not UTF-8", [](bw::ImageSpec& s) { s.constants.push_back(bw::ConstantSpec::Name("\x80")); },
         "a name in the bundle is not valid UTF-8"},
        {"program name not UTF-8", [](bw::ImageSpec& s) { s.name = "\xED\xBF\xBF"; },
         "a name in the bundle is not valid UTF-8"},
        {"opcode 0",
         [](bw::ImageSpec& s) { s.functions.push_back({"f", 0, 0, 0, {}, {bw::OpSpec{0, 0, 0}}, {}}); },
         "unknown opcode 0 in the bundle"},
        {"opcode 52",
         [](bw::ImageSpec& s) {
             // Opcode 52 follows a valid instruction, which shows that every instruction is
             // checked, not only the first.
             s.functions.push_back({"f", 0, 0, 0, {}, {bw::op("PushTrue"), bw::OpSpec{52, 0, 0}}, {}});
         },
         "unknown opcode 52 in the bundle"},
        {"opcode 255",
         [](bw::ImageSpec& s) { s.functions.push_back({"f", 0, 0, 0, {}, {bw::OpSpec{255, 0, 0}}, {}}); },
         "unknown opcode 255 in the bundle"},
        {"handler oninit",
         [](bw::ImageSpec& s) { s.handlers.push_back({"oninit", 0}); },
         "unknown handler 'oninit' in the bundle"},
        {"handler with a trailing blank",
         [](bw::ImageSpec& s) { s.handlers.push_back({"onBar ", 0}); },
         "unknown handler 'onBar ' in the bundle"},
        {"handler past the functions",
         [&](bw::ImageSpec& s) {
             withFunction(s);
             s.handlers.push_back({"onCalculate", 1});
         },
         "a handler in the bundle points at no function"},
        {"bad handler index waits for the whole section",
         [&](bw::ImageSpec& s) {
             // Handler index 5 is out of range, but a plot and the cleared aux names still follow
             // it in the section; the loop below uses this to show the order of checks.
             withFunction(s);
             s.handlers.push_back({"onCalculate", 5});
             s.plots.push_back({"p", 0, "line", 0, 1, ""});
             s.auxNames.clear();
         },
         "(set below)"},
        {"handler checked before entry",
         [&](bw::ImageSpec& s) {
             // The entry and a handler both point at 3 with no functions at all. The handler
             // message is the one reported, so handlers are checked before the entry point.
             s.entry = 3;
             s.handlers.push_back({"onBar", 3});
         },
         "a handler in the bundle points at no function"},
        {"entry past the functions",
         [&](bw::ImageSpec& s) {
             withFunction(s);
             s.entry = 1;
         },
         "the bundle's entry point does not exist"},
        {"entry's high bits are ignored",
         [&](bw::ImageSpec& s) {
             withFunction(s);
             // Accepted because only the low 16 bits, here 0, are checked against the single
             // function.
             s.entry = 0x00010000;
         },
         "(ok)"},
        {"unchecked indices",
         [&](bw::ImageSpec& s) {
             // The reader checks none of these indices: init 9, fewer globals than global names, a
             // plot on function 40, capture index 900, constant index 77 with no constants, and
             // line entries out of order all read without error.
             withFunction(s);
             s.init = 9;
             s.globals = 1;
             s.globalNames = {"a", "b", "c"};
             s.plots.push_back({"p", 40, "line", 0, 1, ""});
             s.functions[0].captures.push_back({900, 1});
             s.functions[0].code.push_back(bw::op("PushConst", 77));
             s.functions[0].lines = {{5, 1, 0}, {2, 2, 0}};
         },
         "(ok)"},
        {"bytes after the auxiliary index", [](bw::ImageSpec& s) { s.tail = {1, 2, 3, 4, 5}; }, "(ok)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bw::ImageSpec spec = emptyImage();
        row.change(spec);
        bw::Bytes bytes = bw::writeImage(spec);
        // This row is checked twice, first whole and then cut short.
        if (std::string_view(row.message) == "(set below)") {
            EXPECT_EQ(imageOutcome(bytes), "a handler in the bundle points at no function");
            // Cut into the plot list: now the truncation is reported, since index checks
            // run only once the section has been read.
            bytes.resize(bytes.size() - 12);
            EXPECT_EQ(imageOutcome(bytes), "the bundle ends in the middle of a value");
        } else {
            EXPECT_EQ(imageOutcome(bytes), row.message);
        }
    }
}

// Every proper prefix of a valid image is refused as truncated, whatever field it ends in.
TEST(ImageRead, EveryTruncationEndsInTheMiddleOfAValue)
{
    // Uses every constant kind along with captures, lines, globals, entry, init, handlers, plots
    // and both aux lists, so that the prefixes end inside each kind of field.
    bw::ImageSpec spec = emptyImage();
    spec.constants = {bw::ConstantSpec::Int(-5), bw::ConstantSpec::Num(2.5), bw::ConstantSpec::Text("t"),
                      bw::ConstantSpec::Time(1700000000000), bw::ConstantSpec::Duration(60000.5),
                      bw::ConstantSpec::Color(0xFF0000FF), bw::ConstantSpec::Name("close")};
    spec.functions.push_back({"main", 1, 2, 3, {{0, 1}, {1, 0}}, {bw::op("PushConst", 0), bw::op("Return")}, {{0, 1, 0}}});
    spec.globals = 1;
    spec.globalNames = {"length"};
    spec.entry = 0;
    spec.init = 0;
    spec.handlers = {{"onCalculate", 0}};
    spec.plots = {{"Main", 0, "line", 0x00FF00FF, 2, "price"}};
    spec.auxNames = {"x"};
    spec.auxIndex = {{"y", 3}};
    const bw::Bytes full = bw::writeImage(spec);
    ASSERT_EQ(imageOutcome(full), "(ok)");
    // Length 0 is included; the full length is excluded because it reads.
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(imageOutcome(bw::Bytes(full.begin(), full.begin() + static_cast<long>(length))),
                  "the bundle ends in the middle of a value");
    }
}

// If the reader reserved space from a count before reading the items, it would ask for about four
// billion entries; these cases expect the truncation message instead.
TEST(ImageRead, HugeCountsFailWithoutReserving)
{
    // Counts of 2^32 - 1 with nothing behind them: each must fail fast as truncated.
    for (size_t field = 0; field < 3; ++field) {
        SCOPED_TRACE(field);
        bw::Bytes bytes = {0, 0, 0, 0};  // empty name
        if (field >= 1)
            bytes.insert(bytes.end(), {0, 0, 0, 0});  // no constants
        if (field >= 2)
            bytes.insert(bytes.end(), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
        bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF});
        EXPECT_EQ(imageOutcome(bytes), "the bundle ends in the middle of a value");
    }
}

TEST(ImageRead, RecordsHoldWhatTheFileSays)
{
    // Every constant kind and opcode operand shape is written once, so each decoded field can be
    // checked against what was written.
    bw::ImageSpec spec = emptyImage();
    spec.constants = {bw::ConstantSpec::Int(-5), bw::ConstantSpec::Num(2.5), bw::ConstantSpec::Text("t\xC3\xA9"),
                      bw::ConstantSpec::Time(1700000000000), bw::ConstantSpec::Duration(60000.5),
                      bw::ConstantSpec::Color(0xFF0000FF), bw::ConstantSpec::Name("close")};
    spec.functions.push_back({"main", 7, 9, 4, {{3, 1}, {1, 2}, {2, 0}},
                              {bw::op("PushConst", 0), bw::op("Call", 0x1FF), bw::op("CallHost", 0x12345, 0x203),
                               bw::op("MakeRange", 5), bw::op("Jump", 0xFFFFFFFF), bw::op("Halt")},
                              {{0, 10, 99}}});
    spec.globals = 3;
    spec.globalNames = {"length", "src"};
    spec.entry = 0;
    spec.init = bw::kNoFunction;
    spec.handlers = {{"onInit", 0}, {"onStart", 0}};
    spec.plots = {{"Main", 0, "histogram", 0x00FF00FF, 2.5, "own"}};
    spec.auxNames = {"x"};
    spec.auxIndex = {{"y", 3}};
    const bw::Bytes bytes = bw::writeImage(spec);
    auto result = image::read(bytes.data(), bytes.size());
    ASSERT_TRUE(result.ok()) << result.error();
    const Image& image = result.value();

    ASSERT_EQ(image.constants.size(), 7u);
    EXPECT_EQ(image.constants[0].kind, Constant::Kind::Int);
    EXPECT_EQ(image.constants[0].integer, -5);
    EXPECT_EQ(image.constants[1].number, 2.5);
    EXPECT_EQ(image.constants[2].text, "t\xC3\xA9");
    EXPECT_EQ(image.constants[3].kind, Constant::Kind::Time);
    EXPECT_EQ(image.constants[3].integer, 1700000000000);
    EXPECT_EQ(image.constants[4].kind, Constant::Kind::Duration);
    EXPECT_EQ(image.constants[4].number, 60000.5);
    EXPECT_EQ(image.constants[5].color, 0xFF0000FFu);
    EXPECT_EQ(image.constants[6].kind, Constant::Kind::Name);

    const Function& f = image.functions.at(0);
    EXPECT_EQ(f.name, "main");
    EXPECT_EQ(f.byte0, 7);
    EXPECT_EQ(f.byte1, 9);
    EXPECT_EQ(f.slots, 4);
    // A capture's second value reads as a bool: 1 and 2 give true and 0 gives false.
    EXPECT_EQ(f.upvalues, (std::vector<Upvalue>{{3, true}, {1, true}, {2, false}}));
    ASSERT_EQ(f.code.size(), 6u);
    EXPECT_EQ(f.code[0].op, Opcode::PushConst);
    // a8 and a16 keep only the low bits of what was written: 0x1FF gives 0xFF, 0x12345 gives
    // 0x2345 and 0x203 gives 0x03. offset reads 0xFFFFFFFF as -1.
    EXPECT_EQ(f.code[1].a8(), 0xFF);
    EXPECT_EQ(f.code[2].op, Opcode::CallHost);
    EXPECT_EQ(f.code[2].a16(), 0x2345);
    EXPECT_EQ(f.code[2].a8(), 0x03);
    EXPECT_EQ(f.code[3].a8(), 1);
    EXPECT_EQ(f.code[4].offset(), -1);
    EXPECT_EQ(f.code[5].op, Opcode::Halt);
    EXPECT_EQ(opcodeName(f.code[5].op), "Halt");
    EXPECT_EQ(f.lines, (std::vector<LineEntry>{{0, 10, 99}}));

    // Three globals with only two names is accepted, and kNoFunction reads as no init.
    EXPECT_EQ(image.globals, 3);
    EXPECT_EQ(image.names, (std::vector<std::string>{"length", "src"}));
    EXPECT_EQ(image.entry, std::optional<uint16_t>(0));
    EXPECT_FALSE(image.init.has_value());
    ASSERT_EQ(image.handlers.size(), 2u);
    EXPECT_EQ(image.handlers[0].kind, EventKind::OnInit);
    EXPECT_EQ(image.handlers[1].kind, EventKind::OnStart);
    ASSERT_EQ(image.plots.size(), 1u);
    EXPECT_EQ(image.plots[0].title, "Main");
    EXPECT_EQ(image.plots[0].style, "histogram");
    EXPECT_EQ(image.plots[0].panel, "own");
    EXPECT_EQ(image.plots[0].width, 2.5);
    EXPECT_EQ(image.plots[0].color, 0x00FF00FFu);
    EXPECT_EQ(image.aux_names, (std::vector<std::string>{"x"}));
    ASSERT_EQ(image.aux_index.size(), 1u);
    EXPECT_EQ(image.aux_index[0].name, "y");
    EXPECT_EQ(image.aux_index[0].index, 3);
}

// Opcode values are the file bytes minus one: byte 1 reads as Opcode 0 and byte 51 as Opcode 50.
// opcodeNamed maps a name back to its file byte, hence i + 1.
TEST(ImageRead, EveryOpcodeFromOneToFiftyOne)
{
    bw::ImageSpec spec = emptyImage();
    bw::FunctionSpec f{"all", 0, 0, 0, {}, {}, {}};
    for (int opcode = 1; opcode <= 51; ++opcode)
        f.code.push_back(bw::OpSpec{static_cast<uint8_t>(opcode), 0, 0});
    spec.functions.push_back(f);
    const bw::Bytes bytes = bw::writeImage(spec);
    auto result = image::read(bytes.data(), bytes.size());
    ASSERT_TRUE(result.ok()) << result.error();
    for (int i = 0; i < 51; ++i) {
        const Opcode op = result.value().functions[0].code[static_cast<size_t>(i)].op;
        EXPECT_EQ(static_cast<int>(op), i);
        // The writer's mnemonics and the runtime's names are two lists; they must agree.
        EXPECT_EQ(bw::opcodeNamed(opcodeName(op)), i + 1);
    }
}

TEST(EventKind, FromHandlerIsExactAndCaseSensitive)
{
    // The twelve names map to kinds 0 to 11 in this order, and handler_name gives back the same
    // spelling.
    const char* names[] = {"onInit", "onDeinit", "onTick", "onBar", "onTimer", "onTrade",
                           "onFilled", "onClosed", "onWebhook", "onCalculate", "onChartEvent", "onStart"};
    for (int kind = 0; kind < 12; ++kind) {
        SCOPED_TRACE(names[kind]);
        const auto parsed = EventKind::from_handler(names[kind]);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->value(), kind);
        EXPECT_EQ(parsed->handler_name(), names[kind]);
    }
    // A change of case, a trailing space, an empty string or an unknown name all give no kind.
    for (const char* name : {"oninit", "OnInit", "onInit ", "", "onEvent"})
        EXPECT_FALSE(EventKind::from_handler(name).has_value()) << name;
}

// line_at gives 0 when there are no entries or the instruction comes before the first entry.
// Otherwise it gives the line of the last entry at or before the instruction; for example, 150
// falls under the entry starting at 100, so the line is 5.
TEST(Function, LineOfAnInstruction)
{
    Function f;
    EXPECT_EQ(f.line_at(0), 0u);
    f.lines = {{100, 5, 0}};
    EXPECT_EQ(f.line_at(50), 0u);
    f.lines = {{0, 1, 0}, {100, 5, 0}, {200, 9, 0}};
    EXPECT_EQ(f.line_at(0), 1u);
    EXPECT_EQ(f.line_at(99), 1u);
    EXPECT_EQ(f.line_at(150), 5u);
    EXPECT_EQ(f.line_at(250), 9u);
    // The scan stops at the first entry past the instruction.
    f.lines = {{0, 1, 0}, {300, 7, 0}, {10, 3, 0}};
    // Instruction 50 stops the scan at the entry starting at 300, so the later entry at 10 is
    // never reached and the line stays 1.
    EXPECT_EQ(f.line_at(50), 1u);
}

}  // namespace
}  // namespace vesk::format::test
