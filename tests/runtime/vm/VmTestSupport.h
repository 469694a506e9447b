/*
 * Helpers for interpreter tests: op and callHost make instructions, with host calls resolved to
 * their row in the standard host table. Script gathers constants and functions into an image spec
 * and returns each one's index to be used as an instruction operand. build() turns the spec into
 * bytes and parses them back, and runScript runs one function on a fresh Vm over the bars from
 * makeHost. valueOf and errorOf unwrap a result, recording a test failure when it is not the kind
 * the test expects.
 */
#pragma once

// Small assembler over the bundle writer: scripts are written as instruction lists,
// written to real image bytes and read back by the bundle reader before they run.

#include "runtime/format/Image.h"
#include "runtime/std/HostTable.h"
#include "runtime/vm/ChartHost.h"
#include "runtime/vm/Vm.h"
#include "tools/bundle-writer/BundleWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::vm::test {

namespace bw = velmo::bundlewriter;
using interp::Vm;

inline bw::OpSpec op(std::string_view mnemonic, std::int64_t a = 0, std::uint32_t b = 0)
{
    // Taking a signed operand lets tests write negative jump offsets; the cast wraps them, so -1
    // becomes 0xFFFFFFFF.
    return bw::op(mnemonic, static_cast<std::uint32_t>(a), b);
}

// The host-table row of a name; fails the test when the table has no such row.
inline std::uint16_t hostIndex(std::string_view name)
{
    const auto* row = stdlib::hosts::table().find(name);
    EXPECT_NE(row, nullptr) << name;
    // Index 0 is returned for a missing name so the test goes on after recording its failure.
    return row ? row->index : 0;
}

inline bw::OpSpec callHost(std::string_view name, std::uint32_t argc)
{
    return bw::op("CallHost", hostIndex(name), argc);
}

struct Script {
    bw::ImageSpec image;

    std::uint32_t constant(bw::ConstantSpec c)
    {
        image.constants.push_back(std::move(c));
        // The new constant's position in the pool, which is the operand that refers to it; the
        // first constant is 0.
        return static_cast<std::uint32_t>(image.constants.size() - 1);
    }
    std::uint32_t num(double v) { return constant(bw::ConstantSpec::Num(v)); }
    std::uint32_t integer(std::int64_t v) { return constant(bw::ConstantSpec::Int(v)); }
    std::uint32_t text(std::string_view v) { return constant(bw::ConstantSpec::Text(v)); }
    std::uint32_t name(std::string_view v) { return constant(bw::ConstantSpec::Name(v)); }

    std::uint16_t function(std::vector<bw::OpSpec> code, std::uint16_t slots = 0,
                           std::vector<bw::CaptureSpec> captures = {}, std::vector<bw::LineSpec> lines = {})
    {
        bw::FunctionSpec f;
        f.name = "f";
        // Functions are named f0, f1, … by position, and the returned index is the number
        // runScript passes to run.
        f.name += std::to_string(image.functions.size());
        f.slots = slots;
        f.code = std::move(code);
        f.captures = std::move(captures);
        f.lines = std::move(lines);
        image.functions.push_back(std::move(f));
        return static_cast<std::uint16_t>(image.functions.size() - 1);
    }

    std::shared_ptr<const bytecode::Image> build() const
    {
        const bw::Bytes bytes = bw::writeImage(image);
        auto read = format::image::read(bytes.data(), bytes.size());
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error());
        // On a failed read the test has already failed, and an empty image is returned so callers
        // still get an image.
        if (!read.ok())
            return std::make_shared<bytecode::Image>();
        return std::make_shared<bytecode::Image>(std::move(read.value()));
    }
};

// Five bars of a rising close, current bar the last.
inline ChartHost makeHost()
{
    ChartHost host;
    for (int i = 0; i < 5; ++i) {
        // Bar times one minute (60,000 ms) apart.
        host.barData.time.push_back(1'700'000'000'000 + i * 60'000);
        host.barData.open.push_back(10 + i);
        host.barData.high.push_back(11 + i);
        host.barData.low.push_back(9 + i);
        host.barData.close.push_back(10.5 + i);
        host.barData.volume.push_back(100);
        host.barData.spread.push_back(1);
    }
    return host;
}

// Runs function `function` (default 0) of a fresh interpreter over the script.
inline RuntimeResult<Value> runScript(const Script& script, std::vector<Value> args = {}, std::uint16_t function = 0)
{
    // A new Vm and host for each call, so nothing carries over between runs.
    Vm vm(script.build());
    ChartHost host = makeHost();
    return vm.run(function, args, host);
}

inline Value valueOf(const RuntimeResult<Value>& result)
{
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
    // The none value stands in when the run failed.
    return result.ok() ? result.value() : Value();
}

inline std::string errorOf(const RuntimeResult<Value>& result)
{
    EXPECT_FALSE(result.ok());
    return result.ok() ? std::string() : result.error().message;
}

}  // namespace vesk::vm::test
