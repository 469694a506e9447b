#include "trading/InstrumentChooser.h"

#include "core/TerminalModel.h"
#include "core/detail/ChangeTo.h"
#include "design/EnvironmentValues.h"
#include "design/VLScroll.h"
#include "design/VLSearchField.h"
#include "trading/InstrumentList.h"

#include <QPainter>
#include <QVBoxLayout>

namespace velmo {

InstrumentChooser::InstrumentChooser(TerminalModel& model, const QString& selection, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_selection(selection),
      m_search(new VLDesign::VLSearchField(QStringLiteral("Search instruments"), QString())),
      m_list(new InstrumentList),
      m_scroll(new VLDesign::VLScroll(m_list))
{
    setFixedSize(chooserWidth, chooserHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(searchPadding, searchPadding, searchPadding, searchPadding);
    searchBox->addWidget(m_search);
    column->addLayout(searchBox);
    column->addWidget(m_scroll, 1);

    m_list->setSelection(m_selection);
    connect(m_search, &VLDesign::VLSearchField::textChanged, this, [this](const QString& text) {
        m_query = text;
        rebuild();
    });
    connect(m_list, &InstrumentList::rowClicked, this, &InstrumentChooser::pick);
    connect(&m_model, &TerminalModel::symbolsChanged, this, &InstrumentChooser::rebuild);
    rebuild();
}

void InstrumentChooser::setSelection(const QString& selection)
{
    if (!detail::changeTo(m_selection, selection))
        return;
    m_list->setSelection(selection);
    Q_EMIT selectionChanged(selection);
}

std::vector<InstrumentGroup> InstrumentChooser::grouped() const
{
    return groupInstruments(m_model.symbols(), m_query);
}

void InstrumentChooser::rebuild() { m_list->setGroups(grouped()); }

void InstrumentChooser::pick(const QString& symbol)
{
    setSelection(symbol);
    Q_EMIT picked(symbol);
}

void InstrumentChooser::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), VLDesign::Env::palette(this).sheetFill());
}

} // namespace velmo
