/*
 * Builds the indicators popover from the picker's row tables and keeps it in step with the chart
 * model. Construction makes one switch row per SwitchRow and one stepper row per ParamRow, and
 * records each in m_indicators with the settings field pointer it drives. Switch edits and stepper
 * presses only write new IndicatorSettings to the model. refresh runs once in the constructor and
 * again on each indicatorsChanged, reading the settings back to set switches, lock state, title
 * colour, parameter visibility and values. The accessors find those widgets by the same field
 * pointer.
 */
#include "chart/pane/IndicatorPicker.h"

#include "chart/model/ChartViewModel.h"
#include "chart/pane/AppleRow.h"
#include "chart/pane/AppleSection.h"
#include "chart/pane/IndicatorPickerRules.h"
#include "chart/pane/detail/PaneText.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/PaintedAccessible.h"
#include "design/RoundedRect.h"
#include "design/Shadow.h"
#include "design/VLScroll.h"
#include "design/VLSwitch.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace velmo::chart {

namespace {

using Role = detail::PaneText::Role;

// Colour roles for PaneText: each picks one text colour from the current palette, so a title can
// switch between normal and quiet by swapping its role.
const Role pickerTextRole = [](const VLDesign::Palette& p) { return p.text(); };
const Role pickerQuietRole = [](const VLDesign::Palette& p) { return p.textQuiet(); };
const Role pickerSecondaryRole = [](const VLDesign::Palette& p) { return p.textSecondary(); };

// A locked lower-pane switch: the off switch drawn at 40 % in place of the
// live one, taking no clicks (only a switch that is off is ever locked).
class LockedSwitch : public QWidget {
public:
    explicit LockedSwitch(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // An unavailable switch that is off, to a screen reader.
        VLDesign::exposePaintedItems(this, QAccessible::CheckBox, [] { return QList<VLDesign::PaintedItem>(); });
        setEnabled(false);
        // Same size as the live switch track, so refresh can swap the two widgets in a row without
        // moving its other contents.
        setFixedSize(VLDesign::VLSwitch::trackWidth, VLDesign::VLSwitch::trackHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The track, shadow and knob below are all painted at this opacity.
        p.setOpacity(0.4);
        const qreal h = VLDesign::VLSwitch::trackHeight;
        p.fillPath(VLDesign::roundedRectPath(QRectF(0, 0, VLDesign::VLSwitch::trackWidth, h), h / 2),
                   palette.switchOff());
        const qreal inset = VLDesign::VLSwitch::knobInset;
        // The knob sits at the left (off) end: a square of the track height less twice the inset,
        // offset by the inset.
        const QRectF knob(inset, inset, h - 2 * inset, h - 2 * inset);
        VLDesign::paintShadow(p, knob, knob.height() / 2,
                              VLDesign::Shadow{QColor::fromRgbF(0, 0, 0, 0.28f), 1.5, QPointF(0, 1)});
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(knob);
    }
};

} // namespace

SmallStepper::SmallStepper(QWidget* parent) : QWidget(parent)
{
    // Fixed at 40×20, the size minusRect and plusRect split into two 20×20 cells and that
    // paintEvent's coordinates assume.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    // The keys of a spin box: Up and Down step it, as a press on + or − does.
    setFocusPolicy(Qt::TabFocus);
    VLDesign::FocusRing::mark(this, 5);
    VLDesign::pressKeys(this, {QKeyCombination(Qt::Key_Up)}, [this] { Q_EMIT stepped(+1); });
    VLDesign::pressKeys(this, {QKeyCombination(Qt::Key_Down)}, [this] { Q_EMIT stepped(-1); });
    // A screen reader sees two buttons over the same rects the mouse uses, and each emits the same
    // signal as a click.
    VLDesign::exposePaintedItems(this, QAccessible::SpinBox, [this] {
        return QList<VLDesign::PaintedItem>{
            VLDesign::PaintedItem::button(QStringLiteral("\u2212"), minusRect(), [this] { Q_EMIT stepped(-1); }),
            VLDesign::PaintedItem::button(QStringLiteral("+"), plusRect(), [this] { Q_EMIT stepped(+1); }),
        };
    });
}

// Acts on release; a release outside both rects emits nothing. x = 20 falls in plusRect, because
// minusRect covers x 0 to 19.
void SmallStepper::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (minusRect().contains(event->position().toPoint()))
        Q_EMIT stepped(-1);
    else if (plusRect().contains(event->position().toPoint()))
        Q_EMIT stepped(+1);
}

