#pragma once
// One short notice: its text (shown verbatim) and tone. Every toast is new:
// two with the same text are still different toasts (their ids differ).
#include <QString>
#include <QUuid>

namespace VLDesign {

struct VLToast {
    enum class Tone { info, error };

    VLToast(const QString& text, Tone tone) : id(QUuid::createUuid()), text(text), tone(tone) {}

    QUuid id;
    QString text;
    Tone tone;

    bool operator==(const VLToast&) const = default;
};

} // namespace VLDesign
