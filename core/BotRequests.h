#pragma once
// The bots requests are members of Transport, defined in BotRequests.cpp; each
// returns its reply decoded whole as one of these records.
#include "core/BotRecords.h"
