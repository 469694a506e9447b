#pragma once
// The "Settings" sheet: one-click trading (a stored switch), the three
// notification choices (stored and sent to the platform by the model's
// preferences) and whether the platform is connected. Every change is stored
// at once; closing undoes nothing.
#include "design/VLModal.h"

#include <optional>

namespace VLDesign {
class VLSwitchRow;
}

namespace velmo {

class ClientPreferences;
class Defaults;
class MessageLine;
class TerminalModel;

class SettingsSheet : public VLDesign::VLModal {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 420;

    SettingsSheet(TerminalModel& model, Defaults& defaults, QWidget* parent = nullptr);

    VLDesign::VLSwitchRow* oneClickRow() const { return m_oneClick; }
    VLDesign::VLSwitchRow* stopLossRow() const { return m_sltp; }
    VLDesign::VLSwitchRow* fillsRow() const { return m_fills; }
    VLDesign::VLSwitchRow* openCloseRow() const { return m_openClose; }
    // Why the platform refused the last notification choice, under the switches.
    std::optional<QString> notifyProblem() const;
    // "Connected" or "Reconnecting…", as the connection line shows it now.
    QString connectionText() const;

private:
    SettingsSheet(TerminalModel& model, Defaults& defaults, QWidget* content, QWidget* footer, QWidget* parent);
    void close();

    TerminalModel& m_model;
    Defaults& m_defaults;
    ClientPreferences* m_prefs;
    VLDesign::VLSwitchRow* m_oneClick;
    VLDesign::VLSwitchRow* m_sltp;
    VLDesign::VLSwitchRow* m_fills;
    VLDesign::VLSwitchRow* m_openClose;
    MessageLine* m_notifyProblem;
    QWidget* m_connection;
};

} // namespace velmo
