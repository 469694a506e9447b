#pragma once
// A titled group of rows drawn as one rounded card: the title upper-cased in
// small semibold type above it (its place is kept when the title is empty),
// the rows stacked without gaps on the sheet card fill with a 1-pt inner
// outline, and an optional footer note wrapped under it.
#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace velmo::chart {

namespace detail {
class PaneText;
}

class AppleSection : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 14;

    // Takes ownership of `rows`.
    AppleSection(const QString& title, const std::optional<QString>& footer, const QList<QWidget*>& rows,
                 QWidget* parent = nullptr);

    detail::PaneText* titleText() const { return m_title; }
    void setTitle(const QString& title);
    QWidget* card() const { return m_card; }
    detail::PaneText* footerText() const { return m_footer; }
    // Adds a row at the bottom of the card.
    void addRow(QWidget* row);

private:
    detail::PaneText* m_title;
    QWidget* m_card;
    QVBoxLayout* m_rows;
    detail::PaneText* m_footer = nullptr;
};

} // namespace velmo::chart
