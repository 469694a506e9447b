#pragma once
// The terminal's drop-down field: a rounded tile showing the chosen option's
// label (or the placeholder, muted) with a chevron at its right end. A
// MenuOverlay over it opens the pop-up menu; picking an item writes that
// option's value. In snapshot mode there is no overlay and no menu.
//
// From the keyboard it is a pop-up button: it takes Tab focus (with the
// ring) and Space, Return or Alt+Down open the menu. To assistive technology
// it is a combo box named by its accessible name (else its placeholder)
// whose value is the label shown.
#include "design/MenuOverlay.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <optional>

namespace VLDesign {

class FieldSelect : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString value;
        QString label;
        bool operator==(const Option&) const = default;
    };

    // `background` and `border` default to the palette's sheet tile colours.
    FieldSelect(const QList<Option>& options, const QString& selection, const QString& placeholder, qreal height,
                qreal radius, qreal fontSize, qreal horizontalPadding, std::optional<QColor> background,
                std::optional<QColor> border, QWidget* parent = nullptr);

    const QList<Option>& options() const { return m_options; }
    void setOptions(const QList<Option>& options);
    QString selection() const { return m_selection; }
    // A programmatic write: emits selectionChanged() only on a change, never
    // selectionEdited().
    void setSelection(const QString& value);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& placeholder);

    // The label of the first option whose value is the selection, else the
    // placeholder.
    QString current() const;
    // The index of the first option whose value is the selection, -1 for none.
    int selectedIndex() const;
    // Fixed fill and edge colours; none takes the palette's sheet tile colours.
    void setColors(std::optional<QColor> background, std::optional<QColor> border);
    QColor fillColor() const;
    QColor borderColor() const;
    // Muted when the shown text reads the same as the placeholder.
    QColor textColor() const;
    MenuOverlay* overlay() const { return m_overlay; }
    // Opens the menu as a click does; nothing in snapshot mode.
    void openMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void selectionChanged(const QString& value);
    // The user picked an option (also the one already chosen).
    void selectionEdited(const QString& value);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncOverlay();
    void pick(int index);
    QFont textFont() const;

    QList<Option> m_options;
    QString m_selection;
    QString m_placeholder;
    qreal m_height;
    qreal m_radius;
    qreal m_fontSize;
    qreal m_horizontalPadding;
    std::optional<QColor> m_background;
    std::optional<QColor> m_border;
    MenuOverlay* m_overlay;
};

} // namespace VLDesign
