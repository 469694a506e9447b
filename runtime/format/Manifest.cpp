/*
 * Builds a Manifest from a parsed JSON document by passing each top-level member to the lenient
 * field readers, so a member that is missing or of the wrong kind keeps the struct's default. The
 * permissions and limits sub-objects are read only when each is present as an object; otherwise
 * that group keeps its defaults as a whole.
 */
#include "runtime/format/Manifest.h"

#include "runtime/format/detail/JsonFields.h"

#include <algorithm>

namespace vesk::format {

using namespace detail;
using json::Json;

Manifest Manifest::from_json(const Json& json)
{
    Manifest m;
    // A non-object document gives an all-default manifest, not an error, so from_json has no
    // failure path.
    if (!json.isObject())
        return m;
    m.kind = textField(json, "kind");
    m.id = textField(json, "id");
    m.name = textField(json, "name");
    m.version = textField(json, "version");
    m.author = textField(json, "author");
    m.description = textField(json, "description");
    m.icon = textField(json, "icon");
    m.website = textField(json, "website");
    m.builtAt = textField(json, "builtAt");
    m.timeframes = listField(json, "timeframes");
    m.symbols = listField(json, "symbols");
    m.tags = listField(json, "tags");
    m.events = listField(json, "events");
    m.minBars = integerField(json, "minBars", 0);

    if (const Json* p = json.get("permissions"); p && p->isObject()) {
        m.permissions.network = listField(*p, "network");
        m.permissions.ai = boolField(*p, "ai");
        m.permissions.notify = boolField(*p, "notify");
        m.permissions.email = boolField(*p, "email");
        // A value of 500 becomes 60 and -3 becomes 0. A missing or non-numeric member gives 0.
        m.permissions.maxOrdersPerMinute = std::clamp<int64_t>(integerField(*p, "maxOrdersPerMinute", 0), 0, 60);
        m.permissions.readsOtherSymbols = boolField(*p, "readsOtherSymbols");
    }
    if (const Json* l = json.get("limits"); l && l->isObject()) {
        // A default Limits gives each field its own fallback, so an object holding only "heapMb"
        // keeps steps at 2000000 and wallMs at 5000.
        const Limits defaults;
        m.limits.steps = integerField(*l, "steps", defaults.steps);
        m.limits.heapMb = integerField(*l, "heapMb", defaults.heapMb);
        m.limits.wallMs = integerField(*l, "wallMs", defaults.wallMs);
    }
    return m;
}

}  // namespace vesk::format
