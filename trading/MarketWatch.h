#pragma once
// The market watch pane: a title bar with the add button, the column header
// and the watched symbols with live bid, ask and spread. A click makes a
// symbol the chart's instrument (and remembers it under "velmo.symbol"); a
// row's menu shows it on the chart or removes it; the add button opens the
// symbol picker beside the pane. The pane keeps only view state.
#include "trading/SymbolPicker.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace VLDesign {
class VLScroll;
namespace detail {
class MenuPopup;
}
} // namespace VLDesign

namespace velmo {

class Defaults;
class TerminalModel;
class WatchList;

class MarketWatch : public QWidget {
    Q_OBJECT
public:
    static constexpr int titleBarHeight = 29;
    static constexpr int addButtonSize = 18;
    static int columnHeaderHeight();

    // `model` and `defaults` must outlive the pane.
    MarketWatch(TerminalModel& model, Defaults& defaults, QWidget* parent = nullptr);
    ~MarketWatch() override;

    // Sets the active symbol, then writes it under "velmo.symbol".
    void select(const QString& symbol);
    void remove(const QString& symbol);
    // Opens the picker when closed, closes it when open.
    void toggleAdding();
    bool adding() const { return m_pickerWindow && m_pickerWindow->isVisible(); }
    const QString& search() const { return m_search; }

    WatchList* list() const { return m_list; }
    QWidget* addButton() const { return m_add; }
    SymbolPicker* picker() const { return adding() ? m_picker.data() : nullptr; }
    // The open row menu, for tests; null while none is open.
    VLDesign::detail::MenuPopup* rowMenu() const { return m_menu; }
    void openRowMenu(const QString& symbol, const QPoint& globalPos);

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void closePicker();

    TerminalModel& m_model;
    Defaults& m_defaults;
    QString m_search;
    QWidget* m_add;
    WatchList* m_list;
    VLDesign::VLScroll* m_scroll;
    // The pop-up deletes itself when the platform closes it.
    QPointer<SymbolPicker> m_picker;
    QPointer<QWidget> m_pickerWindow;
    VLDesign::detail::MenuPopup* m_menu = nullptr;
};

} // namespace velmo
