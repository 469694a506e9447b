/* The public header compiles as C, with its layout checks. */
#include "runtime/capi/vesk.h"
