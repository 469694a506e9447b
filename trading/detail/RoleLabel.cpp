#include "trading/detail/RoleLabel.h"

#include "design/Environment.h"
#include "design/EnvironmentValues.h"

#include <QEvent>

namespace velmo::detail {

RoleLabel::RoleLabel(const QString& text, const QFont& font, ColorRole role, bool wraps, QWidget* parent)
    : OneLineLabel(text, parent), m_role(std::move(role))
{
    setFont(font);
    setWordWrap(wraps);
    if (wraps) {
        // A wrapped text is as tall as its lines at the width it gets, not
        // at the width it would like.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    applyPalette();
}

bool RoleLabel::event(QEvent* event)
{
    if (VLDesign::Environment::isChange(event) || event->type() == QEvent::Polish ||
        event->type() == QEvent::ParentChange)
        applyPalette();
    return OneLineLabel::event(event);
}

void RoleLabel::applyPalette()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_role(VLDesign::Env::palette(this)));
    setPalette(pal);
}

} // namespace velmo::detail
