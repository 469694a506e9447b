/*
 * Reads the wall clock as fractional Unix-epoch seconds.
 */
#include "core/Clock.h"

#include <QDateTime>

namespace velmo {

double nowSeconds() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

} // namespace velmo
