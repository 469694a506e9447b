/*
 * Adds the session check, which records the model's session generation now and holds only while
 * the model lives with that same generation.
 */
#include "core/AwaitScope.h"

#include "core/TerminalModel.h"

namespace velmo {

AwaitScope& AwaitScope::session(const TerminalModel* model)
{
    m_checks.push_back([p = QPointer<const TerminalModel>(model),
                        generation = model ? model->sessionGeneration() : 0] {
        return p && p->sessionGeneration() == generation;
    });
    return *this;
}

} // namespace velmo
