#pragma once
// The card atop the configure sheet: whether the bundle is signed (the warning
// glyph in the warning colour for an unsigned one, the accent colour
// otherwise) and the sentence of what the bot asks to do beyond trading,
// wrapped to the card's width and never cut.
#include "core/BotRecords.h"

#include <QWidget>

class QLabel;

namespace VLDesign {
class VLWebIcon;
}

namespace velmo {

class PermissionCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 10;
    static constexpr int cornerRadius = 14;

    PermissionCard(const BotPermissions& permissions, const QString& signature, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* sentenceLabel() const { return m_sentence; }
    VLDesign::VLWebIcon* icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_signature;
    VLDesign::VLWebIcon* m_icon;
    QLabel* m_title;
    QLabel* m_sentence;
};

} // namespace velmo
