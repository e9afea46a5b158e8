#pragma once
// Sanitizer exemptions the code needs, named in one place.

// A function that the undefined-behaviour sanitizer's type check of its objects leaves out: an
// application-wide event filter, which sees every object's events. The check reads the object's
// memory through a pipe, which fails once a process has used up its descriptors (a window flooded
// with connections), and it then reports a sound object.
#if defined(__clang__) || defined(__GNUC__)
#define QV_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))
#else
#define QV_NO_VPTR_CHECK
#endif
