#pragma once
// The one-click trading strip at the right end of the chart toolbar: New
// Order (hands over to the full ticket), then SELL at the bid, the volume
// stepper and BUY at the ask. A click on SELL or BUY sends a market order at
// once; while it is in flight (`busy`) neither side sends another. The reply's
// account state is installed in the terminal model; a failure is reported
// through `onFailure` with the platform's message. While an earlier order
// like it is in doubt (the model's register), a click asks first; the
// question goes as soon as that order is settled, before it can be answered.
#include "chart/pane/OneClickRules.h"
#include "core/ResendQuestion.h"
#include "design/VLConfirmSheet.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace velmo {
class TerminalModel;
}

namespace velmo::chart {

class OneClickStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 38;

    OneClickStrip(TerminalModel& model, std::function<void()> onNewOrder,
                  std::function<void(const QString&)> onFailure, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);

    double volume() const { return m_volume.volume; }
    const QString& volumeText() const { return m_volume.text; }
    bool busy() const { return m_busy; }

    void setVolume(double volume);
    void commitVolumeText();
    // Sends the one-click order for "buy" or "sell"; nothing while busy.
    // Another order like one that may still be placed waits for the answer
    // to a question (resendQuestion()).
    void place(const QString& side);
    VLDesign::VLConfirmSheet* resendQuestion() const { return m_question; }

    QAbstractButton* newOrderButton() const { return m_newOrder; }
    QAbstractButton* sellButton() const { return m_sell; }
    QAbstractButton* buyButton() const { return m_buy; }
    QAbstractButton* minusButton() const { return m_minus; }
    QAbstractButton* plusButton() const { return m_plus; }
    QLineEdit* volumeField() const { return m_field; }

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void applyVolume(const oneclick::VolumeState& state);
    void setBusy(bool busy);
    void sync();
    // Sends unless a like order is in doubt: then asks, and sends on a yes.
    void go(const QString& side, double volume);
    QCoro::Task<> send(QString side, double volume);
    // The question was asked, worded anew or withdrawn: its sheet follows.
    void showQuestion();

    TerminalModel& m_model;
    std::function<void()> m_onNewOrder;
    std::function<void(const QString&)> m_onFailure;
    QString m_symbol;
    oneclick::VolumeState m_volume = oneclick::withVolume(oneclick::startVolume);
    bool m_busy = false;
    QAbstractButton* m_newOrder;
    QAbstractButton* m_sell;
    QAbstractButton* m_buy;
    QAbstractButton* m_minus;
    QAbstractButton* m_plus;
    QLineEdit* m_field;
    ResendQuestion m_resend;
    QPointer<VLDesign::VLConfirmSheet> m_question;
};

} // namespace velmo::chart
