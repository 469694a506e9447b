#pragma once
// The order sheets (ticket and editors) ask their presenter to close them
// once their request went through; shown in the window's scrim, they close
// there.
#include "design/VLScrim.h"

#include <QObject>
#include <QWidget>

namespace velmo {

template <typename OrderSheet>
QWidget* closingOnRequest(OrderSheet* sheet)
{
    QObject::connect(sheet, &OrderSheet::dismissRequested, sheet, [sheet] { VLDesign::VLScrim::dismiss(sheet); });
    return sheet;
}

} // namespace velmo
