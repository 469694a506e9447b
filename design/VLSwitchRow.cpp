#include "design/VLSwitchRow.h"

#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/VLSwitch.h"
#include "design/detail/TextEntry.h"

#include <QBoxLayout>
#include <QLabel>

namespace VLDesign {

VLSwitchRow::VLSwitchRow(const QString& title, const std::optional<QString>& detail, bool isOn, QWidget* parent)
    : QWidget(parent),
      m_title(title),
      m_detail(detail),
      m_titleLabel(detail::plainLabel(title, Font::vlBodyStrong(), this)),
      m_switch(new VLSwitch(isOn, this))
{
    // The switch is what a screen reader lands on: it carries the row's title.
    m_switch->setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(m_titleLabel);
    if (m_detail) {
        m_detailLabel = detail::plainLabel(*m_detail, Font::vlCaption(), this);
        m_detailLabel->setWordWrap(true);
        text->addWidget(m_detailLabel);
    }
    row->addLayout(text, 1);
    // At least 8 of free space with the row's spacing on both sides of it;
    // Qt puts no spacing next to a spacer item, so the second 10 goes here.
    row->addSpacing(8 + 10);
    row->addWidget(m_switch, 0, Qt::AlignTop);
    row->setAlignment(text, Qt::AlignTop);

    connect(m_switch, &VLSwitch::isOnChanged, this, &VLSwitchRow::isOnChanged);
    connect(m_switch, &VLSwitch::isOnEdited, this, &VLSwitchRow::isOnEdited);
    applyEnvironment();
}

bool VLSwitchRow::isOn() const
{
    return m_switch->isOn();
}

void VLSwitchRow::setIsOn(bool on)
{
    m_switch->setIsOn(on);
}

void VLSwitchRow::applyEnvironment()
{
    const Palette palette = Env::palette(this);
    const bool sheet = Env::inSheet(this);
    m_titleLabel->setFont(sheet ? Font::system(13, QFont::DemiBold) : Font::vlBodyStrong());
    detail::setTextColor(*m_titleLabel, sheet ? palette.text() : palette.textSecondary());
    if (m_detailLabel)
        detail::setTextColor(*m_detailLabel, palette.muted());
}

bool VLSwitchRow::event(QEvent* event)
{
    if (Environment::isChange(event))
        applyEnvironment();
    return QWidget::event(event);
}

} // namespace VLDesign
