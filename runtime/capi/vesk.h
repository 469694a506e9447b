#ifndef VESK_H
#define VESK_H

/* The scripting runtime's C interface: open a compiled indicator bundle, read its
 * declaration, set its input values and calculate its plots over bar arrays.
 * Every reply is a NUL-terminated compact JSON object whose first member is "ok";
 * the caller owns it until it passes it to vesk_string_free. A reply is NULL only
 * when the runtime could not allocate it. Handles are opaque tokens checked on every
 * call: a closed or unknown handle reads as "not open", never as freed memory. */

#include <stddef.h>
#include <stdint.h>

#if defined(VESK_BUILDING)
#define VESK_EXPORT __attribute__((visibility("default")))
#else
#define VESK_EXPORT
#endif

#ifdef __cplusplus
#define VESK_NOEXCEPT noexcept
extern "C" {
#else
#define VESK_NOEXCEPT
#endif

typedef struct VeskChart VeskChart;

/* What a calculation's reply may hold. Its journal keeps the first VESK_JOURNAL_LINES_MAX
 * lines a run logs. A journal message, the comment, an error message and a plot's title,
 * style and panel are each at most VESK_REPLY_TEXT_MAX bytes of UTF-8: a longer one is cut
 * at a character boundary and ends with U+2026 (the ellipsis). Everything a run leaves for
 * its reply (its journal and comment as the reply writes them, its plots' values) counts
 * against the bundle's heap limit while it runs. So a reply of vesk_chart_calculate is at
 * most VESK_CALCULATE_REPLY_MAX bytes long, its NUL not counted. */
#define VESK_JOURNAL_LINES_MAX 200
#define VESK_REPLY_TEXT_MAX 1024
#define VESK_CALCULATE_REPLY_MAX (8u << 20)

/* The instrument of a calculation: 80 bytes, 8-byte aligned. A double counts only when
 * it is greater than zero; zero keeps the default. */
typedef struct VeskSymbolSpec {
    const char* name; /* NUL-terminated UTF-8 or NULL */
    int64_t digits;   /* 0 or less keeps the default digits, point and pip */
    double tickSize;
    double tickValue;
    double contractSize;
    double volumeMin;
    double volumeMax;
    double volumeStep;
    double reserved0;
    double reserved1;
} VeskSymbolSpec;

/* NULL for NULL or empty bytes, an unreadable bundle or a bot bundle. The bytes are not
 * retained. */
VESK_EXPORT VeskChart* vesk_chart_open(const uint8_t* bytes, size_t len) VESK_NOEXCEPT;
/* NULL, closed and unknown handles do nothing. */
VESK_EXPORT void vesk_chart_close(VeskChart* chart) VESK_NOEXCEPT;
VESK_EXPORT char* vesk_chart_describe(const VeskChart* chart) VESK_NOEXCEPT;
/* json: a JSON object of input values by name; NULL or "" clears them. */
VESK_EXPORT char* vesk_chart_inputs(VeskChart* chart, const char* json) VESK_NOEXCEPT;
/* On success *out (when out is not NULL) points at plotCount x count doubles, plot-major,
 * valid until the next calculation or close of this handle. Only close is required. */
VESK_EXPORT char* vesk_chart_calculate(VeskChart* chart, const int64_t* time, const double* open,
                                       const double* high, const double* low, const double* close,
                                       const double* volume, const double* spread, size_t count,
                                       const VeskSymbolSpec* symbol, const double** out) VESK_NOEXCEPT;
/* While stop is non-zero, a calculation of this handle (one running on another thread, or
 * any started later) ends soon with a failure reply; zero lets calculations run again.
 * Any thread may call it while the handle is open. */
VESK_EXPORT void vesk_chart_stop(VeskChart* chart, int stop) VESK_NOEXCEPT;
VESK_EXPORT void vesk_string_free(char* text) VESK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(VeskSymbolSpec) == 80 && alignof(VeskSymbolSpec) == 8, "VeskSymbolSpec layout");
static_assert(offsetof(VeskSymbolSpec, digits) == 8 && offsetof(VeskSymbolSpec, tickSize) == 16
                  && offsetof(VeskSymbolSpec, volumeStep) == 56 && offsetof(VeskSymbolSpec, reserved1) == 72,
              "VeskSymbolSpec field offsets");
#else
_Static_assert(sizeof(VeskSymbolSpec) == 80 && _Alignof(VeskSymbolSpec) == 8, "VeskSymbolSpec layout");
#endif

#endif