void SmallStepper::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel stroke falls on whole pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(VLDesign::roundedRectPath(frame, 5), palette.surfaceRaised());
    p.strokePath(VLDesign::roundedRectPath(frame, 5), QPen(palette.borderSoft(), 1));
    // A divider between the cells. The minus is a horizontal stroke centred in the left cell; the
    // plus crosses at (30, 10), the centre of the right cell.
    p.fillRect(QRectF(19.5, 4, 1, 12), palette.borderSoft());
    QPen pen(palette.textSecondary(), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
    p.drawLine(QPointF(26.5, 10), QPointF(33.5, 10));
    p.drawLine(QPointF(30, 6.5), QPointF(30, 13.5));
    // Painted last so the focus ring lies over the frame.
    VLDesign::FocusRing::paint(p, this);
}

IndicatorPicker::IndicatorPicker(ChartViewModel& chart, QWidget* parent) : QWidget(parent), m_chart(chart)
{
    setFixedSize(pickerWidth, pickerHeight);
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(16);
    auto* header = new detail::PaneText(QStringLiteral("Indicators"), VLDesign::Font::system(19, QFont::ExtraBold),
                                        pickerTextRole, false, column);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(4, 0, 4, 0);
    headerRow->addWidget(header);
    headerRow->addStretch(1);
    stack->addLayout(headerRow);
    // The overlays section has no footer; the lower-panes title takes the current count from the
    // model's settings.
    m_overlays = new AppleSection(QStringLiteral("Overlays"), std::nullopt, {}, column);
    m_panes = new AppleSection(picker::lowerPanesTitle(chart.indicators()), picker::lowerPanesFooter(), {}, column);
    // Overlay items go into m_indicators first, then pane items, each in its table's order.
    addIndicators(m_overlays, false);
    addIndicators(m_panes, true);
    stack->addWidget(m_overlays);
    stack->addWidget(m_panes);
    stack->addStretch(1);

    // The rows of indicators that are off are hidden before the scroll first
    // measures the column.
    refresh();
    // The scroll area wraps the whole column, and the frame layout makes it fill the fixed-size
    // picker.
    auto* scroll = new VLDesign::VLScroll(column, this);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(scroll);

    // Every model change, including those made by this picker's own controls, comes back through
    // refresh, so the widgets always show the model's settings.
    connect(&m_chart, &ChartViewModel::indicatorsChanged, this, &IndicatorPicker::refresh);
}

void IndicatorPicker::addIndicators(AppleSection* section, bool pane)
{
    for (const picker::SwitchRow& spec : pane ? picker::paneRows() : picker::overlayRows()) {
        // The widget pointers start null and the vectors empty; they are filled as the widgets
        // below are made.
        Indicator item{spec.on, pane, nullptr, nullptr, nullptr, {}, {}};
        auto* row = new AppleRow(false);
        item.title = new detail::PaneText(spec.title, VLDesign::Font::system(13), pickerTextRole, false, row);
        item.toggle = new VLDesign::VLSwitch(false, row);
        item.toggle->setAccessibleName(spec.title);
        row->content()->addWidget(item.title);
        row->content()->addStretch(1);
        row->content()->addSpacing(8);
        row->content()->addWidget(item.toggle);
        // Only pane rows get a LockedSwitch; for overlays item.locked stays null, and refresh
        // checks for that.
        if (pane) {
            item.locked = new LockedSwitch(row);
            item.locked->hide();
            item.locked->setAccessibleName(spec.title);
            row->content()->addWidget(item.locked);
        }
        section->addRow(row);
        connect(item.toggle, &VLDesign::VLSwitch::isOnEdited, this, [this, on = spec.on, pane](bool value) {
            // Reads the model's settings at the time of the edit, not a copy taken when the row
            // was built.
            IndicatorSettings settings = m_chart.indicators();
            // settings.*on is still false when the user turns a switch on. For example, with two
            // panes already on and lowerPaneLimit 2, turning on a third is locked, and refresh
            // flips the switch back off.
            if (pane && value && picker::paneLocked(settings, settings.*on)) {
                refresh(); // a locked switch stays off
                return;
            }
            // Turning off, or turning on while there is room, writes only this field. The widgets
            // are updated by the indicatorsChanged connection, not here.
            settings.*on = value;
            m_chart.setIndicators(settings);
        });
        for (const picker::ParamRow& param : spec.params) {
            auto* paramRow = new AppleRow(false);
            auto* title = new detail::PaneText(param.title, VLDesign::Font::system(11.5), pickerSecondaryRole, false, paramRow);
            // Starts empty; refresh fills in the value text.
            auto* value = new detail::PaneText(QString(), VLDesign::Font::monospacedDigit(VLDesign::Font::system(11.5)),
                                               pickerTextRole, false, paramRow);
            auto* stepper = new SmallStepper(paramRow);
            stepper->setAccessibleName(param.title);
            // The stepper's accessible value is the text shown beside it.
            VLDesign::exposePaintedValue(stepper, [value] { return value->text(); });
            paramRow->content()->addWidget(title);
            paramRow->content()->addStretch(1);
            paramRow->content()->addWidget(value);
            paramRow->content()->addWidget(stepper);
            section->addRow(paramRow);
            connect(stepper, &SmallStepper::stepped, this, [this, param](int direction) {
                // pressed applies one step within the row's bounds to a copy of the settings, and
                // the result goes to the model.
                m_chart.setIndicators(picker::pressed(m_chart.indicators(), param, direction));
            });
            // rows and params grow in step and follow spec.params order, which refresh relies on
            // when it pairs params[i] with spec->params[i].
            item.rows.push_back(paramRow);
            item.params.push_back({paramRow, stepper, value});
        }
        m_indicators.push_back(std::move(item));
    }
}

