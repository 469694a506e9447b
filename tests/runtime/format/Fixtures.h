/*
 * Shared helpers build the smallest bundle the reader accepts from the bundle writer's spec types,
 * and reduce any read to one string: "(ok)" or the reader's error. outcome reads a whole bundle
 * and imageOutcome reads only an image section, so tests can compare results as plain text.
 */
#pragma once

#include "runtime/format/Bundle.h"
#include "tools/bundle-writer/BundleWriter.h"

#include <string>

namespace vesk::format::test {

namespace bw = velmo::bundlewriter;

// The smallest program the reader accepts: one function that returns none.
inline bw::ImageSpec minimalImage()
{
    bw::ImageSpec image;
    image.name = "demo";
    image.functions.push_back(bw::FunctionSpec{"main", 0, 0, 0, {}, {bw::op("ReturnNone")}, {}});
    return image;
}

inline bw::BundleSpec minimalBundle()
{
    bw::BundleSpec spec;
    spec.manifest = R"({"kind":"indicator","name":"Demo"})";
    spec.schema = R"({"inputs":[]})";
    spec.image = minimalImage();
    return spec;
}

// "(ok)" or the reader's message.
inline std::string outcome(const bw::Bytes& bytes)
{
    auto result = read(bytes.data(), bytes.size());
    return result.ok() ? "(ok)" : result.error();
}

// The spec overloads write the bytes first and then read them back through the byte overloads.
inline std::string outcome(const bw::BundleSpec& spec) { return outcome(bw::write(spec)); }

inline std::string imageOutcome(const bw::Bytes& bytes)
{
    auto result = image::read(bytes.data(), bytes.size());
    return result.ok() ? "(ok)" : result.error();
}

inline std::string imageOutcome(const bw::ImageSpec& spec) { return imageOutcome(bw::writeImage(spec)); }

}  // namespace vesk::format::test
