#pragma once
// A titled strip on top of a panel: the title at the leading edge, optional
// trailing content (buttons and the like), 26 pt high on the panel-header
// colour with a soft hairline along its bottom.
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace VLDesign {

class Hairline;

class PanelHeader : public QWidget {
    Q_OBJECT
public:
    // The header takes ownership of `trailing`.
    explicit PanelHeader(const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    QString title() const;
    QWidget* trailing() const { return m_trailing; }
    // Replaces (and deletes) the trailing content.
    void setTrailing(QWidget* trailing);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyPalette();

    QHBoxLayout* m_layout;
    QLabel* m_title;
    QPointer<QWidget> m_trailing;
    Hairline* m_bottomLine; // over the content, as an overlay
};

} // namespace VLDesign
