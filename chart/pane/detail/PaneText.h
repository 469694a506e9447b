#pragma once
// A line or paragraph of plain text in one font whose colour is a palette
// role, read at each paint so a theme change needs nothing more. Either one
// line (cut with an ellipsis when narrower than the text) or wrapped onto as
// many lines as it needs, never cut.
#include "design/Palette.h"

#include <QFont>
#include <QWidget>

#include <functional>

namespace velmo::chart::detail {

class PaneText : public QWidget {
    Q_OBJECT
public:
    using Role = std::function<QColor(const VLDesign::Palette&)>;

    PaneText(const QString& text, const QFont& font, Role role, bool wraps = false, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setRole(Role role);
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    Role m_role;
    bool m_wraps;
};

} // namespace velmo::chart::detail
