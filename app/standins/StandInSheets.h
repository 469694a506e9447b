#pragma once
// Stand-ins for the app-level sheets other modules build (order entry,
// account sheets, files), each under its name and with the inputs the root
// view hands it: a titled sheet that closes itself.
#include "core/AccountState.h"
#include "design/VLModal.h"

#include <functional>
#include <optional>

namespace velmo {

class BotsStore;
class TerminalModel;

// A sheet frame with a close button that dismisses it, and a line naming it.
class StandInSheet : public VLDesign::VLModal {
    Q_OBJECT
public:
    StandInSheet(const QString& name, const QString& title, std::function<void()> onClose = {},
                 QWidget* parent = nullptr);
};

class OrderTicket : public StandInSheet {
    Q_OBJECT
public:
    OrderTicket(TerminalModel& model, const QString& symbol, std::optional<double> initialPrice,
                QWidget* parent = nullptr);
    const QString& symbol() const { return m_symbol; }

private:
    QString m_symbol;
};

class FilesSheet : public StandInSheet {
    Q_OBJECT
public:
    FilesSheet(TerminalModel& model, BotsStore& bots, std::function<void()> onClose, QWidget* parent = nullptr);
};

class ModifySheet : public StandInSheet {
    Q_OBJECT
public:
    ModifySheet(TerminalModel& model, const Position& position, QWidget* parent = nullptr);
};

class ModifyOrderSheet : public StandInSheet {
    Q_OBJECT
public:
    ModifyOrderSheet(TerminalModel& model, const PendingOrder& order, QWidget* parent = nullptr);
};

} // namespace velmo
