/*
 * Builds and runs the settings sheet for one indicator: a modal with an Inputs/Style tab control,
 * a painted card that holds the rows, and a footer with Reset Defaults and OK. The constructor
 * finds the card, wires the tab control and the reset button, and subscribes to the chart and
 * script-library signals. rebuild clears the card, records a structure string and builds rows for
 * the current tab and target kind. Each row queues an updater lambda. refresh rebuilds only when
 * the structure string changed, and otherwise just reruns the updaters. Edits write straight to
 * ChartViewModel or VeskLibrary, and their change signals flow back through refresh to the
 * controls.
 */
#include "chart/sheets/IndicatorSettingsSheet.h"

#include "chart/model/ChartViewModel.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/OneLineLabel.h"
#include "design/PaintedAccessible.h"
#include "design/RoundedRect.h"
#include "design/SheetCard.h"
#include "design/VLButton.h"
#include "design/VLField.h"
#include "design/VLMenuStyle.h"
#include "design/VLStepper.h"
#include "design/VLSwitch.h"
#include "design/WebSegmented.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QGuiApplication>
#include <QWindow>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace velmo::chart {

using namespace sheetrules;
namespace Env = VLDesign::Env;
namespace Font = VLDesign::Font;

namespace {

// The sheet's card: radius 22, 14 pt padding, rows 10 pt apart.
class SheetCard : public QWidget {
public:
    // The object name lets the sheet's constructor find this card again inside body(), since the
    // modal creates it without handing back a pointer.
    SheetCard()
    {
        setObjectName(QStringLiteral("indicatorSettingsCard"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The card's whole look comes from the shared painter with a 22 pt corner radius; padding
        // and spacing are set by the sheet's layout on the card.
        VLDesign::paintSheetCard(*this, 22);
    }
};

// A label whose colour follows one palette role.
// One line, elided, unless it wraps: a long input label never pushes its
// row's control off the sheet.
class RoleLabel : public VLDesign::OneLineLabel {
public:
    // The role is a plain function pointer, so the colour is looked up again at every paint rather
    // than fixed when the label is built.
    RoleLabel(const QString& text, QFont font, QColor (*role)(const VLDesign::Palette&))
        : OneLineLabel(text), m_role(role)
    {
        setFont(font);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPalette p = palette();
        // The environment palette is read on each paint, so a palette change shows on the next
        // repaint without any extra hook.
        p.setColor(QPalette::WindowText, m_role(Env::palette(this)));
        setPalette(p);
        OneLineLabel::paintEvent(event);
    }

private:
    QColor (*m_role)(const VLDesign::Palette&);
};

// These three match RoleLabel's function-pointer type and are passed as its colour role.
QColor textRole(const VLDesign::Palette& p) { return p.text(); }
QColor secondaryRole(const VLDesign::Palette& p) { return p.textSecondary(); }
QColor quietRole(const VLDesign::Palette& p) { return p.textQuiet(); }

// The options chip: the chosen label and a chevron on a sheet tile.
class Chip : public QToolButton {
public:
    Chip()
    {
        // With InstantPopup, any press opens the menu given by setMenu, with no separate arrow
        // area.
        setPopupMode(QToolButton::InstantPopup);
        setFixedHeight(30);
        setCursor(Qt::PointingHandCursor);
        setFont(Font::system(12.5, QFont::DemiBold));
    }
    void setChipText(const QString& text)
    {
        m_text = text;
        // sizeHint depends on the text width, so the layout must be told the hint changed.
        updateGeometry();
        update();
    }
    const QString& chipText() const { return m_text; }
    QSize sizeHint() const override
    {
        const int w = QFontMetrics(font()).horizontalAdvance(m_text);
        // Width is 10 left padding, the text, a 6 pt gap, the 9 pt chevron and 10 right padding,
        // capped at 170 to match addRow's cap. For example, an 80 pt label gives 115, and a 200 pt
        // label gives 170, with the text then elided when painted.
        return {std::min(170, 10 + w + 6 + 9 + 10), 30};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VLDesign::Palette palette = Env::palette(this);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.fillPath(VLDesign::roundedRectPath(r, 9), palette.sheetTile());
        painter.strokePath(VLDesign::roundedRectPath(r, 9), QPen(palette.sheetTileBorder(), 1));
        painter.setFont(font());
        painter.setPen(palette.text());
        // The text box stops 25 pt short of the right edge, leaving room for the gap and the
        // chevron.
        const QRect textRect = rect().adjusted(10, 0, -(10 + 6 + 9), 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, textRect.width()));
        // Chevron.
        const qreal cx = width() - 10 - 4.5;
        // The chevron's centre sits 14.5 pt from the right edge and halfway down. It is a V 7 pt
        // wide and 3.6 pt tall.
        const qreal cy = height() / 2.0;
        QPen pen(palette.textQuiet(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPolyline(QPolygonF({QPointF(cx - 3.5, cy - 1.8), QPointF(cx, cy + 1.8), QPointF(cx + 3.5, cy - 1.8)}));
        // The focus ring is painted last so it lies over the tile and its border.
        VLDesign::FocusRing::paint(painter, this);
    }

private:
    QString m_text;
};

} // namespace

// A fixed 44 by 24 swatch that opens the system colour chooser on click or key. It emits picked
// only for a colour the user chose.
ColourWell::ColourWell(const QColor& colour, QWidget* parent) : QWidget(parent), m_colour(colour)
{
    setFixedSize(44, 24);
    setCursor(Qt::PointingHandCursor);
    // A Tab stop like the platform's colour well: Space or Return opens the
    // chooser, and it reads as its row's colour.
    setFocusPolicy(Qt::TabFocus);
    VLDesign::FocusRing::mark(this, 7);
    VLDesign::pressKeys(this,
                        {QKeyCombination(Qt::Key_Space), QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter)},
                        [this] { choose(); });
    // Screen readers see a colour chooser with no painted sub-items, and its value as the
    // upper-case "#RRGGBB" name of the current colour.
    VLDesign::exposePaintedItems(this, QAccessible::ColorChooser, [] { return QList<VLDesign::PaintedItem>(); });
    VLDesign::exposePaintedValue(this, [this] { return m_colour.name(QColor::HexRgb).toUpper(); });
}

// Gives the control, and each tab-focusable widget inside it, the row title as its accessible
// name, unless one is already set. A ColourWell's dialog later uses this name as its title.
void nameRowControls(QWidget* control, const QString& title)
{
    QList<QWidget*> widgets = control->findChildren<QWidget*>();
    widgets.prepend(control);
    for (QWidget* w : widgets)
        if ((w->focusPolicy() & Qt::TabFocus) && w->accessibleName().isEmpty())
            w->setAccessibleName(title);
}

void ColourWell::setColour(const QColor& colour)
{
    // Equal colours skip the repaint. No signal is emitted here, so updaters can call this on
    // every refresh without writing back to the models.
    if (m_colour == colour)
        return;
    m_colour = colour;
    update();
}

// The user path: unlike setColour, this announces the choice so the sheet writes it to a model.
void ColourWell::pick(const QColor& colour)
{
    setColour(colour);
    emit picked(colour);
}

void ColourWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VLDesign::Palette palette = Env::palette(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(VLDesign::roundedRectPath(r, 7), palette.sheetTile());
    painter.strokePath(VLDesign::roundedRectPath(r, 7), QPen(palette.sheetTileBorder(), 1));
    // The swatch sits 3.5 pt inside the tile with a 4 pt radius, so the tile's border shows around
    // it.
    painter.fillPath(VLDesign::roundedRectPath(r.adjusted(3.5, 3.5, -3.5, -3.5), 4), m_colour);
    VLDesign::FocusRing::paint(painter, this);
}

void ColourWell::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the well does nothing, so dragging off after pressing cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    choose();
}

void ColourWell::choose()
{
    // getColor runs a modal loop, and the sheet may be dismissed and the well deleted while it is
    // open. The guard lets choose return before touching any member.
    const QPointer<ColourWell> self(this);
    const QColor chosen = QColorDialog::getColor(m_colour, this, accessibleName());
    if (!self)
        return;
    // The keys come back to the well once the sheet's window has the
    // keyboard again (asked for here: no window manager has to hand it
    // back); the ring shows there if the keys brought it.
    const auto focusHere = [self] {
        if (self && self->isActiveWindow()) {
            // Clearing first makes the focus arrive anew with this reason, rather than leaving the
            // well counted as already focused.
            self->clearFocus();
            self->setFocus(Qt::OtherFocusReason);
        }
    };
    if (isActiveWindow()) {
        focusHere();
    } else {
        // When the sheet's window is not active yet, focusing waits for the next focus-window
        // change. The queued call runs once the change has settled. The helper object is parented
        // to the well, so the wait also ends if the well goes.
        auto* once = new QObject(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, once, [once, focusHere] {
            QMetaObject::invokeMethod(once, [once, focusHere] {
                focusHere();
                once->deleteLater();
            }, Qt::QueuedConnection);
        });
        // Focus is requested now and the window asked to activate, so the keyboard returns without
        // relying on a window manager.
        setFocus(Qt::OtherFocusReason);
        window()->activateWindow();
    }
    // An invalid colour means the chooser was cancelled, and nothing is written.
    if (chosen.isValid())
        pick(chosen);
}

// The title comes from the static name(), because members are not yet set during initialisation.
// Reset Defaults gets an empty action here and is wired by its title below. OK simply calls
// dismiss.
IndicatorSettingsSheet::IndicatorSettingsSheet(ChartViewModel& chart, VeskLibrary& library,
                                               IndicatorSettingsTarget target, std::function<void()> dismiss,
                                               const LegendNames& names, QWidget* parent)
    : VLModal(sheetTitle(name(chart, library, target, names)), sheetWidth, dismiss,
              {new VLDesign::WebSegmented({{QStringLiteral("inputs"), QStringLiteral("Inputs")},
                                           {QStringLiteral("style"), QStringLiteral("Style")}},
                                          QStringLiteral("inputs")),
               new SheetCard},
              {{new VLDesign::VLButton(QStringLiteral("Reset Defaults"), std::nullopt, VLDesign::VLTone::quiet, false,
                                       true, [] {}),
                VLDesign::FooterPlacement::leading},
               new VLDesign::VLButton(QStringLiteral("OK"), std::nullopt, VLDesign::VLTone::primary, false, true, dismiss)},
              parent)
    , m_chart(chart)
    , m_library(library)
    , m_target(std::move(target))
{
    // Found by the object name that SheetCard sets. The padding and row spacing are applied here,
    // not in the card class.
    m_card = body()->findChild<QWidget*>(QStringLiteral("indicatorSettingsCard"));
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(14, 14, 14, 14);
    m_cardLayout->setSpacing(10);
    // Only user edits of the tab control switch tabs here. setTab also pushes the selection back
    // for other callers.
    if (auto* tabs = body()->findChild<VLDesign::WebSegmented*>())
        connect(tabs, &VLDesign::WebSegmented::selectionEdited, this,
                [this](const QVariant& v) { setTab(v.toString()); });
    // The footer's first button is Reset Defaults.
    const auto buttons = footerRow()->findChildren<VLDesign::VLButton*>();
    for (auto* b : buttons)
        if (b->title() == u"Reset Defaults")
            connect(b, &QAbstractButton::clicked, this, &IndicatorSettingsSheet::reset);

    // Every model change goes through refresh, which decides between a full rebuild and value
    // updates.
    connect(&m_chart, &ChartViewModel::indicatorsChanged, this, &IndicatorSettingsSheet::refresh);
    connect(&m_chart, &ChartViewModel::indicatorColorsChanged, this, &IndicatorSettingsSheet::refresh);
    for (auto signal : {&VeskLibrary::schemasChanged, &VeskLibrary::loadingChanged, &VeskLibrary::entriesChanged,
                        &VeskLibrary::plotSpecsChanged, &VeskLibrary::knownChanged})
        connect(&m_library, signal, this, &IndicatorSettingsSheet::refresh);
    // Builds the initial tab's rows and fills them through their updaters.
    rebuild();
}

IndicatorSettingsSheet::~IndicatorSettingsSheet()
{
    // The widgets go after this sheet's own state: a field that loses the
    // keyboard as its window goes ends its editing then, and nothing it says
    // may reach the sheet or the models any more.
    disconnect(&m_chart, nullptr, this, nullptr);
    disconnect(&m_library, nullptr, this, nullptr);
    // Drops each child's connections to this sheet, so signals sent while the children are torn
    // down reach no slot of the sheet.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

// A script target uses the library's known name, and veskName falls back when the bundle is
// unknown. For a built-in target, each name callback may be empty and then counts as no name, so
// builtInName falls through to the pane name or the upper-cased key.
QString IndicatorSettingsSheet::name(const ChartViewModel& chart, const VeskLibrary& library,
                                     const IndicatorSettingsTarget& target, const LegendNames& names)
{
    if (target.kind() == IndicatorSettingsTarget::Kind::vesk) {
        const auto it = library.known().constFind(target.value());
        return veskName(it == library.known().cend() ? std::nullopt : std::optional<QString>(it->name));
    }
    const QString& key = target.value();
    return builtInName(key, names.active ? names.active(key, chart.indicators()) : std::nullopt,
                       names.pane ? names.pane(key, chart.indicators()) : std::nullopt);
}

void IndicatorSettingsSheet::setTab(const QString& tab)
{
    // Selecting the current tab again does nothing, so the card is not rebuilt.
    if (m_tab == tab)
        return;
    m_tab = tab;
    if (auto* tabs = body()->findChild<VLDesign::WebSegmented*>())
        tabs->setSelection(tab);
    rebuild();
}

void IndicatorSettingsSheet::reset()
{
    // Script defaults belong to the library, which resets them itself and signals back.
    if (m_target.kind() == IndicatorSettingsTarget::Kind::vesk) {
        m_library.resetSettings(m_target.value());
        return;
    }
    const QString& key = m_target.value();
    auto colours = m_chart.indicatorColors();
    // Dropping the key's stored colour makes indicatorColor fall back to defaultColor. Both model
    // writes below signal, so the sheet refreshes twice.
    colours.remove(key);
    m_chart.setIndicatorColors(colours);
    m_chart.setIndicators(resetParameters(m_chart.indicators(), key));
}

// Returns a key that changes only when the rows must change. For example, the Inputs tab of script
// bundle "x" with one integer input "len" and no options gives "inputs|vesk:x|len:int:0". A
// built-in target adds nothing past its id, since its rows follow from the key alone. An empty or
// missing schema adds "|loading" or "|none", so the note switches when loading ends.
QString IndicatorSettingsSheet::structure() const
{
    // What decides which rows exist; values alone only update the rows.
    QString s = m_tab + u'|' + m_target.id();
    if (m_target.kind() == IndicatorSettingsTarget::Kind::vesk) {
        const QString& id = m_target.value();
        if (m_tab == u"inputs") {
            const auto it = m_library.schemas().constFind(id);
            if (it == m_library.schemas().cend() || it->empty())
                s += m_library.loading().contains(id) ? u"|loading" : u"|none";
            else
                for (const auto& spec : *it)
                    s += u'|' + spec.name + u':' + spec.type + u':' + QString::number(spec.options.size());
        } else {
            const auto it = m_library.plotSpecs().constFind(id);
            if (it != m_library.plotSpecs().cend())
                for (const auto& plot : *it)
                    s += u'|' + QString::number(plot.index) + u':' + plot.title;
        }
    }
    return s;
}

void IndicatorSettingsSheet::refresh()
{
    // New or removed inputs, a tab switch, or the end of loading need fresh widgets. Anything else
    // only changes values.
    if (structure() != m_structure) {
        rebuild();
        return;
    }
    for (const auto& update : m_updaters)
        update();
}

void IndicatorSettingsSheet::rebuild()
{
    // The updaters capture the widgets that are about to go, so they must be dropped first.
    m_updaters.clear();
    while (QLayoutItem* item = m_cardLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hiding takes the widget off screen now. Deferred deletion lets a rebuild started
            // from one of these widgets' own signals return into a widget that still exists.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Recorded before building, so the next refresh compares against the rows actually built.
    m_structure = structure();
    if (m_tab == u"inputs") {
        if (m_target.kind() == IndicatorSettingsTarget::Kind::builtIn)
            buildBuiltInInputs(m_target.value());
        else
            buildVeskInputs(m_target.value());
    } else {
        buildStyle();
    }
    // New rows are created without values; running the updaters once fills them from the models.
    for (const auto& update : m_updaters)
        update();
    orderKeys();
}

// A wrapped secondary-colour line that takes the card's place for targets with nothing to edit.
void IndicatorSettingsSheet::addNote(const QString& text)
{
    auto* label = new RoleLabel(text, Font::system(12), secondaryRole);
    label->setWordWrap(true);
    m_cardLayout->addWidget(label);
}

QWidget* IndicatorSettingsSheet::addRow(const QString& title, QWidget* control, const QString& hint)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* label = new RoleLabel(title, Font::system(13), textRole);
    layout->addWidget(label);
    layout->addStretch(1);
    // Caps the control at 170 pt, or at its own smaller maximum. A default-maximum widget gets
    // 170, a 120 pt number field keeps 120, and a 44 pt well keeps 44.
    control->setMaximumWidth(std::max(control->maximumWidth() < 170 ? control->maximumWidth() : 170, 0));
    layout->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    nameRowControls(control, title);
    row->setMinimumHeight(30);
    if (hint.isEmpty()) {
        m_cardLayout->addWidget(row);
        return row;
    }
    // The hint hangs 3 pt under its row, not the card's 10 between rows.
    auto* block = new QWidget;
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    stack->addWidget(row);
    auto* line = new RoleLabel(hint, Font::system(10.5), quietRole);
    line->setWordWrap(true);
    line->setObjectName(QStringLiteral("hint"));
    stack->addWidget(line);
    m_cardLayout->addWidget(block);
    return row;
}

void IndicatorSettingsSheet::buildBuiltInInputs(const QString& key)
{
    const auto rows = builtInRows(key);
    if (rows.empty()) {
        addNote(QStringLiteral("This indicator has no inputs."));
        return;
    }
    for (const BuiltInRow& row : rows) {
        auto* control = new QWidget;
        auto* layout = new QHBoxLayout(control);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* value = new RoleLabel(QString(), Font::monospacedDigit(Font::system(13, QFont::DemiBold)), textRole);
        value->setObjectName(QStringLiteral("value"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The sheet's own stepper: the value text stands beside it, so its own cell stays empty.
        auto* stepper = new VLDesign::VLStepper(row.read(m_chart.indicators()), row.step, row.lo, row.hi,
                                                row.whole ? QStringLiteral("%.0f") : QStringLiteral("%g"));
        stepper->setObjectName(row.label);
        // The stepper's own cell shows the value; the row's text stays for readers of the row.
        value->setVisible(false);
        layout->addWidget(value);
        layout->addWidget(stepper);
        addRow(row.label, control);
        // A press moves by one step from the stored value, never out of the range.
        connect(stepper, &VLDesign::VLStepper::valueEdited, this, [this, row](double next) {
            // The row is captured by value, and its member pointer chooses which IndicatorSettings
            // field the new value replaces.
            m_chart.setIndicators(row.write(m_chart.indicators(), next));
        });
        m_updaters.push_back([this, row, value, stepper] {
            const IndicatorSettings& s = m_chart.indicators();
            value->setText(row.text(s));
            stepper->setValue(row.read(s));
        });
    }
}

void IndicatorSettingsSheet::buildVeskInputs(const QString& id)
{
    const auto it = m_library.schemas().constFind(id);
    if (it == m_library.schemas().cend() || it->empty()) {
        // The same empty-or-missing test as structure(), so the Loading note and the no-inputs
        // note change exactly when the structure key does.
        addNote(m_library.loading().contains(id) ? QStringLiteral("Loading\u2026")
                                                 : QStringLiteral("This indicator has no inputs."));
        return;
    }
    for (const auto& spec : *it)
        buildVeskInput(id, spec);
}

void IndicatorSettingsSheet::buildVeskInput(const QString& id, const VeskLibrary::InputSpec& spec)
{
    QWidget* control = nullptr;
    // Copied out because the lambdas below outlive the spec they are built from.
    const QString name = spec.name;
    switch (controlFor(spec.type, !spec.options.empty())) {
    case InputControl::options: {
        auto* chip = new Chip;
        // A Tab stop like a pop-up button: Space or Return opens its menu.
        VLDesign::exposePaintedItems(chip, QAccessible::ComboBox, [] { return QList<VLDesign::PaintedItem>(); });
        VLDesign::exposePaintedValue(chip, [chip] { return chip->chipText(); });
        VLDesign::keyboardButton(chip, spec.label, 9);
        auto* menu = new QMenu(chip);
        VLDesign::VLMenuStyle::apply(menu);
        // Pairs of option value and label, used by chipText to show the label that matches the
        // stored value.
        std::vector<std::pair<QString, QString>> options;
        for (const auto& option : spec.options) {
            options.emplace_back(option.value, option.label);
            const QString value = option.value;
            menu->addAction(option.label, this,
                            [this, id, name, value] { m_library.setInput(id, name, VeskJson(value.toStdString())); });
        }
        chip->setMenu(menu);
        m_updaters.push_back([this, chip, id, name, options] {
            chip->setChipText(chipText(options, m_library.inputValue(id, name)));
        });
        control = chip;
        break;
    }
    case InputControl::toggle: {
        auto* toggle = new VLDesign::VLSwitch(false);
        connect(toggle, &VLDesign::VLSwitch::isOnEdited, this,
                [this, id, name](bool on) { m_library.setInput(id, name, VeskJson(on)); });
        m_updaters.push_back([this, toggle, id, name] { toggle->setIsOn(switchOn(m_library.inputValue(id, name))); });
        control = toggle;
        break;
    }
    case InputControl::colour: {
        // A placeholder colour until the updater below, run during rebuild, sets the stored one.
        auto* well = new ColourWell(QColor(61, 123, 245));
        connect(well, &ColourWell::picked, this, [this, id, name](const QColor& colour) {
            // Stored as "#rrggbbff" text built from the picked colour's sRGB value.
            m_library.setInput(id, name, VeskJson(colourInputText(hexOf(colour)).toStdString()));
        });
        m_updaters.push_back([this, well, id, name] {
            const auto value = m_library.inputValue(id, name);
            const QString text = value && value->is_string() ? QString::fromStdString(value->get<std::string>())
                                                             : QString();
            // A missing or non-string value passes an empty text to VeskChartHandle::colour.
            well->setColour(VeskChartHandle::colour(text));
        });
        control = well;
        break;
    }
    case InputControl::number: {
        auto* field = new VLDesign::VLField(std::nullopt, QStringLiteral("0"), QString(), false, false, false,
                                            std::nullopt);
        field->setFixedWidth(120);
        const auto min = spec.min;
        const auto max = spec.max;
        const QString type = spec.type;
        // A minus is offered when there is no lower bound or it is negative. A minimum of 0 blocks
        // it, and a minimum of -5 allows it.
        const bool allowMinus = !min || *min < 0;
        connect(field, &VLDesign::VLField::textEdited, this,
                [this, field, id, name, min, max, type, allowMinus](const QString& typed) {
                    const QString text = numberFilter(typed, allowMinus);
                    // The field is rewritten only when the filter removed or changed something.
                    if (text != typed)
                        field->setText(text);
                    // Commit what already reads inside the range; the rest waits for Return or focus out.
                    if (committableWhileTyping(text, min, max))
                        if (auto value = numberInputValue(text, type, min, max))
                            m_library.setInput(id, name, value);
                });
        connect(field->entry(), &QLineEdit::editingFinished, this, [this, field, id, name, min, max, type] {
            // On Return or focus out, whatever numberInputValue accepts is written. The field then
            // shows the stored value's text form, so a refused text reverts to the last stored
            // value.
            if (auto value = numberInputValue(field->text(), type, min, max))
                m_library.setInput(id, name, value);
            field->setText(textForm(m_library.inputValue(id, name)));
        });
        m_updaters.push_back([this, field, id, name] {
            // While the field has focus its own commits come back through refresh, and skipping
            // them keeps the user's partial typing.
            if (!field->isFocused())
                field->setText(textForm(m_library.inputValue(id, name)));
        });
        control = field;
        break;
    }
    case InputControl::text: {
        auto* field = new VLDesign::VLField(std::nullopt, QString(), QString(), false, false, false, std::nullopt);
        field->setFixedWidth(170);
        // Every keystroke writes the raw text as a JSON string.
        connect(field, &VLDesign::VLField::textEdited, this,
                [this, id, name](const QString& text) { m_library.setInput(id, name, VeskJson(text.toStdString())); });
        m_updaters.push_back([this, field, id, name] {
            const auto value = m_library.inputValue(id, name);
            const QString text = value && value->is_string() ? QString::fromStdString(value->get<std::string>())
                                                             : QString();
            // After the field's own edit the stored text already matches, so no setText happens
            // while typing.
            if (field->text() != text)
                field->setText(text);
        });
        control = field;
        break;
    }
    }
    // The control is named after the input's name, while its row shows the input's label.
    control->setObjectName(name);
    addRow(spec.label, control, spec.hint);
}

// A built-in target gets one Line Colour well, or a note when styleNote returns one. A script
// target gets one well per declared plot.
void IndicatorSettingsSheet::buildStyle()
{
    if (m_target.kind() == IndicatorSettingsTarget::Kind::builtIn) {
        const QString key = m_target.value();
        const QString note = styleNote(key);
        if (!note.isEmpty()) {
            addNote(note);
            return;
        }
        auto* well = new ColourWell(colourOf(m_chart.indicatorColor(key, defaultColor(key))));
        well->setObjectName(QStringLiteral("Line Colour"));
        connect(well, &ColourWell::picked, this, [this, key](const QColor& colour) {
            auto colours = m_chart.indicatorColors();
            // A copy of the whole colour map is written back with this key's entry added or
            // replaced.
            colours.insert(key, hexOf(colour));
            m_chart.setIndicatorColors(colours);
        });
        m_updaters.push_back(
            [this, well, key] { well->setColour(colourOf(m_chart.indicatorColor(key, defaultColor(key)))); });
        addRow(QStringLiteral("Line Colour"), well);
        return;
    }
    const QString id = m_target.value();
    const auto it = m_library.plotSpecs().constFind(id);
    if (it == m_library.plotSpecs().cend() || it->empty()) {
        addNote(QStringLiteral("This indicator draws nothing to style."));
        return;
    }
    for (const auto& plot : *it) {
        const int index = static_cast<int>(plot.index);
        const QColor declared = plot.color;
        auto* well = new ColourWell(declared);
        const QString title = plot.title.isEmpty() ? QStringLiteral("Line ") + QString::number(plot.index + 1)
                                                   : plot.title;
        well->setObjectName(title);
        connect(well, &ColourWell::picked, this,
                [this, id, index](const QColor& colour) { m_library.setPlotColor(id, index, hexOf(colour)); });
        m_updaters.push_back([this, well, id, index, declared] {
            const auto stored = m_library.plotColor(id, index);
            // A stored colour overrides the script's declared one. Without one, the well shows the
            // declared colour again.
            well->setColour(stored ? colourOf(*stored) : declared);
        });
        addRow(title, well);
    }
}

} // namespace velmo::chart
