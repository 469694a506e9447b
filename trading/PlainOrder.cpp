#include "trading/PlainOrder.h"

#include <algorithm>

namespace velmo {

namespace {

// Nothing below the first combining mark composes or decomposes.
bool isAlreadyComposed(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
}

// UTF-16 units order like code points except that surrogates (U+D800-DFFF)
// encode code points above U+E000-FFFF: lift them above that block.
char16_t codePointRank(char16_t unit)
{
    if (unit >= 0xD800)
        return unit >= 0xE000 ? static_cast<char16_t>(unit - 0x800) : static_cast<char16_t>(unit + 0x2000);
    return unit;
}

} // namespace

QString plainOrderKey(const QString& text)
{
    return isAlreadyComposed(text) ? text : text.normalized(QString::NormalizationForm_C);
}

int compareCodePoints(QStringView a, QStringView b)
{
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (ia == a.end())
        return ib == b.end() ? 0 : -1;
    if (ib == b.end())
        return 1;
    return codePointRank(ia->unicode()) < codePointRank(ib->unicode()) ? -1 : 1;
}

QStringView PlainOrderKeys::operator()(const QString& text)
{
    if (isAlreadyComposed(text))
        return text;
    // A QString's characters stay put when the vector moves the QString.
    return m_normalised.emplace_back(text.normalized(QString::NormalizationForm_C));
}

bool plainLess(const QString& a, const QString& b)
{
    return compareCodePoints(plainOrderKey(a), plainOrderKey(b)) < 0;
}

} // namespace velmo
