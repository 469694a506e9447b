/*
 * Gives both registration hooks empty bodies, so the base class sends no request.
 */
#include "core/PushRegistration.h"

namespace velmo {

PushRegistration::~PushRegistration() = default;

void PushRegistration::registerIfPossible(TerminalModel&) {}

void PushRegistration::unregisterBeforeSignOut(TerminalModel&) {}

} // namespace velmo
