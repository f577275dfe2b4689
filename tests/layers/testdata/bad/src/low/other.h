// Beside low.h.
