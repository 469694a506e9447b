#pragma once
// The placeholder of an empty list or pane, centred in whatever space it is
// given: an optional icon, a title, a detail of at most 320 pt per line
// (wrapped and centred), and an optional primary button.
#include "design/VLIcon.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace VLDesign {

class VLButton;

class EmptyState : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString title;
        std::function<void()> handler;
    };

    EmptyState(std::optional<VLIcon::Name> icon, const QString& title, const QString& detail,
               std::optional<Action> action = std::nullopt, QWidget* parent = nullptr);

    VLIcon* iconView() const { return m_icon; }       // null without an icon
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    VLButton* actionButton() const { return m_button; } // null without an action

protected:
    bool event(QEvent* event) override;

private:
    void applyPalette();

    VLIcon* m_icon = nullptr;
    QLabel* m_title;
    QLabel* m_detail;
    VLButton* m_button = nullptr;
};

} // namespace VLDesign
