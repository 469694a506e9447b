#pragma once
// One closed deal in full: side, symbol, volume and net result on top, then
// prices, times, reason, origin and comment, then the money from gross to
// net. It only closes: the close button and "Done" both call onClose once.
#include "design/VLModal.h"
#include "trading/PanelKit.h"

namespace velmo {

class TerminalModel;

class DealDetailSheet : public VLDesign::VLModal {
    Q_OBJECT
public:
    DealDetailSheet(TerminalModel& model, const Deal& deal, std::function<void()> onClose, QWidget* parent = nullptr);

    const DealSheetContent& content() const { return m_content; }

private:
    DealSheetContent m_content;
};

} // namespace velmo
