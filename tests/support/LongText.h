#pragma once
// Text from outside of a length no layout plans for: `phrase` repeated to
// exactly `length` characters, words and spaces as a back office would write.
#include <string>

namespace velmo::test {

inline std::string longText(const std::string& phrase, std::size_t length = 10000)
{
    std::string text;
    while (text.size() < length)
        text += phrase;
    return text.substr(0, length);
}

} // namespace velmo::test
