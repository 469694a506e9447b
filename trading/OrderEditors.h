#pragma once
// The position editor and the pending-order editor without their widgets:
// the texts they start from, what they show of the position or order, and
// their checks and requests. The sheets show and edit this state.
#include "core/AccountState.h"
#include "trading/OrderSheetState.h"

#include <QColor>

#include <array>
#include <optional>

namespace VLDesign {
class Palette;
}

namespace velmo {

// One open position, as opened (the copy taken when the sheet opened) and as
// the model now has it (`live`).
class PositionEditorModel : public OrderSheetState {
    Q_OBJECT
public:
    struct PriceCell {
        QString label;
        QString value;
        bool operator==(const PriceCell&) const = default;
    };
    enum class Tone { text, up, down };

    PositionEditorModel(TerminalModel& model, Position opened, QObject* parent = nullptr);

    const Position& opened() const { return m_opened; }
    // The model's position with the opened id, else the opened copy.
    Position live() const;
    std::optional<SymbolSpec> spec() const;
    std::optional<Quote> quote() const;
    std::int64_t digits() const { return digitsOf(spec()); }
    bool closed() const;
    bool isBuy() const;

    // --- state; setters emit stateChanged() only on a change (the stops,
    // comment and ladder are OrderSheetState's) ---
    const QString& trailText() const { return m_trailText; }
    void setTrailText(const QString& text);
    double partial() const { return m_partial; }
    void setPartial(double lots);
    bool confirmingPartial() const { return m_confirmingPartial; }
    void setConfirmingPartial(bool confirming);

    // Fills the fields from the opened copy (the sheet coming on screen).
    void start();
    void setSlToEntry();

    // --- texts ---
    QString lotsText() const;
    QString profitText() const;
    Tone profitTone() const;
    QString openedText() const;
    QString openForText(double nowSeconds) const;
    std::array<PriceCell, 3> priceCells() const;
    QString partialSummary() const;
    double sliderMaximum() const;
    double sliderStep() const;
    QString closeButtonTitle() const;
    QString confirmTitle() const;
    QString saveTitle() const;
    std::optional<QString> typedProblem() const override;
    bool saveEnabled() const { return !busy() && !closed() && !typedProblem(); }
    bool partialEnabled() const { return !busy() && !closed() && m_partial > 0; }

    void save();
    void close(double volume);

private:
    Position m_opened;
    QString m_trailText;
    double m_partial = 0;
    bool m_confirmingPartial = false;
};

// One pending order, all from the copy taken when the sheet opened.
class PendingEditorModel : public OrderSheetState {
    Q_OBJECT
public:
    PendingEditorModel(TerminalModel& model, PendingOrder opened, QObject* parent = nullptr);

    const PendingOrder& opened() const { return m_opened; }
    std::int64_t digits() const;
    bool isBuy() const;
    bool isStop() const;

    const QString& priceText() const { return m_priceText; }
    void setPriceText(const QString& text);

    void start();

    QString titleText() const;
    QString lotsText() const;
    QString saveTitle() const;
    bool priceOk() const;
    std::optional<QString> typedProblem() const override;
    bool saveEnabled() const { return !busy() && priceOk() && !typedProblem(); }
    bool cancelEnabled() const { return !busy(); }

    void save();
    void cancel();

private:
    PendingOrder m_opened;
    QString m_priceText;
};

} // namespace velmo
