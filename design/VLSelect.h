#pragma once
// The drop-down select: an optional caption (vlLabel, muted) above a box
// showing the selected option's title (vlControlStrong) and a chevron. The
// box has the text field's proportions: 31 high, radius 4, surface and
// borderSoft with a textTertiary title; inside a sheet 34 high, radius 11,
// the sheet tile colours and a text-coloured title. A click opens a menu of
// every title below the box (the selection is not marked in it); choosing an
// item writes its value, also when it is already selected. In snapshot mode
// the box is drawn alone and opens nothing. From the keyboard the box is a
// pop-up button (Tab reaches it with the ring; Space, Return or Alt+Down
// open the menu) that reads as a combo box named by the caption.
#include "design/Option.h"

#include <QColor>
#include <QWidget>
#include <optional>

class QLabel;

namespace VLDesign {

class Palette;
namespace detail {
class MenuPopup;
}

class VLSelect : public QWidget {
    Q_OBJECT
public:
    struct Colors {
        QColor fill;
        QColor border;
        QColor title;
        QColor chevron;
        bool operator==(const Colors&) const = default;
    };
    static Colors colors(const Palette& palette, bool inSheet);
    static constexpr int spacing = 3;

    VLSelect(const std::optional<QString>& label, const Options& options, const QVariant& selection,
             QWidget* parent = nullptr);

    std::optional<QString> label() const { return m_label; }
    const Options& options() const { return m_options; }
    // The menu is rebuilt only when the titles change.
    void setOptions(const Options& options);
    QVariant selection() const { return m_selection; }
    // A programmatic write: emits selectionChanged() only on a change, never
    // selectionEdited().
    void setSelection(const QVariant& value);

    // The title of the first option equal to the selection; empty for none.
    QString currentTitle() const;
    detail::MenuPopup* menu() const { return m_menu; }
    QRect boxRect() const;
    // Opens the menu below the box (nothing in snapshot mode).
    void open();

    QSize sizeHint() const override;

Q_SIGNALS:
    void selectionChanged(const QVariant& value);
    // The user chose an option (also the one already selected).
    void selectionEdited(const QVariant& value);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyEnvironment();
    void rebuildMenu();
    void pick(int index);

    std::optional<QString> m_label;
    Options m_options;
    QVariant m_selection;
    QLabel* m_caption = nullptr;
    QWidget* m_box;
    detail::MenuPopup* m_menu;
};

} // namespace VLDesign
