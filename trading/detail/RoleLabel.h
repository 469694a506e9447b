#pragma once
// A label whose colour is a palette role, re-read whenever the environment
// above it changes (a sheet moved into a dark window turns dark).
#include "design/Palette.h"

#include <QLabel>

#include <functional>

namespace velmo::detail {

using ColorRole = std::function<QColor(const VLDesign::Palette&)>;

class RoleLabel : public QLabel {
public:
    RoleLabel(const QString& text, const QFont& font, ColorRole role, bool wraps = false, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void applyPalette();
    ColorRole m_role;
};

} // namespace velmo::detail
