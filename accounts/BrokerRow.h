#pragma once
// One line of the sign-in screen's broker list: avatar, name, number of
// servers and a chevron, filled with `selection` under the pointer. Clicking
// it runs the row's action once.
#include "core/SessionRecords.h"

#include <QAbstractButton>

namespace velmo {

class BrokerLogoCache;

class BrokerRow : public QAbstractButton {
    Q_OBJECT
public:
    BrokerRow(const Broker& broker, std::function<void()> action, QWidget* parent = nullptr,
              BrokerLogoCache* cache = nullptr);

    const Broker& broker() const { return m_broker; }
    bool hovering() const { return m_hovering; }
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Broker m_broker;
    BrokerLogoCache& m_cache;
    bool m_hovering = false;
};

} // namespace velmo
