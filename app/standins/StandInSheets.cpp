/*
 * Builds a titled modal sheet, 440 wide, whose only body widget is a placeholder view carrying the
 * sheet's name. The sheet's close button is wired to the caller's close action when one is given,
 * or else to dismissing the sheet through the scrim.
 */
#include "app/standins/StandInSheets.h"

#include "app/standins/PlaceholderView.h"
#include "design/VLScrim.h"

#include <QPointer>

namespace velmo {

namespace {

QList<QWidget*> standInBody(const QString& name)
{
    auto* view = new PlaceholderView(name);
    view->setMinimumHeight(120);
    return {view};
}

} // namespace

StandInSheet::StandInSheet(const QString& name, const QString& title, std::function<void()> onClose,
                           QWidget* parent)
    : VLDesign::VLModal(title, 440, {}, standInBody(name), {}, parent)
{
    setObjectName(name);
    // The close button runs the sheet's own close action, else dismisses it.
    QPointer<StandInSheet> self(this);
    // The action is moved into the handler. When it is set, it replaces dismissal entirely, so the
    // caller must close the sheet itself.
    connect(closeButton(), &QAbstractButton::clicked, this, [self, onClose = std::move(onClose)] {
        if (onClose)
            onClose();
        else if (self)
            VLDesign::VLScrim::dismiss(self);
    });
}

} // namespace velmo
