#pragma once
// Plain string order: texts compared by Unicode code points after canonical
// composition (NFC), case-sensitive and the same in every locale. Upper-case
// ASCII sorts before lower case and the empty text first. QString::compare
// is not this: it compares UTF-16 units (wrong past U+FFFF) and does not
// normalise, so a decomposed "é" would sort apart from a composed one.
//
// Sorting many texts: take plainOrderKey() of each once, then compare keys
// with compareCodePoints(); plainLess() normalises on every call.
#include <QString>
#include <QStringView>

#include <vector>

namespace velmo {

// `text` in NFC. Texts below U+0300 are returned as they are (shared, no copy).
QString plainOrderKey(const QString& text);
// Negative, 0 or positive as `a` sorts before, with or after `b`, both keys.
int compareCodePoints(QStringView a, QStringView b);
bool plainLess(const QString& a, const QString& b);

// Keys for one sort without copying: a text already in NFC is its own key
// (viewed, so the text must outlive the key); others are normalised once and
// kept here.
class PlainOrderKeys {
public:
    QStringView operator()(const QString& text);

private:
    std::vector<QString> m_normalised;
};

} // namespace velmo
