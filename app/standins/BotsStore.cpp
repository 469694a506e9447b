/*
 * An empty store: both tasks finish at once without sending anything.
 */
#include "app/standins/BotsStore.h"

namespace velmo {

BotsStore::BotsStore(QObject* parent) : QObject(parent) {}

QCoro::Task<> BotsStore::refresh() { co_return; }

QCoro::Task<> BotsStore::stopAll() { co_return; }

} // namespace velmo