void IndicatorPicker::refresh()
{
    const IndicatorSettings& settings = m_chart.indicators();
    m_panes->setTitle(picker::lowerPanesTitle(settings));
    for (Indicator& item : m_indicators) {
        const bool on = settings.*item.on;
        // An indicator that is on is never locked, so the user can always turn one off to make
        // room.
        const bool locked = item.pane && picker::paneLocked(settings, on);
        item.toggle->setIsOn(on);
        // For pane rows exactly one of the live and locked switches is visible.
        item.toggle->setVisible(!locked);
        if (item.locked)
            item.locked->setVisible(locked);
        item.title->setRole(locked ? pickerQuietRole : pickerTextRole);
        const auto& specs = (item.pane ? picker::paneRows() : picker::overlayRows());
        // Finds the table row again by field pointer to get each ParamRow for its text. Every item
        // was built from these same static tables, so the row is found.
        const auto spec = std::find_if(specs.begin(), specs.end(), [&](const auto& s) { return s.on == item.on; });
        for (std::size_t i = 0; i < item.params.size(); ++i) {
            // Parameter rows show only while their indicator is on; their values are updated
            // either way.
            item.params[i].row->setVisible(on);
            item.params[i].value->setText(picker::paramText(spec->params[i], settings));
        }
    }
}

const IndicatorPicker::Indicator* IndicatorPicker::find(bool IndicatorSettings::*on) const
{
    for (const Indicator& item : m_indicators)
        if (item.on == on)
            return &item;
    return nullptr;
}

VLDesign::VLSwitch* IndicatorPicker::switchOf(bool IndicatorSettings::*on) const
{
    const Indicator* item = find(on);
    return item ? item->toggle : nullptr;
}

detail::PaneText* IndicatorPicker::titleOf(bool IndicatorSettings::*on) const
{
    const Indicator* item = find(on);
    return item ? item->title : nullptr;
}

const std::vector<AppleRow*>& IndicatorPicker::paramRowsOf(bool IndicatorSettings::*on) const
{
    // An empty static vector so that a reference can be returned for an unknown indicator.
    static const std::vector<AppleRow*> none;
    const Indicator* item = find(on);
    return item ? item->rows : none;
}

SmallStepper* IndicatorPicker::stepperOf(bool IndicatorSettings::*on, std::size_t index) const
{
    const Indicator* item = find(on);
    // Null for an unknown indicator or for an index past its parameter rows.
    return item && index < item->params.size() ? item->params[index].stepper : nullptr;
}

detail::PaneText* IndicatorPicker::valueOf(bool IndicatorSettings::*on, std::size_t index) const
{
    const Indicator* item = find(on);
    return item && index < item->params.size() ? item->params[index].value : nullptr;
}

bool IndicatorPicker::isLocked(bool IndicatorSettings::*on) const
{
    const Indicator* item = find(on);
    // Decided from the model's current settings, by the same rule refresh uses. Overlays and
    // unknown fields are never locked.
    return item && item->pane && picker::paneLocked(m_chart.indicators(), m_chart.indicators().*on);
}

void IndicatorPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Fills the whole picker with the sheet colour behind the scroll area.
    p.fillRect(rect(), VLDesign::Env::palette(this).sheetFill());
}

} // namespace velmo::chart
