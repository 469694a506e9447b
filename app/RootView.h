#pragma once
// The main window's content: the sign-in screen, the connecting face or the
// terminal layout by the account's phase; the palette and darkness from the
// appearance (the chart told its light or dark colours); the window title;
// and the seven app-level sheets over whichever face shows. A sheet opens
// when its Actions flag (or item) is set and closing it resets the flag.
#include "core/AccountState.h"
#include "core/TerminalModel.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace VLDesign {
class Palette;
class ToastCenter;
class VLToastLayer;
}

namespace velmo {
class Actions;
class BotsStore;
class Defaults;
namespace chart {
class ChartViewModel;
}
} // namespace velmo

namespace velmo::terminal {

class SettingsNotice;

class SystemColorScheme;

class RootView : public QWidget {
    Q_OBJECT
public:
    // The sheets in the order they are attached.
    enum class Sheet { ticket, account, settings, password, files, modify, modifyOrder };
    static constexpr int sheetCount = 7;

    RootView(TerminalModel& model, BotsStore& bots, Actions& actions, chart::ChartViewModel& chart,
             Defaults& defaults, SystemColorScheme& scheme, QWidget* parent = nullptr);
    ~RootView() override;

    bool isDark() const { return m_dark; }
    const VLDesign::Palette& palette() const;
    // The live face's window title.
    QString title() const;

    // The face showing now and the phase it was made for.
    QWidget* face() const { return m_face; }
    TerminalModel::Phase facePhase() const { return m_facePhase; }
    // The sheet shown for `sheet`; null when it is closed.
    QWidget* sheet(Sheet sheet) const;
    // The window's short notices: Actions.notice as it is set, and failures
    // of commands that have no view of their own. Drawn above faces and sheets.
    VLDesign::ToastCenter& toasts() const { return *m_toasts; }
    VLDesign::VLToastLayer* toastLayer() const { return m_toastLayer; }
    // What the settings store tells, kept until the trader dismisses it.
    SettingsNotice* settingsNotice() const { return m_settingsNotice; }

    const std::optional<Position>& modifying() const { return m_modifying; }
    const std::optional<PendingOrder>& modifyingOrder() const { return m_modifyingOrder; }
    void setModifying(std::optional<Position> position);
    void setModifyingOrder(std::optional<PendingOrder> order);

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct SheetSlot {
        QPointer<QWidget> card;
        // The identity of the position or order an item sheet shows.
        std::int64_t itemId = 0;
        // Counts the sheets presented in this slot.
        std::uint64_t generation = 0;
        // The model's session the sheet was presented in.
        std::uint64_t session = 0;
    };

    void showFace();
    void updateDarkness();
    void updateTitle();
    void syncFlagSheet(Sheet sheet);
    void syncItemSheet(Sheet sheet, bool wanted, std::int64_t itemId);
    void present(Sheet sheet, QWidget* card, std::function<void()> onClosed);
    // Closes the sheets that act on a session other than the model's now.
    void closeEndedSessionSheets();
    void tellSettingsNotices();
    // Shows a line about requests in doubt as the window's toast.
    void tell(const QString& text);
    QWidget* makeSheet(Sheet sheet);

    TerminalModel& m_model;
    BotsStore& m_bots;
    Actions& m_actions;
    chart::ChartViewModel& m_chart;
    Defaults& m_defaults;
    SystemColorScheme& m_scheme;
    bool m_dark = false;
    bool m_shownOnce = false;
    QWidget* m_face = nullptr;
    TerminalModel::Phase m_facePhase = TerminalModel::Phase::signedOut;
    std::optional<Position> m_modifying;
    std::optional<PendingOrder> m_modifyingOrder;
    std::array<SheetSlot, sheetCount> m_sheets;
    VLDesign::ToastCenter* m_toasts;
    // The last toast tell() showed, which a line told while it shows joins.
    QString m_told;
    VLDesign::VLToastLayer* m_toastLayer;
    SettingsNotice* m_settingsNotice;
};

} // namespace velmo::terminal
