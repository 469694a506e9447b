/*
 * Registers the chart-only drawing catalogue: a `draw` object with one call per drawing type, a
 * `chart` object, and the plot and panel-widget globals, plus corner and style constants for every
 * program kind. Signatures come two ways. Text notation is parsed through a detail::Scope, whose
 * `style` list is spliced wherever `<style>` appears and whose registered types let notation name
 * DrawObject or TimePrice. The anchored and windowed helpers build signatures directly and append
 * style_options themselves. Each call to style_options builds a new list, so no two signatures
 * share parameter objects.
 */
#include "runtime/std/DefsDraw.h"

#include "runtime/std/detail/Notation.h"

#include <span>
#include <string>

namespace vesk::stdlib::defs_draw {

namespace {

using detail::Row;
using registry::Builder;
using registry::Permission;

// The management members, then the two lines.
constexpr std::string_view kListedMembers[] = {
    "delete(id: text) -> bool",
    "deleteAll(named prefix?: text) -> int",
    "move(id: text, anchor: int, at: time, price: price) -> bool",
    "find(id: text) -> DrawObject?",
    "count() -> int",
    "set(id: text, property: text, value: any) -> bool",
    "get(id: text, property: text) -> any",
    "list() -> array<text>",
    "hline(value: num, <style>) -> text",
    "vline(at: time, <style>) -> text",
};

// Each name becomes a call on one (time, price) anchor: time1, price1, then the twelve style
// options, fourteen parameters in all.
constexpr std::string_view kOnePoint[] = {
    "arrow", "arrowUp", "arrowDown", "arrowCheck", "arrowStop", "arrowThumbUp", "arrowThumbDown", "arrowPrice", "text",
};

// Two anchors, e.g. trendline(time1, price1, time2, price2, then the style options): 4 positional
// plus 12 named options, 16 parameters.
constexpr std::string_view kTwoPoint[] = {
    "trendline", "ray", "regression", "stddevChannel", "fibo", "fiboFan", "fiboArc",
    "fiboTimes", "gannLine", "gannFan", "gannGrid", "cycles", "rect",
};

// Three anchors give six positional parameters before the style options; elliott5 is added
// separately with five anchors, ten positional.
constexpr std::string_view kThreePoint[] = {
    "channel", "pitchfork", "fiboChannel", "expansion", "elliott3", "triangle", "ellipse",
};

// Placed by window x and y with no extras; rectLabel adds width and height on top of these.
constexpr std::string_view kWindowed[] = {"label", "button", "edit"};

constexpr std::string_view kChartMembers[] = {
    "symbol: text",
    "timeframe: text",
    "visibleBars: int",
    "firstVisibleBar: int",
    "comment(value: text) -> none",
    "redraw() -> none",
    "scroll(bars: int) -> none",
    "zoom(level: int) -> none",
    "priceToY(price: price) -> num",
    "timeToX(at: time) -> num",
    "xyToTimePrice(x: num, y: num) -> TimePrice",
    "set(property: text, value: any) -> bool",
    "get(property: text) -> any",
    "setSymbolPeriod(symbol: text, timeframe: text) -> bool",
    "screenshot(name: text) -> bool",
};

constexpr Row kWidgets[] = {
    {"plot(value: series<num>, named title?: text, named color?: any, named width?: num, named style?: text, "
     "named panel?: text, named visible?: bool, named precision?: int) -> none",
     "Draws a series. Styles: line, stepline, area, histogram, columns, dots, cross, arrows, candles, bars, zigzag, "
     "section, fill, none."},
    {"fill(a: series<num>, b: series<num>, <style>) -> none", "Shades the area between two plotted series."},
    {"row(body: fn() -> none) -> none", "One line inside a panel."},
    {"label(value: text, <style>) -> none", "The left-hand caption of a panel row."},
    {"value(value: any, <style>) -> none", "The right-hand figure of a panel row."},
    {"separator() -> none", "A hairline between panel rows."},
    {"button(title: text, named onPress: fn() -> none, named enabled?: bool, named color?: color) -> none",
     "A button inside a panel."},
    {"toggle(title: text, named bind: any) -> none", "A switch inside a panel, bound to a variable."},
    {"slider(title: text, named bind: any, named min: num, named max: num, named step?: num) -> none",
     "A slider inside a panel, bound to a variable."},
    {"at(corner: text, named width?: int, named offset?: int) -> none",
     "Places a panel. Corners: topLeft, topRight, bottomLeft, bottomRight."},
};

// Enumerations are plain text constants whose value is their own name.
constexpr std::string_view kCorners[] = {"topLeft", "topRight", "bottomLeft", "bottomRight"};
constexpr std::string_view kLineStyles[] = {"solid", "dashed", "dotted", "dashDot"};
constexpr std::string_view kPlotStyles[] = {
    "line", "stepline", "area", "histogram", "columns", "dots", "cross",
    "arrows", "candles", "zigzag", "section", "overlay", "separate",
};

// Adds each name as a Text-typed entry, all sharing the one doc string passed in.
void addCases(Builder& builder, std::span<const std::string_view> cases, std::string_view doc)
{
    for (std::string_view name : cases)
        builder.add(name, Primitive::Text, {doc});
}

Type drawObject()
{
    // DrawObject is registered before parsing so that `find(id: text) -> DrawObject?` resolves,
    // and `style` fills the `<style>` placeholders of hline, vline and bitmap.
    detail::Scope scope;
    scope.list("style", style_options());
    scope.type(types::structure("DrawObject", detail::parseMembers("id: text, type: text, visible: bool")));

    // Member order follows the appends below: the listed members, then anchored calls by point
    // count, elliott5, the windowed controls, rectLabel and finally bitmap.
    MemberList members = detail::parseMembers(kListedMembers, scope);
    for (std::string_view name : kOnePoint)
        members.emplace_back(name, anchored(1));
    for (std::string_view name : kTwoPoint)
        members.emplace_back(name, anchored(2));
    for (std::string_view name : kThreePoint)
        members.emplace_back(name, anchored(3));
    members.emplace_back("elliott5", anchored(5));
    for (std::string_view name : kWindowed)
        members.emplace_back(name, windowed({}));
    members.emplace_back("rectLabel", windowed({{"width", Primitive::Int}, {"height", Primitive::Int}}));
    // bitmap is parsed from notation because its single anchor is named time and price without the
    // 1 suffix and it takes a resource, so anchored(1) would not match it.
    members.push_back(detail::parseMember("bitmap(time: time, price: price, resource: text, <style>) -> text", scope));
    return types::object("draw", members);
}

} // namespace

std::vector<Parameter> style_options()
{
    return detail::parseParams("named color?: color, named width?: num, named style?: text, named fill?: bool, "
                               "named back?: bool, named ray?: bool, named selectable?: bool, named zIndex?: int, "
                               "named id?: text, named text?: text, named font?: text, named size?: num");
}

Type anchored(int points)
{
    std::vector<Parameter> params;
    // Pairs are interleaved per point, e.g. points = 2 gives time1, price1, time2, price2; points
    // of 0 or less leave only the style options.
    for (int i = 1; i <= points; ++i) {
        params.push_back(types::p("time" + std::to_string(i), Primitive::Time));
        params.push_back(types::p("price" + std::to_string(i), Primitive::Price));
    }
    for (Parameter& option : style_options())
        params.push_back(std::move(option));
    return types::function(std::move(params), Primitive::Text);
}

Type windowed(const std::vector<std::pair<std::string_view, Type>>& extras)
{
    std::vector<Parameter> params{types::p("x", Primitive::Int), types::p("y", Primitive::Int)};
    // Extras keep their given order after x and y, e.g. rectLabel's width and height become the
    // third and fourth parameters.
    for (const auto& [name, type] : extras)
        params.push_back(types::p(name, type));
    for (Parameter& option : style_options())
        params.push_back(std::move(option));
    return types::function(std::move(params), Primitive::Text);
}

void define(registry::Registry& registry)
{
    Builder builder{registry::kChartKinds, "Chart", registry, Permission::None, false};
    builder.add("draw", drawObject(), {"Draws on the chart. Every drawing object type has a call here."});

    // A scope separate from drawObject's: TimePrice is registered so xyToTimePrice can name it,
    // and `style` serves the widget rows' `<style>` placeholders in fill, label and value.
    detail::Scope scope;
    scope.list("style", style_options());
    scope.type(types::object("TimePrice", detail::parseMembers("time: time, price: price")));
    builder.add("chart", types::object("chart", detail::parseMembers(kChartMembers, scope)),
                {"The chart this program is attached to."});
    detail::addGlobals(builder, kWidgets, scope);

    // A second builder on the same registry and group, but for all program kinds and with its
    // final flag set, so the corner and style names reach programs that are not charts.
    Builder constants{registry::kAllKinds, "Chart", registry, Permission::None, true};
    addCases(constants, kCorners, "A panel corner.");
    addCases(constants, kLineStyles, "A line style.");
    addCases(constants, kPlotStyles, "A plot style.");
}

} // namespace vesk::stdlib::defs_draw
