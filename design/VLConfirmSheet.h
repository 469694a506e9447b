#pragma once
// A card 400 pt wide asking to confirm one action: a heading with the round
// close button, a message card (for a destructive action the title first, in
// bold, under the heading "Confirm"), optional bullet lines, then a wide
// confirm button (danger tone when destructive, else primary) above a wide
// "Cancel" button. Nothing scrolls; long texts make it taller. Everything
// inside is in the sheet look. Escape and Return do nothing.
//
// The sheet reports at most one answer: the first click on confirm, cancel
// or close calls its closure, every later click (a double click's second
// half included) is ignored, so an action is never sent twice. The sheet
// never closes itself; the caller dismisses it from the closures.
#include "design/detail/SheetParts.h"

#include <QStringList>
#include <functional>

namespace VLDesign {

class VLButton;

class VLConfirmSheet : public detail::Card {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 400;

    VLConfirmSheet(const QString& title, const QString& message, const QStringList& detail,
                   const QString& confirmTitle, bool destructive, std::function<void()> onCancel,
                   std::function<void()> onConfirm, QWidget* parent = nullptr);

    // Asks `message` over the window of `from`, in its palette (a sheet that
    // is not destructive, headed `title`). The first answer dismisses the
    // question and goes to `answered`: true for confirm; false for cancel,
    // close or a click on the dimmed area.
    static VLConfirmSheet* ask(QWidget* from, const QString& title, const QString& message,
                               const QString& confirmTitle, std::function<void(bool)> answered);

    const QString& title() const { return m_title; }
    bool destructive() const { return m_destructive; }
    // True once confirm or cancel has been reported.
    bool answered() const { return m_answered; }
    Shadow shadow() const override;

    QString headingText() const;
    QAbstractButton* closeButton() const { return m_close; }
    VLButton* confirmButton() const { return m_confirm; }
    VLButton* cancelButton() const { return m_cancel; }
    QWidget* messageCard() const { return m_card; }
    // The bullet list; nullptr without detail lines.
    QWidget* detailList() const { return m_detailList; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void answer(bool confirm);

    QString m_title;
    bool m_destructive;
    std::function<void()> m_onCancel;
    std::function<void()> m_onConfirm;
    bool m_answered = false;
    QAbstractButton* m_close;
    QWidget* m_card;
    QWidget* m_detailList = nullptr;
    VLButton* m_confirm;
    VLButton* m_cancel;
};

} // namespace VLDesign
