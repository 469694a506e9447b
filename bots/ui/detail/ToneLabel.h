#pragma once
// A plain-text label whose colour is a palette role: it re-reads the palette
// in force when it is polished and whenever the environment changes above it.
// Without word wrap it keeps to one line and elides, so a long name from
// outside never widens its row or sheet.
#include "design/OneLineLabel.h"
#include "design/Palette.h"

#include <functional>

namespace velmo::botui {

using Role = std::function<QColor(const VLDesign::Palette&)>;

class ToneLabel : public VLDesign::OneLineLabel {
    Q_OBJECT
public:
    ToneLabel(const QString& text, const QFont& font, Role role, bool wraps = false, QWidget* parent = nullptr);
    void setRole(Role role);

protected:
    bool event(QEvent* event) override;

private:
    void applyPalette();
    Role m_role;
};

// Calls `apply` now and each time the environment of `widget` changes.
void followPalette(QWidget* widget, std::function<void(const VLDesign::Palette&)> apply);

} // namespace velmo::botui
