#pragma once
// The new-order ticket without its widgets: the order being built, how the
// ticket sets itself up, the volume rules, the derived texts and enabled
// rules, and the checks and request of sending. The ticket widget shows and
// edits this state; tests drive it directly.
#include "core/MarketRecords.h"
#include "trading/OrderSheetState.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace velmo {

class OrderTicketModel : public OrderSheetState {
    Q_OBJECT
public:
    static constexpr double defaultVolume = 0.1;

    // `symbol` may be empty; `initialPrice` is the price picked on the chart.
    OrderTicketModel(TerminalModel& model, QString symbol, std::optional<double> initialPrice,
                     QObject* parent = nullptr);

    // --- state; every setter emits stateChanged() only on a change (the
    // stops, comment and ladder are OrderSheetState's) ---
    const QString& chosen() const { return m_chosen; }
    void setChosen(const QString& chosen);
    const QString& side() const { return m_side; }
    void setSide(const QString& side);
    double volume() const { return m_volume; }
    void setVolume(double volume);
    const QString& volumeText() const { return m_volumeText; }
    bool pending() const { return m_pending; }
    void setPending(bool pending);
    const QString& pendKind() const { return m_pendKind; }
    void setPendKind(const QString& kind);
    const QString& priceText() const { return m_priceText; }
    void setPriceText(const QString& text);

    // --- set-up and the volume rules ---
    void configure();
    // One step down (-1) or up (+1), snapped to the step grid and kept in the limits.
    void adjustVolume(double steps);
    // The typed-volume rule, for every change of the volume text.
    void typeVolume(const QString& text);

    // --- derived, read afresh from the model ---
    std::optional<SymbolSpec> spec() const;
    std::optional<Quote> quote() const;
    std::int64_t digits() const { return digitsOf(spec()); }
    bool isClosed() const;
    std::optional<QString> typedProblem() const override;
    bool canSubmit() const;
    bool sendEnabled() const { return canSubmit() && !busy(); }
    std::optional<QString> pendingHint() const;
    QString sendTitle() const;
    // "Fills now at about …" for a market order with a quote.
    std::optional<QString> fillsLine() const;
    // The limits line of the volume card; none without a spec.
    std::optional<QString> limitsLine() const;
    // A side button's price: the bid for "sell", the ask for "buy"; "—" without a quote.
    QString sidePrice(const QString& side) const;
    QString instrumentTitle() const;
    QString instrumentName() const;

    // The JSON body of a pending order.
    static nlohmann::json pendingBody(const QString& symbol, const QString& side, const QString& kind, double price,
                                      double volume, std::optional<double> sl, std::optional<double> tp,
                                      const std::optional<std::vector<TpLevel>>& tps,
                                      const std::optional<QString>& comment);

    // Runs the checks; passing them starts the request. While an earlier
    // order like this one is in doubt (its reply not come, or lost and not on
    // the account yet), it asks first (resendQuestion()) and sends nothing.
    void submit();

private:
    QString m_symbol;
    std::optional<double> m_initialPrice;
    QString m_chosen;
    QString m_side = QStringLiteral("buy");
    double m_volume = defaultVolume;
    QString m_volumeText = QStringLiteral("0.10");
    bool m_pending = false;
    QString m_pendKind = QStringLiteral("limit");
    QString m_priceText;
};

} // namespace velmo
