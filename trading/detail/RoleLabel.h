#pragma once
// A label whose colour is a palette role, re-read whenever the environment
// above it changes (a sheet moved into a dark window turns dark). Unwrapped
// it keeps to one line and elides: a symbol from outside never widens its sheet.
#include "design/OneLineLabel.h"
#include "design/Palette.h"

#include <functional>

namespace velmo::detail {

using ColorRole = std::function<QColor(const VLDesign::Palette&)>;

class RoleLabel : public VLDesign::OneLineLabel {
public:
    RoleLabel(const QString& text, const QFont& font, ColorRole role, bool wraps = false, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void applyPalette();
    ColorRole m_role;
};

} // namespace velmo::detail
