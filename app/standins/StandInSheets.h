#pragma once
// Stand-in for the files sheet the bots module builds, under its name and with
// the inputs the root view hands it: a titled sheet that closes itself.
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

} // namespace velmo
