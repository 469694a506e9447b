#pragma once
// The scroll container of the terminal's lists and sheets. Normally a scroll
// area over its content (vertical; both ways when horizontal). In snapshot
// mode (Env::snapshotMode) it is a plain clipped stack instead: the content at
// the full width, at its preferred height, pinned to the top-left corner and
// cut off at the bottom, with no scroll bars, so still images show its top.
// The area is a Tab stop only while its content overflows.
#include <QLayout>
#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace VLDesign {

class VLScroll : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`.
    explicit VLScroll(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    bool horizontal() const { return m_horizontal; }
    void setHorizontal(bool horizontal);
    bool isSnapshot() const { return m_snapshot; }
    // The scroll area in use; nullptr in snapshot mode.
    QScrollArea* scrollArea() const;

    // Keeps the content's edges where they are whether or not it scrolls:
    // while the vertical bar shows, it sits in the right padding of the
    // content's `layout` (`padding` wide) instead of narrowing the content.
    void keepBarInPadding(QLayout* layout, int padding);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyMode();
    void applyScrollBars();
    void refreshScrollBarLook();
    void layOutSnapshot();
    void fitBarPadding();

    QWidget* m_content;
    QScrollArea* m_area;
    bool m_contentFillsBackground = false;
    bool m_horizontal = false;
    bool m_snapshot = false;
    QPointer<QLayout> m_barLayout;
    int m_barPadding = 0;
};

} // namespace VLDesign
